// The FAT volume: boot sector, FAT entries and chains, attaching and
// detaching, pause and cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "platform/events.h"
#include "plugin/frame/fake_source.h"
#include "plugin/fat/fat32_fixture.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/report_recorder.h"

namespace kv::fat {
namespace {

using test::FakeSource;
using test::numberedSectors;
using test::ReportRecorder;

using Fat32Volume = test::Fat32ImageTest;

// InitialiseDrive reports the boot-sector read exactly once and parses it: 512-byte sectors,
// FileSystemType 3, and cluster 2, the first data cluster, mapped to firstDataSector.
TEST_F(Fat32Volume, InitialisationReportsTheBootSectorReadAndParsesIt) {
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    EXPECT_EQ(ReportRecorder::count(report::kProgress, report::kBootSector), 1u);
    EXPECT_EQ(fs.Layout().bytesPerSector, 512u);
    EXPECT_EQ(fs.FileSystemType(), 3);
    EXPECT_EQ(fs.ClusterToSector(2), fs.Layout().firstDataSector);
    EXPECT_EQ(fs.DeInitialise(), 0);
    // A second DeInitialise on a volume already detached still answers 0.
    EXPECT_EQ(fs.DeInitialise(), 0);
}

TEST_F(Fat32Volume, AMissingLetterAnswersTheOpenErrorWithoutReporting) {
    // Opening the letter fails before any boot sector is read, so the callback never runs and the
    // recorder stays empty.
    EXPECT_EQ(fs.InitialiseDrive('Q', &ReportRecorder::callback), kDeviceGone);
    EXPECT_TRUE(ReportRecorder::reports.empty());
}

TEST_F(Fat32Volume, ARefusedBootSectorAnswers4AndNeverSetsASectorSizeOf0) {
    // Offset 11 holds the boot sector's 16-bit bytes-per-sector field; a 0 there must be refused.
    image->writeLe16(11, 0);
    EXPECT_EQ(fs.InitialiseDrive('E', nullptr), kWrongFileSystem);
    // blockrw keeps its earlier 512 rather than taking the refused field's 0.
    EXPECT_EQ(GetSectorSize(), 512);
    // Without a layout nothing walks: the scan ends at once with an empty result.
    EXPECT_EQ(fs.GetNumRootDirEntries(), 0u);
}

TEST_F(Fat32Volume, AFat16VolumeIsNotFat32) {
    auto fat16 = test::FatImage::make(dir.file("fat16.img"), 16, 40960);
    ASSERT_TRUE(fat16);
    // The FAT32 volume refuses a FAT16 image with the same code it gives a bad boot sector.
    EXPECT_EQ(fs.InitialiseImage(fat16->path(), nullptr), kWrongFileSystem);
}

TEST_F(Fat32Volume, FatEntriesAreMaskedTo28Bits) {
    struct Case {
        uint32_t stored;
        uint32_t expected;
    };
    // FAT32 entries keep only their low 28 bits: 0x1FFFFFF8 reads 0x0FFFFFF8, 0xF0000000 reads 0
    // (free), and 0x30000123 reads 0x123.
    const std::vector<Case> cases = {
        {0x1FFFFFF8, 0x0FFFFFF8}, {0xF0000000, 0}, {0x0FFFFFF7, 0x0FFFFFF7}, {0x30000123, 0x123}};
    uint64_t cluster = 100;
    for (const Case& c : cases) image->writeLe32(image->fatEntryOffset(cluster++), c.stored);
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    cluster = 100;
    for (const Case& c : cases) {
        // Seeded with 0xDEAD so that a call leaving value untouched fails the check.
        uint32_t value = 0xDEAD;
        ASSERT_EQ(fs.ReadFatEntry(cluster++, &value), 0);
        EXPECT_EQ(value, c.expected) << std::hex << c.stored;
    }
    uint32_t value = 0;
    // Clusters run from 2 to clusterCount + 1, so clusterCount + 2 is the first past the end.
    EXPECT_EQ(fs.ReadFatEntry(fs.Layout().clusterCount + 2, &value), kReadError);
}

TEST_F(Fat32Volume, WritingAnEntryMirrorsItAndNeverOverwritesOneInUse) {
    image->writeLe32(image->fatEntryOffset(200), 0xF0000000);  // free, reserved bits set
    image->setFatEntry(201, 0x0FFFFFFF);
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    ASSERT_EQ(fs.WriteFatEntry(200, 0x0FFFFFFF), 0);
    // Writing 0x0FFFFFFF over 0xF0000000 gives 0xFFFFFFFF, because only the low 28 bits are
    // replaced.
    EXPECT_EQ(image->fatEntry(200, 0), 0xFFFFFFFFu);  // the top four bits keep what they had
    // FAT copy 1 holds the same value as copy 0.
    EXPECT_EQ(image->fatEntry(200, 1), 0xFFFFFFFFu);
    // Entry 201 holds end-of-chain, which is nonzero, so it counts as in use.
    ASSERT_EQ(fs.WriteFatEntry(201, 0x00000555), kWriteError);  // in use: refused, nothing written
    EXPECT_EQ(image->fatEntry(201, 0), 0x0FFFFFFFu);
    EXPECT_EQ(image->fatEntry(201, 1), 0x0FFFFFFFu);
    uint32_t value = 0;
    ASSERT_EQ(fs.ReadFatEntry(200, &value), 0);  // the FAT run cache does not serve the old value
    EXPECT_EQ(value, 0x0FFFFFFFu);
}

// ChainToText writes "- N " for each cluster: 5→6→end gives "- 5 - 6 ", the 20↔21 loop stops once
// 20 comes round again, and 10 (marked bad) and 30 (linking out of the volume) list only
// themselves.
TEST_F(Fat32Volume, ChainTextListsTheChainAndEndsALoop) {
    image->setFatEntry(5, 6);
    image->setFatEntry(6, 0x0FFFFFFF);
    image->setFatEntry(10, 11);
    image->setFatEntry(11, 0x0FFFFFF7);
    image->setFatEntry(20, 21);
    image->setFatEntry(21, 20);
    image->setFatEntry(30, 0x0FFFFF00);  // a link out of the volume
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    struct Case {
        uint64_t start;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {5, "- 5 - 6 "}, {10, "- 10 "}, {20, "- 20 - 21 "}, {40, ""}, {30, "- 30 "}, {0, ""}, {0x0FFFFFF0, ""}};
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(fs.ChainToText(c.start, &text), 0);
        EXPECT_EQ(text, c.expected) << c.start;
    }
}

TEST_F(Fat32Volume, RootEntryCountFollowsTheRootChainAndEndsALoop) {
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    // 512 bytes / 32 bytes per entry = 16 entries.
    EXPECT_EQ(fs.GetNumRootDirEntries(), 16u);  // one 512-byte cluster
    fs.DeInitialise();
    image->setFatEntry(2, 3);
    image->setFatEntry(3, 4);
    // The loop 2→3→4→2 counts each cluster once: 3 × 16 = 48.
    image->setFatEntry(4, 2);
    ASSERT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    EXPECT_EQ(fs.GetNumRootDirEntries(), 48u);
}

TEST(Fat32RootEntries, EightSectorClustersAndAThreeClusterRoot) {
    test::TempDir dir;
    auto image = test::FatImage::make(dir.file("big.img"), 32, 300 * 1024, 8);
    ASSERT_TRUE(image);
    const uint32_t root = image->layout().rootCluster;
    image->setFatEntry(root, 1000);
    image->setFatEntry(1000, 1001);
    image->setFatEntry(1001, 0x0FFFFFFF);
    CFAT32FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    // Eight 512-byte sectors make a 4096-byte cluster of 128 entries; root, 1000 and 1001 make
    // three clusters, 384 entries.
    EXPECT_EQ(fs.GetNumRootDirEntries(), 384u);
}

TEST_F(Fat32Volume, PartitionModeReadsFromThePartitionsFirstSector) {
    // A disk whose sector 0 is zeros and whose partition starts at LBA 2048.
    const std::string disk = dir.file("disk.img");
    {
        std::ofstream out(disk, std::ios::binary);
        // 2048 zero sectors come first, so the image's boot sector lands at LBA 2048.
        std::vector<char> zeros(2048 * 512, 0);
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        std::ifstream in(image->path(), std::ios::binary);
        out << in.rdbuf();
    }
    // Maps PhysicalDrive1 to the disk file, replacing any earlier value.
    setenv("KELVANE_DRIVES", ("PhysicalDrive1=" + disk).c_str(), 1);
    ASSERT_EQ(fs.InitialisePartition(1, 2048, &ReportRecorder::partitionCallback), 0);
    EXPECT_EQ(fs.Layout().rootCluster, 2u);
    EXPECT_EQ(fs.GetNumRootDirEntries(), 16u);
    // Sector 0 of this disk is all zeros, so a partition starting there is refused.
    EXPECT_EQ(fs.InitialisePartition(1, 0, &ReportRecorder::partitionCallback), kWrongFileSystem);
    // Another volume left blockrw at 4096 bytes a sector: the partition's start is still found.
    SetSectorSize(4096);
    ASSERT_EQ(fs.InitialisePartition(1, 2048, &ReportRecorder::partitionCallback), 0);
    EXPECT_EQ(fs.GetNumRootDirEntries(), 16u);
}

// The boot sector and FATs of a FAT32 volume of 65,600 one-sector clusters; the rest reads as zeros.
std::shared_ptr<FakeSource> syntheticFat32() {
    // 32 reserved sectors plus two FATs of 520 sectors; the data area is not stored.
    std::vector<uint8_t> medium((32 + 2 * 520) * 512, 0);
    auto put16 = [&](size_t at, uint16_t v) { medium[at] = v & 0xFF; medium[at + 1] = v >> 8; };
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) medium[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
    // BPB fields: bytes per sector 512, 1 sector per cluster, 32 reserved sectors, 2 FATs, media
    // 0xF8.
    put16(11, 512);
    medium[13] = 1;
    put16(14, 32);
    medium[16] = 2;
    medium[21] = 0xF8;
    // Total sectors 32 + 1040 + 65600 = 66672, leaving 65600 clusters, above FAT16's limit; a
    // 520-sector FAT holds 66560 four-byte entries, enough for clusters 2 to 65601.
    put32(32, 32 + 2 * 520 + 65600);
    put32(36, 520);
    // The root directory starts at cluster 2.
    put32(44, 2);
    auto source = std::make_shared<FakeSource>(std::move(medium));
    // Reads past the end return zeros instead of failing.
    source->zerosBeyondEnd = true;
    return source;
}

TEST(FatVolumeFrame, AFailingFatReadIsTriedThreeTimesAndAVanishedMediumOnce) {
    CFAT32FileSystem fs;
    auto source = syntheticFat32();
    fs.AttachSource(source);
    ASSERT_EQ(fs.ReadBootSector(), 0);
    // Sector 32, the first FAT sector, holds the entry of cluster 5.
    source->failSectors = {32};
    uint32_t value = 0;
    int before = source->reads;
    EXPECT_EQ(fs.ReadFatEntry(5, &value), kReadError);
    EXPECT_EQ(source->reads - before, CFATFileSystem::kFatReadAttempts);
    // A removed device is not retried: one read, then the code is passed on.
    source->failCode = kDeviceRemoved;
    before = source->reads;
    EXPECT_EQ(fs.ReadFatEntry(5, &value), kDeviceRemoved);
    EXPECT_EQ(source->reads - before, 1);
    source->failSectors.clear();
    EXPECT_EQ(fs.ReadFatEntry(5, &value), 0);
    // One run of FAT sectors serves the lookups that follow.
    before = source->reads;
    // Clusters 6 to 999 lie in FAT sectors 32 to 39 (128 entries per sector), and none of them
    // needs a new read.
    for (uint64_t cluster = 6; cluster < 1000; ++cluster) ASSERT_EQ(fs.ReadFatEntry(cluster, &value), 0);
    EXPECT_EQ(source->reads, before);
    // No fixture TearDown runs here, so blockrw's sector size is put back by hand.
    SetSectorSize(512);
}

TEST(FatVolumeFrame, ALaterInitialisationClosesTheEarlierSource) {
    CFAT32FileSystem fs;
    auto first = std::make_shared<FakeSource>(numberedSectors(4));
    fs.AttachSource(first);
    first->Open();
    auto second = std::make_shared<FakeSource>(numberedSectors(4));
    fs.AttachSource(second);
    EXPECT_EQ(first->closes, 1);
    EXPECT_FALSE(first->IsOpen());
}

TEST(FatVolumeFrame, PauseExportsStoreTheirFlags) {
    CFAT32FileSystem fs;
    // Any nonzero pause value is stored as 1.
    EXPECT_EQ(fs.CallPauseScan(5), 0);
    EXPECT_EQ(fs.ScanPaused(), 1);
    EXPECT_EQ(fs.CallPauseScan(0), 0);
    EXPECT_EQ(fs.ScanPaused(), 0);
    // The quick-scan state keeps the value exactly as given.
    EXPECT_EQ(fs.PauseQuickScan(2), 0);
    EXPECT_EQ(fs.QuickScanState(), 2);
    EXPECT_EQ(fs.DeInitialise(), 0);
}

TEST_F(Fat32Volume, APausedScanSleepsAndStillEndsOnCancel) {
    ASSERT_TRUE(image->mkdir("::/DCIM"));
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    auto cancel = platform::Event::create(kCancelEventName, true, false);
    // The pause is set once the scan has started (a scan clears what an earlier job left); from then on only
    // the cancel ends it, however long the test looks.
    std::promise<void> paused;
    // The pause is set at the first directory-table progress report, and the promise lets the test
    // wait for that moment.
    ReportRecorder::hook = [this, &paused](const ScanReport& r) {
        if (r.kind == report::kProgress && r.subKind == report::kDirTable) {
            fs.CallPauseScan(1);
            paused.set_value();
        }
    };
    auto scan = std::async(std::launch::async, [this] { return fs.ScanDrive(); });
    paused.get_future().wait();
    // A zero-length wait shows that the paused scan has not finished.
    EXPECT_EQ(scan.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    cancel->set();
    ASSERT_EQ(scan.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(scan.get(), kCancelled);
    // A cancelled scan still sends exactly one finished report.
    EXPECT_EQ(ReportRecorder::finishedCount, 1);
}

TEST_F(Fat32Volume, AScanStartedUnderASignalledCancelAnswers102) {
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    // Signalled here whether the event is new or already live (create then ignores the initial state).
    auto cancel = platform::Event::create(kCancelEventName, true, true);
    cancel->set();
    // A cancel that is already signalled ends the scan at once, and the finished report is still
    // sent once.
    EXPECT_EQ(fs.ScanDrive(), kCancelled);
    EXPECT_EQ(ReportRecorder::finishedCount, 1);
}

}  // namespace
}  // namespace kv::fat
