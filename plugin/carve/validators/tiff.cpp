// TIFF and the camera raws built on it (NEF, CR2, PEF, ORF, DNG, ...): one walk over the directories that
// collects every block they point to, and the camera kind that names the carved file. Sony's SR2 and SRF
// keep their maker data beyond the blocks, so they are measured by their dimensions instead.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr int kMaxIfds = 1000;          // directories in one walk, chain and sub-directories together
constexpr int kMaxDepth = 8;            // SubIFDs inside SubIFDs: cameras nest two deep
constexpr uint32_t kMaxEntries = 512;   // entries in one directory
constexpr size_t kMaxItems = 2000;      // blocks recorded
constexpr size_t kMaxStrips = 998;      // strip (or tile) offsets taken from one tag
constexpr uint64_t kMaxRawBytes = 104'857'600;  // no camera writes a raw photo beyond 100 MiB

constexpr uint16_t kTagWidth = 256, kTagHeight = 257, kTagPanasonicWidth = 2, kTagPanasonicHeight = 3;
constexpr uint16_t kTagMake = 271, kTagStripOffsets = 273, kTagStripBytes = 279, kTagSoftware = 305;
constexpr uint16_t kTagTileOffsets = 324, kTagTileBytes = 325, kTagSubIfds = 330;
constexpr uint16_t kTagJpegOffset = 513, kTagJpegBytes = 514, kTagMosMaker = 34310, kTagExif = 34665;
constexpr uint16_t kTagImacon = 46275, kTagDngVersion = 50706, kTagDngPrivate = 50740, kTagKodak = 64772;

// Bytes per value of TIFF field types 0 to 13 (13 is an IFD offset).
constexpr std::array<uint32_t, 14> kTypeSize{1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

struct Block {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The walk's findings; every walk starts from nothing.
struct TiffFacts {
    std::vector<Block> blocks;
    std::string maker;        // first four characters of Make (or "Imacon"), empty when unknown
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t dataOffset = 0;
    bool dngVersion = false;
    bool full = false;        // more than kMaxItems blocks: the walk stopped
};

enum class Mode : uint8_t { Items, Dimensions };

class TiffWalk {
public:
    TiffWalk(ByteReader& bytes, Mode mode) : m_Bytes(bytes), m_Mode(mode) {}

    // Walks the chain from the header; false when the bytes do not begin with "II" or "MM".
    bool Run(TiffFacts& facts) {
        std::array<uint8_t, 8> head{};
        if (!m_Bytes.ReadExact(0, head) || head[0] != head[1] || (head[0] != 'I' && head[0] != 'M')) return false;
        m_bBig = head[0] == 'M';
        m_Facts = &facts;
        uint64_t next = u32At(head, 4);
        for (int chain = 0; chain < kMaxIfds && next != 0; ++chain) {
            uint64_t after = 0;
            if (Directory(next, 0, &after)) break;
            const auto link = U32(after);
            if (!link) break;
            next = *link;
        }
        return true;
    }

private:
    uint32_t u32At(std::span<const uint8_t> b, size_t at) const { return m_bBig ? be32(b, at) : le32(b, at); }
    std::optional<uint16_t> U16(uint64_t at) {
        std::array<uint8_t, 2> b{};
        if (!m_Bytes.ReadExact(at, b)) return std::nullopt;
        return m_bBig ? be16(b, 0) : le16(b, 0);
    }
    std::optional<uint32_t> U32(uint64_t at) {
        std::array<uint8_t, 4> b{};
        if (!m_Bytes.ReadExact(at, b)) return std::nullopt;
        return u32At(b, 0);
    }
    // One value of a SHORT or LONG (or IFD) array.
    std::optional<uint32_t> Value(uint64_t at, uint16_t type, uint64_t index) {
        if (type == 3) return U16(at + 2 * index);
        return U32(at + 4 * index);
    }
    std::string Text(uint64_t at, size_t count) {
        std::string text(count, '\0');
        text.resize(m_Bytes.Read(at, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size())));
        return text;
    }

    void Record(uint64_t offset, uint64_t size) {
        if (m_Mode != Mode::Items) return;
        if (m_Facts->blocks.size() >= kMaxItems) {
            m_Facts->full = true;
            return;
        }
        m_Facts->blocks.push_back({offset, size});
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
        const auto count = U16(at);
        if (!count || *count > kMaxEntries) return true;
        Record(at, 2 + 12 * uint64_t{*count} + 4);
        if (after != nullptr) *after = at + 2 + 12 * uint64_t{*count};
        bool stop = false;
        std::vector<uint64_t> strips, stripBytes, tiles, tileBytes, jpeg, jpegBytes;
        for (uint32_t i = 0; i < *count && !m_Facts->full; ++i) {
            const uint64_t entry = at + 2 + 12 * uint64_t{i};
            std::array<uint8_t, 12> e{};
            if (!m_Bytes.ReadExact(entry, e)) return true;
            const uint16_t tag = m_bBig ? be16(e, 0) : le16(e, 0);
            const uint16_t type = m_bBig ? be16(e, 2) : le16(e, 2);
            const uint32_t n = u32At(e, 4);
            if (type >= kTypeSize.size()) return true;
            const uint64_t bytes = uint64_t{n} * kTypeSize[type];
            uint64_t value = entry + 8;
            if (bytes > 4) {
                value = u32At(e, 8);
                Record(value, bytes);
            }
            if (tag > 50700 && tag < 50800) stop = true;
            switch (tag) {
            case kTagWidth: case kTagPanasonicWidth:
            case kTagHeight: case kTagPanasonicHeight: {
                if (n != 1) break;
                const auto v = Value(value, type == 3 ? 3 : 4, 0);
                if (!v) break;
                (tag == kTagWidth || tag == kTagPanasonicWidth ? m_Facts->width : m_Facts->height) = *v;
                break;
            }
            case kTagMake:
                if (m_Mode == Mode::Items) m_Facts->maker = Text(value, 4);
                break;
            case kTagStripOffsets: case kTagStripBytes: case kTagTileOffsets: case kTagTileBytes:
            case kTagJpegOffset: case kTagJpegBytes: {
                std::vector<uint64_t>& into = tag == kTagStripOffsets ? strips
                                              : tag == kTagStripBytes ? stripBytes
                                              : tag == kTagTileOffsets ? tiles
                                              : tag == kTagTileBytes ? tileBytes
                                              : tag == kTagJpegOffset ? jpeg : jpegBytes;
                const uint64_t values = std::min<uint64_t>(n, kMaxStrips);
                into.clear();
                for (uint64_t k = 0; k < values; ++k) {
                    const auto v = Value(value, type, k);
                    if (!v) break;
                    into.push_back(*v);
                }
                if ((tag == kTagStripOffsets || tag == kTagTileOffsets) && !into.empty()) m_Facts->dataOffset = into[0];
                break;
            }
            case kTagSoftware: {
                const std::string text = Text(value, std::min<uint32_t>(n, 64));
                if (text.rfind("Adobe", 0) == 0 || text.rfind("Bibble", 0) == 0 ||
                    text.rfind("Digital Photo Professional", 0) == 0)
                    m_Facts->maker.clear();
                break;
            }
            case kTagSubIfds:
                for (uint64_t k = 0; k < std::min<uint64_t>(n, 64); ++k) {
                    const auto sub = Value(value, type, k);
                    if (!sub || Directory(*sub, depth + 1, nullptr)) break;
                }
                break;
            case kTagMosMaker:
                if (m_Mode != Mode::Items) break;
                if (m_Facts->maker.empty()) m_Facts->maker = Text(value, 4);
                if (!equalsIgnoringCase(m_Facts->maker, "PKTS")) m_Facts->maker.clear();
                break;
            case kTagExif:
                if (const auto exif = U32(entry + 8); exif && m_Mode == Mode::Items && Directory(*exif, depth + 1, nullptr))
                    stop = true;
                break;
            case kTagImacon:
                m_Facts->width = 4090;
                m_Facts->height = n / 8180;
                m_Facts->maker = "Imacon";
                m_Facts->dataOffset = value;
                stop = true;
                break;
            case kTagDngVersion:
                m_Facts->dngVersion = true;
                break;
            case kTagDngPrivate:
                if (bytes <= 4) break;
                Directory(value, depth + 1, nullptr);
                break;
            case kTagKodak: {
                const auto a = U32(value + 16), b = U32(value + 48);
                if (a && b) m_Facts->dataOffset = uint64_t{*a} + *b;
                break;
            }
            default:
                break;
            }
        }
        RecordPairs(strips, stripBytes);
        RecordPairs(tiles, tileBytes);
        RecordPairs(jpeg, jpegBytes);
        return stop || m_Facts->full;
    }

    static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    ByteReader& m_Bytes;
    Mode m_Mode;
    bool m_bBig = false;
    TiffFacts* m_Facts = nullptr;
    std::unordered_set<uint64_t> m_Visited;
    int m_nWalked = 0;
};

// The end of the block that starts last (of equal starts, the last recorded).
uint64_t lastBlockEnd(std::vector<Block> blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    return blocks.empty() ? 0 : blocks.back().offset + blocks.back().size;
}

bool makerIs(const std::string& maker, std::string_view four) {
    if (maker.size() < four.size()) return false;
    for (size_t i = 0; i < four.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(maker[i])) != std::tolower(static_cast<unsigned char>(four[i])))
            return false;
    return true;
}

// A length within the bound; the medium ends a file cut short.
Measurement answer(ByteReader& bytes, uint64_t length, std::string_view kind) {
    if (length == 0 || length > kMaxRawBytes) return {};
    return {std::min(length, bytes.Limit()), kind};
}

}  // namespace

Measurement CheckTiff(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 290> head{};
    const size_t held = bytes.Read(0, head);
    if (held < 8) return {};
    const auto at = [&](size_t offset, std::string_view text) {
        return held >= offset + text.size() && std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
    };
    TiffFacts facts;
    if (at(8, "CR")) {
        TiffWalk(bytes, Mode::Items).Run(facts);
        return answer(bytes, lastBlockEnd(facts.blocks), "CR2");
    }
    if (at(262, "SONY")) {
        TiffWalk(bytes, Mode::Dimensions).Run(facts);
        return answer(bytes, facts.dataOffset + 2 * facts.width * facts.height, "SR2");
    }
    if (at(268, "SONY")) {
        uint64_t base = 0;
        if (at(274, "DSC-F828")) base = 862'144;
        else if (at(274, "DSC-V3")) base = 787'392;
        else return {};
        TiffWalk(bytes, Mode::Dimensions).Run(facts);
        return answer(bytes, base + 2 * facts.width * facts.height, "SRF");
    }
    if (!TiffWalk(bytes, Mode::Items).Run(facts)) return {};
    const uint64_t end = lastBlockEnd(facts.blocks);
    if (makerIs(facts.maker, "NIKO")) return answer(bytes, end, "NEF");
    if (makerIs(facts.maker, "Leic")) return answer(bytes, end == 0 ? 0 : end + 6, "DNG");
    if (makerIs(facts.maker, "PENT")) return answer(bytes, end, "PEF");
    if (makerIs(facts.maker, "OLYM")) return answer(bytes, end, "ORF");
    if (makerIs(facts.maker, "EAST")) return answer(bytes, end, "KDC");
    if (makerIs(facts.maker, "Koda")) return answer(bytes, end, "DCR");
    if (makerIs(facts.maker, "PKTS")) return answer(bytes, facts.dataOffset + 2 * facts.width * facts.height, "MOS");
    // Any other maker, or none: the blocks still measure the file; the DNG version tag names it.
    return answer(bytes, end, facts.dngVersion ? "DNG" : "TIFF");
}

}  // namespace kv::carve
