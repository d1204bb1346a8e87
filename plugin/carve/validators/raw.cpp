// Camera raws that are not TIFF: Fuji RAF, Minolta MRW, Sigma X3F and Canon CRW (CIFF). Each is measured by
// what its own header or directory states; a file cut by the medium's end measures to there.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

bool headIs(std::span<const uint8_t> head, size_t at, std::string_view text) {
    return head.size() >= at + text.size() && std::memcmp(head.data() + at, text.data(), text.size()) == 0;
}

Measurement bounded(ByteReader& bytes, uint64_t length) {
    if (length == 0) return {};
    return {std::min(length, bytes.Limit()), {}};
}

}  // namespace

// The RAF header lists three blocks at bytes 84 to 107 (offset and length of the JPEG preview, of the
// sensor-data header and of the sensor data, big-endian); the file ends with the one that ends furthest.
Measurement CheckRaf(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 108> head{};
    if (!bytes.ReadExact(0, head) || !headIs(head, 0, "FUJIFILM")) return {};
    uint64_t end = 0;
    for (size_t at = 84; at < 108; at += 8) end = std::max(end, uint64_t{be32(head, at)} + be32(head, at + 4));
    return bounded(bytes, end);
}

// MRW: a header block (its length at byte 4) whose PRD record gives the sensor's height and width (bytes 24
// and 26) and how the pixels are stored (byte 34: 0x59 packs two 12-bit pixels in three bytes, else 16 bits).
Measurement CheckMrw(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 36> head{};
    if (!bytes.ReadExact(0, head) || head[0] != 0 || !headIs(head, 1, "MRM")) return {};
    const uint64_t pixels = uint64_t{be16(head, 24)} * be16(head, 26);
    const uint64_t data = head[34] == 0x59 ? pixels * 3 / 2 : pixels * 2;
    return bounded(bytes, uint64_t{be32(head, 4)} + 8 + data);
}

// X3F ends with its "SECd" directory (12-byte header, 12-byte entries, the entry count 8 bytes in) and a
// 4-byte pointer back to it; the first "SECd" found is the directory, wherever it lies.
Measurement CheckX3f(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 4> magic{};
    if (!bytes.ReadExact(0, magic) || !headIs(magic, 0, "FOVb")) return {};
    constexpr uint64_t kSearchBytes = 20'481ull * 512 * 64;   // a directory lies within the photo's 640 MiB
    const std::optional<uint64_t> found = findPattern(bytes, 4, kSearchBytes, "SECd");
    if (!found) return {};
    std::array<uint8_t, 4> count{};
    if (!bytes.ReadExact(*found + 8, count)) return {};
    return bounded(bytes, *found + 16 + 12 * uint64_t{le32(count, 0)});
}

// CIFF (CRW): after the header (its length at byte 2) the root heap runs to the file's end, whose last four
// bytes give the offset of the heap's directory from the heap's start. A directory is a 16-bit count and
// 10-byte entries whose blocks lie before it; sub-heaps end the same way. The file ends after the directory
// whose position the file's last four bytes hold (sub-heap pointers count from their own heap and do not match).
Measurement CheckCrw(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 14> head{};
    if (!bytes.ReadExact(0, head) || !headIs(head, 6, "HEAPCCDR")) return {};
    const bool big = head[0] == 'M';
    if (head[0] != head[1] || (head[0] != 'I' && head[0] != 'M')) return {};
    const uint64_t heap = big ? be32(head, 2) : le32(head, 2);
    constexpr uint64_t kSearchBytes = 64ull << 20;   // CRW photos are a few MiB
    constexpr uint64_t kOptionalBytes = 1u << 20;
    const auto u16At = [&](uint64_t at) -> std::optional<uint32_t> {
        std::array<uint8_t, 2> b{};
        if (!bytes.ReadExact(at, b)) return std::nullopt;
        return big ? be16(b, 0) : le16(b, 0);
    };
    // True when every block of the directory lies before it.
    const auto entriesFit = [&](uint64_t table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            std::array<uint8_t, 10> e{};
            if (!bytes.ReadExact(table + 2 + 10 * uint64_t{i}, e)) return false;
            const uint16_t tag = big ? be16(e, 0) : le16(e, 0);
            if ((tag & 0xC000) != 0) continue;   // the value lies in the entry itself
            const uint64_t size = big ? be32(e, 2) : le32(e, 2);
            const uint64_t offset = big ? be32(e, 6) : le32(e, 6);
            if (heap + offset + size > table) return false;
        }
        return true;
    };
    // The end of the first directory ending in [from, limit).
    const auto nextEnd = [&](uint64_t from, uint64_t limit) -> std::optional<uint64_t> {
        for (uint64_t at = from; at + 4 <= limit; ++at) {
            std::array<uint8_t, 4> b{};
            const std::span<const uint8_t> view = bytes.View(at, 4);
            if (view.size() == 4) std::memcpy(b.data(), view.data(), 4);
            else if (!bytes.ReadExact(at, b)) return std::nullopt;
            const uint64_t table = heap + (big ? be32(b, 0) : le32(b, 0));
            if (table + 2 > at) continue;
            const auto count = u16At(table);
            if (count && *count != 0 && table + 2 + 10 * uint64_t{*count} == at && entriesFit(table, *count)) return at + 4;
        }
        return std::nullopt;
    };
    const uint64_t limit = std::min(bytes.Limit(), heap + kSearchBytes);
    const std::optional<uint64_t> end = nextEnd(heap + 2, limit);
    if (!end) return {};
    // Canon's cameras append an optional-data block (opened and closed by its name) after the directory
    // and end the file once more with the pointer to it.
    static constexpr std::string_view kOptional = "CANON OPTIONAL DATA";
    std::array<uint8_t, kOptional.size()> mark{};
    if (!bytes.ReadExact(*end, mark) || !headIs(mark, 0, kOptional)) return {*end, {}};
    const auto closing = findPattern(bytes, *end + kOptional.size(), *end + kOptionalBytes, kOptional);
    std::array<uint8_t, 4> pointer{};
    if (!closing || !bytes.ReadExact(*end - 4, pointer)) return {*end, {}};
    const auto repeated = findPattern(bytes, *closing + kOptional.size(), *closing + kOptionalBytes,
                                      std::string_view(reinterpret_cast<const char*>(pointer.data()), pointer.size()));
    return {repeated ? *repeated + 4 : *end, {}};
}

}  // namespace kv::carve
