// Times `kvbench scan IMAGE OUTDIR` against sleuthkit's `tsk_recover IMAGE OUTDIR` on a 2 GiB NTFS image with
// 20,000 files in 200 folders, a tenth of them deleted, and counts the files each saves byte for byte.
//
//   kvbench_ntfs [--image PATH] [--keep]
// Without --image the image is made in a temporary folder (mkntfs and the libntfs-3g fixture tool, a few
// minutes). Exit status 0 when kvbench takes at most as long as tsk_recover and saves no fewer identical files.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/ntfs/ntfs_image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;  // 200 x 100 = 20,000 files
constexpr int kDeleteEvery = 10;      // a tenth deleted

std::string folderName(int folder) { return "Folder " + std::to_string(folder); }
std::string fileName(int file) { return "picture " + std::to_string(file) + ".jpg"; }
std::vector<uint8_t> contentOf(int folder, int file) {
    return kv::test::patternBytes(2000 + static_cast<size_t>((folder * 131 + file * 977) % 60000),
                                  static_cast<uint32_t>(folder * kFilesPerFolder + file + 1));
}

bool makeImage(const std::string& image, const std::string& work) {
    std::printf("making %s ...\n", image.c_str());
    std::fflush(stdout);
    if (!kv::test::makeNtfs(image, 2ull << 30)) return false;
    for (int d = 0; d < kFolders; ++d) {
        std::vector<std::string> commands{"mkdir", "/" + folderName(d)};
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const std::string host = work + "/" + std::to_string(f);
            kv::test::writeFile(host, contentOf(d, f));
            commands.insert(commands.end(), {"put", "/" + folderName(d) + "/" + fileName(f), host});
        }
        if (kv::test::ntfsTool(image, commands) != 0) return false;
    }
    // Deleted once everything is written, so no later file takes a deleted file's record.
    std::vector<std::string> deletes;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; f += kDeleteEvery)
            deletes.insert(deletes.end(), {"delete", "/" + folderName(d) + "/" + fileName(f)});
    return kv::test::ntfsTool(image, deletes) == 0;
}

// Deleted files found below `root` (the folders as the tool names them) that hold exactly what was written.
int identicalFiles(const fs::path& root) {
    int same = 0;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; f += kDeleteEvery)
            if (kv::test::readFile(root / folderName(d) / fileName(f)) == contentOf(d, f)) ++same;
    return same;
}

double timed(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    const int rc = kv::test::runTool(argv);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (rc != 0) std::printf("%s answered %d\n", argv[0].c_str(), rc);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc) image = argv[++i];
        else if (!std::strcmp(argv[i], "--keep")) keep = true;
        else {
            std::fprintf(stderr, "usage: kvbench_ntfs [--image PATH] [--keep]\n");
            return 2;
        }
    }
    kv::test::TempDir dir;
    if (image.empty()) {
        image = keep ? "kvbench_ntfs.img" : dir.file("bench.img");
        if (!fs::exists(image) && !makeImage(image, dir.path())) {
            std::fprintf(stderr, "kvbench_ntfs: could not make the image (mkntfs, fixture tool)\n");
            return 2;
        }
    }
    const std::string kvbench = (fs::path(argv[0]).parent_path().parent_path() / "kvbench").string();
    const std::string ours = dir.file("kvbench"), theirs = dir.file("tsk");
    // One untimed pass each brings the image into the page cache for both.
    kv::test::runTool({"cat", image, "/dev/null"});
    const double kvSeconds = timed({kvbench, "scan", image, ours});
    const double tskSeconds = timed({"tsk_recover", image, theirs});

    std::vector<fs::path> drives;
    if (fs::exists(ours))
        for (const auto& e : fs::directory_iterator(ours)) drives.push_back(e.path());
    const int kvSame = drives.size() == 1 ? identicalFiles(drives[0]) : 0;
    const int tskSame = identicalFiles(theirs);
    const int deleted = kFolders * ((kFilesPerFolder + kDeleteEvery - 1) / kDeleteEvery);
    std::printf("kvbench scan: %.3f s, %d of %d deleted files byte-identical\n", kvSeconds, kvSame, deleted);
    std::printf("tsk_recover:  %.3f s, %d of %d deleted files byte-identical\n", tskSeconds, tskSame, deleted);
    const double ratio = tskSeconds > 0 ? kvSeconds / tskSeconds : 0;
    std::printf("ratio %.2fx\n", ratio);
    return ratio <= 1.0 && kvSame >= tskSame ? 0 : 1;
}
