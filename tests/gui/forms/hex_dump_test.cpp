// The hex dump's rows: offsets, the two groups of eight, partial last rows and which bytes print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "forms/hex_dump.h"

namespace kv::gui {
namespace {

// Tests the hex dump: makeHexDump splits bytes into rows that each carry an eight-digit hex
// offset, two space-separated groups of eight hex bytes and their shown characters, plus a text
// that is a leading space followed by one character per dumped byte. The counting helper makes
// each byte equal to its position, so offsets and values can be checked against each other.
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

TEST(HexDump, RowsCarryOffsetsAndTheTwoGroupsOfEight) {
    std::vector<uint8_t> bytes(16);
    // 0x41 plus i runs from 'A' to 'P', so the halves read 41 to 50 and the text reads those
    // sixteen letters.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x41 + i);
    const HexDumpText dump = makeHexDump(bytes);
    ASSERT_EQ(dump.rows.size(), 1u);
    EXPECT_EQ(dump.rows[0].offset, "00000000");
    EXPECT_EQ(dump.rows[0].firstHalf, "41  42  43  44  45  46  47  48");
    EXPECT_EQ(dump.rows[0].secondHalf, "49  4A  4B  4C  4D  4E  4F  50");
    EXPECT_EQ(dump.text, " ABCDEFGHIJKLMNOP");
}

TEST(HexDump, APartialLastRowIsShown) {
    struct Case {
        size_t size;
        size_t rows;
        size_t lastRowBytes;
        std::string lastOffset;
    };
    // 300 bytes give 16 full rows, not 19, because only kHexDumpBytes are dumped; the last row
    // starts at F0, and with 255 bytes that row holds 15.
    for (const Case& c : std::vector<Case>{{10, 1, 10, "00000000"}, {20, 2, 4, "00000010"}, {300, 16, 16, "000000F0"},
                                           {255, 16, 15, "000000F0"}, {1, 1, 1, "00000000"}}) {
        const HexDumpText dump = makeHexDump(counting(c.size));
        ASSERT_EQ(dump.rows.size(), c.rows) << c.size;
        EXPECT_EQ(dump.rows.back().offset, c.lastOffset) << c.size;
        EXPECT_EQ(dump.rows.back().characters.size(), c.lastRowBytes) << c.size;
        // One more than the dumped bytes, for the text's leading space.
        EXPECT_EQ(dump.text.size(), 1 + std::min<size_t>(c.size, kHexDumpBytes)) << c.size;
    }
    const HexDumpText twenty = makeHexDump(counting(20));
    EXPECT_EQ(twenty.rows[1].firstHalf, "10  11  12  13");
    EXPECT_EQ(twenty.rows[1].secondHalf, "");
    EXPECT_TRUE(makeHexDump({}).rows.empty());
    EXPECT_EQ(makeHexDump({}).text, " ");
}

TEST(HexDump, OnlyPrintableAsciiShowsAsItself) {
    for (int byte = 0; byte < 256; ++byte) {
        const char shown = hexDumpCharacter(static_cast<uint8_t>(byte));
        if (byte >= 0x20 && byte <= 0x7E) EXPECT_EQ(shown, static_cast<char>(byte)) << byte;
        else EXPECT_EQ(shown, '.') << byte;
    }
}

TEST(HexDump, ReadsAtMostTheFirst256BytesOfAFile) {
    // The process id in the name keeps test runs in parallel from sharing one file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("kv_hexdump_" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << std::string(300, 'x');
    EXPECT_EQ(readHexDumpBytes(file.string()).size(), kHexDumpBytes);
    std::filesystem::remove(file);
    // The file is gone by now, so a missing file reads as no bytes.
    EXPECT_TRUE(readHexDumpBytes(file.string()).empty());
}

}  // namespace
}  // namespace kv::gui
