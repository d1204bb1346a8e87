// Times the FAT32 deleted-file scan on a 2 GiB image holding 20,000 files in nested folders (a tenth of
// them deleted), and, when sleuthkit's fls is on PATH, `fls -r -d` on the same image for comparison.
//
//   kvbench_fat [--image PATH] [--runs N]
// Without --image the image is made in a temporary folder (mkfs.fat and mtools, a few minutes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fat32/fat32_filesystem.h"
#include "plugin/fat/fat_image.h"

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;  // 20 x 10 x 100 = 20,000 files

size_t gKept = 0;
void onReport(const kv::ScanReport& report) {
    if (report.kind == kv::report::kFinishedScan && report.results) gKept = report.results->size();
}

bool makeImage(const std::string& path, const std::string& workDir) {
    std::printf("making %s ...\n", path.c_str());
    auto image = kv::test::FatImage::make(path, 32, 2u * 1024 * 1024);
    if (!image) return false;
    // One mcopy per folder with all of its files keeps the run to a few hundred tool calls.
    std::vector<std::string> sources;
    for (int f = 0; f < kFilesPerFolder; ++f) {
        const std::string source = workDir + "/Picture number " + std::to_string(f) + ".jpg";
        std::FILE* out = std::fopen(source.c_str(), "wb");
        if (!out) return false;
        const std::string content(1024 + 37 * f, static_cast<char>('a' + f % 26));
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        sources.push_back(source);
    }
    for (int t = 0; t < kTopFolders; ++t) {
        const std::string top = "::/Folder " + std::to_string(t);
        if (!image->mkdir(top)) return false;
        for (int s = 0; s < kSubFolders; ++s) {
            const std::string sub = top + "/Sub folder " + std::to_string(s);
            if (!image->mkdir(sub)) return false;
            std::vector<std::string> argv = {"mcopy", "-i", path};
            argv.insert(argv.end(), sources.begin(), sources.end());
            argv.push_back(sub + "/");
            if (kv::test::runTool(argv) != 0) return false;
            std::vector<std::string> del = {"mdel", "-i", path};
            for (int f = 0; f < kFilesPerFolder; f += 10) del.push_back(sub + "/Picture number " + std::to_string(f) + ".jpg");
            if (kv::test::runTool(del) != 0) return false;
        }
    }
    return true;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string imagePath;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--image") == 0) imagePath = argv[i + 1];
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    kv::test::TempDir dir;
    if (imagePath.empty()) {
        imagePath = dir.file("bench.img");
        if (!makeImage(imagePath, dir.path())) {
            std::fprintf(stderr, "could not make the image (mkfs.fat and mtools needed)\n");
            return 1;
        }
    }
    setenv("KELVANE_DRIVES", ("E=" + imagePath).c_str(), 1);
    for (int run = 0; run < runs; ++run) {
        kv::fat::CFAT32FileSystem fs;
        const auto start = std::chrono::steady_clock::now();
        if (fs.InitialiseDrive('E', &onReport) != 0) {
            std::fprintf(stderr, "not a FAT32 volume: %s\n", imagePath.c_str());
            return 1;
        }
        const int result = fs.ScanDrive();
        fs.DeInitialise();
        std::printf("kelvane scan: %.3f s, result %d, %zu entries kept\n", seconds(start), result, gKept);
    }
    if (kv::test::runTool({"fls", "-V"}) == 0) {
        const auto start = std::chrono::steady_clock::now();
        const int result = kv::test::runTool({"fls", "-r", "-d", imagePath});
        std::printf("fls -r -d:    %.3f s, exit %d\n", seconds(start), result);
    } else {
        std::printf("fls not found: install sleuthkit to compare\n");
    }
    return 0;
}
