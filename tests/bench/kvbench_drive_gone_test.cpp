// kvbench end to end on a card that goes away in the middle of its scan: a FAT32 card made by mkfs.fat and
// mtools, served through FUSE by the test, unmounted or left without its driver at a read the scan makes
// half way (the deleted-file and quick scans' read of a folder that lies behind 24 MiB of files, with more
// folders read after it; the deep scan's read of the card's middle). Every scan answers 6 and says that the drive went away, never that it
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

constexpr uint64_t kCardKiB = 48 * 1024;

const char* pullName(Pull how) { return how == Pull::Unmounted ? "unmounted" : "its driver gone"; }

// The card: 24 MiB of photos kept, then a folder of photos, a folder in it and another beside it, a photo
// deleted in each. The byte at which the first folder's first cluster lies (the scan reads the others after
// that one), or nothing.
std::optional<uint64_t> makeCard(const std::string& image) {
    const std::optional<FatImage> card = FatImage::make(image, 32, kCardKiB);
    if (!card || !card->put("::/KEPT.JPG", std::string(24u << 20, '\x5A')) || !card->mkdir("::/DCIM") ||
        !card->mkdir("::/DCIM/100CANON") || !card->mkdir("::/MISC"))
        return {};
    for (const char* folder : {"::/DCIM/", "::/DCIM/100CANON/", "::/MISC/"}) {
        for (int i = 0; i < 3; ++i)
            if (!card->put(folder + std::string("IMG_000") + std::to_string(i) + ".JPG",
                           std::string(70000 + i, static_cast<char>('a' + i))))
                return {};
        if (!card->del(folder + std::string("IMG_0001.JPG"))) return {};
    }
    const std::optional<uint64_t> entry = card->findEntry(card->layout().rootCluster, "DCIM       ");
    if (!entry) return {};
    return card->clusterOffset(card->entryCluster(*entry));
}

TEST(KvbenchDriveGone, EveryScanOfACardThatWentAwayAnswersSix) {
    if (const std::string why = FuseCard::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string image = dir.file("card.img");
    const std::optional<uint64_t> folder = makeCard(image);
    ASSERT_TRUE(folder) << "the card could not be made (mkfs.fat, mtools)";
    ASSERT_GT(*folder, uint64_t{24} << 20);

    struct Row {
        const char* mode;
        uint64_t pullAt;
    };
    const Row rows[] = {{"scan", *folder}, {"quick", *folder}, {"deep", (kCardKiB << 10) / 2}};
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
