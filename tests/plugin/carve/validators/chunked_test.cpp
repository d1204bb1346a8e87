// RealMedia and JPEG 2000 along their chunks: the samples, JP2 files ImageMagick writes (whose codestream
// does not end in 80 FF D9), boxes after the codestream, a codestream box without a size, the next file's
// signature, and files the medium's end cuts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckJp2;
using kv::carve::CheckRm;
using kv::test::measureAt;
using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::string_view bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }

void appendBox(Bytes& b, uint32_t size, std::string_view type, size_t body) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(size >> shift));
    append(b, type);
    b.insert(b.end(), body, 0x33);
}

TEST(CheckRm, SampleAndChunks) {
    const auto rm = kv::test::sample("Real.rm");
    if (rm.empty()) GTEST_SKIP() << "no samples";
    EXPECT_EQ(measureAt(CheckRm, rm).length, rm.size());   // no index chunk: the end marker never found it
    // A data and an index chunk after the headers; a second ".RMF" after them is the next file.
    Bytes more = rm;
    const auto chunk = [&](std::string_view id, uint32_t size) {
        append(more, id);
        for (int shift = 24; shift >= 0; shift -= 8) more.push_back(static_cast<uint8_t>(size >> shift));
        more.insert(more.end(), size - 8, 0);
    };
    chunk("DATA", 5000);
    chunk("INDX", 20);
    const size_t whole = more.size();
    chunk(".RMF", 18);
    EXPECT_EQ(measureAt(CheckRm, more).length, whole);
    // Cut by the medium's end inside the data chunk.
    Bytes cut(more.begin(), more.begin() + static_cast<std::ptrdiff_t>(rm.size() + 3000));
    EXPECT_EQ(measureAt(CheckRm, cut, 0).length, kv::test::roundedUp(cut.size()));
    // The header chunk alone is not a file.
    EXPECT_EQ(measureAt(CheckRm, Bytes(rm.begin(), rm.begin() + 18)).length, 0u);
}

TEST(CheckJp2, SampleWithBoxesAfterTheCodestream) {
    const auto jp2 = kv::test::sample("Jpeg2000.jp2");
    if (jp2.empty()) GTEST_SKIP() << "no samples";
    // Two XML boxes and a UUID box follow the codestream: the whole file, not the codestream's end.
    EXPECT_EQ(measureAt(CheckJp2, jp2).length, jp2.size());
    // A JP2 right behind it in the same bytes is another file.
    Bytes two = jp2;
    two.insert(two.end(), jp2.begin(), jp2.end());
    EXPECT_EQ(measureAt(CheckJp2, two).length, jp2.size());
    // Without its codestream box it is no picture.
    Bytes headerOnly(jp2.begin(), jp2.begin() + 77);
    EXPECT_EQ(measureAt(CheckJp2, headerOnly).length, 0u);
}

TEST(CheckJp2, ImageMagickMade) {
    if (!kv::test::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const kv::test::ScratchDir dir("kv_jp2");
    for (const int quality : {30, 60, 90}) {
        const std::string name = "p" + std::to_string(quality) + ".jp2";
        ASSERT_TRUE(dir.Run("convert -size 300x200 -seed 4 plasma:fractal -quality " + std::to_string(quality) + " " + name));
        const auto jp2 = kv::test::readFile(dir / name);
        ASSERT_GT(jp2.size(), 100u);
        EXPECT_EQ(measureAt(CheckJp2, jp2).length, jp2.size()) << name;
        // Cut by the medium's end inside the codestream.
        const Bytes cut(jp2.begin(), jp2.begin() + static_cast<std::ptrdiff_t>(jp2.size() / 2));
        EXPECT_EQ(measureAt(CheckJp2, cut, 0).length, kv::test::roundedUp(cut.size())) << name;
    }
}

TEST(CheckJp2, CodestreamBoxWithoutASizeEndsAtItsMarker) {
    Bytes jp2 = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    appendBox(jp2, 20, "ftyp", 12);
    appendBox(jp2, 0, "jp2c", 0);
    append(jp2, std::string_view("\xFF\x4F\xFF\x51\x00\x10\xFF\x7F\x00\x00", 10));
    append(jp2, std::string_view("\xFF\xD9", 2));
    EXPECT_EQ(measureAt(CheckJp2, jp2).length, jp2.size());
    // 64-bit box lengths.
    Bytes large = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    appendBox(large, 1, "jp2c", 0);
    append(large, std::string_view("\x00\x00\x00\x00\x00\x00\x01\x00", 8));
    large.insert(large.end(), 256 - 16, 0x44);
    EXPECT_EQ(measureAt(CheckJp2, large).length, large.size());
}

}  // namespace
