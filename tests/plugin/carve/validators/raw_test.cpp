// The raws with structures of their own: RAF by the blocks its header lists, MRW by its header block and
// sensor, X3F by its directory, CRW by the directory its last four bytes point back to.
#include <gtest/gtest.h>

#include <cstring>

#include "measure.h"

namespace {

using kv::carve::CheckCrw;
using kv::carve::CheckMrw;
using kv::carve::CheckRaf;
using kv::carve::CheckX3f;
using kv::test::measureAt;
using kv::test::roundedUp;
using kv::test::sample;

void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The samples are cut to a few KiB: the length their structure states, bounded by the medium, is the answer
// (FujiFilm.raf holds 22 bytes past its furthest block; Minolta.mrw states its whole sensor).
TEST(RawValidators, Samples) {
    struct Case {
        const char* file;
        kv::carve::Measure how;
        uint64_t atMediumEnd;   // the sample is the medium's last bytes
        uint64_t followed;      // the sample is followed by 8 KiB of other data
    };
    const Case cases[] = {
        {"FujiFilm.raf", CheckRaf, 38430, 38430},
        {"Minolta.mrw", CheckMrw, roundedUp(2596), roundedUp(2596) + 8192},
        {"Sigma.x3f", CheckX3f, 1464, 1464},
        {"SigmaDP2.x3f", CheckX3f, 4364, 4364},
        {"CanonRaw.crw", CheckCrw, 6816, 6816},   // the optional-data block after the directory included
    };
    for (const Case& c : cases) {
        const auto bytes = sample(c.file);
        if (bytes.empty()) GTEST_SKIP() << "no samples";
        EXPECT_EQ(measureAt(c.how, bytes, 0).length, c.atMediumEnd) << c.file;
        EXPECT_EQ(measureAt(c.how, bytes, 8192).length, c.followed) << c.file;
    }
}

// A 26-megapixel RAF (52 MB of sensor data) is taken whole: its furthest block is its end.
TEST(RawValidators, RafEndsAtItsFurthestBlock) {
    std::vector<uint8_t> raf(512);
    std::memcpy(raf.data(), "FUJIFILMCCD-RAW ", 16);
    putBe32(raf, 84, 148);        // preview
    putBe32(raf, 88, 700);
    putBe32(raf, 92, 1000);       // sensor-data header
    putBe32(raf, 96, 200);
    putBe32(raf, 100, 2048);      // sensor data
    putBe32(raf, 104, 1500);
    EXPECT_EQ(measureAt(CheckRaf, raf, 8192).length, 3548u);
    putBe32(raf, 104, 52'000'000);
    EXPECT_EQ(measureAt(CheckRaf, raf, 8192).length, roundedUp(512) + 8192);   // the medium ends first
    raf[0] = 'X';
    EXPECT_EQ(measureAt(CheckRaf, raf).length, 0u);
}

TEST(RawValidators, MrwByHeaderBlockAndSensor) {
    std::vector<uint8_t> mrw(512);
    std::memcpy(mrw.data(), "\0MRM", 4);
    putBe32(mrw, 4, 0x0000A000);
    mrw[24] = 0, mrw[25] = 100, mrw[26] = 0, mrw[27] = 200;
    mrw[34] = 0x52;   // 16 bits a pixel
    EXPECT_EQ(measureAt(CheckMrw, mrw, 100'000).length, 40'960u + 40'000 + 8);
    mrw[34] = 0x59;   // packed: 12 bits a pixel
    EXPECT_EQ(measureAt(CheckMrw, mrw, 100'000).length, 40'960u + 30'000 + 8);
    putBe32(mrw, 4, 0x01000200);
    EXPECT_EQ(measureAt(CheckMrw, mrw, 0).length, 512u);   // stated past the medium
    mrw[0] = 1;
    EXPECT_EQ(measureAt(CheckMrw, mrw).length, 0u);
}

// The directory is measured the same wherever it lies, in the first sector too (it was taken as 284 bytes),
// across a sector boundary as well.
TEST(RawValidators, X3fByItsDirectory) {
    for (const size_t at : {size_t{40}, size_t{508}, size_t{7000}}) {
        std::vector<uint8_t> x3f(at + 16 + 60);
        std::memcpy(x3f.data(), "FOVb", 4);
        std::memcpy(x3f.data() + at, "SECd", 4);
        putLe32(x3f, at + 8, 5);
        putLe32(x3f, x3f.size() - 4, static_cast<uint32_t>(at));
        EXPECT_EQ(measureAt(CheckX3f, x3f).length, at + 16 + 60) << at;
    }
    std::vector<uint8_t> none(2048);
    std::memcpy(none.data(), "FOVb", 4);
    EXPECT_EQ(measureAt(CheckX3f, none).length, 0u);
}

// A CIFF file: header, root heap with two blocks, the directory, the pointer back to it.
std::vector<uint8_t> crw(uint32_t dataBytes) {
    std::vector<uint8_t> b(26 + dataBytes + 2 + 20 + 4);
    std::memcpy(b.data(), "II\x1A\0\0\0HEAPCCDR", 14);
    const size_t table = 26 + dataBytes;
    b[table] = 2;
    const uint16_t tags[2] = {0x2005, 0x2007};
    for (int i = 0; i < 2; ++i) {
        const size_t e = table + 2 + 10 * i;
        b[e] = static_cast<uint8_t>(tags[i]), b[e + 1] = static_cast<uint8_t>(tags[i] >> 8);
        putLe32(b, e + 2, dataBytes / 2);
        putLe32(b, e + 6, i * (dataBytes / 2));
    }
    putLe32(b, table + 22, dataBytes);
    return b;
}

TEST(RawValidators, CrwEndsAfterItsRootDirectory) {
    for (const uint32_t data : {100u, 486u, 5000u}) {
        const auto file = crw(data);
        EXPECT_EQ(measureAt(CheckCrw, file).length, file.size()) << data;
    }
    auto notCiff = crw(100);
    notCiff[6] = 'X';
    EXPECT_EQ(measureAt(CheckCrw, notCiff).length, 0u);
    auto noDirectory = crw(100);
    noDirectory.resize(100);
    EXPECT_EQ(measureAt(CheckCrw, noDirectory, 0).length, 0u);
}

}  // namespace
