// The recoverability estimate of deleted files and the lookup of files by path on FAT32 volumes made with
// mtools, through the volume object and through fsfat32's exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "platform/events.h"
#include "platform/library.h"
#include "plugin/frame/fake_source.h"
#include "plugin/fat/fat32_fixture.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/quick_recorder.h"
#include "plugin/fat/variant_volume.h"
#include "test_host.h"

namespace kv::fat {
namespace {

using test::QuickRecorder;

// "- n " for each cluster of the chain from `cluster`, as the image's FAT holds it.
std::string chainOf(const test::FatImage& image, uint32_t cluster) {
    // Builds the text one cluster at a time by reading each FAT entry with the top four bits
    // masked off. For example, if cluster 5 points to 6 and 6 holds an end-of-chain value, the
    // result is "- 5 - 6 ". If the starting cluster's entry is free, the result is "", which is
    // what a deleted file's chain looks like.
    std::string text;
    std::unordered_set<uint32_t> seen;
    // The seen set stops the walk on a FAT that loops back on itself. A cluster number below 2 is
    // never a data cluster, so the walk stops there as well.
    while (cluster >= 2 && seen.insert(cluster).second) {
        const uint32_t next = image.fatEntry(cluster) & 0x0FFFFFFF;
        // A free entry means this cluster belongs to no allocated chain, so it is left out of the
        // text.
        if (next == 0) break;
        text += "- " + std::to_string(cluster) + " ";
        // Every value from 0x0FFFFFF7 up ends the walk, but only after the current cluster has
        // been listed.
        if (next >= 0x0FFFFFF7) break;
        cluster = next;
    }
    return text;
}

class Recoverability : public test::Fat32ImageTest {
protected:
    // findEntry searches only the root's first cluster, which holds these few names on a fresh
    // image. A miss is recorded as a non-fatal failure and gives cluster 0.
    uint32_t startOf(const std::string& name11) {
        const auto entry = image->findEntry(image->layout().rootCluster, name11);
        EXPECT_TRUE(entry) << name11;
        return entry ? image->entryCluster(*entry) : 0;
    }
};

TEST_F(Recoverability, EstimatesByTheFatAsTheTableSays) {
    ASSERT_TRUE(image->put("::/LIVE.BIN", std::string(1500, 'l')));  // three clusters, still allocated
    ASSERT_TRUE(image->put("::/GONE.BIN", std::string(2000, 'g')));  // four clusters, all free again
    ASSERT_TRUE(image->put("::/REUSED.BIN", std::string(2000, 'r')));
    ASSERT_TRUE(image->del("::/GONE.BIN"));
    ASSERT_TRUE(image->del("::/REUSED.BIN"));
    // A deleted entry keeps its short name with the first byte replaced by 0xE5, which is why the
    // names searched here start with it.
    const uint64_t live = startOf("LIVE    BIN"), gone = startOf("\xE5ONE    BIN"), reused = startOf("\xE5" "EUSED  BIN");
    // This relies on the fresh image giving REUSED.BIN four consecutive clusters. Marking reused +
    // 2 as end-of-chain makes its third cluster look allocated, so only the first two clusters are
    // still free.
    image->setFatEntry(reused + 2, 0x0FFFFFFF);  // its third cluster now belongs to another file
    // Every expected text starts with "3 ", followed by one "- n " for each listed cluster.
    auto pieces = [](std::initializer_list<uint64_t> clusters) {
        std::string text = "3 ";
        for (uint64_t c : clusters) text += "- " + std::to_string(c) + " ";
        return text;
    };
    // For each case the table gives the inputs (start cluster, byte size, folder flag) and the
    // expected percent, sector count and text. A folder gets percent 101 and keeps its sectors at
    // 777, the value preset below. A start cluster of 0 gets percent 0.
    struct Case {
        const char* what;
        bool removable;
        uint64_t start, size;
        uint16_t folder;
        uint16_t percent;
        uint64_t sectors;
        std::string text;
    };
    const Case cases[] = {
        {"a folder is not estimated", false, gone, 2000, 1, 101, 777, "3 "},
        {"size 0", false, gone, 0, 0, 100, 0, "3 "},
        {"live chain of exactly its length", false, live, 1500, 0, 100, 3, pieces({live, live + 1})},
        {"free start on a fixed disk is measured as on a card", false, gone, 2000, 0, 100, 4,
         pieces({gone, gone + 1, gone + 2, gone + 3})},
        {"third cluster reused", false, reused, 2000, 0, 50, 2, pieces({reused, reused + 1})},
        {"start cluster outside the volume", false, 0, 1000, 0, 0, 0, "3 "},
        {"card: all free", true, gone, 2000, 0, 100, 4, pieces({gone, gone + 1, gone + 2, gone + 3})},
        {"card: third cluster reused", true, reused, 2000, 0, 50, 2, pieces({reused, reused + 1})},
        {"card: allocated start", true, live, 1500, 0, 0, 0, "3 "},
    };
    // Each pass rewrites the media byte and then initialises the drive again, so each case is
    // estimated with its own removable flag.
    for (const Case& c : cases) {
        // Byte 21 is the boot sector's media descriptor: 0xF0 marks removable media and 0xF8 a
        // fixed disk.
        image->write(21, std::vector<uint8_t>{static_cast<uint8_t>(c.removable ? 0xF0 : 0xF8)});
        ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
        // These presets are values the call would never produce, so any output the call leaves
        // untouched still holds them and the case can check that.
        uint16_t percent = 999;
        std::string text = "old";
        uint64_t sectors = 777;
        EXPECT_EQ(fs.CheckCrossLinks(c.start, c.size, c.folder, &percent, &text, &sectors), 0) << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
        EXPECT_EQ(sectors, c.sectors) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(Recoverability, AFileOfManyIntactClustersStillGetsAPercentage) {
    // 40,000 one-sector clusters come to 20,480,000 bytes, which fits in the 81,920-sector image.
    // On a fresh image the file occupies consecutive clusters, so start + 39999 is its last
    // cluster.
    ASSERT_TRUE(image->put("::/BIG.BIN", std::string(40000 * 512, 'b')));
    ASSERT_TRUE(image->del("::/BIG.BIN"));
    const uint64_t start = startOf("\xE5IG     BIN");
    // Only the final cluster now looks allocated, leaving 39,999 free clusters.
    image->setFatEntry(start + 39999, 0x0FFFFFFF);
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    uint16_t percent = 0;
    std::string text;
    uint64_t sectors = 0;
    ASSERT_EQ(fs.CheckCrossLinks(start, 40000 * 512, 0, &percent, &text, &sectors), 0);
    EXPECT_EQ(percent, 100);  // 39,999 of 40,000 rounds up
    EXPECT_EQ(sectors, 39999u);
}

TEST_F(Recoverability, CancelAndAPlugInWithoutAVolumeAnswerWithoutAnEstimate) {
    ASSERT_TRUE(image->put("::/GONE.BIN", std::string(2000, 'g')));
    ASSERT_TRUE(image->del("::/GONE.BIN"));
    const uint64_t gone = startOf("\xE5ONE    BIN");
    uint16_t percent = 0;
    std::string text;
    uint64_t sectors = 5;
    // This object has never had InitialiseDrive called on it, so the estimate has no volume to
    // read.
    CFAT32FileSystem fresh;
    EXPECT_EQ(fresh.CheckCrossLinks(gone, 2000, 0, &percent, &text, &sectors), kTargetNotOpened);
    EXPECT_EQ(percent, 101);
    EXPECT_EQ(sectors, 0u);
    EXPECT_EQ(text, "3 ");

    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    // Once the cancel event exists under kCancelEventName, the estimate returns kCancelled with
    // the same no-estimate outputs as a call without a volume.
    auto cancel = platform::Event::create(kCancelEventName, true, true);
    sectors = 5;
    EXPECT_EQ(fs.CheckCrossLinks(gone, 2000, 0, &percent, &text, &sectors), kCancelled);
    EXPECT_EQ(percent, 101);
    EXPECT_EQ(sectors, 0u);
}

TEST(RecoverabilitySectorSize, TheVolumesSectorSizeStaysAsItIs) {
    test::TempDir dir;
    // The image is 300 MiB with 4096-byte sectors, so the volume's sector size differs from the
    // 512-byte default.
    auto image = test::FatImage::make(dir.file("big.img"), 32, 300 * 1024, 1, 4096);
    ASSERT_TRUE(image);
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    CFAT32FileSystem fs;
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    uint16_t percent = 0;
    std::string text;
    uint64_t sectors = 0;
    // The quick scan that follows must still report 4096 bytes per sector after this estimate has
    // run.
    EXPECT_EQ(fs.CheckCrossLinks(3, 10000, 0, &percent, &text, &sectors), 0);
    QuickRecorder::reset();
    EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), 0);
    EXPECT_EQ(QuickRecorder::reports.back().bytesPerSector, 4096u);
    fs.DeInitialise();
    kv::test::noDrives();
    // The sector size is process-wide, so it is reset here for the tests that follow, just as the
    // fixture's TearDown does.
    SetSectorSize(512);
}

class PathLookup : public test::Fat32ImageTest {
protected:
    // The base SetUp is called first because it builds the image, and this SetUp needs the image.
    void SetUp() override {
        test::Fat32ImageTest::SetUp();
        ASSERT_TRUE(image->mkdir("::/DCIM"));
        ASSERT_TRUE(image->mkdir("::/DCIM/100CANON"));
        ASSERT_TRUE(image->put("::/DCIM/100CANON/IMG_0001.JPG", std::string(1500, 'i')));
        // Enough long names that the root spans clusters that are not next to each other.
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(image->put("::/Root file " + std::to_string(i) + ".txt", "r"));
        ASSERT_TRUE(image->put("::/Holiday picture.jpg", std::string(1200, 'h')));
        ASSERT_TRUE(image->put("::/README", "read me"));
        // The file is deleted right away, so its entries stay in the root with its clusters freed.
        ASSERT_TRUE(image->put("::/Gone away.txt", "gone"));
        ASSERT_TRUE(image->del("::/Gone away.txt"));
    }
    struct Found {
        // The result starts at -1 so that a lookup that never wrote it would show up as a failure.
        int result = -1;
        uint64_t sector = 0;
        uint32_t offset = 0;
        std::string chain;
    };
    // Calls GetClusterChain on drive E and gathers the return code, the entry's sector and byte
    // offset, and the chain text into one value.
    Found lookUp(const std::string& path) {
        Found f;
        f.result = fs.GetClusterChain('E', path, &f.sector, &f.offset, &f.chain);
        return f;
    }
    // sector * 512 + offset is the entry's byte position in the image. This assumes 512-byte
    // sectors, which the fixture's image uses.
    uint32_t clusterAt(const Found& f) const { return image->entryCluster(f.sector * 512 + f.offset); }
};

TEST_F(PathLookup, FindsFilesByTheirNamesAsTheTableSays) {
    // Checks that the root's first FAT entry points on to another cluster, so the lookups really
    // do cross a cluster boundary.
    ASSERT_NE(image->fatEntry(image->layout().rootCluster) & 0x0FFFFFFF, 0x0FFFFFFFu) << "root in one cluster";
    struct Case {
        const char* path;
        bool found;
    };
    // The cases show that matching ignores case, accepts either separator and an optional leading
    // backslash, and matches long names. They also show that a short alias, a trailing dot or a
    // prefix does not match, that a deleted entry can be found, and that an empty path finds
    // nothing.
    const Case cases[] = {
        {"DCIM\\100CANON\\IMG_0001.JPG", true},  {"dcim\\100canon\\img_0001.jpg", true},
        {"DCIM/100CANON/IMG_0001.JPG", true},    {"\\DCIM\\100CANON\\IMG_0001.JPG", true},
        {"Holiday picture.jpg", true},           {"HOLIDAY PICTURE.JPG", true},
        {"HOLIDA~1.JPG", false},                 {"README", true},
        {"readme.", false},                      {"READ", false},
        {"Gone away.txt", true},                 {"Root file 39.txt", true},
        {"Missing.txt", false},                  {"DCIM\\100CANON\\Missing.txt", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const Found f = lookUp(c.path);
        // Not finding a name is not an error: every path in the table returns 0.
        EXPECT_EQ(f.result, 0) << c.path;
        // A path that is not found leaves the sector and offset at 0 and the chain empty.
        if (!c.found) {
            EXPECT_EQ(f.sector, 0u) << c.path;
            EXPECT_EQ(f.offset, 0u) << c.path;
            EXPECT_EQ(f.chain, "") << c.path;
            continue;
        }
        ASSERT_NE(f.sector, 0u) << c.path;
        // Directory entries are 32 bytes long, so every entry starts at a multiple of 32.
        EXPECT_EQ(f.offset % 32, 0u) << c.path;
        // The reported chain must match an independent walk of the FAT from the entry's start
        // cluster.
        EXPECT_EQ(f.chain, chainOf(*image, clusterAt(f))) << c.path;
    }
    const Found photo = lookUp("DCIM\\100CANON\\IMG_0001.JPG");
    const std::vector<uint8_t> name = image->read(photo.sector * 512 + photo.offset, 11);
    EXPECT_EQ(std::string(name.begin(), name.end()), "IMG_0001JPG");
    // 1,500 bytes fill three 512-byte clusters, so the chain text contains three dashes.
    EXPECT_EQ(std::count(photo.chain.begin(), photo.chain.end(), '-'), 3);
    EXPECT_FALSE(lookUp("Holiday picture.jpg").chain.empty());
    EXPECT_TRUE(lookUp("Gone away.txt").chain.empty());  // its clusters are free
}

TEST_F(PathLookup, AnUnknownDriveLeavesTheOutputsAndAReadErrorIsAnError) {
    uint64_t sector = 9;
    uint32_t offset = 9;
    std::string chain = "untouched";
    // Drive Q is not mapped. The call fails before it writes any output.
    EXPECT_NE(fs.GetClusterChain('Q', "README", &sector, &offset, &chain), 0);
    EXPECT_EQ(sector, 9u);
    EXPECT_EQ(chain, "untouched");

    // The root's second cluster cannot be read: the lookup of a name that lies beyond it fails.
    auto source = std::make_shared<test::FakeSource>(image->read(0, std::filesystem::file_size(image->path())));
    const test::ImageLayout l = image->layout();
    const uint32_t second = image->fatEntry(l.rootCluster) & 0x0FFFFFFF;
    // This is the first sector of the root's second cluster: firstDataSector + (cluster - 2) *
    // sectorsPerCluster.
    source->failSectors.insert(l.firstDataSector + (second - 2) * l.sectorsPerCluster);
    fs.AttachSource(source);
    // The boot sector is read again through the attached source, so the lookup after it goes
    // through the fake source.
    ASSERT_EQ(fs.ReadBootSector(), 0);
    sector = 0;
    offset = 0;
    chain.clear();
    // README was written after the forty root files, so the search has to cross the unreadable
    // cluster to reach it. The source's failure code comes back unchanged.
    EXPECT_EQ(fs.FindFileByPath("README", &sector, &offset, &chain), source->failCode);
    EXPECT_EQ(sector, 0u);
}

TEST(PathLookupVariants, AFat16RootRegionIsSearchedByTheSameCode) {
    test::TempDir dir;
    auto image = test::FatImage::make(dir.file("fat16.img"), 16, 20480);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->put("::/Notes for today.txt", std::string(5000, 'n')));
    ASSERT_TRUE(image->mkdir("::/Music"));
    ASSERT_TRUE(image->put("::/Music/SONG.MP3", std::string(3000, 's')));
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    // FAT16 keeps its root in a fixed region rather than in a cluster chain. This volume object is
    // built for that variant.
    test::VariantVolume fs(kFat16Variant);
    for (const char* path : {"notes for today.txt", "MUSIC\\song.mp3"}) {
        uint64_t sector = 0;
        uint32_t offset = 0;
        std::string chain;
        EXPECT_EQ(fs.GetClusterChain('E', path, &sector, &offset, &chain), 0) << path;
        EXPECT_NE(sector, 0u) << path;
        EXPECT_FALSE(chain.empty()) << path;
    }
    kv::test::noDrives();
    SetSectorSize(512);
}

// fsfat32 as the engine loads it: the three exports end to end.
TEST(QuickExports, QuickScanEstimateAndLookupThroughTheModule) {
    // The module is loaded by name and its exports are looked up as plug-in function types, as the
    // engine would use them.
    auto library = platform::Library::load("fsfat32");
    ASSERT_NE(library, nullptr);
    auto quickScan = library->get<plugin::QuickScan>("QuickScan");
    auto checkCrossLinks = library->get<plugin::CheckCrossLinks>("CheckCrossLinks");
    auto getClusterChain = library->get<plugin::GetClusterChain>("GetClusterChain");
    auto initialise = library->get<plugin::InitialisePlugInD>("InitialisePlugInD");
    ASSERT_TRUE(quickScan && checkCrossLinks && getClusterChain && initialise);

    test::TempDir dir;
    auto image = test::FatImage::make(dir.file("card.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mkdir("::/Album"));
    ASSERT_TRUE(image->put("::/Album/Wedding photo.jpg", std::string(3000, 'w')));
    // deltree deletes the folder together with the file inside it, so the quick scan finds the
    // photo under a lost folder.
    ASSERT_TRUE(image->deltree("::/Album"));
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);

    uint16_t percent = 0;
    std::string text;
    uint64_t sectors = 0;
    // Before InitialisePlugInD is called, the exported estimate has no volume and returns
    // kTargetNotOpened.
    EXPECT_EQ(checkCrossLinks(5, nullptr, 3000, 0, &percent, &text, &sectors), kTargetNotOpened);

    QuickRecorder::reset();
    ASSERT_EQ(quickScan('E', &QuickRecorder::callback), 0);
    ASSERT_EQ(QuickRecorder::entries.size(), 1u);
    const FoundEntry& photo = QuickRecorder::entries[0];
    // The scan reports the lost folder as Folder0 under drive E.
    EXPECT_EQ(photo.csFolder + photo.csLongName, "E\\Folder0\\Wedding photo.jpg");

    ASSERT_EQ(initialise('E', nullptr), 0);
    // The start cluster is put back together from the entry's high and low 16-bit words.
    const uint64_t start = (uint64_t{photo.wClusterHigh} << 16) | photo.wClusterLow;
    EXPECT_EQ(checkCrossLinks(start, nullptr, photo.ulFileSize, 0, &percent, &text, &sectors), 0);
    EXPECT_EQ(percent, 100);
    // 3,000 bytes fill six 512-byte clusters, and all six are free.
    EXPECT_EQ(sectors, 6u);

    uint64_t sector = 0;
    uint32_t offset = 0;
    std::string chain;
    EXPECT_EQ(getClusterChain('E', "album", &sector, &offset, &chain), 0);  // the deleted folder's entry
    EXPECT_NE(sector, 0u);
    // A null sector pointer is refused with kInvalidParameter.
    EXPECT_EQ(getClusterChain('E', "README", nullptr, &offset, &chain), kInvalidParameter);
    kv::test::noDrives();
    SetSectorSize(512);
}

}  // namespace
}  // namespace kv::fat
