// XMP metadata files (the sidecars photo editors write beside raw photos): from "<x:xmpmeta" to its closing
// tag and the line end after it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"

namespace kv::carve {

namespace {

constexpr std::string_view kOpen = "<x:xmpmeta";
constexpr std::string_view kClose = "</x:xmpmeta>";
// The closing tag is looked for in the first sector and the thousand after it.
constexpr uint64_t kSearchSectors = 1001;

}  // namespace

Measurement CheckXmp(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, kOpen.size()> head{};
    if (!bytes.ReadExact(0, head) || std::memcmp(head.data(), kOpen.data(), kOpen.size()) != 0) return {};
    const uint64_t searchEnd = kSearchSectors * std::max<uint32_t>(candidate.sectorSize, 1) + kClose.size() - 1;
    const auto at = findPattern(bytes, kOpen.size(), searchEnd, kClose);
    if (!at) return {};
    // The line end that closes the tag's line belongs to the file; a byte of anything else does not.
    const uint64_t end = withLineEnd(bytes, *at + kClose.size(), bytes.Limit());
    return {end, {}};
}

}  // namespace kv::carve
