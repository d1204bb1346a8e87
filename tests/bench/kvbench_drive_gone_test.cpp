// kvbench end to end on a card that goes away in the middle of its scan: a FAT32 card made by mkfs.fat and
// mtools (makeFolderCard), served through FUSE by the test, unmounted or left without its driver at a read
// the scan makes half way (the deleted-file and quick scans' read of a folder that lies behind 24 MiB of
// files, with more folders read after it; the deep scan's read of the card's middle). Every scan answers 6 and says that the drive went away, never that it
// completed or that part of the drive could not be read. A card whose driver stays and answers those reads
// and the look-ups of its name with ENOTCONN or ECONNABORTED (as a FUSE driver cut off from what it serves
// does) went away as well; one that answers them with EIO has a part that could not be read. Root only:
// skipped elsewhere.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/fuse_card.h"
#include "bench/kvbench_run.h"
#include "plugin/fat/fat_image.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using Pull = FuseCard::Pull;

const char* pullName(Pull how) { return how == Pull::Unmounted ? "unmounted" : "its driver gone"; }

// The card, and for each scan the byte it reads half way: the deleted-file and quick scans' folder behind
// 24 MiB of files, the deep scan's middle of the card.
class KvbenchDriveGone : public ::testing::Test {
protected:
    struct HalfWay {
        const char* mode;
        uint64_t offset;
    };
    void SetUp() override {
        if (const std::string why = FuseCard::unavailable(); !why.empty()) GTEST_SKIP() << why;
        image_ = dir_.file("card.img");
        const std::optional<uint64_t> folder = makeFolderCard(image_);
        ASSERT_TRUE(folder) << "the card could not be made (mkfs.fat, mtools)";
        ASSERT_GT(*folder, uint64_t{24} << 20);
        halfWay_ = {{"scan", *folder}, {"quick", *folder}, {"deep", kFolderCardBytes / 2}};
    }

    TempDir dir_;
    std::string image_;
    std::vector<HalfWay> halfWay_;
};

TEST_F(KvbenchDriveGone, EveryScanOfACardThatWentAwayAnswersSix) {
    for (const HalfWay& row : halfWay_) {
        for (const Pull how : {Pull::Unmounted, Pull::DriverGone}) {
            SCOPED_TRACE(std::string("kvbench ") + row.mode + ", the card " + pullName(how));
            const std::string mountPoint = dir_.file(std::string(row.mode) + "-" + pullName(how));
            fs::create_directory(mountPoint);
            FuseCard card(image_, mountPoint);
            if (!card.error().empty()) GTEST_SKIP() << card.error();
            card.pullAt(row.offset, how);
            const KvbenchRun run = runKvbench({KV_KVBENCH, row.mode, card.path(), dir_.file("out")}, dir_.path());
            ASSERT_TRUE(run.ended) << run.err;
            EXPECT_TRUE(card.pulled()) << "the scan ended before it read byte " << row.offset << " ("
                                       << card.readsServed() << " reads): " << run.out << run.err;
            EXPECT_GT(card.readsServed(), 2u) << "the card went away before the scan began";
            EXPECT_EQ(run.status, 6) << run.out << run.err;
            EXPECT_NE(run.out.find("found "), std::string::npos) << run.out;
            EXPECT_NE(run.err.find("the drive went away during the scan"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("did not complete"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("could not run"), std::string::npos) << run.err;
        }
    }
}

// The card stays mounted and the file held open answers for itself, only its reads and its name fail: what
// the scan says comes from the error of its reads alone. ENOTCONN and ECONNABORTED, what a FUSE driver cut
// off from what it serves answers, mean that the card went away; EIO, a part that could not be read.
TEST_F(KvbenchDriveGone, AReadAnsweredAsCutOffMeansTheDriveWentAway) {
    struct Answer {
        int error;
        int status;
        const char* said;
        const char* notSaid;
    };
    constexpr const char* kGone = "the drive went away during the scan";
    constexpr const char* kIncomplete = "did not complete";
    const Answer answers[] = {{ENOTCONN, 6, kGone, kIncomplete}, {ECONNABORTED, 6, kGone, kIncomplete}, {EIO, 4, kIncomplete, kGone}};
    for (const HalfWay& row : halfWay_) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string("kvbench ") + row.mode + ", reads answered with " + strerrorname_np(answer.error));
            const std::string mountPoint = dir_.file(std::string(row.mode) + "-" + std::to_string(answer.error));
            fs::create_directory(mountPoint);
            FuseCard card(image_, mountPoint);
            if (!card.error().empty()) GTEST_SKIP() << card.error();
            card.failReadsAt(row.offset, answer.error);
            const KvbenchRun run = runKvbench({KV_KVBENCH, row.mode, card.path(), dir_.file("out")}, dir_.path());
            ASSERT_TRUE(run.ended) << run.err;
            EXPECT_GT(card.readsFailed(), 0u) << "the scan ended before it read byte " << row.offset << ": " << run.out
                                              << run.err;
            EXPECT_GT(card.readsServed(), 2u) << "the reads failed before the scan began";
            struct stat held {};
            EXPECT_NE(::stat(card.path().c_str(), &held), 0) << "the card's name leads nowhere";
            EXPECT_EQ(errno, answer.error);
            EXPECT_EQ(run.status, answer.status) << run.out << run.err;
            EXPECT_NE(run.out.find("found "), std::string::npos) << run.out;
            EXPECT_NE(run.err.find(answer.said), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(answer.notSaid), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("could not run"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace kv::test
