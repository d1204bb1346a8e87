// The TIFF walker: both byte orders, the chain of IFDs and its bounds (a loop, a cut file, a visitor
// that stops), over a small file built here; the structure walk's three modes over one camera-like file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "kelvane/tiff.h"
#include "plugin/carve/validators/tiff_builder.h"

namespace kv::tiff {
namespace {

// A file with `ifds` IFDs, each of (tag, value) entries, chained in order; the last links to `lastLink`.
std::vector<uint8_t> makeTiff(bool bigEndian, const std::vector<std::vector<std::pair<uint16_t, uint32_t>>>& ifds,
                              uint32_t lastLink = 0) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
        out.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(bigEndian ? v >> 16 : v));
        put16(static_cast<uint16_t>(bigEndian ? v : v >> 16));
    };
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    for (size_t i = 0; i < ifds.size(); ++i) {
        put16(static_cast<uint16_t>(ifds[i].size()));
        for (const auto& [tag, value] : ifds[i]) {
            put16(tag);
            put16(4);   // LONG
            put32(1);
            put32(value);
        }
        const uint32_t next = static_cast<uint32_t>(out.size() + 4);
        put32(i + 1 < ifds.size() ? next : lastLink);
    }
    return out;
}

std::map<uint16_t, uint32_t> walkAll(const std::vector<uint8_t>& file, int* visits = nullptr) {
    std::map<uint16_t, uint32_t> seen;
    Walker walker(spanSource(file));
    if (!walker.readHeader()) return seen;
    walker.walkChain([&](const Entry& e) {
        seen[e.tag] = e.value;
        if (visits) ++*visits;
        return true;
    });
    return seen;
}

TEST(TiffWalker, ReadsBothByteOrdersAndLaterIfdsOverrideEarlierOnes) {
    for (const bool bigEndian : {false, true}) {
        const auto file = makeTiff(bigEndian, {{{513, 0x1000}, {514, 77}}, {{514, 0x00ABCDEF}}});
        Walker walker(spanSource(file));
        ASSERT_TRUE(walker.readHeader());
        EXPECT_EQ(walker.bigEndian(), bigEndian);
        EXPECT_EQ(walker.magic(), 42);
        EXPECT_EQ(walker.firstIfd(), 8u);
        EXPECT_EQ(walkAll(file), (std::map<uint16_t, uint32_t>{{513, 0x1000}, {514, 0x00ABCDEF}})) << bigEndian;
    }
}

TEST(TiffWalker, AChainThatLoopsIsWalkedOnce) {
    int visits = 0;
    const auto file = makeTiff(false, {{{1, 1}}, {{2, 2}}}, 8);   // the last IFD links back to the first
    walkAll(file, &visits);
    EXPECT_EQ(visits, 2);
}

TEST(TiffWalker, ACutFileKeepsWhatLayBeforeTheCutAndAnythingElseIsNoTiff) {
    auto file = makeTiff(false, {{{513, 5}, {514, 6}}});
    file.resize(8 + 2 + 12 + 6);   // the second entry is cut
    EXPECT_EQ(walkAll(file), (std::map<uint16_t, uint32_t>{{513, 5}}));
    for (const std::vector<uint8_t>& notTiff :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0}, std::vector<uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0},
          std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}}) {
        Walker walker(spanSource(notTiff));
        EXPECT_FALSE(walker.readHeader()) << notTiff.size();
    }
}

TEST(TiffWalker, AVisitorThatStopsEndsTheWalkAndEntriesAreCapped) {
    const auto file = makeTiff(false, {{{1, 1}, {2, 2}, {3, 3}}, {{4, 4}}});
    Walker walker(spanSource(file));
    ASSERT_TRUE(walker.readHeader());
    int visits = 0;
    walker.walkChain([&](const Entry&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
    visits = 0;
    const auto next = walker.walkIfd(8, [&](const Entry&) { return ++visits > 0; }, 2);
    EXPECT_EQ(visits, 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 8u + 2 + 3 * 12 + 4);   // the link after all three entries, not after the two visited
}


// A camera-like file: IFD0 with a small thumbnail strip and two SubIFDs (the large JPEG preview, the raw
// strip), an Exif directory, and IFD1 with the thumbnail JPEG.
std::vector<uint8_t> cameraFile() {
    return test::TiffBuilder(8)
        .Ifd(8, {{256, 3, 1, 160}, {257, 3, 1, 120}, {271, 2, 6, 600}, {273, 4, 1, 1000}, {279, 4, 1, 500},
                 {330, 4, 2, 620}, {34665, 4, 1, 300}},
             200)
        .Ifd(200, {{513, 4, 1, 3000}, {514, 4, 1, 100}})
        .Ifd(300, {{273, 4, 1, 9000}, {279, 4, 1, 1}})
        .Text(600, "NIKON")
        .Text(620, std::string("\xBC\x02\0\0\x20\x03\0\0", 8))   // the SubIFDs at 700 and 800
        .Ifd(700, {{513, 4, 1, 5000}, {514, 4, 1, 2000}})
        .Ifd(800, {{256, 4, 1, 4000}, {257, 4, 1, 3000}, {273, 4, 1, 7000}, {279, 4, 1, 1500}})
        .At(8500, 1)
        .Bytes();
}

TEST(TiffStructure, EachModeTakesWhatItMeasures) {
    const auto file = cameraFile();
    const auto items = walkStructure(Walker(spanSource(file)), Mode::Items);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->maker, "NIKO");
    EXPECT_EQ(lastBlockEnd(items->blocks), 9001u);   // the Exif directory's strip starts last
    EXPECT_EQ(items->jpegOffset, 0u);

    const auto dimensions = walkStructure(Walker(spanSource(file)), Mode::Dimensions);
    ASSERT_TRUE(dimensions);
    EXPECT_TRUE(dimensions->blocks.empty());
    EXPECT_TRUE(dimensions->maker.empty());
    // The raw SubIFD's values, walked after IFD0's own; the Exif directory is not walked.
    EXPECT_EQ(dimensions->width, 4000u);
    EXPECT_EQ(dimensions->height, 3000u);
    EXPECT_EQ(dimensions->dataOffset, 7000u);

    // The large preview lies in a SubIFD; IFD1's thumbnail, walked last, wins.
    const auto preview = walkStructure(Walker(spanSource(file)), Mode::EmbeddedJpeg);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->jpegOffset, 3000u);
    EXPECT_EQ(preview->jpegLength, 100u);
    auto withoutIfd1 = file;
    withoutIfd1[8 + 2 + 7 * 12] = 0;   // IFD0's link: the chain ends after it
    withoutIfd1[8 + 2 + 7 * 12 + 1] = 0;
    const auto inSubIfd = walkStructure(Walker(spanSource(withoutIfd1)), Mode::EmbeddedJpeg);
    ASSERT_TRUE(inSubIfd);
    EXPECT_EQ(inSubIfd->jpegOffset, 5000u);
    EXPECT_EQ(inSubIfd->jpegLength, 2000u);

    EXPECT_FALSE(walkStructure(Walker(spanSource(std::vector<uint8_t>{'X', 'X', 42, 0, 8, 0, 0, 0})), Mode::Items));
}

TEST(TiffStructure, HostileDirectoriesEndEveryMode) {
    // A SubIFD naming its own directory, an Exif directory naming IFD0, a directory too deep, a chain loop.
    const auto selfNaming = test::TiffBuilder(8).Ifd(8, {{330, 4, 1, 8}, {34665, 4, 1, 8}, {50740, 1, 8, 8}}, 8).Bytes();
    test::TiffBuilder deep(8);
    for (uint32_t i = 0; i < 40; ++i) deep.Ifd(8 + 20 * i, {{330, 4, 1, 8 + 20 * (i + 1)}});
    // Offsets near 2^32 and counts whose byte size overflows 32 bits.
    const auto huge = test::TiffBuilder(8)
                          .Ifd(8, {{273, 4, 0xFFFFFFFF, 0xFFFFFFF0}, {330, 4, 0x40000000, 0xFFFFFFF8}, {256, 4, 1, 0xFFFFFFFF}})
                          .Bytes();
    for (const auto& file : {selfNaming, deep.Bytes(), huge}) {
        for (const Mode mode : {Mode::Items, Mode::Dimensions, Mode::EmbeddedJpeg}) {
            const auto found = walkStructure(Walker(spanSource(file)), mode);
            ASSERT_TRUE(found);
            EXPECT_LE(found->blocks.size(), kMaxBlocks);
        }
    }
    const auto huge2 = walkStructure(Walker(spanSource(huge)), Mode::Items);
    EXPECT_EQ(lastBlockEnd(huge2->blocks), 0xFFFFFFF8ull + 0x40000000ull * 4);   // no 32-bit wrap
}

TEST(TiffStructure, EveryWalkStartsFromNothing) {
    // A file with dimensions, then one without: the second answers none of the first's values.
    const auto first = cameraFile();
    const auto bare = test::TiffBuilder(8).Ifd(8, {{305, 2, 4, 0x00414141}}).Bytes();
    ASSERT_TRUE(walkStructure(Walker(spanSource(first)), Mode::Dimensions));
    const auto second = walkStructure(Walker(spanSource(bare)), Mode::Dimensions);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 0u);
    EXPECT_EQ(second->height, 0u);
    EXPECT_EQ(second->dataOffset, 0u);
}

}  // namespace
}  // namespace kv::tiff
