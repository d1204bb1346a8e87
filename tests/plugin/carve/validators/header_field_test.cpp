// Lengths from a field of the first sector: each type's field and bound, 64-bit sums and products that a
// large field cannot wrap, AIFF and CorelDRAW at the size they state up to the medium's end, the internet
// shortcut, and the field conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::Measure;
using kv::test::measureAt;
using Bytes = std::vector<uint8_t>;

// A first sector of 512 bytes with `field` at `at` (and `magic` at 0).
Bytes sectorWith(size_t at, Bytes field, std::string_view magic = {}) {
    // Every byte not written below is 0x11. The magic goes in before the field, so a field placed
    // inside the magic's bytes overwrites them.
    Bytes b(512, 0x11);
    std::copy(magic.begin(), magic.end(), b.begin());
    std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// One row per validator call: a name for failure messages, the first sector the validator is
// handed, and the length it must report.
struct FieldCase {
    const char* name;
    Measure measure;
    Bytes sector;
    uint64_t length;   // 0: rejected
};

// The medium holds each accepted length, so no case is cut by its end.
TEST(HeaderField, FieldsAndBounds) {
    using namespace kv::carve;
    // Fields are little-endian unless the magic is FORM. NSF reads 00 10 02 at 88-90 as 0x021000,
    // but with byte 90 zero it reads 01 00 10 at 87-89 as 0x100001. AIFF adds 8 to its big-endian
    // field: 0x3E8 gives 1008, and 0x018FFFF8 gives 26,214,400. CDR's E8 03 also gives 1000 + 8.
    const FieldCase cases[] = {
        {"NSF bytes 88-90", CheckNsf, sectorWith(87, {0x01, 0x00, 0x10, 0x02}), 0x021000},
        {"NSF byte 90 zero: bytes 87-89", CheckNsf, sectorWith(87, {0x01, 0x00, 0x10, 0x00}), 0x100001},
        {"NSF of no bytes", CheckNsf, sectorWith(87, {0x00, 0x00, 0x00, 0x00}), 0},
        {"RPT", CheckRpt, sectorWith(8, {0x00, 0x10, 0x00, 0x00}), 4096 + 12},
        {"RPT at its bound", CheckRpt, sectorWith(8, {0x00, 0x00, 0x90, 0x01}), 0},
        {"WRI", CheckWri, sectorWith(94, {0x00, 0x00, 0x10, 0x00}), 2048},
        {"WRI odd", CheckWri, sectorWith(94, {0x00, 0x00, 0x10, 0x01}), 2048},
        {"WRI at its bound", CheckWri, sectorWith(94, {0x03, 0x20, 0x00, 0x00}), 0},
        {"AIFF", CheckAiff, sectorWith(4, {0x00, 0x00, 0x03, 0xE8}, "FORM"), 1008},
        {"AIFF beyond 25 MiB", CheckAiff, sectorWith(4, {0x01, 0x8F, 0xFF, 0xF8}, "FORM"), 26'214'400},
        {"AIF beyond 25 MiB", CheckAif, sectorWith(4, {0x02, 0x00, 0x00, 0x00}, "FORM"), 0x02000008},
        {"AIFF without a form type", CheckAiff, sectorWith(4, {0x00, 0x00, 0x00, 0x00}, "FORM"), 0},
        {"DVF", CheckDvf, sectorWith(156, {0x00, 0x01, 0x00, 0x00}), 65536 + 1024},
        {"DVF wrapping", CheckDvf, sectorWith(156, {0xFF, 0xFF, 0xFF, 0x00}), 0},
        {"MDX", CheckMdx, sectorWith(32, {0x10, 0x00, 0x00, 0x00}), 16 * 512},
        {"MDX wrapping", CheckMdx, sectorWith(32, {0x01, 0x00, 0x80, 0x00}), 0},
        {"QBB", CheckQbb, sectorWith(55, {0x00, 0x02, 0x00, 0x00, 0x00}), 512 + 107},
        {"QBB byte 59 adds nothing", CheckQbb, sectorWith(55, {0x00, 0x02, 0x00, 0x00, 0x7F}), 512 + 107},
        {"QBB wrapping", CheckQbb, sectorWith(55, {0xA0, 0xFF, 0xFF, 0xFF}), 0},
        {"ENL", CheckEnl, sectorWith(6, {0x00, 0x10}), 8192},
        {"ENL at its bound", CheckEnl, sectorWith(6, {0xC8, 0x00}), 0},
        {"SWF", CheckSwf, sectorWith(4, {0x00, 0x10, 0x00, 0x00}, "FWS"), 4096},
        {"SWF above 6 MiB", CheckSwf, sectorWith(4, {0x01, 0x00, 0x60, 0x00}, "FWS"), 0},
        {"SWF at 6 MiB", CheckSwf, sectorWith(4, {0x00, 0x00, 0x60, 0x00}, "FWS"), 6'291'456},
        {"SWF of 16 MiB and 256 bytes", CheckSwf, sectorWith(4, {0x00, 0x01, 0x00, 0x01}, "FWS"), 0},
        {"SWF compressed", CheckSwf, sectorWith(4, {0x00, 0x10, 0x00, 0x00}, "CWS"), 0},
        {"CDR", CheckCdr, sectorWith(4, {0xE8, 0x03, 0x00, 0x00}, "RIFF"), 1008},
        {"CDR beyond 2.2 MB", CheckCdr, sectorWith(4, {0xB8, 0x91, 0x21, 0x00}, "RIFF"), 2'200'000},
        {"CDR without RIFF", CheckCdr, sectorWith(4, {0xE8, 0x03, 0x00, 0x00}, "FORM"), 0},
    };
    // The medium is padded with length + 4096 bytes of 0x5A after the sector. So any accepted end
    // lies inside it, and a rejected case is 0 whatever follows.
    for (const FieldCase& c : cases)
        EXPECT_EQ(measureAt(c.measure, c.sector, static_cast<size_t>(c.length) + 4096).length, c.length) << c.name;
}

// The AIFF field 0x10000000 states far more than the sector plus 1,000 bytes that the medium
// holds. Those 1,000 bytes count as 1024 because the medium holds whole sectors.
TEST(HeaderField, StatedEndPastTheMediumIsCutThere) {
    const Bytes aiff = sectorWith(4, {0x10, 0x00, 0x00, 0x00}, "FORM");
    EXPECT_EQ(measureAt(kv::carve::CheckAiff, aiff, 1000).length, 512u + 1024);
    // With no bytes after it, the medium ends with this single sector, so the length is 512.
    const Bytes cdr = sectorWith(4, {0x00, 0x00, 0x00, 0x10}, "RIFF");
    EXPECT_EQ(measureAt(kv::carve::CheckCdr, cdr, 0).length, 512u);
}

// The samples directory may be absent; both files are then skipped rather than failed.
TEST(HeaderField, Samples) {
    const auto swf = kv::test::sample("Flash.swf");
    const auto aiff = kv::test::sample("AIFF.aif");
    if (swf.empty() || aiff.empty()) GTEST_SKIP() << "no samples";
    EXPECT_EQ(measureAt(kv::carve::CheckSwf, swf).length, swf.size());
    EXPECT_EQ(measureAt(kv::carve::CheckAiff, aiff).length, aiff.size());
}

// A recording of 30 MB as ffmpeg writes it: kept whole (a 25 MiB bound dropped it).
TEST(HeaderField, AiffOfThirtyMegabytesFromFfmpeg) {
    // 171 seconds of two 16-bit channels comes to just over 30,000,000 bytes, which the assertion
    // below checks before measuring.
    if (!kv::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const kv::test::ScratchDir dir("kv_aiff");
    ASSERT_TRUE(dir.Run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=171 -ac 2 -c:a pcm_s16be a.aiff"));
    const auto aiff = kv::test::readFile(dir / "a.aiff");
    ASSERT_GT(aiff.size(), 30'000'000u);
    EXPECT_EQ(measureAt(kv::carve::CheckAiff, aiff).length, aiff.size());
}

// The field F8 FF 2F 00 is 3,145,720, and 8 more gives the 3,145,728 that headerSize also states.
// The chunk type CDRvvrsn at byte 8 is what names the result CDR.
TEST(HeaderField, RiffCdrThroughTheHeaderRule) {
    Bytes cdr = sectorWith(4, {0xF8, 0xFF, 0x2F, 0x00}, "RIFF");   // 3,145,728 bytes with its chunk header
    std::memcpy(cdr.data() + 8, "CDRvvrsn", 8);
    cdr.resize(3'145'728, 0x22);
    kv::test::MemoryDevice device({});
    device.Place(3, cdr);
    device.Place(device.Sectors(), Bytes(4096, 0x5A));
    kv::carve::ByteReader reader(device, 3, (device.Sectors() - 3) * 512);
    kv::carve::Candidate candidate;
    // The gap runs to the reader's limit, so only the stated size can end the file before the 0x5A
    // bytes.
    candidate.gapBytes = reader.Limit();
    candidate.headerSize = 3'145'728;
    const kv::carve::Measurement m = kv::carve::MeasureHeader(reader, candidate);
    EXPECT_EQ(m.length, 3'145'728u);
    EXPECT_EQ(m.typeText, "CDR");
}

// "Modified=", 18 hex digits and CRLF make 29 bytes, so the stamped file ends 29 bytes after where
// "Modified" begins.
TEST(CheckUrl, ModifiedOrTheSecondLine) {
    const std::string stamped = std::string("[InternetShortcut]\r\nURL=http://a/\r\nModified=") + "C0E3D9C2B9B3C40184\r\n";
    const size_t modified = stamped.find("Modified");
    EXPECT_EQ(measureAt(kv::carve::CheckUrl, Bytes(stamped.begin(), stamped.end())).length, modified + 29);
    // Without "Modified", the file ends where its third line begins, just after the URL line's
    // CRLF.
    const std::string plain = "[InternetShortcut]\r\nURL=http://example.org/\r\nIconIndex=0\r\n";
    EXPECT_EQ(measureAt(kv::carve::CheckUrl, Bytes(plain.begin(), plain.end())).length, plain.find("IconIndex"));
    // A URL line with no line break after it gives no end, so the file is rejected.
    const std::string oneLine = "[InternetShortcut]\r\nURL=http://example.org/";
    Bytes bare(oneLine.begin(), oneLine.end());
    bare.resize(512, 0);
    EXPECT_EQ(measureAt(kv::carve::CheckUrl, bare).length, 0u);
    // "Modified" at 40, as the sample case puts it.
    Bytes at40(512, ' ');
    // Only the position of "Modified" counts here: 40 + 29 = 69, with no section header at all.
    std::memcpy(at40.data() + 40, "Modified", 8);
    EXPECT_EQ(measureAt(kv::carve::CheckUrl, at40).length, 69u);
    // Nothing after the first sector counts.
    Bytes late(1024, ' ');
    // "Modified" at 600 lies past the first 512 bytes, so it is not seen.
    std::memcpy(late.data() + 600, "Modified\r\n\r\n", 12);
    EXPECT_EQ(measureAt(kv::carve::CheckUrl, late).length, 0u);
}

// HexToUInt returns an empty result for any non-hex character, including a space, and 0 for an
// empty string. "00ff10" is 0xFF10, which is 65,296.
TEST(FieldConversion, HexAndLittleEndian) {
    using kv::carve::HexDigitValue;
    using kv::carve::HexToUInt;
    EXPECT_EQ(HexToUInt("00ff10"), 65'296u);
    EXPECT_EQ(HexToUInt("00FF10"), 65'296u);
    EXPECT_EQ(HexToUInt(""), 0u);
    EXPECT_FALSE(HexToUInt("0g"));
    EXPECT_FALSE(HexToUInt(" 1"));
    // Leading zeros cost nothing: twenty digits are accepted when only sixteen are significant.
    // Seventeen significant digits overflow 64 bits and are rejected.
    EXPECT_EQ(HexToUInt("ffffffffffffffff"), UINT64_MAX);
    EXPECT_EQ(HexToUInt("0000123456789abcdef0"), 0x123456789ABCDEF0u);
    EXPECT_FALSE(HexToUInt("10000000000000000"));   // needs 65 bits
    // The second argument is the digit's position from the right: 'a' at position 2 is 10 × 16² =
    // 2,560. Position 16 would shift past 64 bits, so it fails.
    EXPECT_EQ(HexDigitValue('a', 2), 2'560u);
    EXPECT_EQ(HexDigitValue('F', 15), 0xF000000000000000u);
    EXPECT_FALSE(HexDigitValue('x', 0));
    EXPECT_FALSE(HexDigitValue('1', 16));

    using kv::carve::LittleEndianToUInt;
    // Bytes are read lowest first.
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(LittleEndianToUInt(std::span(bytes, 3)), 0x030201u);
    EXPECT_EQ(LittleEndianToUInt(std::span(bytes, 5)), 0x0504030201u);   // the fifth byte counts
    // Of nine bytes only the first eight fit: the ninth, 0x09, is left out.
    EXPECT_EQ(LittleEndianToUInt(std::span(bytes, 9)), 0x0807060504030201u);
    EXPECT_EQ(LittleEndianToUInt({}), 0u);
}

}  // namespace
