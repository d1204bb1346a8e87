// kvbench end to end on NTFS images: the engine scans them through fsntfs as the window does, and every
// deleted file of the corpus is saved below OUTDIR in its folder, byte for byte; the image is not changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/ntfs/ntfs_image.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Compares a saved file with the expected zeros and content. A hole of the saved file reads as zeros by
// definition, so the zeros are read from where its data starts.
bool savedAs(const fs::path& saved, const test::ExpectedFile& expected) {
    if (!fs::exists(saved) || fs::file_size(saved) != expected.size) return false;
    const int fd = ::open(saved.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const off_t data = ::lseek(fd, 0, SEEK_DATA);
    ::close(fd);
    uint64_t from = data < 0 ? expected.size : std::min<uint64_t>(static_cast<uint64_t>(data), expected.leadingZeros);
    std::ifstream in(saved, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<char> chunk(1 << 20);
    const std::vector<char> zeros(chunk.size(), 0);
    while (from < expected.leadingZeros) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(expected.leadingZeros - from, chunk.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(n));
        if (in.gcount() != static_cast<std::streamsize>(n) || std::memcmp(chunk.data(), zeros.data(), n) != 0)
            return false;
        from += n;
    }
    const std::vector<uint8_t> content = test::readFile(expected.content);
    std::vector<char> rest(content.size());
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    return in.gcount() == static_cast<std::streamsize>(rest.size()) &&
           std::equal(rest.begin(), rest.end(), content.begin(), [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The one folder below `out`, or an empty path when there is not exactly one.
fs::path onlyFolder(const std::string& out) {
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(out)) folders.push_back(e.path());
    return folders.size() == 1 ? folders[0] : fs::path();
}

// One kvbench run saving below `out`: its exit status and the line it printed ("found N saved N failed N ...").
struct KvbenchSave {
    int status = -1;
    std::string line;
};

KvbenchSave runKvbench(const char* mode, const std::string& image, const std::string& out, const test::TempDir& dir) {
    const std::string printed = dir.file("kvbench.txt");
    unsetenv("KELVANE_DRIVES");
    KvbenchSave run;
    run.status = test::runToolTo({KV_KVBENCH, mode, image, out}, printed);
    std::ifstream in(printed);
    std::getline(in, run.line);
    return run;
}

class KvbenchNtfs : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(KvbenchNtfs, SavesEveryDeletedFileInItsFolderByteForByte) {
    const auto [sectorBytes, clusterBytes] = GetParam();
    test::TempDir dir;
    const auto corpus = test::makeNtfsCorpus(dir, "k", sectorBytes, clusterBytes);
    ASSERT_TRUE(corpus) << "mkntfs or the fixture tool failed";
    const std::string before = dir.file("before.img");
    ASSERT_EQ(test::runTool({"cp", "--sparse=always", corpus->image, before}), 0);

    const std::string out = dir.file("out");
    // Compressed data is listed but not saved (NTFS compresses only on clusters of 4 KiB and less): a found
    // file that could not be saved, which kvbench answers 5 for.
    const bool compressedSaved = clusterBytes > 4096;
    const KvbenchSave run = runKvbench("scan", corpus->image, out, dir);
    ASSERT_EQ(run.status, compressedSaved ? 0 : 5) << run.line;
    EXPECT_NE(run.line.find(compressedSaved ? " failed 0 " : " failed 1 "), std::string::npos) << run.line;
    const fs::path drive = onlyFolder(out);
    ASSERT_FALSE(drive.empty()) << "one folder below OUTDIR: the drive the image was scanned as";
    for (const test::ExpectedFile& e : corpus->saved) {
        SCOPED_TRACE(e.name);
        fs::path saved = drive;
        for (size_t start = 0; start < e.folder.size();) {
            const size_t end = std::min(e.folder.find('\\', start), e.folder.size());
            saved /= e.folder.substr(start, end - start);
            start = end + 1;
        }
        saved /= fs::u8path(e.name);
        EXPECT_TRUE(savedAs(saved, e)) << saved;
    }
    EXPECT_EQ(fs::exists(drive / "Comp" / corpus->compressedName), compressedSaved);
    EXPECT_EQ(test::runTool({"cmp", "-s", before, corpus->image}), 0) << "the scan or a save wrote to the image";
}

// A volume lost to a quick format: kvbench quick finds the old records by themselves and saves each file
// in the folder named after its parent, byte for byte, the fragmented one whole; the compressed one it
// cannot save, and says so by its answer.
class KvbenchNtfsQuick : public testing::TestWithParam<uint32_t> {};

TEST_P(KvbenchNtfsQuick, SavesTheFilesOfAQuickFormattedVolume) {
    const uint32_t sectorBytes = GetParam();
    const uint32_t clusterBytes = 4096;
    test::TempDir dir;
    const auto corpus = test::makeQuickFormatted(dir, "q", sectorBytes, clusterBytes);
    ASSERT_TRUE(corpus) << "mkntfs or the fixture tool failed";
    const std::string before = dir.file("before.img");
    ASSERT_EQ(test::runTool({"cp", "--sparse=always", corpus->image, before}), 0);

    const std::string out = dir.file("out");
    // The compressed file is found and cannot be saved: kvbench answers 5.
    const KvbenchSave run = runKvbench("quick", corpus->image, out, dir);
    ASSERT_EQ(run.status, 5) << run.line;
    EXPECT_NE(run.line.find(" failed 1 "), std::string::npos) << run.line;
    const fs::path drive = onlyFolder(out);
    ASSERT_FALSE(drive.empty()) << "one folder below OUTDIR: the drive the image was scanned as";
    for (const test::ExpectedFile& e : corpus->saved) {
        SCOPED_TRACE(e.name);
        const fs::path saved = drive / e.folder / fs::u8path(e.name);
        EXPECT_TRUE(savedAs(saved, e)) << saved;
    }
    EXPECT_FALSE(fs::exists(drive / corpus->compressedFolder / corpus->compressedName));
    EXPECT_EQ(test::runTool({"cmp", "-s", before, corpus->image}), 0) << "the scan or a save wrote to the image";
}

INSTANTIATE_TEST_SUITE_P(Geometries, KvbenchNtfs,
                         testing::Values(std::pair{512u, 4096u}, std::pair{4096u, 2u << 20}));
// The quick-format corpus fills its volume to fragment a file, so it keeps to clusters of 4 KiB.
INSTANTIATE_TEST_SUITE_P(SectorSizes, KvbenchNtfsQuick, testing::Values(512u, 4096u));

}  // namespace
}  // namespace kv
