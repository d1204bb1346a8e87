// What a volume says of itself: real volumes made by mkfs, their labels as the desktop shows them (hostile
// ones included), and boot sectors changed one field at a time. Whatever the sector holds, an unknown file
// system gives type 0.
#include "volume/volume_details.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "volume_format.h"

namespace kv::volume {
namespace {

namespace fs = std::filesystem;

// Runs `command -v` through the shell, and an exit of 0 means the tool is on PATH. This lets tests
// skip, instead of fail, on machines without it.
bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Each test gets a fresh folder under the temp directory, named after the process id, and TearDown
// removes it again. image() gives a path inside it.
class MadeVolume : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_voldetails_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string image(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(MadeVolume, Fat32LabelSerialGeometryAndFreeCount) {
    if (!haveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat missing";
    const std::string path = image("fat32.img");
    // -C makes a new image file, -n sets the label and -i sets the volume serial, which the checks
    // below read back.
    ASSERT_EQ(std::system(("mkfs.fat -F 32 -n CARD -i 1234ABCD -C " + path + " 40960 >/dev/null").c_str()), 0);
    const auto details = readVolumeDetails(path);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->fsType, 3);
    EXPECT_EQ(details->fsName, "FAT32");
    EXPECT_EQ(details->label, "CARD");
    EXPECT_EQ(details->serial, 0x1234ABCDu);
    EXPECT_EQ(details->bytesPerSector, 512u);
    // 65525 is the smallest cluster count named FAT32, the same boundary that
    // BootSector.ClusterCountsDecideTheFatWidth checks.
    EXPECT_GE(details->totalClusters, 65525u);
    ASSERT_TRUE(details->freeClusters);
    // A free count is present and can never exceed the total.
    EXPECT_LE(*details->freeClusters, details->totalClusters);
}

TEST_F(MadeVolume, Fat16AndFat12ByTheirClusterCounts) {
    if (!haveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat missing";
    const std::string fat16 = image("fat16.img");
    const std::string fat12 = image("fat12.img");
    // -F sets the FAT width mkfs uses, and the reader must arrive at the same name from the
    // clusters alone.
    ASSERT_EQ(std::system(("mkfs.fat -F 16 -C " + fat16 + " 16384 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("mkfs.fat -F 12 -C " + fat12 + " 1440 >/dev/null").c_str()), 0);
    EXPECT_EQ(readVolumeDetails(fat16)->fsName, "FAT16");
    EXPECT_EQ(readVolumeDetails(fat12)->fsName, "FAT12");
    EXPECT_EQ(readVolumeDetails(fat12)->label, "");  // "NO NAME" is no label
}

TEST_F(MadeVolume, MissingDeviceAndEmptyImage) {
    int error = 0;
    // A path that does not exist gives no details, and its error number is written through the
    // pointer.
    EXPECT_FALSE(readVolumeDetails(image("missing.img"), &error));
    EXPECT_EQ(error, 2);
    { std::ofstream(image("zeros.img")) << std::string(4096, '\0'); }
    const auto zeros = readVolumeDetails(image("zeros.img"));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->fsType, 0);
    EXPECT_EQ(zeros->fsName, "");
}

// Replaces the `nth` (from 0) occurrence of `from` in the image by `to` (same length); false when absent.
bool patchImage(const std::string& path, const std::string& from, const std::string& to, int nth) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The whole image is read into memory, so the later search and write both work on one offset.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = bytes.find(from);
    // Each search starts one byte after the previous hit, so occurrences that overlap are counted
    // too.
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = bytes.find(from, at + 1);
    // Only an equal-length replacement is written, in place, so no byte after it moves.
    if (at == std::string::npos || from.size() != to.size()) return false;
    file.seekp(static_cast<std::streamoff>(at));
    file.write(to.data(), static_cast<std::streamsize>(to.size()));
    return file.good();
}

// The label the desktop shows: the root folder's label entry before the boot sector's field, NTFS's
// $Volume name, exFAT's label entry; what a medium holds is shown as text, bounded, with no control or
// layout characters.
TEST_F(MadeVolume, LabelsAsTheDesktopShowsThem) {
    // The cases need all three mkfs tools, so the test is skipped if any one is missing.
    if (!haveTool("mkfs.fat") || !haveTool("mkntfs") || !haveTool("mkfs.exfat")) GTEST_SKIP() << "mkfs tools missing";
    struct Case {
        const char* name;
        std::string make;                   // shell command, IMG standing for the image
        std::function<bool(const std::string&)> change;
        std::string label;
    };
    // Patterns ending in \x08 match a directory entry, where the attribute byte follows the
    // 11-byte name, so nth 0 finds the root entry. The case without it uses nth 1 to pass the boot
    // sector's earlier copy.
    const std::vector<Case> cases = {
        {"fat32", "mkfs.fat -F 32 -n KVCARD -C IMG 40960", nullptr, "KVCARD"},
        {"fat16", "mkfs.fat -F 16 -n CARD16 -C IMG 16384", nullptr, "CARD16"},
        {"fat12", "mkfs.fat -F 12 -n FLOPPY -C IMG 1440", nullptr, "FLOPPY"},
        {"fat12 without a label", "mkfs.fat -F 12 -C IMG 1440", nullptr, ""},
        {"first character 0xE5 stored as 0x05", "mkfs.fat -F 12 -n XLABEL -C IMG 1440",
         [](const std::string& p) { return patchImage(p, "XLABEL     \x08", "\x05LABEL     \x08", 0); }, "\u03C3LABEL"},
        {"a long-name entry is no label", "mkfs.fat -F 16 -n BOOTLBL -C IMG 16384",
         [](const std::string& p) { return patchImage(p, "BOOTLBL    \x08", "LONGNAM    \x0F", 0); }, "BOOTLBL"},
        {"a folder is no label", "mkfs.fat -F 32 -n BOOTLBL -C IMG 40960",
         [](const std::string& p) { return patchImage(p, "BOOTLBL    \x08", "DIRNAME    \x18", 0); }, "BOOTLBL"},
        {"root entry before boot field", "mkfs.fat -F 16 -n BOOTNAME -C IMG 16384",
         [](const std::string& p) { return patchImage(p, "BOOTNAME   ", "ROOTNAME   ", 1); }, "ROOTNAME"},
        {"boot field when the root has none", "mkfs.fat -F 16 -n BOOTONLY -C IMG 16384",
         [](const std::string& p) { return patchImage(p, "BOOTONLY   \x08", "\xE5OOTONLY   \x08", 0); }, "BOOTONLY"},
        {"hostile root entry", "mkfs.fat -F 32 -n HOSTILE -C IMG 40960",
         [](const std::string& p) { return patchImage(p, "HOSTILE    \x08", "\x01<b>X</b>\x1b \x08", 0); }, "_<b>X</b>_"},
        {"ntfs", "truncate -s 8M IMG && mkntfs -q -F -f -L 'Фото 2024' IMG", nullptr, "Фото 2024"},
        {"ntfs without a label", "truncate -s 8M IMG && mkntfs -q -F -f IMG", nullptr, ""},
        {"ntfs with an override in its name", "truncate -s 8M IMG && mkntfs -q -F -f -L $'\u202Eevil.jpg' IMG", nullptr,
         "_evil.jpg"},
        {"exfat", "truncate -s 8M IMG && mkfs.exfat -L 'Ürlaub' IMG", nullptr, "Ürlaub"},
        {"exfat without a label", "truncate -s 8M IMG && mkfs.exfat IMG", nullptr, ""},
        {"exfat label of a control character", "truncate -s 8M IMG && mkfs.exfat -L KVLABEL IMG",
         [](const std::string& p) { return patchImage(p, std::string("K\0V\0", 4), std::string("\x1B\0V\0", 4), 0); },
         "_VLABEL"},
        {"exfat label longer than its entry holds", "truncate -s 8M IMG && mkfs.exfat -L KVLABEL IMG",
         [](const std::string& p) { return patchImage(p, std::string("\x07K\0V\0", 5), std::string("\xFFK\0V\0", 5), 0); },
         "KVLABEL____"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = image(("label" + std::to_string(n++) + ".img").c_str());
        std::string command = c.make;
        // Every IMG becomes the image path, so truncate and mkfs in one command both name the same
        // file.
        for (size_t at = command.find("IMG"); at != std::string::npos; at = command.find("IMG", at)) command.replace(at, 3, path);
        // The labels are UTF-8 whatever the runner's locale (a normal user's login may have none: mkfs.exfat
        // then refuses a label that is not ASCII).
        ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 bash -c \"" + command + "\" >/dev/null 2>&1").c_str()), 0) << c.name;
        if (c.change) {
            // A patch that cannot find its bytes fails the case, rather than testing an unchanged
            // image.
            ASSERT_TRUE(c.change(path)) << c.name;
        }
        const auto details = readVolumeDetails(path);
        ASSERT_TRUE(details) << c.name;
        // Every case must still be recognised as a file system, so a label check can never pass on
        // an unknown volume.
        EXPECT_NE(details->fsType, 0) << c.name;
        EXPECT_EQ(details->label, c.label) << c.name;
    }
}

// cleanLabel trims outer spaces, and turns overrides, zero-width and control characters and lone
// surrogates into '_'. It keeps whole pairs and cuts the result to kMaxLabelChars.
TEST(Label, ShownAsBoundedText) {
    EXPECT_EQ(cleanLabel(u"  CARD  "), "CARD");
    EXPECT_EQ(cleanLabel(u"   "), "");
    EXPECT_EQ(cleanLabel(u"abc\u202Egpj.exe"), "abc_gpj.exe");  // a right-to-left override
    EXPECT_EQ(cleanLabel(u"a\u200Bb\u0007c"), "a_b_c");
    EXPECT_EQ(cleanLabel(std::u16string(1, char16_t(0xD800)) + u"x"), "_x");  // half a surrogate pair
    EXPECT_EQ(cleanLabel(u"\U0001F4F7 cam"), "\U0001F4F7 cam");            // a whole pair stays
    // Forty characters come out as kMaxLabelChars of them.
    EXPECT_EQ(cleanLabel(std::u16string(40, u'W')), std::string(kMaxLabelChars, 'W'));
}

// A FAT boot sector whose data area holds `clusters` clusters of one sector.
std::vector<uint8_t> fatSector(uint32_t clusters) {
    std::vector<uint8_t> b(512);
    b[0x0B] = 0x00, b[0x0C] = 0x02;  // 512 bytes per sector
    b[0x0D] = 1;                     // one sector per cluster
    b[0x0E] = 1;                     // one reserved sector
    b[0x10] = 2;                     // two FATs
    b[0x11] = 0x00, b[0x12] = 0x02;  // 512 root entries: 32 sectors
    b[0x16] = 16;                    // 16 sectors per FAT
    // For 4084 clusters: 1 reserved sector, plus 2 FATs of 16 sectors, plus 32 root sectors, plus
    // 4084 clusters makes 4149. This is stored little-endian at 0x20, and the byte at 0x23 stays
    // 0.
    const uint32_t total = 1 + 2 * 16 + 32 + clusters;
    b[0x20] = static_cast<uint8_t>(total), b[0x21] = static_cast<uint8_t>(total >> 8), b[0x22] = static_cast<uint8_t>(total >> 16);
    b[510] = 0x55, b[511] = 0xAA;
    return b;
}

TEST(BootSector, ClusterCountsDecideTheFatWidth) {
    // 4084 and 4085 straddle the FAT12/FAT16 boundary, and 65524 and 65525 the FAT16/FAT32 one.
    EXPECT_EQ(parseBootSector(fatSector(4084)).details.fsName, "FAT12");
    EXPECT_EQ(parseBootSector(fatSector(4085)).details.fsName, "FAT16");
    EXPECT_EQ(parseBootSector(fatSector(65524)).details.fsName, "FAT16");
    EXPECT_EQ(parseBootSector(fatSector(65525)).details.fsName, "FAT32");
}

TEST(BootSector, DamagedFieldsGiveTypeZero) {
    struct Case {
        size_t offset;
        uint8_t value;
    };
    // Each case breaks one field: the signature, bytes per sector (513 or 0), sectors per cluster
    // (0 or 3), the FAT count, reserved sectors, or sectors per FAT.
    for (const Case c : {Case{510, 0}, Case{0x0B, 0x01}, Case{0x0C, 0}, Case{0x0D, 0}, Case{0x0D, 3}, Case{0x10, 0},
                         Case{0x0E, 0}, Case{0x16, 0}}) {
        std::vector<uint8_t> b = fatSector(5000);
        b[c.offset] = c.value;
        // The reserved count spans two bytes, so both are cleared so that the whole field reads
        // zero.
        if (c.offset == 0x0E) b[0x0F] = 0;
        const VolumeDetails d = parseBootSector(b).details;
        EXPECT_EQ(d.fsType, 0) << "offset " << c.offset;
        EXPECT_EQ(d.fsName, "") << "offset " << c.offset;
    }
    std::vector<uint8_t> small = fatSector(5000);
    // One byte short of a full sector is too short to parse.
    small.resize(511);
    EXPECT_EQ(parseBootSector(small).details.fsType, 0);
    std::vector<uint8_t> tooFewSectors = fatSector(5000);
    tooFewSectors[0x20] = 10, tooFewSectors[0x21] = 0, tooFewSectors[0x22] = 0;  // smaller than its own FATs
    EXPECT_EQ(parseBootSector(tooFewSectors).details.fsType, 0);
}

TEST(BootSector, NtfsAndExfatByTheirNames) {
    std::vector<uint8_t> ntfs(512);
    std::copy_n("NTFS    ", 8, ntfs.begin() + 3);
    // 0x0C=2 gives 512 bytes per sector and 0x0D gives 8 sectors per cluster. The total of 0x1000
    // (4096) sectors divided by 8 gives the 512 clusters expected below.
    ntfs[0x0C] = 2, ntfs[0x0D] = 8, ntfs[0x28] = 0x00, ntfs[0x29] = 0x10;  // 4096 sectors
    ntfs[510] = 0x55, ntfs[511] = 0xAA;
    EXPECT_EQ(parseBootSector(ntfs).details.fsType, 4);
    EXPECT_EQ(parseBootSector(ntfs).details.totalClusters, 512u);
    std::vector<uint8_t> exfat(512);
    std::copy_n("EXFAT   ", 8, exfat.begin() + 3);
    exfat[0x6C] = 9, exfat[0x6D] = 3, exfat[0x5C] = 100;
    exfat[510] = 0x55, exfat[511] = 0xAA;
    EXPECT_EQ(parseBootSector(exfat).details.fsName, "EXFAT");
    // The byte at 0x6C is a power-of-two exponent, so 9 gives 512 and 40 is refused.
    exfat[0x6C] = 40;  // 2^40 bytes per sector is no sector
    EXPECT_EQ(parseBootSector(exfat).details.fsType, 0);
}

TEST(BootSector, FsInfoCountOnlyWhenCredible) {
    VolumeDetails d;
    d.totalClusters = 100;
    std::vector<uint8_t> info(512);
    const auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
    put32(0, 0x41615252);
    put32(484, 0x61417272);
    // A count of all ones gives no free count.
    put32(488, 0xFFFFFFFF);
    applyFsInfo(d, info);
    EXPECT_FALSE(d.freeClusters);
    // 101 is more than the 100 total clusters, so it is refused too. d is reused across calls, so
    // freeClusters is still unset here.
    put32(488, 101);
    applyFsInfo(d, info);
    EXPECT_FALSE(d.freeClusters);
    // 60 is within the total, so it is the first count to be taken.
    put32(488, 60);
    applyFsInfo(d, info);
    EXPECT_EQ(d.freeClusters, 60u);
}

}  // namespace
}  // namespace kv::volume
