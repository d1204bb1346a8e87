// File-system detection: the boot-sector table and the read of sector 0 through a blockrw loaded by name.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app.h"
#include "detect.h"
#include "engine_test_util.h"
#include "test_host.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using Sector = std::array<uint8_t, 512>;

// Writes v little-endian, low byte first: 512 (0x0200) at offset 11 becomes 0x00 then 0x02, the
// order boot-sector fields are stored in.
void put16(Sector& s, size_t offset, uint16_t v) {
    s[offset] = static_cast<uint8_t>(v);
    s[offset + 1] = static_cast<uint8_t>(v >> 8);
}
// Same order over four bytes: 0x89ABCDEF at offset 40 becomes EF CD AB 89.
void put32(Sector& s, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the text without its terminating zero, so each literal must carry its own space padding
// to fill a fixed-width field.
void putText(Sector& s, size_t offset, const char* text) { std::memcpy(s.data() + offset, text, std::strlen(text)); }

// A FAT boot sector with exactly `clusters` data clusters: 512-byte sectors, two FATs of 16 sectors, 512 root
// entries (32 sectors) and one reserved sector; the 16-bit total when it fits, else the 32-bit one.
Sector fatBootSector(uint32_t clusters, uint8_t sectorsPerCluster = 1) {
    // Zero-filled first, so every field not written below reads as 0.
    Sector s{};
    s[0] = 0xEB; s[1] = 0x3C; s[2] = 0x90;
    putText(s, 3, "MSDOS5.0");
    // Standard BPB offsets: 11 bytes per sector, 13 sectors per cluster, 14 reserved sectors, 16
    // FAT count, 17 root entries, 22 sectors per FAT.
    put16(s, 11, 512);
    s[13] = sectorsPerCluster;
    put16(s, 14, 1);
    s[16] = 2;
    put16(s, 17, 512);
    put16(s, 22, 16);
    // Before the data come 1 reserved, 2 × 16 FAT and 32 root sectors (512 entries of 32 bytes),
    // 65 in all. 4084 clusters gives 4149, which fits 16 bits. 65524 gives 65589, which is above
    // 0xFFFF, so it goes to the 32-bit field and offset 19 stays 0.
    const uint32_t total = 1 + 2 * 16 + 32 + clusters * sectorsPerCluster;
    if (total < 0x10000) put16(s, 19, static_cast<uint16_t>(total));
    else put32(s, 32, total);
    putText(s, 43, "NO NAME    ");
    putText(s, 54, "FAT16   ");
    // Boot signature in the last two bytes.
    s[510] = 0x55; s[511] = 0xAA;
    return s;
}

// Takes the sector by value and returns the altered copy, so a table row changes one field of a
// freshly built sector.
Sector withField16(Sector s, size_t offset, uint16_t v) { put16(s, offset, v); return s; }
Sector withField8(Sector s, size_t offset, uint8_t v) { s[offset] = v; return s; }

Sector ntfsBootSector() {
    Sector s = fatBootSector(70000);  // FAT fields that would say FAT32 must not matter
    putText(s, 3, "NTFS    ");
    // The 64-bit sector count as two 32-bit halves: low 0x89ABCDEF at 40 and high 0x12 at 44, read
    // back as 0x12'89ABCDEF below.
    put32(s, 40, 0x89ABCDEF);
    put32(s, 44, 0x12);
    return s;
}

Sector exfatBootSector() {
    // Only the name and the shift fields are set; there is no 0x55AA signature.
    Sector s{};
    putText(s, 3, "EXFAT   ");
    s[108] = 9;  // 512-byte sectors
    s[109] = 3;  // 8 sectors a cluster
    s[110] = 1;
    return s;
}

// One table row. clusterCount is checked only for FAT types, and noFatData is expected in the rows
// whose geometry has a zero field or leaves no room for data.
struct ParseCase {
    const char* name;
    Sector sector;
    int fsType;
    uint32_t clusterCount;
    bool noFatData;
};

// Lets gtest print a failing row by its name instead of its 512 sector bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class BootSectorTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BootSectorTable, Classifies) {
    const ParseCase& c = GetParam();
    const engine::BootSectorInfo info = engine::parseBootSector(c.sector);
    EXPECT_EQ(info.fsType, c.fsType);
    EXPECT_EQ(info.noFatData, c.noFatData);
    // The NTFS and exFAT sectors carry no FAT cluster count, so their rows leave it unchecked.
    if (c.fsType != kFsNtfs && c.fsType != kFsExfat) {
        EXPECT_EQ(info.clusterCount, c.clusterCount);
    }
}

// The first four rows straddle the limits of 4085 and 65525 clusters. Two-sector clusters double
// the data sectors yet keep 65525 clusters. ZeroBytesPerSector: a total of 1065 minus 1 reserved
// and 32 FAT sectors gives 1032. FatAreaBeyondTheVolume: 2 × 0x4000 FAT sectors exceed the
// 75-sector volume.
INSTANTIATE_TEST_SUITE_P(
    Table, BootSectorTable,
    ::testing::Values(
        ParseCase{"Clusters4084", fatBootSector(4084), kFsFat12, 4084, false},
        ParseCase{"Clusters4085", fatBootSector(4085), kFsFat16, 4085, false},
        ParseCase{"Clusters65524", fatBootSector(65524), kFsFat16, 65524, false},
        ParseCase{"Clusters65525", fatBootSector(65525), kFsFat32, 65525, false},
        ParseCase{"TwoSectorClusters", fatBootSector(65525, 2), kFsFat32, 65525, false},
        ParseCase{"Ntfs", ntfsBootSector(), kFsNtfs, 0, false},
        ParseCase{"Exfat", exfatBootSector(), kFsExfat, 0, false},
        // No bytes per sector: the root folder counts 0 sectors and the count comes from the other fields.
        ParseCase{"ZeroBytesPerSector", withField16(fatBootSector(1000), 11, 0), kFsFat12, 1032, true},
        ParseCase{"ZeroSectorsPerCluster", withField8(fatBootSector(70000), 13, 0), kFsFat12, 0, true},
        ParseCase{"AllZero", Sector{}, kFsFat12, 0, true},
        // A FAT area larger than the volume leaves no data clusters rather than a wrapped-around count.
        ParseCase{"FatAreaBeyondTheVolume", withField16(fatBootSector(10), 22, 0x4000), kFsFat12, 0, true}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

// NTFS joins the halves written at 40 and 44; exFAT turns shift 9 into 512 bytes and shift 3 into
// 8 sectors.
TEST(BootSector, NtfsTakesItsSixtyFourBitSizeAndExfatItsShifts) {
    EXPECT_EQ(engine::parseBootSector(ntfsBootSector()).totalSectors, 0x12'89ABCDEFull);
    const engine::BootSectorInfo exfat = engine::parseBootSector(exfatBootSector());
    EXPECT_EQ(exfat.bytesPerSector, 512u);
    EXPECT_EQ(exfat.sectorsPerCluster, 8u);
}

// The span is a valid FAT16 sector short of its last byte, so only the length leads to kFsNone.
TEST(BootSector, ASectorShorterThanABootSectorIsNotClassified) {
    const Sector s = fatBootSector(5000);
    EXPECT_EQ(engine::parseBootSector(std::span<const uint8_t>(s.data(), 511)).fsType, kFsNone);
}

// ---- Detection through blockrw ----

class Detection : public ::testing::Test {
protected:
    // Calls noDrives after each test, since some tests here set KELVANE_DRIVES.
    void TearDown() override { kv::test::noDrives(); }
    // Writes the boot sector and then sectors − 1 zero sectors, so the default of 8 makes a
    // 4096-byte file.
    std::string image(const std::string& name, const Sector& boot, size_t sectors = 8) {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(boot.data()), boot.size());
        const std::string rest((sectors - 1) * 512, '\0');
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        return path.string();
    }
    // folder_ is declared before dir_, so it is built first. dir_ binds to its path; swapping the
    // two would bind a reference to an unbuilt member.
    TempFolder folder_{"kv_detect"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(Detection, ReadsTheImageAndTheMappedDriveAndReportsFailures) {
    ProgramFolder folder("full");
    const std::string fat16 = image("fat16.img", fatBootSector(5000));
    const std::string ntfs = image("ntfs.img", ntfsBootSector());
    const std::string empty = (dir_ / "empty.img").string();
    // A zero-byte file: it opens, but reading sector 0 fails.
    std::ofstream(empty).close();
    ::setenv("KELVANE_DRIVES", ("E=" + ntfs).c_str(), 1);

    // On success lastError is expected to equal the fsType code. The letters ' ' and 0 both take
    // the image path, and 'E' takes the drive mapped to the NTFS image.
    struct Case { char letter; std::string path; int fsType; uint32_t lastError; };
    const Case cases[] = {
        {' ', fat16, kFsFat16, kFsFat16},
        {0, fat16, kFsFat16, kFsFat16},
        {'E', "", kFsNtfs, kFsNtfs},
        {'Q', "", kFsNone, kDeviceGone},                     // a letter the device table does not map
        {' ', "", kFsNone, kDeviceGone},                     // no image path: the open fails
        {' ', (dir_ / "missing.img").string(), kFsNone, kDeviceGone},
        {' ', empty, kFsNone, 0},                            // sector 0 cannot be read
        {' ', "/" + std::string(5000, 'a'), kFsNone, kPathTooLong},
    };
    for (const Case& c : cases) {
        // The path is cut to 80 characters so the 5001-character row does not flood the trace.
        SCOPED_TRACE(std::string("letter '") + c.letter + "' path " + c.path.substr(0, 80));
        const engine::Detection d = engine::detectFileSystem(c.letter, c.path);
        EXPECT_EQ(d.fsType, c.fsType);
        EXPECT_EQ(d.lastError, c.lastError);
    }
}

// The "empty" folder holds no blockrw and "no-ReadSector" holds one without the drive read. Both
// give lastError 1, while image reads still work in the second.
TEST_F(Detection, AMissingBlockrwOrExportGivesLastErrorOne) {
    const std::string fat16 = image("fat16.img", fatBootSector(5000));
    ::setenv("KELVANE_DRIVES", ("E=" + fat16).c_str(), 1);
    {
        // The braces end this ProgramFolder before the next one starts, so each restores the
        // variable in turn.
        ProgramFolder folder("empty");
        const engine::Detection d = engine::detectFileSystem('E', "");
        EXPECT_EQ(d.fsType, kFsNone);
        EXPECT_EQ(d.lastError, 1u);
    }
    ProgramFolder folder("no-ReadSector");
    EXPECT_EQ(engine::detectFileSystem('E', "").lastError, 1u);
    EXPECT_EQ(engine::detectFileSystem(' ', fat16).fsType, kFsFat16);  // the image read is there
}

// 3000 clusters of 4 sectors give a total of 65 + 12000 = 12065, which fits the 16-bit field, and
// 3000 is below 4085, so the volume is FAT12. The letter Q is unmapped, so the retry ends with
// kDeviceGone.
TEST_F(Detection, TheApplicationKeepsTheLastErrorAndTheGeometry) {
    ProgramFolder folder("full");
    const std::string fat12 = image("fat12.img", fatBootSector(3000, 4));
    auto& app = engine::CSalvorApp::instance();
    EXPECT_EQ(app.GetFileSystem(' ', fat12), kFsFat12);
    EXPECT_EQ(app.GetLastErrorCode(), static_cast<uint32_t>(kFsFat12));
    EXPECT_EQ(app.geometry().clusterCount, 3000u);
    EXPECT_EQ(app.geometry().rootDirEntries, 512u);
    EXPECT_EQ(app.GetFileSystemWithRetry('Q', ""), kFsNone);
    EXPECT_EQ(app.GetLastErrorCode(), static_cast<uint32_t>(kDeviceGone));
}

// Volumes made by the real formatters, read through the fake blockrw and, when it is built, the real one.
TEST_F(Detection, VolumesMadeByMkfs) {
    // Skipped where mkfs.fat is not on the PATH.
    if (std::system("command -v mkfs.fat >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.fat not installed";
    struct Case { const char* args; int sizeKb; int fsType; };
    const Case cases[] = {{"-F 12", 2048, kFsFat12}, {"-F 16", 16384, kFsFat16}, {"-F 32", 40960, kFsFat32}};
    std::vector<std::string> folders{fakeFolder("full")};
    // The real blockrw joins only when the build left blockrw.so in KV_BIN_DIR.
    if (fs::exists(std::string(KV_BIN_DIR) + "/blockrw.so")) folders.push_back(KV_BIN_DIR);
    for (const Case& c : cases) {
        const std::string path = (dir_ / (std::string("mkfs") + std::to_string(c.fsType) + ".img")).string();
        const std::string command = "mkfs.fat -C " + std::string(c.args) + " " + path + " " +
                                    std::to_string(c.sizeKb) + " >/dev/null 2>&1";
        // -C creates an image file of sizeKb KiB; a failure stops this test.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const std::string& programs : folders) {
            ProgramFolder folder(programs);
            EXPECT_EQ(engine::detectFileSystem(' ', path).fsType, c.fsType) << command << " via " << programs;
        }
    }
}

}  // namespace
}  // namespace kv::test
