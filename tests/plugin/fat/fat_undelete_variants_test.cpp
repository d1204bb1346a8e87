// The undelete on FAT12 and FAT16 volumes (fixed root region, 12- and 16-bit entries, a FAT12 entry split
// across two FAT sectors) and on a FAT32 card with a single FAT, through the core's volume object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "fat/undelete.h"
#include "kelvane/blockrw.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/recovery_fixture.h"

namespace kv {
namespace {

using test::FatImage;
using test::patternBytes;
using test::readFile;

struct Variant {
    int bits;
    uint64_t sizeKiB;
    const fat::FatVariant* variant;
    int fats;                  // FAT copies
    int sectorsPerCluster;
};

// Byte offset of the root entry named name11: in the fixed root region of FAT12/16, in the first root
// cluster of FAT32.
std::optional<uint64_t> rootEntry(const FatImage& image, const std::string& name11) {
    const auto layout = image.layout();
    if (layout.rootEntryCount == 0) return image.findEntry(layout.rootCluster, name11);
    const uint64_t start = (uint64_t{layout.reservedSectors} + uint64_t{layout.numFats} * layout.fatSizeSectors) *
                           layout.bytesPerSector;
    const auto bytes = image.read(start, size_t{layout.rootEntryCount} * 32);
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        if (bytes[at + 11] != 0x0F && std::memcmp(bytes.data() + at, name11.data(), 11) == 0) return start + at;
    }
    return std::nullopt;
}

class UndeleteVariants : public ::testing::TestWithParam<Variant> {
protected:
    void TearDown() override { SetSectorSize(512); }
    test::TempDir dir;
};

TEST_P(UndeleteVariants, BringsBackAFileWhoseChainCrossesFatSectors) {
    const Variant v = GetParam();
    auto image = FatImage::make(dir.file("card.img"), v.bits, v.sizeKiB, v.sectorsPerCluster);
    ASSERT_TRUE(image);
    if (v.fats != 2) {   // made again the way some cameras format a card: one FAT
        std::remove(image->path().c_str());
        ASSERT_EQ(test::runTool({"mkfs.fat", "-F", std::to_string(v.bits), "-f", std::to_string(v.fats), "-s",
                                 std::to_string(v.sectorsPerCluster), "-C", image->path(), std::to_string(v.sizeKiB)}),
                  0);
    }
    // A filler takes clusters 2 to 339, so the file's chain runs over clusters 340 to 343: on FAT12 the
    // entry of cluster 341 has one byte at the end of the first FAT sector and one in the next.
    const uint32_t clusterBytes = image->layout().bytesPerSector * image->layout().sectorsPerCluster;
    ASSERT_TRUE(image->put("::/FILLER.BIN", patternBytes(338 * clusterBytes, 1)));
    const std::string content = patternBytes(3 * clusterBytes + 100, 2);
    ASSERT_TRUE(image->put("::/Holiday picture.jpg", content));
    ASSERT_TRUE(image->put("::/AFTER.BIN", "after"));
    ASSERT_TRUE(image->del("::/Holiday picture.jpg"));
    const auto entry = rootEntry(*image, "\xE5OLIDA~1JPG");
    ASSERT_TRUE(entry);
    const uint32_t cluster = image->entryCluster(*entry) & (v.bits == 32 ? 0x0FFFFFFF : 0xFFFF);
    ASSERT_EQ(cluster, v.bits == 32 ? 341u : 340u);   // FAT32's root directory holds cluster 2

    fat::CFATFileSystem fs(*v.variant);
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    fat::UndeleteRequest request;
    request.shortName = "HOLIDA~1.JPG";
    request.longName = u"Holiday picture.jpg";
    request.entrySector = *entry / 512;
    request.entryOffset = static_cast<uint32_t>(*entry % 512);
    request.sectorCount = (content.size() + 511) / 512;
    request.startCluster = cluster;
    // A chain one cluster longer would run into the file written after it: refused (6 on FAT12/16, whose
    // FAT writer refuses an entry in use), nothing written.
    fat::UndeleteRequest overlapping = request;
    overlapping.sectorCount += image->layout().sectorsPerCluster;
    const auto before = readFile(image->path());
    EXPECT_EQ(fat::WriteDataToCluster(fs, overlapping), v.variant->chainInUseAnswer);
    EXPECT_TRUE(readFile(image->path()) == before);

    ASSERT_EQ(fat::WriteDataToCluster(fs, request), 0);
    fs.DeInitialise();
    EXPECT_EQ(test::runTool({"fsck.fat", "-n", image->path()}), 0);
    EXPECT_EQ(test::runTool({"mcopy", "-i", image->path(), "::/Holiday picture.jpg", dir.file("out")}), 0);
    EXPECT_EQ(readFile(dir.file("out")), std::vector<uint8_t>(content.begin(), content.end()));
}

INSTANTIATE_TEST_SUITE_P(Fat, UndeleteVariants,
                         ::testing::Values(Variant{12, 1440, &fat::kFat12Variant, 2, 1},
                                           Variant{16, 20480, &fat::kFat16Variant, 2, 1},
                                           Variant{32, 40960, &fat::kFat32Variant, 1, 1}),
                         [](const auto& param) {
                             return "Fat" + std::to_string(param.param.bits) + "With" +
                                    std::to_string(param.param.fats) + "Fats";
                         });

}  // namespace
}  // namespace kv
