// Archives: ZIP (by the end record its central directory leads to), RAR 4 and 5 (block by block to the end
// block), cabinets and Outlook Express stores (the size their header states).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

// A ZIP's central directory starts at most 4 GiB in (64-bit archives aside) and the end record closes it.
constexpr uint64_t kZipSearchBytes = (4ull << 30) + (1u << 16);
constexpr int kMaxRarBlocks = 1 << 20;

// The end record at `at` closes the archive that starts at byte 0 when its central directory lies right
// before it and starts with a central header; answers the archive's end (record, comment) or nothing.
std::optional<uint64_t> zipEndAt(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 22> end{};
    if (!bytes.ReadExact(at, end)) return std::nullopt;
    if (le16(end, 4) != 0 || le16(end, 6) != 0) return std::nullopt;   // one disk only
    uint64_t size = le32(end, 12);
    uint64_t offset = le32(end, 16);
    uint64_t directoryEnd = at;
    if (offset == 0xFFFFFFFF || size == 0xFFFFFFFF) {
        // ZIP64: the locator right before the record points to the 64-bit end record.
        std::array<uint8_t, 20> locator{};
        if (at < locator.size() || !bytes.ReadExact(at - locator.size(), locator) ||
            std::memcmp(locator.data(), "PK\x06\x07", 4) != 0)
            return std::nullopt;
        const uint64_t record = uint64_t{le32(locator, 8)} | (uint64_t{le32(locator, 12)} << 32);
        std::array<uint8_t, 56> end64{};
        if (!bytes.ReadExact(record, end64) || std::memcmp(end64.data(), "PK\x06\x06", 4) != 0) return std::nullopt;
        size = uint64_t{le32(end64, 40)} | (uint64_t{le32(end64, 44)} << 32);
        offset = uint64_t{le32(end64, 48)} | (uint64_t{le32(end64, 52)} << 32);
        directoryEnd = record;
    }
    if (offset > directoryEnd || directoryEnd - offset != size) return std::nullopt;
    if (size != 0) {
        std::array<uint8_t, 4> central{};
        if (!bytes.ReadExact(offset, central) || std::memcmp(central.data(), "PK\x01\x02", 4) != 0) return std::nullopt;
    }
    return at + end.size() + le16(end, 20);
}

// RAR 5 numbers: 7 bits a byte, low first, at most 10 bytes.
std::optional<uint64_t> vint(ByteReader& bytes, uint64_t& at) {
    uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        const std::span<const uint8_t> b = bytes.View(at++, 1);
        if (b.empty()) return std::nullopt;
        value |= uint64_t{b[0] & 0x7Fu} << shift;
        if ((b[0] & 0x80) == 0) return value;
    }
    return std::nullopt;
}

Measurement rar5(ByteReader& bytes) {
    uint64_t at = 8;
    for (int block = 0; block < kMaxRarBlocks; ++block) {
        uint64_t p = at + 4;   // CRC32
        const auto headerSize = vint(bytes, p);
        if (!headerSize || *headerSize == 0 || *headerSize > (2u << 20)) return {};
        const uint64_t headerEnd = p + *headerSize;
        const auto type = vint(bytes, p);
        const auto flags = vint(bytes, p);
        if (!type || !flags) return {};
        if ((*flags & 1) != 0 && !vint(bytes, p)) return {};   // extra area size
        uint64_t data = 0;
        if ((*flags & 2) != 0) {
            const auto size = vint(bytes, p);
            if (!size) return {};
            data = *size;
        }
        if (*type == 5) return {std::min(headerEnd, bytes.Limit()), {}};   // end of archive
        if (*type < 1 || *type > 5) return {};
        if (data > UINT64_MAX - headerEnd) return {};
        at = headerEnd + data;
        if (at >= bytes.Limit()) return {bytes.Limit(), {}};
    }
    return {};
}

Measurement rar4(ByteReader& bytes) {
    uint64_t at = 7;   // the marker block
    for (int block = 0; block < kMaxRarBlocks; ++block) {
        std::array<uint8_t, 36> head{};
        const size_t held = bytes.Read(at, head);
        if (held < 7) return at >= bytes.Limit() ? Measurement{bytes.Limit(), {}} : Measurement{};
        const uint8_t type = head[2];
        const uint16_t flags = le16(head, 3);
        const uint64_t size = le16(head, 5);
        if (type < 0x72 || type > 0x7B || size < 7) return {};
        if (type == 0x7B) return {std::min(at + size, bytes.Limit()), {}};
        uint64_t data = 0;
        if ((flags & 0x8000) != 0 || type == 0x74) {
            if (held < 11) return {};
            data = le32(head, 7);
            if (type == 0x74 && (flags & 0x100) != 0 && held >= 36) data |= uint64_t{le32(head, 32)} << 32;
        }
        at += size + data;
        if (at >= bytes.Limit()) return {bytes.Limit(), {}};
    }
    return {};
}

Measurement headerSize(ByteReader& bytes, std::span<const uint8_t> signature, size_t sizeAt) {
    std::array<uint8_t, 128> head{};
    if (!bytes.ReadExact(0, head) || !std::equal(signature.begin(), signature.end(), head.begin())) return {};
    const uint64_t length = le32(head, sizeAt);
    if (length == 0) return {};
    return {std::min<uint64_t>(length, bytes.Limit()), {}};
}

}  // namespace

// ZIP: the first end-of-central-directory record that closes this archive (an inner archive's record
// points elsewhere and is passed over), plus the comment it announces.
Measurement CheckZip(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 5> head{};
    if (!bytes.ReadExact(0, head) || std::memcmp(head.data(), "PK\x03\x04", 4) != 0) return {};
    for (uint64_t from = 4;;) {
        const auto at = findPattern(bytes, from, kZipSearchBytes, std::string_view("PK\x05\x06", 4));
        if (!at) return {};
        if (const auto end = zipEndAt(bytes, *at)) return {std::min(*end, bytes.Limit()), {}};
        from = *at + 1;
    }
}

// RAR 4 ("Rar!" 1A 07 00) and RAR 5 ("Rar!" 1A 07 01 00): block after block to the end-of-archive block.
Measurement CheckRar(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 8> head{};
    if (!bytes.ReadExact(0, head) || std::memcmp(head.data(), "Rar!\x1A\x07", 6) != 0) return {};
    if (head[6] == 0x01 && head[7] == 0x00) return rar5(bytes);
    if (head[6] == 0x00) return rar4(bytes);
    return {};
}

Measurement CheckCab(ByteReader& bytes, const Candidate&) {
    static constexpr std::array<uint8_t, 4> kSignature{'M', 'S', 'C', 'F'};
    return headerSize(bytes, kSignature, 8);
}

Measurement CheckDbx(ByteReader& bytes, const Candidate&) {
    static constexpr std::array<uint8_t, 4> kSignature{0xCF, 0xAD, 0x12, 0xFE};
    return headerSize(bytes, kSignature, 124);
}

}  // namespace kv::carve
