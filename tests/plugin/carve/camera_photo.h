// Photos as a camera writes them, for the carving tests: cjpeg's compression of a noisy picture.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kv::test {

// A width x height photo made by cjpeg with `options` in `folder`; empty when cjpeg is missing or fails.
inline std::vector<uint8_t> cameraPhoto(const std::string& folder, int width, int height,
                                        std::vector<std::string> options) {
    const std::string ppm = folder + "/photo.ppm", jpg = folder + "/photo.jpg";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        uint32_t state = 12345;
        for (int i = 0; i < width * height * 3; ++i) {
            state = state * 1103515245u + 12345u;
            out.put(static_cast<char>((i / 3 % width + (state >> 24) % 64) & 0xFF));
        }
    }
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", jpg, ppm});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::ifstream in(jpg, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kv::test
