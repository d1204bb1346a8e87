// Times the copy-out of a 1 GiB file from a FAT32 image held in the page cache, against `cp` of the same
// bytes from a plain file (the copy-out should reach at least half of cp's speed).
//
//   kvbench_copyout [--size MiB] [--runs N] [--dir PATH]
// The image and the plain file are made in a temporary folder below --dir (default $TMPDIR or /tmp).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/copyout.h"
#include "fat32/fat32_filesystem.h"
#include "plugin/fat/fat_image.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool writeRandomFile(const std::string& path, uint64_t bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);   // 1 MiB
    for (uint64_t written = 0; written < bytes; written += block.size() * 8) {
        for (auto& word : block) word = random();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() * 8, bytes - written));
        if (std::fwrite(block.data(), 1, n, out) != n) return false;
    }
    return std::fclose(out) == 0;
}

// Reads a file once so that both sides start from the page cache.
void warm(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (fd >= 0 && read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t sizeMiB = 1024;
    int runs = 3;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) sizeMiB = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir")) base = argv[i + 1];
    }
    setenv("TMPDIR", base.c_str(), 1);
    kv::test::TempDir dir;
    const uint64_t bytes = sizeMiB << 20;
    const std::string original = dir.file("original.bin");
    std::printf("making a %llu MiB file and a FAT32 image holding it ...\n", static_cast<unsigned long long>(sizeMiB));
    if (!writeRandomFile(original, bytes)) return 1;
    auto image = kv::test::FatImage::make(dir.file("card.img"), 32, (sizeMiB + 128) * 1024, 8);
    if (!image || kv::test::runTool({"mcopy", "-i", image->path(), original, "::/BIG.BIN"}) != 0) return 1;
    const auto entry = image->findEntry(image->layout().rootCluster, "BIG     BIN");
    if (!entry) return 1;
    const uint32_t cluster = image->entryCluster(*entry);
    warm(image->path());
    warm(original);

    kv::fat::CFAT32FileSystem fs;
    if (fs.InitialiseImage(image->path(), nullptr) != 0) return 1;
    double best = 1e9;
    double bestCp = 1e9;
    for (int run = 0; run < runs; ++run) {
        const std::string target = dir.file("copy.bin");
        int error = 0;
        kv::frame::TargetFile file(kv::frame::openTargetFile(target, error));
        ::sync();   // the last run's dirty pages must not be written back on this run's time
        const auto start = Clock::now();
        const auto outcome = kv::frame::copySectorsToFile(fs.SectorBuffer(), fs.ClusterToSector(cluster), bytes,
                                                        fs.Layout().bytesPerSector, file.Get());
        file.Close();
        const double took = seconds(Clock::now() - start);
        best = std::min(best, took);
        if (outcome.failure != kv::frame::CopyOutcome::Failure::None) {
            std::printf("copy-out failed: %d\n", outcome.code);
            return 1;
        }
        std::filesystem::remove(target);

        ::sync();
        const auto cpStart = Clock::now();
        if (kv::test::runTool({"cp", original, dir.file("cp.bin")}) != 0) return 1;
        const double cpTook = seconds(Clock::now() - cpStart);
        bestCp = std::min(bestCp, cpTook);
        std::printf("run %d: copy-out %.2f s, cp %.2f s\n", run + 1, took, cpTook);
        std::filesystem::remove(dir.file("cp.bin"));
    }
    fs.DeInitialise();
    const double mib = static_cast<double>(sizeMiB);
    std::printf("copy-out: %.2f s (%.0f MiB/s)\n", best, mib / best);
    std::printf("cp:       %.2f s (%.0f MiB/s)\n", bestCp, mib / bestCp);
    std::printf("copy-out runs at %.0f%% of cp's speed (goal: at least 50%%)\n", 100.0 * bestCp / best);
    return 0;
}
