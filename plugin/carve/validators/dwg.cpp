// DWG drawings of the versions whose end the format marks with sentinels (R11/R12 "AC1009", R13 "AC1012",
// R14 "AC1014", R2000 "AC1015"): the drawing's own header names its version, and the version's closing
// sentinel ends it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"

namespace kv::carve {

namespace {

constexpr std::string_view kSentinel9{"\x72\x2E\xB6\x56\x8C\xE0\x15\x66\x21\xCD\x06\xB2\xF5\x1F\xE6", 15};
// The last twelve bytes of the image data's end sentinel.
constexpr std::string_view kSentinel12{"\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4", 12};
// The image data's end sentinel, whole.
constexpr std::string_view kImageDataEnd{"\xE0\xDA\x92\xF8\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4", 16};
// The second file header's end sentinel; R14 writes four zero bytes after it.
constexpr std::string_view kSecondHeaderEnd{"\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE", 16};
constexpr std::string_view kSecondHeaderEnd14{"\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE\0\0\0\0", 20};

// The first sector after the first at which another R14 drawing begins, as a byte offset; `end` when none
// does before it.
uint64_t nextR14Drawing(ByteReader& bytes, uint64_t sectorSize, uint64_t end) {
    for (uint64_t at = sectorSize; at < end; at += sectorSize) {
        std::array<uint8_t, 6> head{};
        if (!bytes.ReadExact(at, head)) break;
        if (std::memcmp(head.data(), "AC1014", 6) == 0) return at;
    }
    return end;
}

}  // namespace

Measurement CheckDwg(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 6> head{};
    if (!bytes.ReadExact(0, head)) return {};
    const std::string_view version(reinterpret_cast<const char*>(head.data()), head.size());
    if (version == "AC1009") return afterMark(bytes, kSentinel9, kSentinel9.size());
    if (version == "AC1012") return afterMark(bytes, kSentinel12, kSentinel12.size());
    if (version == "AC1015") return afterMark(bytes, kSecondHeaderEnd, kSecondHeaderEnd14.size());
    if (version != "AC1014") return {};   // a version whose end no sentinel marks
    // R14: the image data's end, then the second header's; the next R14 drawing ends the search, and
    // without the second header the drawing ends with its image data.
    const uint64_t end = nextR14Drawing(bytes, std::max<uint32_t>(candidate.sectorSize, 1),
                                        kMarkSearchBytes + kSecondHeaderEnd14.size() - 1);
    const auto image = findPattern(bytes, 0, end, kImageDataEnd);
    if (!image) return {};
    const uint64_t imageEnd = *image + kImageDataEnd.size();
    if (const auto second = findPattern(bytes, *image + 1, end, kSecondHeaderEnd14))
        return {std::min(*second + kSecondHeaderEnd14.size(), bytes.Limit()), {}};
    return {std::min(imageEnd, bytes.Limit()), {}};
}

}  // namespace kv::carve
