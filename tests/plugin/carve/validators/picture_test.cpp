// PNG along its chunks to IEND, GIF block by block to its trailer within the gap, WMF by its header's size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckGif;
using kv::carve::CheckPng;
using kv::carve::CheckWmf;
using kv::test::measureAt;
using kv::test::roundedUp;
using kv::test::sample;

void chunk(std::vector<uint8_t>& png, const char* type, size_t length) {
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(length >> (8 * i)));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), length + 4, 0x11);   // data and CRC
}

std::vector<uint8_t> png(std::vector<size_t> idat) {
    std::vector<uint8_t> b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(b, "IHDR", 13);
    for (const size_t length : idat) chunk(b, "IDAT", length);
    chunk(b, "IEND", 0);
    return b;
}

TEST(CheckPng, AlongItsChunksToIend) {
    const auto shipped = sample("PNG.png");
    if (!shipped.empty()) {
        EXPECT_EQ(measureAt(CheckPng, shipped).length, shipped.size());
    }
    EXPECT_EQ(measureAt(CheckPng, png({151})).length, 208u);   // IEND at byte 196 of the first sector
    // An IDAT holding IEND's bytes does not end it; nor does 20 MiB.
    std::vector<uint8_t> inner = png({30});
    std::memcpy(inner.data() + 8 + 25 + 8, "IEND\xAE\x42\x60\x82", 8);
    EXPECT_EQ(measureAt(CheckPng, inner).length, inner.size());
    const auto large = png({21u << 20, 1000});
    EXPECT_EQ(measureAt(CheckPng, large).length, large.size());
    // Cut by the medium's end: measured to there. A broken chunk: not a PNG.
    auto cut = png({5000});
    cut.resize(3000);
    EXPECT_EQ(measureAt(CheckPng, cut, 0).length, roundedUp(3000));
    auto broken = png({100});
    broken[8 + 25 + 4] = 0x01;
    EXPECT_EQ(measureAt(CheckPng, broken).length, 0u);
}

TEST(CheckPng, ConvertMadeFiles) {
    if (!kv::test::haveTool("convert") || !std::filesystem::exists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const kv::test::ScratchDir dir("kv_png");
    for (const std::string options : {"", "-interlace PNG", "-define png:compression-level=0"}) {
        ASSERT_TRUE(dir.Run("convert -size 640x480 -seed 2 plasma:fractal " + options + " p.png")) << options;
        const auto bytes = kv::test::readFile(dir / "p.png");
        EXPECT_EQ(measureAt(CheckPng, bytes).length, bytes.size()) << options;
    }
}

// Header (13 bytes), an optional global table, then blocks; `blocks` sub-blocks of 255 bytes of image data.
std::vector<uint8_t> gif(uint8_t packed, size_t blocks, size_t padTo = 0) {
    std::vector<uint8_t> b{'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, packed, 0, 0};
    if ((packed & 0x80) != 0) b.insert(b.end(), 3u << ((packed & 7) + 1), 0x33);
    const uint8_t comment[] = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    b.insert(b.end(), std::begin(comment), std::end(comment));
    const uint8_t image[] = {0x2C, 0, 0, 0, 0, 10, 0, 10, 0, 0, 8};
    b.insert(b.end(), std::begin(image), std::end(image));
    for (size_t i = 0; i < blocks; ++i) {
        b.push_back(255);
        b.insert(b.end(), 255, 0x44);
    }
    if (padTo > b.size() + 2) {
        b.push_back(static_cast<uint8_t>(padTo - b.size() - 3));
        b.insert(b.end(), padTo - b.size() - 2, 0x44);
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

TEST(CheckGif, ToItsTrailerWithinTheGap) {
    const auto shipped = sample("GIF.gif");
    if (!shipped.empty()) {
        EXPECT_EQ(measureAt(CheckGif, shipped).length, shipped.size());
    }
    const auto small = gif(0, 3, 1000);
    ASSERT_EQ(small.size(), 1000u);
    EXPECT_EQ(measureAt(CheckGif, small).length, 1000u);   // right after the trailer, not a whole sector
    const auto table = gif(0x87, 1);
    EXPECT_EQ(measureAt(CheckGif, table).length, table.size());   // 768 bytes of global table skipped
    // More than 2000 sub-blocks (half a megabyte) still measure.
    const auto large = gif(0, 3000);
    EXPECT_EQ(measureAt(CheckGif, large).length, large.size());
    // The trailer beyond the next start (the budget): not taken. A block of another kind: not a GIF.
    EXPECT_EQ(measureAt(CheckGif, large, 4096, 512 * 100).length, 0u);
    auto wrong = gif(0, 1);
    wrong[13] = 0x99;
    EXPECT_EQ(measureAt(CheckGif, wrong).length, 0u);
}

TEST(CheckGif, ConvertMadeAnimation) {
    if (!kv::test::haveTool("convert") || !std::filesystem::exists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const kv::test::ScratchDir dir("kv_gif");
    ASSERT_TRUE(dir.Run("convert -size 120x90 -seed 3 plasma:fractal plasma:red-blue -delay 20 -loop 0 a.gif"));
    const auto bytes = kv::test::readFile(dir / "a.gif");
    EXPECT_EQ(measureAt(CheckGif, bytes).length, bytes.size());
}

TEST(CheckWmf, ByTheSizeItsHeaderStates) {
    std::vector<uint8_t> standard(64);
    standard[0] = 1, standard[2] = 9;
    const auto words = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    words(standard, 6, 524'288);
    EXPECT_EQ(measureAt(CheckWmf, standard, 1'100'000).length, 1'048'576u);
    words(standard, 6, 524'289);
    EXPECT_EQ(measureAt(CheckWmf, standard, 1'100'000).length, 0u);
    std::vector<uint8_t> placeable(64);
    const uint8_t key[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
    std::memcpy(placeable.data(), key, sizeof key);
    words(placeable, 28, 100);
    EXPECT_EQ(measureAt(CheckWmf, placeable).length, 222u);
    placeable[0] = 0;
    EXPECT_EQ(measureAt(CheckWmf, placeable).length, 0u);
}

}  // namespace
