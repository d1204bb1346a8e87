// The hex dump of a found file's first bytes: rows of sixteen with their offset, two groups of eight hex
// bytes and one character per byte, and the same characters as one line of text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::gui {

inline constexpr size_t kHexDumpBytes = 256;  // how much of a file the dump shows
inline constexpr size_t kHexRowBytes = 16;

struct HexRow {
    std::string offset;                  // "000000F0"
    std::string firstHalf;               // bytes 0-7 of the row, "4D  5A  90 ..."
    std::string secondHalf;              // bytes 8-15 (shorter, or empty, in a partial last row)
    std::vector<std::string> characters; // one per byte of the row
};

struct HexDumpText {
    std::vector<HexRow> rows;
    std::string text;  // a space, then every row's characters in order
};

// Only printable ASCII shows as itself; every other byte (controls, DEL, bytes above 0x7E that would
// make a broken or misleading character) shows as ".". A last row shorter than sixteen bytes is shown.
char hexDumpCharacter(uint8_t byte);
HexDumpText makeHexDump(std::span<const uint8_t> bytes);
// The first kHexDumpBytes of a file; empty when it cannot be read.
std::vector<uint8_t> readHexDumpBytes(const std::string& path);

}  // namespace kv::gui
