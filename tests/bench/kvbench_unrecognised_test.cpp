// kvbench end to end on cards that no plug-in reads: zeros, random bytes, a boot sector of random bytes on a
// FAT and on an NTFS volume (made with mkfs.fat and mkntfs), an NTFS volume cut before its MFT, and a card
// whose sector 0 cannot be read. The deleted-file and quick scans have nothing to list there and say that
// they could not run, with their answer, never that they completed (the quick scan of the cut volume searches
// what the card holds and says that the rest could not be read); the deep scan carves what the card holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "ntfs/ntfs_format.h"
#include "plugin/ntfs/ntfs_image.h"

namespace kv {
namespace {

constexpr uint64_t kCardBytes = 4u << 20;

// `count` bytes that look random, the same in every run.
std::vector<uint8_t> noise(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
    return bytes;
}

// One kvbench run: its exit status and what it printed, both streams.
struct KvbenchRun {
    int status = -1;
    std::string output;
};

KvbenchRun runKvbench(const std::string& mode, const std::string& image, const test::TempDir& dir) {
    const std::string output = dir.file(mode + ".txt");
    unsetenv("KELVANE_DRIVES");
    KvbenchRun run;
    run.status = test::runToolTo({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" 2>&1", KV_KVBENCH, mode, image}, output);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// What a scan answers: whether it ran (exit 0, its results counted) and its answer: 0 for a scan that
// completed, a read error for one that ran over what the card holds but could not read the rest, and for a
// scan that could not run, why.
struct Answer {
    bool ran;
    int code;
};
constexpr Answer kRan{true, 0};
constexpr Answer ranShort(int code) { return {true, code}; }
constexpr Answer notRun(int code) { return {false, code}; }

struct Row {
    const char* what;
    std::function<bool(const std::string& image)> make;
    Answer scan, quick, deep;
};

TEST(KvbenchUnrecognisedVolumes, ScansThatHaveNothingToListSayTheyCouldNotRun) {
    const auto zeros = [](const std::string& image) {
        test::writeFile(image, std::vector<uint8_t>(kCardBytes, 0));
        return true;
    };
    const auto randomBytes = [](const std::string& image) {
        test::writeFile(image, noise(kCardBytes, 7));
        return true;
    };
    const auto fatWithRandomBootSector = [](const std::string& image) {
        if (!test::FatImage::make(image, 16, 16384, 4)) return false;
        test::patchImage(image, 0, noise(512, 11));
        return true;
    };
    const auto ntfsWithRandomBootSector = [](const std::string& image) {
        if (!test::makeNtfs(image, 16u << 20)) return false;
        test::patchImage(image, 11, noise(499, 13));   // "NTFS    " stays: detection takes it for NTFS
        return true;
    };
    const auto ntfsCutBeforeItsMft = [](const std::string& image) {
        if (!test::makeNtfs(image, 16u << 20)) return false;
        const auto boot = ntfs::parseBootSector(test::readImage(image, 0, 512));
        return boot && ::truncate(image.c_str(), static_cast<off_t>(boot->mftLcn * boot->clusterBytes)) == 0;
    };
    const auto unreadableFirstSector = [](const std::string& image) {
        test::writeFile(image, {});   // it opens; reading sector 0 fails
        return true;
    };
    const Answer unrecognised = notRun(kWrongFileSystem);
    const Row rows[] = {
        {"an all-zero card", zeros, unrecognised, unrecognised, kRan},
        {"a card of random bytes", randomBytes, unrecognised, unrecognised, kRan},
        {"a FAT16 volume whose boot sector is random bytes", fatWithRandomBootSector, unrecognised, unrecognised,
         kRan},
        {"an NTFS volume whose boot sector is random bytes", ntfsWithRandomBootSector, unrecognised, unrecognised,
         kRan},
        // The quick scan searches the sectors the card holds for records, and says that the rest could not be
        // read; the deep scan carves every sector the card holds.
        {"an NTFS volume cut before its MFT", ntfsCutBeforeItsMft, notRun(kErrorCrc), ranShort(kReadError), kRan},
        {"a card whose sector 0 cannot be read", unreadableFirstSector, notRun(kReadError), notRun(kReadError),
         notRun(kReadError)},
    };
    for (const Row& row : rows) {
        test::TempDir dir;
        const std::string image = dir.file("card.img");
        ASSERT_TRUE(row.make(image)) << row.what << ": the card could not be made";
        for (const auto& [mode, answer] : {std::pair{"scan", row.scan}, {"quick", row.quick}, {"deep", row.deep}}) {
            SCOPED_TRACE(std::string(row.what) + ", kvbench " + mode);
            const KvbenchRun run = runKvbench(mode, image, dir);
            EXPECT_NE(run.output.find("found "), std::string::npos) << run.output;
            const std::string said = "(answer " + std::to_string(answer.code) + ")";
            if (!answer.ran) {
                EXPECT_EQ(run.status, 1) << run.output;
                EXPECT_NE(run.output.find("the scan could not run " + said), std::string::npos) << run.output;
                continue;
            }
            // A scan that ran but did not complete answers 4.
            EXPECT_EQ(run.status, answer.code != 0 ? 4 : 0) << run.output;
            EXPECT_EQ(run.output.find("could not run"), std::string::npos) << run.output;
            if (answer.code != 0)
                EXPECT_NE(run.output.find("the scan did not complete: part of the drive could not be read " + said),
                          std::string::npos)
                    << run.output;
            else
                EXPECT_EQ(run.output.find("did not complete"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace kv
