// The FAT16 and FAT12 volume classes on mkfs.fat images: 12-bit entries as they lie in the FAT's bytes
// (pairs in three bytes, one entry across two sectors), the corrupted-boot-sector message, the
// recoverability estimate that takes a deleted file as one run, and undeletes refused with the image unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "fat/quick_scan.h"
#include "fat/undelete.h"
#include "fat12/fat12_filesystem.h"
#include "fat16/fat16_filesystem.h"
#include "kelvane/blockrw.h"
#include "platform/system.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/quick_recorder.h"
#include "plugin/fat/recovery_fixture.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

namespace kv {
namespace {

using fat::CFAT12FileSystem;
using fat::CFAT16FileSystem;
using test::FatImage;
using test::readFile;

// Sets a FAT12 or FAT16 entry in every FAT copy, as a formatter would (a FAT12 entry keeps its neighbour's
// half byte).
void setEntry(const FatImage& image, int bits, uint64_t cluster, uint32_t value) {
    const auto l = image.layout();
    for (uint32_t copy = 0; copy < l.numFats; ++copy) {
        const uint64_t fat = (uint64_t{l.reservedSectors} + uint64_t{copy} * l.fatSizeSectors) * l.bytesPerSector;
        if (bits == 16) {
            image.writeLe16(fat + cluster * 2, static_cast<uint16_t>(value));
            continue;
        }
        const uint64_t at = fat + cluster * 3 / 2;
        auto pair = image.read(at, 2);
        if (cluster & 1) {
            pair[0] = static_cast<uint8_t>((pair[0] & 0x0F) | ((value & 0x0F) << 4));
            pair[1] = static_cast<uint8_t>(value >> 4);
        } else {
            pair[0] = static_cast<uint8_t>(value);
            pair[1] = static_cast<uint8_t>((pair[1] & 0xF0) | ((value >> 8) & 0x0F));
        }
        image.write(at, pair);
    }
}

class Fat1612Volume : public ::testing::Test {
protected:
    void TearDown() override {
        platform::setMessageBoxHandler({});
        SetSectorSize(512);
    }
    // A floppy-sized FAT12 image (512-byte sectors and clusters, two FATs) and where its FATs begin.
    std::optional<FatImage> floppy() {
        auto image = FatImage::make(dir.file("floppy" + std::to_string(++made) + ".img"), 12, 1440, 1);
        if (image) {
            fat0 = uint64_t{image->layout().reservedSectors} * 512;
            fat1 = fat0 + uint64_t{image->layout().fatSizeSectors} * 512;
        }
        return image;
    }
    test::TempDir dir;
    uint64_t fat0 = 0;
    uint64_t fat1 = 0;
    int made = 0;
};

// The FAT12 rows: what a FAT's first bytes mean, and what one write makes of them in both copies.
TEST_F(Fat1612Volume, Fat12EntriesAreReadAndWrittenAsTheirBytesLie) {
    auto image = floppy();
    ASSERT_TRUE(image);
    const std::vector<uint8_t> rows = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00};
    image->write(fat0, rows);
    image->write(fat1, rows);
    CFAT12FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    const uint32_t expected[] = {0xFF0, 0xFFF, 0x003, 0x004};
    for (uint64_t cluster = 0; cluster < 4; ++cluster) {
        uint32_t value = 0;
        ASSERT_EQ(fs.ReadFatEntry(cluster, &value), 0);
        EXPECT_EQ(value, expected[cluster]) << "cluster " << cluster;
    }
    fs.DeInitialise();

    // Cluster 3 free: writing the end of chain keeps cluster 2's 0x003 in the shared byte.
    const std::vector<uint8_t> free3 = {0xF0, 0xFF, 0xFF, 0x03, 0x00, 0x00};
    image->write(fat0, free3);
    image->write(fat1, free3);
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    EXPECT_EQ(fs.WriteFatEntry(3, 0xFFF), 0);
    const std::vector<uint8_t> written = {0xF0, 0xFF, 0xFF, 0x03, 0xF0, 0xFF};
    EXPECT_EQ(image->read(fat0, 6), written);
    EXPECT_EQ(image->read(fat1, 6), written);

    // An entry in use is refused and neither FAT changes.
    const auto before = readFile(image->path());
    EXPECT_EQ(fs.WriteFatEntry(3, 0x005), kWriteError);
    EXPECT_EQ(fs.WriteFatEntry(2, 0x005), kWriteError);
    EXPECT_TRUE(readFile(image->path()) == before);
}

// Cluster 341's entry begins at byte 511 of the first FAT sector and ends in the next; 340's does not.
TEST_F(Fat1612Volume, Fat12EntryAcrossTwoSectorsIsWrittenWholeInEveryFat) {
    auto image = floppy();
    ASSERT_TRUE(image);
    // Neighbours in use on both sides, so a write that spilt into them would show.
    for (uint64_t c : {340u, 342u}) setEntry(*image, 12, c, 0xFFF);
    CFAT12FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    ASSERT_EQ(fs.WriteFatEntry(341, 0xABC), 0);
    for (uint64_t fatStart : {fat0, fat1}) {
        const auto bytes = image->read(fatStart + 510, 4);   // 340: 510-511 low half; 341: 511 high half-512
        EXPECT_EQ(bytes[1] >> 4, 0xC) << "low digit of 341 in the first sector";
        EXPECT_EQ(bytes[2], 0xAB) << "high digits of 341 in the second sector";
        EXPECT_EQ(bytes[0] | ((bytes[1] & 0x0F) << 8), 0xFFF) << "340 unchanged";
    }
    uint32_t value = 0;
    ASSERT_EQ(fs.ReadFatEntry(341, &value), 0);
    EXPECT_EQ(value, 0xABCu);
    ASSERT_EQ(fs.ReadFatEntry(342, &value), 0);
    EXPECT_EQ(value, 0xFFFu);
}

// A sector 0 without a sector or cluster size is put to the user once, as corrupted; a volume too large
// for FAT12 is refused without a word.
TEST_F(Fat1612Volume, Fat12CorruptedBootSectorIsToldToTheUser) {
    struct Row {
        const char* what;
        uint64_t offset;
        std::vector<uint8_t> bytes;
        int messages;
    };
    const Row rows[] = {
        {"BytsPerSec 0", 11, {0x00, 0x00}, 1},
        {"SecPerClus 0", 13, {0x00}, 1},
        {"FATSz16 0", 22, {0x00, 0x00}, 0},
        {"4085 clusters", 19, {0x00, 0x00}, 0},   // TotSec16 0 and TotSec32 set below
    };
    for (const Row& row : rows) {
        auto image = floppy();
        ASSERT_TRUE(image);
        image->write(row.offset, row.bytes);
        if (std::string(row.what) == "4085 clusters") {
            const auto layout = image->layout();
            const uint64_t overhead = layout.reservedSectors + uint64_t{layout.numFats} * layout.fatSizeSectors +
                                      (uint64_t{layout.rootEntryCount} * 32 + 511) / 512;
            image->writeLe32(32, static_cast<uint32_t>(overhead + 4085));
        }
        std::vector<std::string> shown;
        platform::setMessageBoxHandler([&](const std::string& text, const std::string& caption, unsigned flags) {
            shown.push_back(text + "|" + caption + "|" + std::to_string(flags));
            return int{platform::kIdOk};
        });
        CFAT12FileSystem fs;
        EXPECT_EQ(fs.InitialiseImage(image->path(), nullptr), kWrongFileSystem) << row.what;
        ASSERT_EQ(static_cast<int>(shown.size()), row.messages) << row.what;
        if (row.messages == 1) {
            EXPECT_EQ(shown[0], "Selected drive is corrupted.Please try physical drive scan to recover files.|Kelvane|0");
        }
        fs.DeInitialise();
    }
}

// FATSz16 alone is a FAT16 volume's FAT size: 0 there is no volume, whatever bytes 36-39 hold.
TEST_F(Fat1612Volume, Fat16WithoutFatSize16IsRefused) {
    auto image = FatImage::make(dir.file("f16.img"), 16, 20480, 4);
    ASSERT_TRUE(image);
    const uint16_t fatSize = static_cast<uint16_t>(image->layout().fatSizeSectors);
    image->writeLe16(22, 0);
    image->writeLe32(36, fatSize);
    CFAT16FileSystem fs;
    EXPECT_EQ(fs.InitialiseImage(image->path(), nullptr), kWrongFileSystem);
}

// The estimate takes the clusters after the start as the file's: the first one in use, at i of n, gives
// ceil(i x 100 / n) % and i clusters' sectors.
TEST_F(Fat1612Volume, EstimateCountsTheRunFromTheStart) {
    struct Row {
        const char* what;
        std::vector<uint64_t> inUse;   // clusters marked in use
        uint64_t sectors;              // in: the file's sectors
        uint16_t percent;
        uint64_t sectorsOut;
        std::string chain;
    };
    // 4 sectors per cluster, the file from cluster 100.
    const Row rows[] = {
        {"all free", {}, 10, 100, 10, "- 100 - 101 - 102 "},
        {"third in use", {102}, 10, 67, 8, "- 100 - 101 "},
        {"start in use", {100}, 10, 0, 0, ""},
        {"one cluster, free", {}, 1, 100, 1, "- 100 "},
        {"second of 200 in use", {101}, 800, 1, 4, "- 100 "},
    };
    auto image = FatImage::make(dir.file("est.img"), 16, 20480, 4);
    ASSERT_TRUE(image);
    const auto pristine = readFile(image->path());
    for (const Row& row : rows) {
        std::FILE* out = std::fopen(image->path().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(pristine.data(), 1, pristine.size(), out);
        std::fclose(out);
        for (uint64_t c : row.inUse) setEntry(*image, 16, c, 0xFFFF);
        CFAT16FileSystem fs;
        ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
        uint64_t sectors = row.sectors;
        uint16_t percent = 0;
        std::string chain;
        ASSERT_EQ(fs.EstimateRecoverability(100, &sectors, &percent, &chain), 0) << row.what;
        EXPECT_EQ(percent, row.percent) << row.what;
        EXPECT_EQ(sectors, row.sectorsOut) << row.what;
        EXPECT_EQ(chain, row.chain) << row.what;
    }
}

// Undeletes that cannot be done answer before anything is written: a chain cluster taken again (6 on both),
// an entry no longer deleted (fsfat12 5).
TEST_F(Fat1612Volume, RefusedUndeletesLeaveTheImageUnchanged) {
    struct Row {
        int bits;
        uint64_t sizeKiB;
        bool takeCluster;   // else the entry is made live again
        int answer;
    };
    const Row rows[] = {{12, 1440, true, kWriteError},
                        {12, 1440, false, fat::kEntryNotDeleted},
                        {16, 20480, true, kWriteError},
                        {16, 20480, false, fat::kUndeleteRefused}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bits) + (row.takeCluster ? " cluster taken" : " entry live"));
        auto image = FatImage::make(dir.file("u" + std::to_string(++made) + ".img"), row.bits, row.sizeKiB, 1);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->put("::/PHOTO.JPG", std::string(3000, 'x')));
        ASSERT_TRUE(image->del("::/PHOTO.JPG"));
        const auto layout = image->layout();
        const uint64_t root = (uint64_t{layout.reservedSectors} + uint64_t{layout.numFats} * layout.fatSizeSectors) *
                              layout.bytesPerSector;
        ASSERT_EQ(image->read(root, 1)[0], 0xE5);
        const uint32_t start = image->entryCluster(root);
        if (row.takeCluster) {
            setEntry(*image, row.bits, start + 2, row.bits == 12 ? 0xFFF : 0xFFFF);
        } else {
            image->write(root, std::vector<uint8_t>{'P'});
        }
        const auto before = readFile(image->path());
        std::unique_ptr<fat::CFATFileSystem> fs;
        if (row.bits == 12) fs = std::make_unique<CFAT12FileSystem>();
        else fs = std::make_unique<CFAT16FileSystem>();
        ASSERT_EQ(fs->InitialiseImage(image->path(), nullptr), 0);
        fat::UndeleteRequest request;
        request.shortName = "PHOTO.JPG";
        request.entrySector = root / layout.bytesPerSector;
        request.entryOffset = 0;
        request.sectorCount = (3000 + 511) / 512;
        request.startCluster = start;
        EXPECT_EQ(fat::WriteDataToCluster(*fs, request), row.answer);
        fs->DeInitialise();
        EXPECT_TRUE(readFile(image->path()) == before);
    }
}

// A card pulled out while its folders are walked: "disconnected", not a finished scan with part of it.
TEST_F(Fat1612Volume, Fat12CardRemovedMidScanReportsDisconnected) {
    using test::ReportRecorder;
    auto image = floppy();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mkdir("::/A"));
    ASSERT_TRUE(image->put("::/A/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/A/GONE.TXT"));
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    ReportRecorder::reset();
    CFAT12FileSystem fs;
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    ReportRecorder::hook = [&](const ScanReport& r) {
        if (r.kind == report::kProgress && r.subKind == report::kFolder && r.path == "E\\A\\")
            std::filesystem::remove(image->path());
    };
    const int result = fs.ScanDrive();
    ReportRecorder::hook = nullptr;
    kv::test::noDrives();
    EXPECT_TRUE(result == kDeviceGone || result == kDeviceRemoved) << result;
    EXPECT_EQ(ReportRecorder::count(report::kDisconnected), 1u);
    EXPECT_EQ(ReportRecorder::finishedCount, 0);
}

// FAT16's four lost-folder rules on patched clusters, the first that holds deciding.
TEST(LostFolderRules, TheFirstRuleThatHoldsDecides) {
    using fat::LostFolderKind;
    struct Row {
        const char* what;
        std::vector<std::pair<size_t, std::vector<uint8_t>>> bytes;   // patches over 64 zero bytes
        LostFolderKind kind;
    };
    const std::vector<uint8_t> dot = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::vector<uint8_t> dotDot = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::vector<uint8_t> name = {'P', 'H', 'O', 'T', 'O', ' ', ' ', ' ', 'J', 'P', 'G'};
    const Row rows[] = {
        {"rule 1: . and ..", {{0, dot}, {11, {0x10}}, {32, dotDot}, {43, {0x10}}}, LostFolderKind::Folder},
        {". without ..", {{0, dot}, {11, {0x10}}, {32, name}}, LostFolderKind::None},
        {"rule 2: archive file, tenths 199", {{0, name}, {11, {0x20}}, {13, {199}}}, LostFolderKind::Extra},
        {"rule 2: no name needed", {{11, {0x20}}}, LostFolderKind::Extra},
        {"tenths 200", {{0, name}, {11, {0x20}}, {13, {200}}}, LostFolderKind::None},
        {"high cluster word set", {{0, name}, {11, {0x20}}, {21, {1}}}, LostFolderKind::None},
        {"rule 3: read-only hidden file", {{0, name}, {11, {0x03}}}, LostFolderKind::Extra},
        {"rule 3 needs a name", {{0, {'P'}}, {11, {0x03}}}, LostFolderKind::None},
        {"a folder entry first", {{0, name}, {11, {0x10}}}, LostFolderKind::None},
        {"rule 4: long name, short entry", {{0, {0x41, 'a'}}, {11, {0x0F}}, {32, name}, {43, {0x20}}}, LostFolderKind::Extra},
        {"rule 4: tenths 200", {{0, {0x41, 'a'}}, {11, {0x0F}}, {32, name}, {43, {0x20}}, {45, {200}}}, LostFolderKind::None},
        {"rule 4: two long-name entries", {{0, {0x42, 'a'}}, {11, {0x0F}}, {32, {0x01, 'b'}}, {43, {0x0F}}}, LostFolderKind::None},
        {"zeros", {}, LostFolderKind::None},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> cluster(64, 0);
        for (const auto& [at, patch] : row.bytes) std::copy(patch.begin(), patch.end(), cluster.begin() + static_cast<long>(at));
        EXPECT_EQ(fat::recogniseLostFolder(cluster), row.kind) << row.what;
        EXPECT_EQ(fat::recogniseLostFolder(std::span<const uint8_t>(cluster).first(63)), LostFolderKind::None) << row.what;
    }
}

// A deleted tree is "Folder<n>"; a cluster of its entries without "." and ".." is "Extra\Folder<n>", numbered
// by the same counter, and keeps only what has a plain long name.
TEST_F(Fat1612Volume, Fat16QuickScanNamesFolderAndExtraFromOneCounter) {
    using test::QuickRecorder;
    auto image = FatImage::make(dir.file("q16.img"), 16, 20480, 4);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mkdir("::/OLD"));
    ASSERT_TRUE(image->put("::/OLD/plain nm.txt", "plain"));
    ASSERT_TRUE(image->put("::/OLD/Été.txt", "accent"));
    const auto layout = image->layout();
    const uint64_t root = (uint64_t{layout.reservedSectors} + uint64_t{layout.numFats} * layout.fatSizeSectors) * 512;
    ASSERT_EQ(image->read(root + 11, 1)[0], 0x10);
    const uint32_t oldCluster = image->entryCluster(root);
    ASSERT_TRUE(image->deltree("::/OLD"));
    // The folder's entries after "." and "..", alone in a free cluster far away.
    const uint64_t clusterBytes = uint64_t{layout.sectorsPerCluster} * 512;
    auto entries = image->read(image->clusterOffset(oldCluster) + 64, clusterBytes - 64);
    entries.resize(clusterBytes, 0);
    image->write(image->clusterOffset(3000), entries);

    QuickRecorder::reset();
    CFAT16FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), 0);
    std::vector<std::string> found;
    for (const std::string& path : QuickRecorder::paths()) found.push_back(path.substr(path.find('\\') + 1));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Extra\\Folder1\\plain nm.txt", "Folder0\\plain nm.txt",
                                               "Folder0\\Été.txt"}));
}

// 32-byte directory entries for planted folders: a name of 11 bytes, an attribute and a first cluster.
std::vector<uint8_t> dirEntry(const std::string& name11, uint8_t attr, uint16_t cluster = 0) {
    std::vector<uint8_t> e(32, 0);
    std::copy(name11.begin(), name11.end(), e.begin());
    e[11] = attr;
    e[26] = static_cast<uint8_t>(cluster);
    e[27] = static_cast<uint8_t>(cluster >> 8);
    return e;
}

// Kept-entry paths of a quick scan without the image's name in front ("Folder0\NEXT    TXT").
std::vector<std::string> quickPaths() {
    std::vector<std::string> out;
    for (const std::string& path : test::QuickRecorder::paths()) out.push_back(path.substr(path.find('\\') + 1));
    return out;
}

// No directory entry may come twice: once read in any folder, a cluster is not walked again.
void expectEachEntryOnce() {
    std::set<std::pair<uint64_t, uint32_t>> places;
    for (const FoundEntry& e : test::QuickRecorder::entries)
        EXPECT_TRUE(places.emplace(e.uliDirSector, e.ulEntryOffset).second) << e.csFolder << e.szShortName.data();
}

// A FAT12 folder whose chain went with its entry is read on into the clusters after it: mdeltree frees a
// folder of two clusters, and the files of its second cluster still come back under its Folder<n>.
TEST_F(Fat1612Volume, Fat12QuickScanReadsALostFolderOnIntoTheClustersAfterIt) {
    using test::QuickRecorder;
    auto image = floppy();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->mkdir("::/LOST"));
    // Empty files take no cluster, so the folder's second cluster follows its first.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(image->put("::/LOST/E" + std::to_string(100 + i) + ".TXT", ""));
    ASSERT_TRUE(image->put("::/LOST/LAST.TXT", "the last file"));
    const auto layout = image->layout();
    const uint64_t root = (uint64_t{layout.reservedSectors} + uint64_t{layout.numFats} * layout.fatSizeSectors) * 512;
    const uint32_t first = image->entryCluster(root);
    ASSERT_EQ(image->read(image->clusterOffset(first + 1) + 11, 1)[0], 0x20) << "the folder's second cluster";
    ASSERT_TRUE(image->deltree("::/LOST"));

    QuickRecorder::reset();
    CFAT12FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), 0);
    const std::vector<std::string> paths = quickPaths();
    EXPECT_EQ(fs.KeptFileCount(), 21);
    const auto kept = [&](const std::string& name11) {
        return std::find(paths.begin(), paths.end(), "Folder0\\" + name11) != paths.end();
    };
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(kept("\xE5" + std::to_string(100 + i) + "    TXT")) << i;
    EXPECT_TRUE(kept("\xE5" "AST    TXT"));
    expectEachEntryOnce();
}

// Where the read-on stops, on a planted lost folder whose one cluster is full (no entry ends it) and a file
// "NEXT" in the cluster after it: the folder NEXT is kept under, or none.
TEST_F(Fat1612Volume, Fat12ReadOnStopsAtAClusterInUseReadBeforeOrOffTheVolume) {
    using test::QuickRecorder;
    struct Row {
        const char* what;
        bool nextInUse;      // the cluster after the folder's is another file's
        bool fatLink;        // the folder's FAT entry links to it
        bool readBefore;     // an earlier lost folder's sub-folder points at it
        bool beginsFolder;   // it starts with "." and ".."
        bool stopInFolder;   // the scan is stopped while the folder's last file is kept
        const char* nextUnder;
    };
    const Row rows[] = {
        {"free: read on", false, false, false, false, false, "Folder0\\"},
        {"in use, not the link", true, false, false, false, false, nullptr},
        {"the FAT's link", true, true, false, false, false, "Folder0\\"},
        {"read before", false, false, true, false, false, nullptr},
        {"another folder begins", false, false, false, true, false, "Folder1\\"},
        {"stopped", false, false, false, false, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto image = floppy();
        ASSERT_TRUE(image);
        const uint16_t folder = 300;
        std::vector<uint8_t> full;
        const auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& e) { to.insert(to.end(), e.begin(), e.end()); };
        append(full, dirEntry(".          ", 0x10, folder));
        append(full, dirEntry("..         ", 0x10));
        for (int i = 0; i < 14; ++i) append(full, dirEntry("F" + std::to_string(10 + i) + "     TXT", 0x20));
        image->write(image->clusterOffset(folder), full);
        std::vector<uint8_t> next;
        if (row.beginsFolder) {
            append(next, dirEntry(".          ", 0x10, folder + 1));
            append(next, dirEntry("..         ", 0x10));
        }
        append(next, dirEntry("NEXT    TXT", 0x20));
        image->write(image->clusterOffset(folder + 1), next);
        if (row.nextInUse) setEntry(*image, 12, folder + 1, 0xFFF);
        if (row.fatLink) setEntry(*image, 12, folder, folder + 1);
        if (row.readBefore) {
            std::vector<uint8_t> earlier;
            append(earlier, dirEntry(".          ", 0x10, 200));
            append(earlier, dirEntry("..         ", 0x10));
            append(earlier, dirEntry("SUB        ", 0x10, folder + 1));
            image->write(image->clusterOffset(200), earlier);
        }

        QuickRecorder::reset();
        CFAT12FileSystem fs;
        ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
        if (row.stopInFolder)
            QuickRecorder::hook = [&](const QuickScanReport& r) {
                if (r.kind == report::kFileCount && r.value == 14) fs.PauseQuickScan(kStop);
            };
        EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), 0);
        const std::vector<std::string> paths = quickPaths();
        const std::string lostFolder = row.readBefore ? "Folder1\\" : "Folder0\\";
        EXPECT_EQ(std::count(paths.begin(), paths.end(), lostFolder + "F23     TXT"), 1);
        std::vector<std::string> nextUnder;
        for (const std::string& path : paths)
            if (path.size() > 11 && path.compare(path.size() - 11, 11, "NEXT    TXT") == 0)
                nextUnder.push_back(path.substr(0, path.size() - 11));
        if (row.nextUnder == nullptr)
            EXPECT_TRUE(nextUnder.empty()) << nextUnder.front();
        else
            EXPECT_EQ(nextUnder, std::vector<std::string>{row.nextUnder});
        EXPECT_EQ(QuickRecorder::count(report::kQuickFat12), 1u);
        expectEachEntryOnce();
    }
}

// A lost folder in the volume's last cluster, full to its end, is read to there and no further.
TEST_F(Fat1612Volume, Fat12ReadOnEndsWithTheVolume) {
    using test::QuickRecorder;
    auto image = floppy();
    ASSERT_TRUE(image);
    CFAT12FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    const uint16_t last = static_cast<uint16_t>(fs.Layout().clusterCount + 1);
    std::vector<uint8_t> full;
    for (int i = 0; i < 16; ++i) {
        const auto e = i == 0 ? dirEntry(".          ", 0x10, last)
                              : i == 1 ? dirEntry("..         ", 0x10) : dirEntry("L" + std::to_string(10 + i) + "     TXT", 0x20);
        full.insert(full.end(), e.begin(), e.end());
    }
    image->write(image->clusterOffset(last), full);
    QuickRecorder::reset();
    EXPECT_EQ(fs.RunQuickScan(&QuickRecorder::callback), 0);
    EXPECT_EQ(fs.KeptFileCount(), 14);
    EXPECT_EQ(QuickRecorder::count(report::kQuickFat12), 1u);
}

// A folder's progress report: on FAT12 it carries the folder's first sector (the root region's, a
// sub-folder's first cluster's), on FAT16 none.
TEST_F(Fat1612Volume, Fat12FolderReportCarriesTheFolderFirstSector) {
    using test::ReportRecorder;
    for (const int bits : {12, 16}) {
        SCOPED_TRACE(bits);
        auto image = bits == 12 ? floppy() : FatImage::make(dir.file("spd16.img"), 16, 20480, 4);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->mkdir("::/A"));
        ASSERT_TRUE(image->mkdir("::/A/B"));
        const auto layout = image->layout();
        const uint64_t root = uint64_t{layout.reservedSectors} + uint64_t{layout.numFats} * layout.fatSizeSectors;
        const uint32_t a = image->entryCluster(root * 512);
        const auto bEntry = image->findEntry(a, "B          ");
        ASSERT_TRUE(bEntry);
        const uint32_t b = image->entryCluster(*bEntry);
        ReportRecorder::reset();
        std::unique_ptr<fat::CFATFileSystem> fs;
        if (bits == 12) fs = std::make_unique<CFAT12FileSystem>();
        else fs = std::make_unique<CFAT16FileSystem>();
        ASSERT_EQ(fs->InitialiseImage(image->path(), &ReportRecorder::callback), 0);
        ASSERT_EQ(fs->ScanDrive(), 0);
        std::vector<std::pair<std::string, uint64_t>> folders;
        for (const ScanReport& r : ReportRecorder::reports)
            if (r.kind == report::kProgress && r.subKind == report::kFolder)
                folders.emplace_back(r.path.substr(r.path.find('\\')), r.sector);
        const auto sectorOf = [&](uint32_t cluster) { return bits == 12 ? image->clusterOffset(cluster) / 512 : 0; };
        EXPECT_EQ(folders, (std::vector<std::pair<std::string, uint64_t>>{
                               {"\\", bits == 12 ? root : 0}, {"\\A\\", sectorOf(a)}, {"\\A\\B\\", sectorOf(b)}}));
    }
}

}  // namespace
}  // namespace kv
