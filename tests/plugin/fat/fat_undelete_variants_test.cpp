// The undelete on FAT16 and FAT12 volumes (fixed root region, 16- and 12-bit entries, a FAT12 entry split
// across two FAT sectors), through the core's volume object.
#include <gtest/gtest.h>

#include <cstring>

#include "common/undelete.h"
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
};

// Byte offset of the root-region entry named name11 (FAT12/16 keep the root outside the clusters).
std::optional<uint64_t> rootEntry(const FatImage& image, const std::string& name11) {
    const auto layout = image.layout();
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
    auto image = FatImage::make(dir.file("card.img"), v.bits, v.sizeKiB, 1);
    ASSERT_TRUE(image);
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
    const uint32_t cluster = image->entryCluster(*entry) & 0xFFFF;
    ASSERT_EQ(cluster, 340u);

    fat::CFATFileSystem fs(*v.variant);
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    fat::UndeleteRequest request;
    request.shortName = "HOLIDA~1.JPG";
    request.longName = u"Holiday picture.jpg";
    request.entrySector = *entry / 512;
    request.entryOffset = static_cast<uint32_t>(*entry % 512);
    request.sectorCount = (content.size() + 511) / 512;
    request.startCluster = cluster;
    // A chain one cluster longer would run into the file written after it: refused, nothing written.
    fat::UndeleteRequest overlapping = request;
    overlapping.sectorCount += image->layout().sectorsPerCluster;
    const auto before = readFile(image->path());
    EXPECT_EQ(fat::WriteDataToCluster(fs, overlapping), fat::kUndeleteRefused);
    EXPECT_TRUE(readFile(image->path()) == before);

    ASSERT_EQ(fat::WriteDataToCluster(fs, request), 0);
    fs.DeInitialise();
    EXPECT_EQ(test::runTool({"fsck.fat", "-n", image->path()}), 0);
    EXPECT_EQ(test::runTool({"mcopy", "-i", image->path(), "::/Holiday picture.jpg", dir.file("out")}), 0);
    EXPECT_EQ(readFile(dir.file("out")), std::vector<uint8_t>(content.begin(), content.end()));
}

INSTANTIATE_TEST_SUITE_P(Fat, UndeleteVariants,
                         ::testing::Values(Variant{12, 1440, &fat::kFat12Variant},
                                           Variant{16, 20480, &fat::kFat16Variant}),
                         [](const auto& param) { return "Fat" + std::to_string(param.param.bits); });

}  // namespace
}  // namespace kv
