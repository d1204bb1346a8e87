// XMP from "<x:xmpmeta" to its closing tag and line end; DWG by the sentinels of the version its own header
// names.
#include <gtest/gtest.h>

#include <string>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckDwg;
using kv::carve::CheckXmp;
using kv::test::measureAt;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The shared XMP files cut to begin at "<x:xmpmeta", as a sidecar does; the packet wrapper's end is not
// part of it.
TEST(CheckXmp, Samples) {
    const std::string dir = kv::test::samplesDir();
    if (dir.empty()) GTEST_SKIP() << "no samples";
    for (const char* file : {"XMP.xmp", "XMP2.xmp", "XMP3.xmp", "XMP4.xmp", "XMP5.xmp", "XMP7.xmp", "XMP8.xmp", "XMP9.xmp", "PLUS.xmp"}) {
        const auto whole = kv::test::readFile(dir + "/" + file);
        const std::string text(whole.begin(), whole.end());
        const size_t open = text.find("<x:xmpmeta");
        const size_t close = text.find("</x:xmpmeta>");
        ASSERT_NE(open, std::string::npos) << file;
        const size_t lineEnd = text.compare(close + 12, 1, "\n") == 0 ? 1 : 0;
        const auto cut = bytesOf(text.substr(open));
        EXPECT_EQ(measureAt(CheckXmp, cut).length, close + 12 + lineEnd - open) << file;
    }
}

TEST(CheckXmp, ClosingTagTable) {
    const std::string open = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    struct Case {
        const char* what;
        std::string text;
        uint64_t length;
    };
    const Case cases[] = {
        {"in the first sector, with LF", open + std::string(300 - open.size(), ' ') + "</x:xmpmeta>\n<?xpacket", 313},
        {"CR LF", open + "</x:xmpmeta>\r\nrest", open.size() + 14},
        {"no line end: the next byte is not the file's", open + "</x:xmpmeta><?xpacket end='w'?>", open.size() + 12},
        {"in the third sector", open + std::string(1034 - open.size(), ' ') + "</x:xmpmeta>\n", 1047},
        {"across two sectors", open + std::string(1020 - open.size(), ' ') + "</x:xmpmeta>\n", 1033},
        {"no closing tag", open + std::string(2000, ' '), 0},
        {"not an XMP start", "<x:xmpmetb" + std::string(100, ' ') + "</x:xmpmeta>\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(measureAt(CheckXmp, bytesOf(c.text)).length, c.length) << c.what;
    // Beyond the first sector and the thousand after it: not looked for.
    const auto far = bytesOf(open + std::string(1001 * 512, ' ') + "</x:xmpmeta>\n");
    EXPECT_EQ(measureAt(CheckXmp, far).length, 0u);
}

const std::string kP9{"\x72\x2E\xB6\x56\x8C\xE0\x15\x66\x21\xCD\x06\xB2\xF5\x1F\xE6", 15};
const std::string kP12{"\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4", 12};
const std::string kS1{"\xE0\xDA\x92\xF8\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4", 16};
const std::string kS2{"\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE", 16};

// A drawing of `size` bytes that begins with `version`, with `marks` placed at their offsets.
std::vector<uint8_t> drawing(const std::string& version, size_t size, std::initializer_list<std::pair<size_t, std::string>> marks) {
    std::string text = version + std::string(size - version.size(), '\x33');
    for (const auto& [at, mark] : marks) text.replace(at, mark.size(), mark);
    return bytesOf(text);
}

TEST(CheckDwg, SentinelsOfEachVersion) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t length;
    };
    const std::string zeros(4, '\0');
    const Case cases[] = {
        {"R2000: the second header's sentinel and four bytes", drawing("AC1015", 41'000, {{40'000, kS2}}), 40'020},
        {"R14: the second header after the image data", drawing("AC1014", 61'000, {{10'000, kS1}, {60'000, kS2 + zeros}}), 60'020},
        {"R14 without the second header: the image data's end", drawing("AC1014", 61'000, {{10'000, kS1}}), 10'016},
        {"R14 without the image data's end", drawing("AC1014", 61'000, {{60'000, kS2 + zeros}}), 0},
        {"R14: the second header must come after the image data", drawing("AC1014", 61'000, {{5'000, kS2 + zeros}, {10'000, kS1}}), 10'016},
        {"R13 inside a sector", drawing("AC1012", 3'000, {{1'000, kP12}}), 1'012},
        {"R13 across two sectors", drawing("AC1012", 3'000, {{1'020, kP12}}), 1'032},
        {"R11/R12", drawing("AC1009", 3'000, {{2'000, kP9}}), 2'015},
        {"a version whose end no sentinel marks", drawing("AC1018", 3'000, {{1'000, kS2}}), 0},
        {"R2000 with another version's sentinel only", drawing("AC1015", 3'000, {{1'000, kP9}}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(measureAt(CheckDwg, c.bytes).length, c.length) << c.what;
}

// Another R14 drawing that begins on a sector of its own ends the search: before its image data's end this
// one answers 0, after it the image data's end.
TEST(CheckDwg, NextR14DrawingEndsTheSearch) {
    auto first = drawing("AC1014", 2'048, {{700, kS1}});
    const auto next = drawing("AC1014", 3'000, {{500, kS1}, {1'500, kS2 + std::string(4, '\0')}});
    first.insert(first.end(), next.begin(), next.end());
    EXPECT_EQ(measureAt(CheckDwg, first).length, 716u);
    auto early = drawing("AC1014", 2'048, {});
    early.insert(early.end(), next.begin(), next.end());
    EXPECT_EQ(measureAt(CheckDwg, early).length, 0u);
    // Its own version decides: an R2000 drawing followed by an R14 one is measured by R2000's sentinel.
    auto r2000 = drawing("AC1015", 2'048, {{1'000, kS2}});
    r2000.insert(r2000.end(), next.begin(), next.end());
    EXPECT_EQ(measureAt(CheckDwg, r2000).length, 1'020u);
}

}  // namespace
