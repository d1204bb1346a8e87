// The pure FAT parsers: which boot sectors a FAT32 volume accepts, directory entries, long-name parts and
// the display names of short entries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>
#include <functional>

#include "fat/fat_format.h"
#include "plugin/fat/fat_image.h"

namespace kv::fat {
namespace {

// The boot sector of a real 40 MiB FAT32 volume (512-byte sectors, one per cluster).
class BootSectorTable : public ::testing::Test {
protected:
    // A FAT32 volume has no fixed root region, so the reserved sectors plus every FAT copy give
    // the first data sector. The other cases measure against that value.
    void SetUp() override {
        auto image = test::FatImage::make(dir.file("boot.img"), 32, 40960, 1);
        ASSERT_TRUE(image) << "mkfs.fat failed";
        made = image->read(0, 512);
        BootSector boot;
        ASSERT_TRUE(loadBootSector(made, boot));
        overhead = boot.reservedSectors + uint64_t{boot.numFats} * boot.fatSize32;
    }
    // Returns -1 when loadBootSector refuses the bytes, and otherwise computeLayout's result. The
    // layout is copied out whatever that result is.
    int check(const std::vector<uint8_t>& bytes, VolumeLayout* layoutOut = nullptr) {
        BootSector boot;
        if (!loadBootSector(bytes, boot)) return -1;
        VolumeLayout layout;
        const int result = computeLayout(boot, kFat32Variant, layout);
        if (layoutOut) *layoutOut = layout;
        return result;
    }
    // Both helpers write little-endian, as the boot sector fields are stored.
    static void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    test::TempDir dir;
    std::vector<uint8_t> made;
    uint64_t overhead = 0;
};

TEST_F(BootSectorTable, AcceptsWhatMkfsMadeAndComputesItsLayout) {
    VolumeLayout layout;
    // 40,960 KiB is 81,920 sectors. With one sector per cluster, the cluster count is the total
    // sectors minus the overhead.
    ASSERT_EQ(check(made, &layout), 0);
    EXPECT_EQ(layout.bytesPerSector, 512u);
    EXPECT_EQ(layout.sectorsPerCluster, 1u);
    EXPECT_EQ(layout.firstDataSector, overhead);
    EXPECT_EQ(layout.clusterCount, 81920 - overhead);
    EXPECT_EQ(layout.rootCluster, 2u);
    EXPECT_FALSE(layout.removable);  // mkfs writes the fixed-disk media byte 0xF8
}

TEST_F(BootSectorTable, RefusesValuesThatCannotDescribeAFat32Volume) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        int expected;
    };
    // The patches change fields at these offsets: 11 bytes per sector, 13 sectors per cluster, 16
    // FAT count, 19 TotSec16, 32 TotSec32, 36 FAT size. A refused volume gives 4.
    const uint64_t o = overhead;
    // 65,525 clusters is the smallest count FAT32 allows, so one cluster fewer is refused.
    const std::vector<Case> cases = {
        {"65,525 clusters", [o](auto& b) { put32(b, 32, static_cast<uint32_t>(o + 65525)); }, 0},
        {"65,524 clusters", [o](auto& b) { put32(b, 32, static_cast<uint32_t>(o + 65524)); }, 4},
        {"TotSec16 wins over TotSec32", [](auto& b) { put16(b, 19, 60000); }, 4},
        {"bytes per sector 0", [](auto& b) { put16(b, 11, 0); }, 4},
        {"bytes per sector 513", [](auto& b) { put16(b, 11, 513); }, 4},
        {"bytes per sector 256", [](auto& b) { put16(b, 11, 256); }, 4},
        {"bytes per sector 1024", [](auto& b) { put16(b, 11, 1024); }, 0},
        {"sectors per cluster 0", [](auto& b) { b[13] = 0; }, 4},
        {"sectors per cluster 3", [](auto& b) { b[13] = 3; }, 4},
        {"sectors per cluster 255", [](auto& b) { b[13] = 255; }, 4},
        {"no FAT", [](auto& b) { b[16] = 0; }, 4},
        {"FAT size 0", [](auto& b) { put32(b, 36, 0); }, 4},
        {"total below the overhead", [](auto& b) { put32(b, 32, 1000); }, 4},
        {"total equal to the overhead", [o](auto& b) { put32(b, 32, static_cast<uint32_t>(o)); }, 4},
        {"FAT larger than the volume", [](auto& b) { put32(b, 36, 0xFFFFFFF0u); }, 4},
    };
    for (const Case& c : cases) {
        // Each case patches its own copy of the made sector, so one case never changes another.
        std::vector<uint8_t> bytes = made;
        c.patch(bytes);
        EXPECT_EQ(check(bytes), c.expected) << c.what;
    }
}

TEST_F(BootSectorTable, ExactlyEnoughClustersLeaveNoUsableClusterOutOfRange) {
    std::vector<uint8_t> bytes = made;
    put32(bytes, 32, static_cast<uint32_t>(overhead + 65525));
    VolumeLayout layout;
    ASSERT_EQ(check(bytes, &layout), 0);
    // Valid clusters run from 2 to clusterCount + 1, which here is 2 to 65,526.
    EXPECT_EQ(layout.clusterCount, 65525u);
    EXPECT_TRUE(layout.isValidCluster(2));
    EXPECT_TRUE(layout.isValidCluster(65526));
    EXPECT_FALSE(layout.isValidCluster(65527));
    EXPECT_FALSE(layout.isValidCluster(1));
}

TEST(BootSectorLoad, ShortInputIsRefused) {
    // A boot sector is read from 512 bytes, so 511 bytes are refused.
    std::vector<uint8_t> bytes(511, 0);
    BootSector boot;
    EXPECT_FALSE(loadBootSector(bytes, boot));
}

std::array<uint8_t, 11> name11(const char* text) {
    // Copies exactly 11 bytes, so each literal passed in must be at least 11 characters long.
    std::array<uint8_t, 11> out{};
    std::memcpy(out.data(), text, 11);
    return out;
}

TEST(ShortDisplayName, FormatsFilesFoldersAndDeletedEntries) {
    struct Case {
        const char* stored;
        std::string expected;
    };
    // A first byte of 0xE5 is shown as '~', trailing spaces are dropped, and the dot appears only
    // when there is an extension. Bytes above 0x7F are converted from code page 437 to UTF-8.
    const std::vector<Case> cases = {
        {"\xE5" "EADME  TXT", "~EADME.TXT"},
        {"MAKEFILE   ", "MAKEFILE"},  // no extension: no final dot, for a file as for a folder
        {"DCIM       ", "DCIM"},
        {"PHOTOS  OLD", "PHOTOS.OLD"},
        {"A          ", "A"},
        {"\xE5" "          ", "~"},
        {"\x05" "BC     TXT", "\xCF\x83" "BC.TXT"},  // 0x05 stands for 0xE5, sigma in code page 437
        {"\x82T\xC9     TXT", "\xC3\xA9T\xE2\x95\x94.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortDisplayName(name11(c.stored)), c.expected) << c.stored;
}

// A cluster read on after a lost folder counts as the folder's only when every entry up to the first that
// ends the folder could be one: one entry that could not ends the read-on.
TEST(ReadsAsFolderEntries, EveryEntryBeforeTheEndMustBeOneAFolderHolds) {
    // Only the fields that the entry checks use are set here. The volume's size in bytes bounds
    // both cluster numbers and file sizes.
    VolumeLayout layout;
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = 4;
    layout.clusterCount = 4000;  // clusters 2-4001, 8,192,000 bytes
    // Builds a short entry with its name at byte 0, its attribute at 11, the low word of its first
    // cluster at 26 and its size at 28.
    const auto entry = [](const char* name, uint8_t attr, uint16_t cluster, uint32_t size) {
        std::array<uint8_t, 32> e{};
        std::memcpy(e.data(), name, 11);
        e[11] = attr;
        e[26] = static_cast<uint8_t>(cluster);
        e[27] = static_cast<uint8_t>(cluster >> 8);
        for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
        return e;
    };
    // The name units are UTF-16LE at offsets 1 and 3. Byte 11 carries the long-name attribute.
    std::array<uint8_t, 32> longName{};
    longName[0] = 0x41;  // the last (and first) part of a name
    longName[1] = 'S';
    longName[3] = 'o';
    longName[11] = kAttrLongName;
    struct Case {
        const char* what;
        std::array<uint8_t, 32> second;  // after a plain file entry
        bool folderEntries;
    };
    const Case cases[] = {
        {"a deleted file", entry("\xE5" "ILE1   DAT", 0x20, 40, 700), true},
        {"a folder", entry("INNER      ", 0x10, 41, 0), true},
        {"an empty file", entry("EMPTY   TXT", 0x20, 0, 0), true},
        {"a long-name part", longName, true},
        {"accented name bytes", entry("\x90T\x90     TXT", 0x20, 42, 1), true},
        {"a lower-case letter", entry("FILe    TXT", 0x20, 42, 1), false},
        {"a control character", entry("FI\x01E    TXT", 0x20, 42, 1), false},
        {"a dot inside", entry("FI.E    TXT", 0x20, 42, 1), false},
        {"a reserved attribute bit", entry("FILE    TXT", 0x60, 42, 1), false},
        {"a first cluster past the volume", entry("FILE    TXT", 0x20, 4002, 1), false},
        {"a cluster number 1", entry("FILE    TXT", 0x20, 1, 1), false},
        {"a size beyond the volume", entry("FILE    TXT", 0x20, 42, 8192001), false},
        {"the end of the folder", std::array<uint8_t, 32>{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Entry 0 is a plain file, entry 1 is the case under test, and entry 2 (bytes 64 to 95)
        // stays zero to end the folder.
        std::vector<uint8_t> cluster(2048, 0);
        const auto first = entry("FIRST   TXT", 0x20, 39, 10);
        std::copy(first.begin(), first.end(), cluster.begin());
        std::copy(c.second.begin(), c.second.end(), cluster.begin() + 32);
        // Past an end entry nothing counts, garbage or not.
        std::fill(cluster.begin() + 96, cluster.end(), uint8_t{0x61});
        EXPECT_EQ(readsAsFolderEntries(cluster, layout, kFat12Variant), c.folderEntries);
    }
    // A long-name part numbered beyond any name, or one with a cluster, is no part.
    std::array<uint8_t, 32> badPart = longName;
    // 0x55 carries the last-part flag 0x40 and the number 21, one more than the 20 parts a
    // 255-unit name can need.
    badPart[0] = 0x55;
    // Right after the bad part comes a zero entry that ends the folder, so the bad part is the
    // only entry that decides the result.
    std::vector<uint8_t> cluster(badPart.begin(), badPart.end());
    cluster.resize(2048, 0);
    EXPECT_FALSE(readsAsFolderEntries(cluster, layout, kFat12Variant));
    // A cluster whose first entry ends it holds none: nothing to read on into.
    EXPECT_FALSE(readsAsFolderEntries(std::vector<uint8_t>(2048, 0), layout, kFat12Variant));
    // Text, as a deleted file's data leaves it.
    const std::string text = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n";
    std::vector<uint8_t> prose;
    while (prose.size() < 2048) prose.insert(prose.end(), text.begin(), text.end());
    prose.resize(2048);
    EXPECT_FALSE(readsAsFolderEntries(prose, layout, kFat12Variant));
}

TEST(DirEntryParse, LoadsEveryFieldAndKeepsTheHighWordUnsigned) {
    std::array<uint8_t, 32> raw{};
    std::memcpy(raw.data(), "FILE    BIN", 11);
    raw[11] = 0x20;
    // The high word's top bit is set, which checks that the two words are joined without sign
    // extension.
    raw[20] = 0x00; raw[21] = 0x80;  // DIR_FstClusHI 0x8000
    raw[26] = 0x34; raw[27] = 0x12;  // DIR_FstClusLO 0x1234
    raw[28] = 0xE8; raw[29] = 0x03;  // 1000 bytes
    const DirEntry entry = parseDirEntry(raw);
    EXPECT_EQ(entry.attr, 0x20);
    EXPECT_EQ(entry.fileSize, 1000u);
    // FAT32 combines both words. FAT16 uses only the low word, so it gives 0x1234.
    EXPECT_EQ(firstCluster(entry, kFat32Variant), 0x80001234u);
    EXPECT_EQ(firstCluster(entry, kFat16Variant), 0x1234u);
    // The second argument is the number of dots the name must hold, followed only by spaces.
    EXPECT_TRUE(isDotName(name11(".          "), 1));
    EXPECT_TRUE(isDotName(name11("..         "), 2));
    EXPECT_FALSE(isDotName(name11("..         "), 1));
}

TEST(LongNamePart, TakesThirteenUnitsAndDropsTerminatorAndPadding) {
    std::array<uint8_t, 32> raw{};
    // Every byte starts as 0xFF, so each unit after the terminator reads as 0xFFFF padding.
    raw.fill(0xFF);
    raw[0] = 0x42;
    raw[11] = 0x0F;
    const char16_t units[] = {u'a', u'\u00e9', u'\u6f22'};  // a, e-acute, a CJK character
    const size_t offsets[] = {1, 3, 5};
    for (int i = 0; i < 3; ++i) {
        raw[offsets[i]] = static_cast<uint8_t>(units[i]);
        raw[offsets[i] + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    raw[7] = 0; raw[8] = 0;  // terminator, then 0xFFFF padding
    EXPECT_EQ(longNamePart(raw), u"a\u00e9\u6f22");

    std::array<uint8_t, 32> full{};
    // The 13 units sit in three runs: five at offsets 1 to 10, six at 14 to 25 and two at 28 to
    // 31. With no terminator, all 13 units are kept.
    const size_t all[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t i = 0; i < 13; ++i) full[all[i]] = static_cast<uint8_t>('a' + i);
    EXPECT_EQ(longNamePart(full), u"abcdefghijklm");
}

TEST(FatEntryValue, MasksAndUnpacksEachWidth) {
    const std::vector<uint8_t> bytes = {0xF8, 0xFF, 0xFF, 0x1F, 0x23, 0x41};
    // FAT32 drops the top four bits: 0x1FFFFFF8 becomes 0x0FFFFFF8. FAT16 reads only two bytes,
    // which gives 0xFFF8.
    EXPECT_EQ(fatEntryValue(bytes, 0, 0, kFat32Variant), 0x0FFFFFF8u);
    EXPECT_EQ(fatEntryValue(bytes, 0, 0, kFat16Variant), 0xFFF8u);
    // FAT12 packs clusters 2 and 3 in bytes 3..5: 0x31F and 0x412... here from bytes 3, 4 and 4, 5.
    EXPECT_EQ(fatEntryValue(bytes, 3, 2, kFat12Variant), 0x31Fu);
    EXPECT_EQ(fatEntryValue(bytes, 4, 3, kFat12Variant), 0x412u);
}

}  // namespace
}  // namespace kv::fat
