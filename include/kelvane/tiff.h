// The one walker of TIFF structures (camera raw files, EXIF blocks): the header, then the chain of IFDs
// from the first, each entry handed to a visitor. Reads go through a bounded source, so the walk never
// reads past what the source serves; the chain is bounded (at most 1000 IFDs, none twice).
//
// The photo information reader walks entries with a visitor. The raw validators and the embedded-preview
// walk use the structure walk below (walkStructure), one walk in three modes: the blocks a file's
// directories point to, its image dimensions, or the JPEG preview it embeds.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kelvane/bytes.h"

namespace kv::tiff {

inline constexpr int kMaxIfds = 1000;
inline constexpr uint32_t kEntrySize = 12;

// Serves the byte at `offset`; false past the end of the file or when it cannot be read.
using ByteSource = std::function<bool(uint64_t offset, uint8_t& out)>;

// Copies up to out.size() bytes from `offset` on; answers how many (fewer where the file ends or a read
// fails).
using RangeSource = std::function<size_t(uint64_t offset, std::span<uint8_t> out)>;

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
    explicit Walker(ByteSource source)
        : m_source([byteAt = std::move(source)](uint64_t offset, std::span<uint8_t> out) {
              size_t held = 0;
              while (held < out.size() && offset <= UINT64_MAX - held && byteAt(offset + held, out[held])) ++held;
              return held;
          }) {}
    explicit Walker(RangeSource source) : m_source(std::move(source)) {}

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

    // Up to out.size() bytes from `offset` on; answers how many.
    size_t readSome(uint64_t offset, std::span<uint8_t> out) const { return m_source(offset, out); }
    bool read(uint64_t offset, std::span<uint8_t> out) const { return readSome(offset, out) == out.size(); }

private:
    bool byteAt(uint64_t offset, uint8_t& out) const { return read(offset, std::span<uint8_t>(&out, 1)); }

    RangeSource m_source;
    bool m_bigEndian = false;
    uint16_t m_magic = 0;
    uint32_t m_firstIfd = 0;
};

// ---- The structure walk ----

enum class Mode : uint8_t {
    Items,          // every block the directories point to, the maker and the DNG version (raw validators)
    Dimensions,     // width, height and the image data's offset (raws whose maker data lies beyond the blocks)
    EmbeddedJpeg,   // the JPEG preview's offset and length (tags 513 and 514; the last seen wins)
};

// One block of the file: where it starts and how long it is, in bytes from the file's first byte.
struct Block {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// What one walk found; every walk starts from nothing.
struct Structure {
    std::vector<Block> blocks;   // Items mode, in the order recorded
    std::string maker;           // first four characters of Make (or "Imacon"), empty when unknown
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t dataOffset = 0;
    bool dngVersion = false;
    bool full = false;           // more blocks than kMaxBlocks: the walk stopped there
    uint32_t jpegOffset = 0;     // EmbeddedJpeg mode
    uint32_t jpegLength = 0;
};

inline constexpr int kMaxDepth = 8;              // SubIFDs inside SubIFDs: cameras nest two deep
inline constexpr uint32_t kMaxEntries = 512;     // entries in one directory
inline constexpr size_t kMaxBlocks = 2000;       // blocks recorded
inline constexpr size_t kMaxArrayValues = 998;   // strip (or tile) offsets taken from one tag
inline constexpr uint64_t kMaxSubIfds = 64;      // SubIFD offsets followed from one tag

namespace detail {

// Bytes per value of TIFF field types 0 to 13 (13 is an IFD offset).
inline constexpr std::array<uint32_t, 14> kTypeSize{1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Walks the IFD chain and the directories it leads to (SubIFDs, Exif in Items mode, DNG private data):
// at most kMaxIfds directories in all, none twice, kMaxDepth deep; sums are 64-bit.
class StructureWalk {
public:
    StructureWalk(const Walker& walker, Mode mode, Structure& found) : m_W(walker), m_Mode(mode), m_Found(found) {}

    void Run() {
        uint64_t next = m_W.firstIfd();
        for (int chain = 0; chain < kMaxIfds && next != 0; ++chain) {
            uint64_t after = 0;
            if (Directory(next, 0, &after)) break;
            const auto link = m_W.u32(after);
            if (!link) break;
            next = *link;
        }
    }

private:
    static constexpr uint16_t kTagWidth = 256, kTagHeight = 257, kTagPanasonicWidth = 2, kTagPanasonicHeight = 3;
    static constexpr uint16_t kTagMake = 271, kTagStripOffsets = 273, kTagStripBytes = 279, kTagSoftware = 305;
    static constexpr uint16_t kTagTileOffsets = 324, kTagTileBytes = 325, kTagSubIfds = 330;
    static constexpr uint16_t kTagJpegOffset = 513, kTagJpegBytes = 514, kTagMosMaker = 34310, kTagExif = 34665;
    static constexpr uint16_t kTagImacon = 46275, kTagDngVersion = 50706, kTagDngPrivate = 50740;
    static constexpr uint16_t kTagKodak = 64772;

    bool Items() const { return m_Mode == Mode::Items; }

    // One value of a SHORT or LONG (or IFD) array.
    std::optional<uint32_t> Value(uint64_t at, uint16_t type, uint64_t index) const {
        if (type == 3) return m_W.u16(at + 2 * index);
        return m_W.u32(at + 4 * index);
    }
    std::string Text(uint64_t at, size_t count) const {
        std::string text(count, '\0');
        text.resize(m_W.readSome(at, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size())));
        return text;
    }

    void Record(uint64_t offset, uint64_t size) {
        if (!Items()) return;
        if (m_Found.blocks.size() >= kMaxBlocks) {
            m_Found.full = true;
            return;
        }
        m_Found.blocks.push_back({offset, size});
    }
    // Pairs each offset of an offsets tag with its byte count (a missing count records the offset alone).
    void RecordPairs(const std::vector<uint64_t>& offsets, const std::vector<uint64_t>& sizes) {
        for (size_t i = 0; i < offsets.size(); ++i) Record(offsets[i], i < sizes.size() ? sizes[i] : 0);
    }

    // Walks the directory at `at`; answers true when the walk must stop. `after` gets the position of its
    // link to the next directory.
    bool Directory(uint64_t at, int depth, uint64_t* after) {
        if (depth > kMaxDepth || m_nWalked >= kMaxIfds || !m_Visited.insert(at).second) return true;
        ++m_nWalked;
        const auto count = m_W.u16(at);
        if (!count || *count > kMaxEntries) return true;
        Record(at, 2 + uint64_t{kEntrySize} * *count + 4);
        if (after != nullptr) *after = at + 2 + uint64_t{kEntrySize} * *count;
        bool stop = false;
        std::vector<uint64_t> strips, stripBytes, tiles, tileBytes, jpeg, jpegBytes;
        for (uint32_t i = 0; i < *count && !m_Found.full; ++i) {
            const uint64_t entry = at + 2 + uint64_t{kEntrySize} * i;
            const auto tag = m_W.u16(entry), type = m_W.u16(entry + 2);
            const auto n = m_W.u32(entry + 4), field = m_W.u32(entry + 8);
            if (!tag || !type || !n || !field) return true;
            if (*type >= kTypeSize.size()) return true;
            const uint64_t bytes = uint64_t{*n} * kTypeSize[*type];
            uint64_t value = entry + 8;
            if (bytes > 4) {
                value = *field;
                Record(value, bytes);
            }
            if (*tag > 50700 && *tag < 50800) stop = true;
            switch (*tag) {
            case kTagWidth: case kTagPanasonicWidth:
            case kTagHeight: case kTagPanasonicHeight: {
                if (*n != 1) break;
                const auto v = Value(value, *type == 3 ? 3 : 4, 0);
                if (!v) break;
                (*tag == kTagWidth || *tag == kTagPanasonicWidth ? m_Found.width : m_Found.height) = *v;
                break;
            }
            case kTagMake:
                if (Items()) m_Found.maker = Text(value, 4);
                break;
            case kTagStripOffsets: case kTagStripBytes: case kTagTileOffsets: case kTagTileBytes:
            case kTagJpegOffset: case kTagJpegBytes: {
                std::vector<uint64_t>& into = *tag == kTagStripOffsets ? strips
                                              : *tag == kTagStripBytes ? stripBytes
                                              : *tag == kTagTileOffsets ? tiles
                                              : *tag == kTagTileBytes ? tileBytes
                                              : *tag == kTagJpegOffset ? jpeg : jpegBytes;
                // Only the item walk needs every value; the others take the first.
                const uint64_t values = std::min<uint64_t>(*n, Items() ? kMaxArrayValues : 1);
                into.clear();
                for (uint64_t k = 0; k < values; ++k) {
                    const auto v = Value(value, *type, k);
                    if (!v) break;
                    into.push_back(*v);
                }
                if (into.empty()) break;
                if (*tag == kTagStripOffsets || *tag == kTagTileOffsets) m_Found.dataOffset = into[0];
                if (m_Mode == Mode::EmbeddedJpeg && *tag == kTagJpegOffset) m_Found.jpegOffset = static_cast<uint32_t>(into[0]);
                if (m_Mode == Mode::EmbeddedJpeg && *tag == kTagJpegBytes) m_Found.jpegLength = static_cast<uint32_t>(into[0]);
                break;
            }
            case kTagSoftware: {
                const std::string text = Text(value, std::min<uint32_t>(*n, 64));
                if (text.rfind("Adobe", 0) == 0 || text.rfind("Bibble", 0) == 0 ||
                    text.rfind("Digital Photo Professional", 0) == 0)
                    m_Found.maker.clear();
                break;
            }
            case kTagSubIfds:
                for (uint64_t k = 0; k < std::min<uint64_t>(*n, kMaxSubIfds); ++k) {
                    const auto sub = Value(value, *type, k);
                    if (!sub || Directory(*sub, depth + 1, nullptr)) break;
                }
                break;
            case kTagMosMaker:
                if (!Items()) break;
                if (m_Found.maker.empty()) m_Found.maker = Text(value, 4);
                if (!equalsIgnoringCase(m_Found.maker, "PKTS")) m_Found.maker.clear();
                break;
            case kTagExif:
                if (Items() && Directory(*field, depth + 1, nullptr)) stop = true;
                break;
            case kTagImacon:
                m_Found.width = 4090;
                m_Found.height = *n / 8180;
                m_Found.maker = "Imacon";
                m_Found.dataOffset = value;
                stop = true;
                break;
            case kTagDngVersion:
                m_Found.dngVersion = true;
                break;
            case kTagDngPrivate:
                if (bytes > 4) Directory(value, depth + 1, nullptr);
                break;
            case kTagKodak: {
                const auto a = m_W.u32(value + 16), b = m_W.u32(value + 48);
                if (a && b) m_Found.dataOffset = uint64_t{*a} + *b;
                break;
            }
            default:
                break;
            }
        }
        RecordPairs(strips, stripBytes);
        RecordPairs(tiles, tileBytes);
        RecordPairs(jpeg, jpegBytes);
        return stop || m_Found.full;
    }

    const Walker& m_W;
    Mode m_Mode;
    Structure& m_Found;
    std::unordered_set<uint64_t> m_Visited;
    int m_nWalked = 0;
};

}  // namespace detail

// Walks a file's structure in one mode; nothing when it does not begin with a TIFF header ("II" or "MM").
inline std::optional<Structure> walkStructure(Walker walker, Mode mode) {
    if (!walker.readHeader()) return std::nullopt;
    Structure found;
    detail::StructureWalk(walker, mode, found).Run();
    return found;
}

// The end of the block that starts last (of equal starts, the last recorded); 0 without blocks.
inline uint64_t lastBlockEnd(std::vector<Block> blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    return blocks.empty() ? 0 : blocks.back().offset + blocks.back().size;
}

}  // namespace kv::tiff
