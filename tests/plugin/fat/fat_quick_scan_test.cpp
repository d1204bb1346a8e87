// The quick scan for lost folders on FAT volumes made with mtools: what it finds and names, where its
// blocks end, how it reports, and how it stops, pauses and survives unreadable or vanishing media.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "plugin/frame/fake_source.h"
#include "plugin/fat/fat32_fixture.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/quick_recorder.h"
#include "plugin/fat/variant_volume.h"
#include "test_host.h"

namespace kv::fat {
namespace {

using test::QuickRecorder;

// Writes a folder's first cluster: ".", ".." and one entry named `name11` (a file, or of `attr` at `child`).
void plantFolder(const test::FatImage& image, uint64_t cluster, const std::string& name11, uint8_t attr = 0x20,
                 uint32_t child = 0) {
    std::vector<uint8_t> bytes(3 * kDirEntrySize, 0);
    auto entry = [&](size_t index, const std::string& name, uint8_t entryAttr, uint32_t firstCluster, uint32_t size) {
        uint8_t* e = bytes.data() + index * kDirEntrySize;
        std::copy(name.begin(), name.end(), e);
        e[11] = entryAttr;
        e[20] = static_cast<uint8_t>(firstCluster >> 16);
        e[21] = static_cast<uint8_t>(firstCluster >> 24);
        e[26] = static_cast<uint8_t>(firstCluster);
        e[27] = static_cast<uint8_t>(firstCluster >> 8);
        for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
    };
    entry(0, ".          ", kAttrDirectory, static_cast<uint32_t>(cluster), 0);
    entry(1, "..         ", kAttrDirectory, 0, 0);
    entry(2, name11, attr, child, 10);
    image.write(image.clusterOffset(cluster), bytes);
}

bool hasPathEnding(const std::vector<std::string>& paths, const std::string& tail) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
        return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
    });
}

class QuickScanTest : public test::Fat32ImageTest {
protected:
    void SetUp() override {
        test::Fat32ImageTest::SetUp();
        QuickRecorder::reset();
    }
    void TearDown() override {
        QuickRecorder::reset();
        test::Fat32ImageTest::TearDown();
    }
    int quickScan() {
        QuickRecorder::reset();
        return fs.QuickScan('E', &QuickRecorder::callback);
    }
    // Folders planted one per block, from cluster 1000 on, each holding one file "F<i>".
    void plantFolders(int count) {
        for (int i = 0; i < count; ++i) {
            std::string name = "F" + std::to_string(i);
            name.resize(11, ' ');
            plantFolder(*image, 1000 + 100 * static_cast<uint64_t>(i), name);
        }
    }
};

TEST_F(QuickScanTest, FindsATreeRemovedWithMdeltreeWithItsFolderNamesAndFiles) {
    ASSERT_TRUE(image->mkdir("::/Trip"));
    ASSERT_TRUE(image->mkdir("::/Trip/Day one"));
    ASSERT_TRUE(image->put("::/Trip/Beach photo.jpg", std::string(1500, 'b')));
    ASSERT_TRUE(image->put("::/Trip/NOTES.TXT", "notes"));
    ASSERT_TRUE(image->put("::/Trip/Day one/Sunset.jpg", std::string(700, 's')));
    ASSERT_TRUE(image->mkdir("::/LIVE"));
    ASSERT_TRUE(image->put("::/LIVE/KEEP.TXT", "kept"));
    ASSERT_TRUE(image->deltree("::/Trip"));

    ASSERT_EQ(quickScan(), 0);
    const std::vector<std::string> paths = QuickRecorder::paths();
    const std::set<std::string> found(paths.begin(), paths.end());
    // The removed tree is the first lost folder; its sub-folder keeps its long name and is walked once.
    EXPECT_TRUE(found.count("E\\Folder0\\Beach photo.jpg")) << ::testing::PrintToString(paths);
    EXPECT_TRUE(found.count("E\\Folder0\\Day one"));
    EXPECT_TRUE(found.count("E\\Folder0\\Day one\\Sunset.jpg"));
    EXPECT_TRUE(found.count("E\\Folder0\\\xE5OTES   TXT"));  // a deleted short entry keeps its 0xE5
    // A live folder begins with "." as well and is listed too, under its own number.
    EXPECT_TRUE(hasPathEnding(paths, "\\KEEP    TXT"));
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("Sunset") != std::string::npos; }), 1);
    EXPECT_GE(fs.LostFolderCount(), 3);

    for (const FoundEntry& e : QuickRecorder::entries) {
        // Every entry's position names its 32 bytes on the medium.
        const std::vector<uint8_t> stored = image->read(e.uliDirSector * 512 + e.ulEntryOffset, 11);
        EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string(e.szShortName.data(), 11)) << e.csFolder;
        EXPECT_EQ(e.csBitString, e.csFolder.find("Day one") != std::string::npos ? "11" : "1") << e.csFolder;
    }

    // Reports: the range first, each folder's announcement before its files, steps per block, the closing last.
    const auto& reports = QuickRecorder::reports;
    ASSERT_GE(reports.size(), 3u);
    const test::ImageLayout l = image->layout();
    EXPECT_EQ(reports.front().kind, report::kSetRange);
    EXPECT_EQ(reports.front().value, l.totalSectors / l.sectorsPerCluster);
    EXPECT_EQ(reports.back().kind, report::kQuickFat32);
    EXPECT_EQ(reports.back().bytesPerSector, 512u);
    const uint64_t clusters = (l.totalSectors - l.firstDataSector) / l.sectorsPerCluster;
    EXPECT_EQ(QuickRecorder::count(report::kSetStep), (clusters + 99) / 100);
    EXPECT_EQ(reports[1].kind, report::kProgress);
    EXPECT_EQ(reports[1].subKind, report::kFolder);
    EXPECT_EQ(reports[1].path, "E\\Folder0\\");
    uint32_t lastCount = 0;
    for (const QuickScanReport& r : reports) {
        if (r.kind != report::kFileCount) continue;
        EXPECT_EQ(r.value, lastCount + 1);
        lastCount = r.value;
    }
    EXPECT_EQ(lastCount, fs.KeptFileCount());
}

// The quick scan enters a folder entry unless its short name's second character is a control character
// (the deleted-file walk keeps the same rule); a one-character name and OEM letters from 0x80 on are
// folders. A folder's short name shows the lower case its entry marks, as in the deleted-file scan.
TEST_F(QuickScanTest, SubFoldersAreEnteredByTheWalksRuleAndShowTheirCase) {
    struct Case {
        std::string name11;
        uint8_t ntCase;
        std::string shownAs;   // the folder's part of the file's path; empty when it is not entered
    };
    const Case cases[] = {
        {std::string("A\x1F") + std::string(9, ' '), 0, ""},
        {std::string("B") + std::string(10, ' '), 0, "B"},
        {std::string("C\x90") + std::string(9, ' '), 0, "C\xC3\x89"},   // code page 437: E acute
        {"INNER      ", 0x08, "inner"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint64_t parent = 1000 + 200 * i;
        const uint64_t child = parent + 100;
        plantFolder(*image, parent, cases[i].name11, kAttrDirectory, static_cast<uint32_t>(child));
        const uint8_t ntCase[1] = {cases[i].ntCase};
        image->write(image->clusterOffset(parent) + 2 * kDirEntrySize + 12, ntCase);
        plantFolder(*image, child, "FILE" + std::to_string(i) + "      ");
    }
    ASSERT_EQ(quickScan(), 0);
    const std::vector<std::string> paths = QuickRecorder::paths();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = "FILE" + std::to_string(i) + "      ";
        if (cases[i].shownAs.empty()) {
            // Not entered from its parent: its cluster is found as a lost folder of its own.
            EXPECT_FALSE(hasPathEnding(paths, cases[i].name11.substr(0, 2) + "\\" + file)) << i;
        } else {
            EXPECT_TRUE(hasPathEnding(paths, "\\" + cases[i].shownAs + "\\" + file))
                << i << ::testing::PrintToString(paths);
        }
    }
}

TEST_F(QuickScanTest, BlocksEndWithTheVolumeAndFolderAtABlocksLastClusterIsFound) {
    const test::ImageLayout l = image->layout();
    const uint64_t clusters = (l.totalSectors - l.firstDataSector) / l.sectorsPerCluster;
    // The volume is cut to end half-way through a block, and the image file with it.
    const uint64_t keptClusters = clusters / 100 * 100 - 50;
    ASSERT_GE(keptClusters, 65525u);
    const uint64_t totalSectors = l.firstDataSector + keptClusters * l.sectorsPerCluster;
    image->writeLe32(32, static_cast<uint32_t>(totalSectors));
    plantFolder(*image, 101, "A       TXT");                // the last cluster of the first block
    plantFolder(*image, 102, "B       TXT");                // the first of the second
    plantFolder(*image, keptClusters + 1, "C       TXT");   // the volume's last cluster
    plantFolder(*image, keptClusters + 5, "D       TXT");   // past the volume: not a cluster of it
    const std::vector<std::string> expected = {"E\\Folder0\\A       TXT", "E\\Folder1\\B       TXT",
                                               "E\\Folder2\\C       TXT"};
    ASSERT_EQ(quickScan(), 0);
    EXPECT_EQ(QuickRecorder::paths(), expected);
    uint32_t lastStep = 0;
    for (const QuickScanReport& r : QuickRecorder::reports)
        if (r.kind == report::kSetStep) lastStep = r.value;
    EXPECT_EQ(lastStep, totalSectors / l.sectorsPerCluster);

    // With the image ending where the volume does, a last block read whole would fail.
    std::filesystem::resize_file(image->path(), totalSectors * 512);
    ASSERT_EQ(quickScan(), 0);
    EXPECT_EQ(QuickRecorder::paths(), expected);
}

TEST_F(QuickScanTest, AnUnreadableBlockCostsOnlyItsUnreadableClusters) {
    plantFolder(*image, 302, "LOST    TXT");  // first cluster of a block, on a bad sector
    plantFolder(*image, 305, "FOUND   TXT");  // same block, readable
    plantFolder(*image, 1000, "LATER   TXT");
    auto source = std::make_shared<test::FakeSource>(image->read(0, std::filesystem::file_size(image->path())));
    source->failSectors.insert(image->layout().firstDataSector + 300);
    fs.AttachSource(source);
    ASSERT_EQ(fs.ReadBootSector(), 0);

    EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), kReadError);
    EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat32);
    EXPECT_EQ(QuickRecorder::paths(), (std::vector<std::string>{"\\Folder0\\FOUND   TXT", "\\Folder1\\LATER   TXT"}));
}

TEST_F(QuickScanTest, DeletedSubFoldersAreWalkedUnderTildeAndOverwrittenOnesYieldNothing) {
    plantFolder(*image, 1000, "\xE5UB        ", kAttrDirectory, 1300);  // a deleted sub-folder
    plantFolder(*image, 1300, "INSIDE  TXT");
    plantFolder(*image, 2000, "OVERWR     ", kAttrDirectory, 2100);   // its cluster was taken by a file
    image->write(image->clusterOffset(2100), std::vector<uint8_t>(64, 'x'));
    ASSERT_EQ(quickScan(), 0);
    EXPECT_EQ(QuickRecorder::paths(), (std::vector<std::string>{"E\\Folder0\\\xE5UB        ",
                                                                "E\\Folder0\\~UB\\INSIDE  TXT",
                                                                "E\\Folder2\\OVERWR     "}));
    EXPECT_EQ(fs.LostFolderCount(), 3);  // the sub-folder took a number when the search met it again
}

TEST_F(QuickScanTest, ATruncatedImageDeliversWhatLiesBeforeTheCut) {
    plantFolder(*image, 1000, "BEFORE  TXT");
    plantFolder(*image, 60000, "AFTER   TXT");
    std::filesystem::resize_file(image->path(), image->clusterOffset(30000) + 100);
    EXPECT_EQ(quickScan(), kReadError);
    EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat32);
    EXPECT_EQ(QuickRecorder::paths(), (std::vector<std::string>{"E\\Folder0\\BEFORE  TXT"}));
}

// An image cut short that says where it ends, as the drive source does from the medium's size.
class CutSource : public test::FakeSource {
public:
    using FakeSource::FakeSource;
    std::optional<uint64_t> MediumSectors() const override { return sectors; }
    int ReadRun(uint64_t sector, std::span<uint8_t> out) override {
        furthest = std::max<uint64_t>(furthest, sector + out.size() / 512);
        return FakeSource::ReadRun(sector, out);
    }
    std::optional<uint64_t> sectors;
    uint64_t furthest = 0;  // the sector after the last one any read asked for
};

TEST_F(QuickScanTest, ACutMediumEndsTheSearchWhereItEnds) {
    // Folders in the first block, in the last one the medium holds whole, and past the cut.
    const test::ImageLayout l = image->layout();
    plantFolder(*image, 2, "FIRST   TXT");
    plantFolder(*image, 249, "LAST    TXT");
    plantFolder(*image, 252, "GONE    TXT");
    plantFolder(*image, 5000, "FAR     TXT");
    // The medium ends with cluster 249.
    const uint64_t mediumSectors = l.firstDataSector + 248 * l.sectorsPerCluster;
    std::vector<uint8_t> bytes = image->read(0, mediumSectors * 512);
    const uint64_t volumeClusters = (l.totalSectors - l.firstDataSector) / l.sectorsPerCluster;
    ASSERT_GT(volumeClusters, 60000u);  // hundreds of blocks past the cut, tens of thousands of clusters

    struct Case {
        const char* what;
        bool sizeKnown;
        uint64_t failSector;  // 0: none
        int result;
        std::vector<std::string> paths;
    };
    const uint64_t block2 = l.firstDataSector + 100 * l.sectorsPerCluster;  // cluster 102 starts block 2
    const Case cases[] = {
        {"cut medium", true, 0, kReadError, {"\\Folder0\\FIRST   TXT", "\\Folder1\\LAST    TXT"}},
        // A bad sector inside the medium still costs only its own cluster.
        {"cut medium with a bad sector", true, block2, kReadError, {"\\Folder0\\FIRST   TXT", "\\Folder1\\LAST    TXT"}},
        // A source that cannot tell its size is searched as before, to the end of the volume.
        {"size unknown", false, 0, kReadError, {"\\Folder0\\FIRST   TXT", "\\Folder1\\LAST    TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<CutSource>(bytes);
        if (c.sizeKnown) source->sectors = mediumSectors;
        if (c.failSector != 0) source->failSectors.insert(c.failSector);
        fs.AttachSource(source);
        ASSERT_EQ(fs.ReadBootSector(), 0);
        QuickRecorder::reset();
        source->reads = 0;
        EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), c.result);
        EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat32);
        EXPECT_EQ(QuickRecorder::paths(), c.paths);
        if (!c.sizeKnown) {
            // Every block past the cut fails and is tried again cluster by cluster.
            EXPECT_GT(static_cast<uint64_t>(source->reads), volumeClusters - 250);
            continue;
        }
        // Three blocks (the last one cut at cluster 249), the two folders' clusters and FAT sectors, and
        // the bad block's clusters one by one: nothing past the end is asked for.
        const uint64_t retries = c.failSector != 0 ? 100 : 0;
        EXPECT_LE(static_cast<uint64_t>(source->reads), 3 + 2 * 2 + retries);
        EXPECT_LE(source->furthest, mediumSectors);
        uint32_t lastStep = 0;
        for (const QuickScanReport& r : QuickRecorder::reports)
            if (r.kind == report::kSetStep) lastStep = r.value;
        EXPECT_EQ(lastStep, (l.firstDataSector + 248 * l.sectorsPerCluster) / l.sectorsPerCluster);
        EXPECT_EQ(QuickRecorder::count(report::kSetStep), 3u);
    }
}

TEST_F(QuickScanTest, StopDeliversWhatWasFoundAndTheNextScanRunsWhole) {
    plantFolders(4);
    QuickRecorder::reset();
    int folders = 0;
    QuickRecorder::hook = [&](const QuickScanReport& r) {
        if (r.kind == report::kProgress && ++folders == 2) fs.PauseQuickScan(kStop);
    };
    EXPECT_EQ(fs.QuickScan('E', &QuickRecorder::callback), 0);
    EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat32);
    EXPECT_EQ(QuickRecorder::paths(), (std::vector<std::string>{"E\\Folder0\\F0         "}));

    // The stop belonged to that scan only.
    ASSERT_EQ(quickScan(), 0);
    EXPECT_EQ(QuickRecorder::entries.size(), 4u);
}

TEST_F(QuickScanTest, PauseHoldsTheScanUntilItIsResumed) {
    plantFolders(3);
    std::thread resumer;
    std::atomic<int> duringPause[2] = {0, 0};
    QuickRecorder::reset();
    QuickRecorder::hook = [&](const QuickScanReport& r) {
        if (r.kind != report::kProgress || resumer.joinable()) return;
        fs.PauseQuickScan(kPause);
        resumer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            duringPause[0] = QuickRecorder::reportCount.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            duringPause[1] = QuickRecorder::reportCount.load();
            fs.PauseQuickScan(kRun);
        });
    };
    EXPECT_EQ(fs.QuickScan('E', &QuickRecorder::callback), 0);
    resumer.join();
    EXPECT_EQ(duringPause[0].load(), duringPause[1].load());
    EXPECT_EQ(QuickRecorder::entries.size(), 3u);

    // A pause then a stop ends the scan with what it found.
    std::thread stopper;
    QuickRecorder::reset();
    QuickRecorder::hook = [&](const QuickScanReport& r) {
        if (r.kind != report::kProgress || stopper.joinable()) return;
        fs.PauseQuickScan(kPause);
        stopper = std::thread([&] { fs.PauseQuickScan(kStop); });
    };
    EXPECT_EQ(fs.QuickScan('E', &QuickRecorder::callback), 0);
    stopper.join();
    EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat32);
    EXPECT_TRUE(QuickRecorder::entries.empty());
}

TEST_F(QuickScanTest, AMediumThatGoesAwayReportsDisconnected) {
    plantFolders(2);
    QuickRecorder::reset();
    QuickRecorder::hook = [&](const QuickScanReport& r) {
        if (r.kind == report::kProgress) std::filesystem::remove(image->path());
    };
    const int result = fs.QuickScan('E', &QuickRecorder::callback);
    EXPECT_TRUE(result == kDeviceGone || result == kDeviceRemoved) << result;
    EXPECT_EQ(QuickRecorder::count(report::kDisconnected), 1u);
    EXPECT_EQ(QuickRecorder::count(report::kQuickFat32), 0u);
    EXPECT_EQ(QuickRecorder::reports.back().value, QuickRecorder::reports.front().value);
}

TEST_F(QuickScanTest, FailsBeforeAnyReportWithoutAVolume) {
    EXPECT_EQ(fs.QuickScan('Q', &QuickRecorder::callback), kReadError);  // no such drive
    image->writeLe16(11, 0);                                              // not a FAT volume
    EXPECT_EQ(fs.QuickScan('E', &QuickRecorder::callback), kWrongFileSystem);
    EXPECT_TRUE(QuickRecorder::reports.empty());
}

// A FAT32 volume of 2.4 billion sectors (64 KiB clusters) that exists only as arithmetic: every cluster
// start reads as 0 except one planted folder, and the FAT is all free.
class HugeVolume : public CDiskSource {
public:
    static constexpr uint64_t kTotalSectors = 0x90000000;
    static constexpr uint32_t kReserved = 32, kSectorsPerCluster = 128;
    static constexpr uint32_t kFatSectors = (kTotalSectors - kReserved + 16384) / 16385;  // 256 * 128 / 2 + 1
    static constexpr uint64_t kFirstData = kReserved + 2 * uint64_t{kFatSectors};
    static constexpr uint64_t kClusters = (kTotalSectors - kFirstData) / kSectorsPerCluster;
    static constexpr uint64_t kClusterBytes = 512 * kSectorsPerCluster;

    explicit HugeVolume(uint64_t plantedCluster) : m_uPlanted(plantedCluster) {}
    int Open() override { return 0; }
    int Close() override { return 0; }
    bool IsOpen() const override { return true; }
    int ReadRun(uint64_t sector, std::span<uint8_t> out) override {
        if (sector == 0) {
            std::fill(out.begin(), out.end(), 0);
            out[11] = 0x00, out[12] = 0x02, out[13] = kSectorsPerCluster, out[14] = kReserved, out[16] = 2, out[21] = 0xF8;
            for (int i = 0; i < 4; ++i) {
                out[32 + i] = static_cast<uint8_t>(kTotalSectors >> (8 * i));
                out[36 + i] = static_cast<uint8_t>(kFatSectors >> (8 * i));
            }
            out[44] = 2;
            return 0;
        }
        if (sector < kFirstData || out.size() <= kClusterBytes) {
            std::memset(out.data(), 0, out.size());
        } else {
            // A whole block: only the cluster starts matter to the search, so only they are written.
            for (size_t offset = 0; offset < out.size(); offset += kClusterBytes) out[offset] = 0;
        }
        const uint64_t plantedSector = kFirstData + (m_uPlanted - 2) * kSectorsPerCluster;
        if (sector <= plantedSector && plantedSector < sector + out.size() / 512) {
            uint8_t* e = out.data() + (plantedSector - sector) * 512;
            std::memcpy(e, ".          ", 11), e[11] = kAttrDirectory;
            std::memcpy(e + 32, "..         ", 11), e[43] = kAttrDirectory;
            std::memcpy(e + 64, "FAR     TXT", 11), e[75] = 0x20;
            e[96] = 0;
        }
        return 0;
    }
    int WriteSector(uint64_t, std::span<const uint8_t>, uint16_t) override { return 6; }

private:
    uint64_t m_uPlanted;
};

struct CountingRecorder {
    static inline uint64_t steps = 0, lastStep = 0, files = 0;
    static inline std::vector<FoundEntry> entries;
    static void callback(const QuickScanReport& r) {
        if (r.kind == report::kSetStep) ++steps, lastStep = r.value;
        if (r.kind == report::kFileCount) ++files;
        if (r.fatEntries) entries = *r.fatEntries;
    }
};

TEST(QuickScanHugeVolume, AVolumeOfMoreThan2To31SectorsIsSearchedToItsLastCluster) {
    const uint64_t last = HugeVolume::kClusters + 1;
    CFAT32FileSystem fs;
    fs.AttachSource(std::make_shared<HugeVolume>(last));
    ASSERT_EQ(fs.ReadBootSector(), 0);
    ASSERT_EQ(fs.Layout().clusterCount, HugeVolume::kClusters);
    EXPECT_EQ(fs.RunQuickScan(&CountingRecorder::callback), 0);
    ASSERT_EQ(CountingRecorder::entries.size(), 1u);
    const FoundEntry& far = CountingRecorder::entries[0];
    EXPECT_EQ(far.uliDirSector, HugeVolume::kFirstData + (last - 2) * HugeVolume::kSectorsPerCluster);
    EXPECT_GT(far.uliDirSector, uint64_t{1} << 31);
    EXPECT_EQ(CountingRecorder::lastStep, (HugeVolume::kFirstData + HugeVolume::kClusters * 128) / 128);
    SetSectorSize(512);
}

TEST(QuickScanVariants, AFat16VolumeIsScannedByTheSameCodeAndClosesWithItsName) {
    test::TempDir dir;
    auto image = test::FatImage::make(dir.file("fat16.img"), 16, 20480);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mkdir("::/Old"));
    ASSERT_TRUE(image->put("::/Old/Letter to Anna.txt", "dear"));
    ASSERT_TRUE(image->deltree("::/Old"));
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    QuickRecorder::reset();
    test::VariantVolume fs(kFat16Variant);
    EXPECT_EQ(fs.QuickScan('E', &QuickRecorder::callback), 0);
    EXPECT_EQ(QuickRecorder::reports.back().kind, report::kQuickFat16);
    EXPECT_EQ(QuickRecorder::paths(), (std::vector<std::string>{"E\\Folder0\\Letter to Anna.txt"}));
    kv::test::noDrives();
    SetSectorSize(512);
}

}  // namespace
}  // namespace kv::fat
