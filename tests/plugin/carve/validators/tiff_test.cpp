// CheckTiff: the camera samples measure to what their directories state and come back named by kind; built
// files show the maker table, the DNG and unknown-maker rules, the bounds and the hostile chains.
#include <gtest/gtest.h>

#include <filesystem>

#include "measure.h"
#include "tiff_builder.h"
#include "tools.h"

namespace {

using kv::carve::CheckTiff;
using kv::test::measureAt;
using kv::test::sample;
using kv::test::TiffBuilder;
using Entry = TiffBuilder::Entry;

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4;

// A file of one directory at 8: Make (text at 200) unless empty, one strip of `stripBytes` at 1000, and
// `more` entries (the tags in ascending order are not needed by the walk).
std::vector<uint8_t> tiffWith(const std::string& make, uint32_t stripBytes = 3000, std::vector<Entry> more = {}) {
    std::vector<Entry> entries{{256, kShort, 1, 40}, {257, kShort, 1, 30}};
    if (!make.empty()) entries.push_back({271, kAscii, static_cast<uint32_t>(make.size() + 1), 200});
    entries.push_back({273, kLong, 1, 1000});
    entries.push_back({279, kLong, 1, stripBytes});
    entries.insert(entries.end(), more.begin(), more.end());
    TiffBuilder tiff;
    tiff.Ifd(8, entries);
    if (stripBytes <= (1u << 20)) tiff.At(1000, stripBytes);   // a larger strip is stated, not written
    if (!make.empty()) tiff.Text(200, make);
    return tiff.Bytes();
}

TEST(CheckTiff, SamplesMeasureToTheirStructureAndAreNamedByKind) {
    struct Case {
        const char* file;
        uint64_t length;   // the end of the block that starts last
        const char* kind;
    };
    // CanonRaw.cr2 carries 18 bytes of "Non-TIFF data" after its last block; PhaseOne.iiq a pad byte.
    // Both the IIQ (Make "Phase One") and the DNG were dropped before: an unknown maker keeps its length.
    const Case cases[] = {
        {"CanonRaw.cr2", 8706, "CR2"}, {"Nikon.nef", 6188, "NEF"},      {"DNG.dng", 13662, "DNG"},
        {"ExifTool.tif", 4864, "TIFF"}, {"GeoTiff.tif", 2660, "TIFF"}, {"PhaseOne.iiq", 3363, "TIFF"},
    };
    for (const Case& c : cases) {
        const auto bytes = sample(c.file);
        if (bytes.empty()) GTEST_SKIP() << "no samples";
        const auto m = measureAt(CheckTiff, bytes);
        EXPECT_EQ(m.length, c.length) << c.file;
        EXPECT_EQ(m.typeText, c.kind) << c.file;
    }
}

TEST(CheckTiff, MakerDecidesTheKind) {
    struct Case {
        std::string make;
        const char* kind;
        uint64_t extra;
    };
    const Case cases[] = {
        {"NIKON CORPORATION", "NEF", 0}, {"nikon", "NEF", 0}, {"PENTAX", "PEF", 0},
        {"OLYMPUS IMAGING", "ORF", 0},   {"EASTMAN KODAK", "KDC", 0}, {"Kodak", "DCR", 0},
        {"Leica Camera AG", "DNG", 6},   {"", "TIFF", 0},
        // Makers outside the table keep their length (they were rejected before).
        {"Canon", "TIFF", 0},            {"FUJIFILM", "TIFF", 0},
    };
    for (const Case& c : cases) {
        const auto m = measureAt(CheckTiff, tiffWith(c.make));
        EXPECT_EQ(m.length, 4000 + c.extra) << c.make;
        EXPECT_EQ(m.typeText, c.kind) << c.make;
    }
}

TEST(CheckTiff, SoftwareAndDngVersionRename) {
    const Entry adobe{305, kAscii, 16, 300};
    auto edited = tiffWith("NIKON", 3000, {adobe});
    const std::string software = "Adobe Photoshop";
    std::copy(software.begin(), software.end(), edited.begin() + 300);
    EXPECT_EQ(measureAt(CheckTiff, edited).typeText, "TIFF");

    const Entry dngVersion{50706, 1, 4, 0x00000401};
    const auto dng = measureAt(CheckTiff, tiffWith("Phase One", 3000, {dngVersion}));
    EXPECT_EQ(dng.length, 4000u);
    EXPECT_EQ(dng.typeText, "DNG");
}

// The block that starts last ends the file, even when an earlier block ends later (a preview in a SubIFD
// after the raw strip).
TEST(CheckTiff, BlockThatStartsLastEndsTheFile) {
    TiffBuilder tiff;
    tiff.Ifd(8, {{271, kAscii, 6, 200}, {273, kLong, 1, 1000}, {279, kLong, 1, 5000}, {330, kLong, 1, 400}})
        .Text(200, "NIKON")
        .Ifd(400, {{513, kLong, 1, 2000}, {514, kLong, 1, 100}})
        .At(1000, 5000);
    const auto m = measureAt(CheckTiff, tiff.Bytes());
    EXPECT_EQ(m.length, 2100u);
    EXPECT_EQ(m.typeText, "NEF");
}

// Directories that name themselves or each other end the walk; the blocks found still measure the file.
TEST(CheckTiff, HostileChainsEnd) {
    TiffBuilder selfSub;
    selfSub.Ifd(8, {{273, kLong, 1, 1000}, {279, kLong, 1, 500}, {330, kLong, 1, 8}}).At(1000, 500);
    EXPECT_EQ(measureAt(CheckTiff, selfSub.Bytes()).length, 1500u);

    TiffBuilder loop;
    loop.Ifd(8, {{273, kLong, 1, 1000}, {279, kLong, 1, 500}}, 100)
        .Ifd(100, {{273, kLong, 1, 1600}, {279, kLong, 1, 10}}, 8)
        .At(1000, 610);
    EXPECT_EQ(measureAt(CheckTiff, loop.Bytes()).length, 1610u);

    // Each SubIFD names the next one deeper: the depth bound ends it.
    TiffBuilder deep;
    for (uint32_t i = 0; i < 40; ++i) deep.Ifd(8 + 20 * i, {{330, kLong, 1, 8 + 20 * (i + 1)}});
    EXPECT_LE(measureAt(CheckTiff, deep.Bytes()).length, 8u + 20 * 41);

    TiffBuilder badType;
    badType.Ifd(8, {{273, kLong, 1, 1000}, {279, 99, 1, 500}});
    EXPECT_EQ(measureAt(CheckTiff, badType.Bytes()).length, 38u);   // the directory alone

    EXPECT_EQ(measureAt(CheckTiff, {'X', 'X', 42, 0, 8, 0, 0, 0}).length, 0u);
}

// Counts and offsets near 2^32 are 64-bit sums: no wrap to a small length.
TEST(CheckTiff, LargeValuesDoNotWrap) {
    TiffBuilder tiff;
    tiff.Ifd(8, {{273, kLong, 1, 0xFFFFFF00}, {279, kLong, 1, 0x200}});
    EXPECT_EQ(measureAt(CheckTiff, tiff.Bytes()).length, 0u);   // past 100 MiB
}

TEST(CheckTiff, RawsPastOneHundredMiBAreRejectedCutFilesEndAtTheMedium) {
    EXPECT_EQ(measureAt(CheckTiff, tiffWith("NIKON", 104'857'600)).length, 0u);
    auto cr2 = tiffWith("Canon", 104'857'600);
    cr2[8] = 'C';
    cr2[9] = 'R';
    EXPECT_EQ(measureAt(CheckTiff, cr2).length, 0u);   // bounded like every other branch

    auto cut = tiffWith("NIKON", 30000);
    cut.resize(2048);   // the medium ends in the strip
    const auto m = measureAt(CheckTiff, cut, 0);
    EXPECT_EQ(m.length, 2048u);
    EXPECT_EQ(m.typeText, "NEF");
}

// Sony's SR2 and SRF are measured by their dimensions; every walk starts from nothing, so a file without
// dimension tags does not take the previous file's.
TEST(CheckTiff, SonyByDimensions) {
    auto withSony = [](std::vector<uint8_t> bytes, size_t at, const std::string& model) {
        bytes.resize(std::max<size_t>(bytes.size(), 400));
        std::copy_n("SONY", 4, bytes.begin() + static_cast<ptrdiff_t>(at));
        std::copy(model.begin(), model.end(), bytes.begin() + 274);
        return bytes;
    };
    TiffBuilder sized;
    sized.Ifd(8, {{256, kLong, 1, 1000}, {257, kLong, 1, 500}, {273, kLong, 1, 600}});
    const auto srf = measureAt(CheckTiff, withSony(sized.Bytes(), 268, "DSC-F828"), 1'900'000);
    EXPECT_EQ(srf.length, 862'144u + 2 * 1000 * 500);
    EXPECT_EQ(srf.typeText, "SRF");
    EXPECT_EQ(measureAt(CheckTiff, withSony(sized.Bytes(), 268, "DSC-H1")).length, 0u);

    const auto sr2 = measureAt(CheckTiff, withSony(sized.Bytes(), 262, ""), 1'100'000);
    EXPECT_EQ(sr2.length, 600u + 2 * 1000 * 500);
    EXPECT_EQ(sr2.typeText, "SR2");

    TiffBuilder bare;
    bare.Ifd(8, {{273, kLong, 1, 600}});
    EXPECT_EQ(measureAt(CheckTiff, withSony(bare.Bytes(), 262, "")).length, 600u);
}

// ImageMagick's TIFFs (strips, big-endian, tiled) measure to their size.
TEST(CheckTiff, ConvertMadeFiles) {
    if (!kv::test::haveTool("convert") || !std::filesystem::exists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const kv::test::ScratchDir dir("kv_tiff");
    const std::string made[] = {"-endian LSB", "-endian MSB", "-define tiff:tile-geometry=64x64",
                                "-compress lzw -define tiff:rows-per-strip=7"};
    int n = 0;
    for (const std::string& options : made) {
        const std::string file = "t" + std::to_string(n++) + ".tif";
        ASSERT_TRUE(dir.Run("convert -size 200x150 -seed 1 plasma:fractal " + options + " " + file)) << options;
        const auto bytes = kv::test::readFile(dir / file);
        const auto m = measureAt(CheckTiff, bytes);
        EXPECT_EQ(m.length, bytes.size()) << options;
        EXPECT_EQ(m.typeText, "TIFF") << options;
    }
}

}  // namespace
