// Pictures measured along their own structure: PNG (chunks to IEND), GIF (blocks to the trailer) and Windows
// metafiles (the size their header states).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr uint64_t kMaxMetafileBytes = 1'048'576;

}  // namespace

// PNG: the signature, then chunks of length (big-endian), type, data and CRC; the IEND chunk ends the file.
// A chunk whose length or type is not a chunk's is not PNG; one that runs past the medium ends there.
Measurement CheckPng(ByteReader& bytes, const Candidate&) {
    static constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::array<uint8_t, 8> head{};
    if (!bytes.ReadExact(0, head) || head != kSignature) return {};
    uint64_t at = head.size();
    while (true) {
        std::array<uint8_t, 8> chunk{};
        if (!bytes.ReadExact(at, chunk)) return {};
        const uint64_t length = be32(chunk, 0);
        if (length > 0x7FFFFFFF) return {};
        for (size_t i = 4; i < 8; ++i)
            if (!std::isalpha(chunk[i])) return {};
        const uint64_t end = at + 12 + length;
        if (std::memcmp(chunk.data() + 4, "IEND", 4) == 0) return {std::min(end, bytes.Limit()), {}};
        if (end >= bytes.Limit()) return {bytes.Limit(), {}};
        at = end;
    }
}

// GIF: header and logical screen descriptor, the global colour table, then extension and image blocks
// (each a run of sub-blocks ending with an empty one) until the trailer byte 0x3B, right after which the
// file ends. The walk stays within the budget: the bytes to the next recognised start.
Measurement CheckGif(ByteReader& bytes, const Candidate& candidate) {
    const uint64_t budget = std::min(candidate.gapBytes, bytes.Limit());
    uint64_t at = 0;
    const auto byteAt = [&](uint64_t offset) -> int {
        if (offset >= budget) return -1;
        const std::span<const uint8_t> b = bytes.View(offset, 1);
        return b.empty() ? -1 : b[0];
    };
    const auto colourTable = [](int packed) { return (packed & 0x80) != 0 ? 3ull << ((packed & 7) + 1) : 0ull; };
    std::array<uint8_t, 13> head{};
    if (!bytes.ReadExact(0, head) || std::memcmp(head.data(), "GIF8", 4) != 0) return {};
    at = 13 + colourTable(head[10]);
    const auto skipSubBlocks = [&]() {
        while (true) {
            const int size = byteAt(at++);
            if (size < 0) return false;
            if (size == 0) return true;
            at += static_cast<uint64_t>(size);
        }
    };
    while (true) {
        const int introducer = byteAt(at++);
        if (introducer == 0x3B) return {at, {}};
        if (introducer == 0x21) {
            if (byteAt(at++) < 0 || !skipSubBlocks()) return {};
        } else if (introducer == 0x2C) {
            const int packed = byteAt(at + 8);
            if (packed < 0) return {};
            at += 9 + colourTable(packed);
            if (byteAt(at++) < 0 || !skipSubBlocks()) return {};   // LZW minimum code size, then the data
        } else {
            return {};
        }
    }
}

// Windows metafile: the standard header holds the file's size in 16-bit words at byte 6; a placeable
// metafile puts a 22-byte header before it.
Measurement CheckWmf(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 32> head{};
    if (!bytes.ReadExact(0, head)) return {};
    static constexpr std::array<uint8_t, 4> kStandard{0x01, 0x00, 0x09, 0x00};
    static constexpr std::array<uint8_t, 6> kPlaceable{0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00};
    uint64_t length = 0;
    if (std::equal(kStandard.begin(), kStandard.end(), head.begin())) length = 2 * uint64_t{le32(head, 6)};
    else if (std::equal(kPlaceable.begin(), kPlaceable.end(), head.begin())) length = 22 + 2 * uint64_t{le32(head, 28)};
    if (length == 0 || length > kMaxMetafileBytes) return {};
    return {std::min(length, bytes.Limit()), {}};
}

}  // namespace kv::carve
