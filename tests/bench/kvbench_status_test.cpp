// kvbench's exit status, shown by real runs: each way a scan and its save can end, made for real on cards of
// mkfs.fat and mtools (a save that cannot write whole files, a card cut before its folders, a card no
// plug-in reads, a process without a read count, a card that goes away in the middle of the scan). A
// failure is never answered 0, each answer says why on stderr, and where several endings meet the one a
// script must hear first wins: the drive gone before all else, no results before a read count that failed, a
// read count before a scan cut short, a scan cut short before a failed save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench/fuse_card.h"
#include "bench/kvbench_run.h"
#include "kvbench_status.h"
#include "plugin/fat/fat_image.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// Runs kvbench with the process's files capped at 20 KiB (a limit that binds root too; the write past it
// fails rather than ending the process): every found file larger than that fails to save.
std::vector<std::string> filesCapped(std::vector<std::string> kvbenchArgs) {
    std::vector<std::string> argv = {"sh", "-c", "ulimit -f 40 && trap '' XFSZ && exec \"$0\" \"$@\"", KV_KVBENCH};
    argv.insert(argv.end(), kvbenchArgs.begin(), kvbenchArgs.end());
    return argv;
}

// Runs kvbench as process 1 of new process and mount namespaces with /dev/null over its /proc/self/io, so
// the kernel tells it no count of bytes read; nothing where such namespaces cannot be made (root makes them
// as they are, a normal user inside a user namespace of its own).
std::optional<std::vector<std::string>> withoutReadCount(std::vector<std::string> kvbenchArgs) {
    static const std::optional<std::vector<std::string>> flags = []() -> std::optional<std::vector<std::string>> {
        for (std::vector<std::string> tried : {std::vector<std::string>{"-m", "-p", "-f", "--mount-proc"},
                                               std::vector<std::string>{"-r", "-m", "-p", "-f", "--mount-proc"}}) {
            std::vector<std::string> probe = {"unshare"};
            probe.insert(probe.end(), tried.begin(), tried.end());
            probe.insert(probe.end(), {"sh", "-c", "mount --bind /dev/null /proc/1/io"});
            if (runTool(probe) == 0) return tried;
        }
        return std::nullopt;
    }();
    if (!flags) return std::nullopt;
    std::vector<std::string> argv = {"unshare"};
    argv.insert(argv.end(), flags->begin(), flags->end());
    argv.insert(argv.end(), {"sh", "-c", "mount --bind /dev/null /proc/1/io && exec \"$0\" \"$@\"", KV_KVBENCH});
    argv.insert(argv.end(), kvbenchArgs.begin(), kvbenchArgs.end());
    return argv;
}

// What one run must answer: its status, a pattern its output line matches, and the words on stderr (none:
// stderr stays empty).
struct Expected {
    int status;
    const char* line;
    std::vector<const char*> says;
};

void expectAnswer(const KvbenchRun& run, const Expected& expected) {
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.status, expected.status) << run.out << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(expected.line))) << "printed: " << run.out;
    if (expected.says.empty()) {
        EXPECT_EQ(run.err, "") << run.out;
    }
    for (const char* words : expected.says) EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
}

class KvbenchExitStatus : public testing::Test {
protected:
    void SetUp() override {
        folder_ = makeFolderCard(card_);
        ASSERT_TRUE(folder_) << "the card could not be made (mkfs.fat, mtools)";
        // The same card cut before its folders: the root's files are found, the folders cannot be read.
        ASSERT_NO_THROW(fs::copy_file(card_, cut_));
        ASSERT_EQ(::truncate(cut_.c_str(), static_cast<off_t>(*folder_)), 0);
        std::ofstream(zeros_, std::ios::binary) << std::string(4u << 20, '\0');
    }

    TempDir dir_;
    const std::string card_ = dir_.file("card.img");
    const std::string cut_ = dir_.file("cut.img");
    const std::string zeros_ = dir_.file("zeros.img");
    std::optional<uint64_t> folder_;
    int outputs_ = 0;

    std::string freshOut() { return dir_.file("out" + std::to_string(++outputs_)); }
    KvbenchRun run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        return runKvbench(argv, dir_.path(), env);
    }
};

// The card's root holds four deleted photos (two above 20 KiB), its folders three more; the card cut before
// its folders gives the root's four alone.
TEST_F(KvbenchExitStatus, EveryEndingOfAScanAndItsSaveHasItsOwnAnswer) {
    struct Row {
        const char* what;
        std::vector<std::string> argv;
        Expected expected;
    };
    const std::string missing = dir_.file("missing.img");
    const Row rows[] = {
        {"completed, every found file saved",
         {KV_KVBENCH, "scan", card_, freshOut()},
         {kv::bench::kCompleted, "^found 7 saved 7 failed 0 ", {}}},
        {"completed, nothing asked to be saved", {KV_KVBENCH, "deep", card_}, {kv::bench::kCompleted, "^found ", {}}},
        {"a card no plug-in reads",
         {KV_KVBENCH, "scan", zeros_},
         {kv::bench::kNoResults, "^found 0 ", {"the scan could not run (answer "}}},
        {"no arguments", {KV_KVBENCH}, {kv::bench::kUsage, "^$", {"usage: kvbench"}}},
        {"no such scan", {KV_KVBENCH, "carve", card_}, {kv::bench::kUsage, "^$", {"usage: kvbench"}}},
        {"too many arguments",
         {KV_KVBENCH, "scan", card_, freshOut(), "more"},
         {kv::bench::kUsage, "^$", {"usage: kvbench"}}},
        {"no such image", {KV_KVBENCH, "scan", missing}, {kv::bench::kUsage, "^$", {"is no image file or block device"}}},
        {"a folder for an image",
         {KV_KVBENCH, "scan", dir_.path()},
         {kv::bench::kUsage, "^$", {"is no image file or block device"}}},
        {"the card cut before its folders",
         {KV_KVBENCH, "scan", cut_, freshOut()},
         {kv::bench::kIncomplete,
          "^found 4 saved 4 failed 0 ",
          {"the scan did not complete: part of the drive could not be read (answer "}}},
        {"two found files too large to save",
         filesCapped({"scan", card_, freshOut()}),
         {kv::bench::kSaveFailed, "^found 7 saved 5 failed 2 ", {"2 found file(s) could not be saved"}}},
        {"the card cut before its folders, and two found files too large to save",
         filesCapped({"scan", cut_, freshOut()}),
         {kv::bench::kIncomplete,
          "^found 4 saved 2 failed 2 ",
          {"the scan did not complete", "2 found file(s) could not be saved"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expectAnswer(run(row.argv), row.expected);
    }
    // KELVANE_DRIVES set by the caller without the image: kvbench cannot name it.
    SCOPED_TRACE("KELVANE_DRIVES names another image");
    expectAnswer(run({KV_KVBENCH, "scan", card_}, {"KELVANE_DRIVES=Q=" + zeros_}),
                 {kv::bench::kUsage, "^$", {"KELVANE_DRIVES is set and names no drive for"}});
}

// KVBENCH_READS where the kernel tells no count: 3, with results or without, and no ratio shown.
TEST_F(KvbenchExitStatus, AReadCountThatCannotBeToldAnswersThree) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
        {"a card with results", {"scan", card_, freshOut()}},
        {"a card no plug-in reads", {"scan", zeros_}},
        {"the card cut before its folders", {"scan", cut_}},
    };
    for (const auto& [what, args] : runs) {
        SCOPED_TRACE(what);
        const std::optional<std::vector<std::string>> argv = withoutReadCount(args);
        if (!argv) GTEST_SKIP() << "no namespace to hide /proc/self/io in";
        const KvbenchRun done = run(*argv, {"KVBENCH_READS=1"});
        expectAnswer(done, {kv::bench::kNoReadCount, "^found ", {"KVBENCH_READS is set, but /proc/self/io"}});
        EXPECT_EQ(done.out.find("read_bytes"), std::string::npos) << "a ratio without a read count: " << done.out;
    }
    // Where the count is told, the same run completes and shows it.
    expectAnswer(run({KV_KVBENCH, "scan", card_}, {"KVBENCH_READS=1"}),
                 {kv::bench::kCompleted, "\nread_bytes [1-9][0-9]* image_bytes 50331648 read_ratio ", {}});
}

// A card that goes away in the middle of the scan: 6, whatever else the run met (found files it was asked
// to save into a folder whose files are capped, a read count that cannot be told).
TEST_F(KvbenchExitStatus, ADriveGoneAnswersSixBeforeAllElse) {
    if (const std::string why = FuseCard::unavailable(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        const char* what;
        FuseCard::Pull how;
        bool counted;  // whether the kernel tells kvbench a read count
    };
    // A kvbench in namespaces of its own sees its own copy of the card's mount: there the card's driver goes.
    const Row rows[] = {
        {"files capped, reads counted", FuseCard::Pull::Unmounted, true},
        {"no read count", FuseCard::Pull::DriverGone, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string point = dir_.file(row.counted ? "counted" : "uncounted");
        fs::create_directory(point);
        FuseCard card(card_, point);
        if (!card.error().empty()) GTEST_SKIP() << card.error();
        card.pullAt(*folder_, row.how);
        const std::vector<std::string> args = {"scan", card.path(), freshOut()};
        const std::optional<std::vector<std::string>> argv = row.counted ? filesCapped(args) : withoutReadCount(args);
        if (!argv) GTEST_SKIP() << "no namespace to hide /proc/self/io in";
        expectAnswer(run(*argv, {"KVBENCH_READS=1"}),
                     {kv::bench::kDriveGone, "^found ", {"the drive went away during the scan"}});
        EXPECT_TRUE(card.pulled());
    }
}

// Endings no run can show yet: a scan that hands over its results and then hears that the drive went away
// (every plug-in today stops at the disconnection without results). The drive gone still comes first.
TEST(KvbenchExitStatusOrder, ADriveGoneAfterTheResultsStillAnswersSix) {
    kv::bench::Ending ending;
    ending.results = true;
    ending.driveGone = true;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kDriveGone) << "results, then the drive went away";
    ending.incomplete = true;
    ending.saveFailed = 7;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kDriveGone) << "and part unread, its saves failed";
    ending.incomplete = false;
    ending.saveFailed = 0;
    ending.readCountUnknown = true;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kDriveGone) << "and no read count";
}

// Two records of some files that disagree (made for real by the NTFS tests) are said after a scan cut short and
// before the failed saves they cause.
TEST(KvbenchExitStatusOrder, RecordsThatDisagreeComeAfterAnIncompleteScanAndBeforeFailedSaves) {
    kv::bench::Ending ending;
    ending.results = true;
    ending.recordsDisagree = true;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kRecordsDisagree);
    ending.saveFailed = 1;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kRecordsDisagree) << "their saves failed";
    ending.incomplete = true;
    EXPECT_EQ(kv::bench::exitStatus(ending), kv::bench::kIncomplete) << "and part unread";
}

}  // namespace
}  // namespace kv::test
