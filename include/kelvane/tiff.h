// The one walker of TIFF structures (camera raw files, EXIF blocks): the header, then the chain of IFDs
// from the first, each entry handed to a visitor. Reads go through a bounded byte source, so the walk
// never reads past what the source serves; the chain is bounded (at most 1000 IFDs, none twice).
//
// The photo information reader, the embedded-preview walk and the raw validators all walk with it; each
// visitor takes what it needs (texts and sub-IFDs, the JPEG preview's offset and length, dimensions).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>

#include "kelvane/bytes.h"

namespace kv::tiff {

inline constexpr int kMaxIfds = 1000;
inline constexpr uint32_t kEntrySize = 12;

// Serves the byte at `offset`; false past the end of the file or when it cannot be read.
using ByteSource = std::function<bool(uint64_t offset, uint8_t& out)>;

// A source over bytes in memory.
inline ByteSource spanSource(std::span<const uint8_t> bytes) {
    return [bytes](uint64_t offset, uint8_t& out) {
        if (offset >= bytes.size()) return false;
        out = bytes[offset];
        return true;
    };
}

// One IFD entry as stored: `value` is the 4-byte value field read in the file's byte order (an offset, or
// a value that fits there); `at` is the entry's own offset in the file.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
    uint64_t at = 0;
};

class Walker {
public:
    explicit Walker(ByteSource source) : m_source(std::move(source)) {}

    // Reads the byte-order mark ("II" little-endian, "MM" big-endian), the 16-bit magic after it (42 for
    // TIFF; raw formats use their own) and the first IFD's offset. False when the file starts otherwise or
    // is shorter.
    bool readHeader() {
        uint8_t order[2] = {};
        if (!byteAt(0, order[0]) || !byteAt(1, order[1]) || order[0] != order[1]) return false;
        if (order[0] == 'M') m_bigEndian = true;
        else if (order[0] == 'I') m_bigEndian = false;
        else return false;
        const auto magic = u16(2);
        const auto first = u32(4);
        if (!magic || !first) return false;
        m_magic = *magic;
        m_firstIfd = *first;
        return true;
    }
    bool bigEndian() const { return m_bigEndian; }
    uint16_t magic() const { return m_magic; }
    uint32_t firstIfd() const { return m_firstIfd; }

    // Visits the entries of the IFD at `offset` in order, at most `maxEntries`, while `visit` answers true.
    // Answers the next IFD's offset (0: the chain ends), or nothing when an entry or the link could not be
    // read or the visitor stopped.
    template <typename Visit>
    std::optional<uint32_t> walkIfd(uint32_t offset, Visit&& visit, uint32_t maxEntries = UINT16_MAX) {
        const auto count = u16(offset);
        if (!count) return std::nullopt;
        const uint32_t entries = *count < maxEntries ? *count : maxEntries;
        for (uint32_t i = 0; i < entries; ++i) {
            Entry entry;
            entry.at = uint64_t{offset} + 2 + uint64_t{i} * kEntrySize;
            const auto tag = u16(entry.at);
            const auto type = u16(entry.at + 2);
            const auto count32 = u32(entry.at + 4);
            const auto value = u32(entry.at + 8);
            if (!tag || !type || !count32 || !value) return std::nullopt;
            entry.tag = *tag;
            entry.type = *type;
            entry.count = *count32;
            entry.value = *value;
            if (!visit(entry)) return std::nullopt;
        }
        return u32(uint64_t{offset} + 2 + uint64_t{*count} * kEntrySize);
    }

    // Walks the chain of IFDs from the first: at most kMaxIfds, none twice; ends where a read fails.
    template <typename Visit>
    void walkChain(Visit&& visit) {
        std::unordered_set<uint32_t> visited;
        uint32_t ifd = m_firstIfd;
        for (int walked = 0; walked < kMaxIfds && ifd != 0 && visited.insert(ifd).second; ++walked) {
            const auto next = walkIfd(ifd, visit);
            if (!next) return;
            ifd = *next;
        }
    }

    std::optional<uint16_t> u16(uint64_t offset) const {
        std::array<uint8_t, 2> b{};
        if (!read(offset, b)) return std::nullopt;
        return load16(b, 0, m_bigEndian);
    }
    std::optional<uint32_t> u32(uint64_t offset) const {
        std::array<uint8_t, 4> b{};
        if (!read(offset, b)) return std::nullopt;
        return load32(b, 0, m_bigEndian);
    }

private:
    bool byteAt(uint64_t offset, uint8_t& out) const { return m_source(offset, out); }
    bool read(uint64_t offset, std::span<uint8_t> out) const {
        for (size_t i = 0; i < out.size(); ++i)
            if (offset > UINT64_MAX - i || !byteAt(offset + i, out[i])) return false;
        return true;
    }

    ByteSource m_source;
    bool m_bigEndian = false;
    uint16_t m_magic = 0;
    uint32_t m_firstIfd = 0;
};

}  // namespace kv::tiff
