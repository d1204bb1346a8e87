// kvbench end to end on a card that goes away in the middle of its scan: a FAT32 card made by mkfs.fat and
// mtools (makeFolderCard), served through FUSE by the test, unmounted or left without its driver at a read
// the scan makes half way (the deleted-file and quick scans' read of a folder that lies behind 24 MiB of
// files, with more folders read after it; the deep scan's read of the card's middle). Every scan answers 6 and says that the drive went away, never that it
// completed or that part of the drive could not be read. Root only: skipped elsewhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "bench/fuse_card.h"
#include "bench/kvbench_run.h"
#include "plugin/fat/fat_image.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using Pull = FuseCard::Pull;

const char* pullName(Pull how) { return how == Pull::Unmounted ? "unmounted" : "its driver gone"; }

TEST(KvbenchDriveGone, EveryScanOfACardThatWentAwayAnswersSix) {
    if (const std::string why = FuseCard::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string image = dir.file("card.img");
    const std::optional<uint64_t> folder = makeFolderCard(image);
    ASSERT_TRUE(folder) << "the card could not be made (mkfs.fat, mtools)";
    ASSERT_GT(*folder, uint64_t{24} << 20);

    struct Row {
        const char* mode;
        uint64_t pullAt;
    };
    const Row rows[] = {{"scan", *folder}, {"quick", *folder}, {"deep", kFolderCardBytes / 2}};
    for (const Row& row : rows) {
        for (const Pull how : {Pull::Unmounted, Pull::DriverGone}) {
            SCOPED_TRACE(std::string("kvbench ") + row.mode + ", the card " + pullName(how));
            const std::string mountPoint = dir.file(std::string(row.mode) + "-" + pullName(how));
            fs::create_directory(mountPoint);
            FuseCard card(image, mountPoint);
            if (!card.error().empty()) GTEST_SKIP() << card.error();
            card.pullAt(row.pullAt, how);
            const KvbenchRun run = runKvbench({KV_KVBENCH, row.mode, card.path(), dir.file("out")}, dir.path());
            ASSERT_TRUE(run.ended) << run.err;
            EXPECT_TRUE(card.pulled()) << "the scan ended before it read byte " << row.pullAt << " ("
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

}  // namespace
}  // namespace kv::test
