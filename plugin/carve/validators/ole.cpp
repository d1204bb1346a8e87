// OLE compound documents (Word, Excel, PowerPoint, Visio and every other program that stores its streams in
// one): the file ends after the last sector its allocation table uses, and the kind of document is told by
// the names of the streams its root storage holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr std::array<uint8_t, 8> kCompoundSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Allocation-table entries that are no sector numbers.
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;

constexpr size_t kHeaderFatEntries = 109;   // allocation-table sectors the header lists itself
constexpr uint32_t kMaxDirectoryEntries = 1u << 16;   // entries of the root storage looked at
constexpr uint32_t kDirectoryEntryBytes = 128;

// The header's fields, as far as the measure needs them.
struct CompoundHeader {
    uint32_t sectorShift = 0;        // 9: 512-byte sectors, 12: 4096-byte sectors
    uint32_t fatSectors = 0;         // how many sectors the allocation table has
    uint32_t firstDirectory = 0;     // first sector of the directory
    uint32_t firstDifat = 0;         // first sector of the list that goes on where the header's ends
    uint32_t difatSectors = 0;
    std::array<uint32_t, kHeaderFatEntries> headerFat{};
};

bool parseHeader(std::span<const uint8_t> head, CompoundHeader& header) {
    if (head.size() < 512 || !std::equal(kCompoundSignature.begin(), kCompoundSignature.end(), head.begin()))
        return false;
    if (le16(head, 0x1C) != 0xFFFE) return false;   // byte order mark
    const uint16_t major = le16(head, 0x1A);
    header.sectorShift = le16(head, 0x1E);
    // Version 3 files have 512-byte sectors and version 4 files 4096-byte ones; some writers put other
    // values in the version field, so the shift decides as long as it is one of the two.
    if (header.sectorShift != 9 && header.sectorShift != 12) return false;
    if (major == 4 && header.sectorShift != 12) return false;
    if (le16(head, 0x20) != 6) return false;   // 64-byte mini sectors
    header.fatSectors = le32(head, 0x2C);
    header.firstDirectory = le32(head, 0x30);
    header.firstDifat = le32(head, 0x44);
    header.difatSectors = le32(head, 0x48);
    if (header.fatSectors == 0 || header.firstDirectory > kMaxRegularSector) return false;
    for (size_t i = 0; i < kHeaderFatEntries; ++i) header.headerFat[i] = le32(head, 0x4C + 4 * i);
    return true;
}

// How much of a compound document the data holds.
enum class Extent : uint8_t { Whole, Cut, Damaged };

class CompoundFile {
public:
    CompoundFile(ByteReader& bytes, const CompoundHeader& header)
        : m_Bytes(bytes), m_Header(header), m_nSectorBytes(uint32_t{1} << header.sectorShift),
          m_nEntriesPerSector(m_nSectorBytes / 4) {}

    // Byte offset of sector n: the header takes the first sector's room.
    uint64_t OffsetOf(uint32_t sector) const { return (uint64_t{sector} + 1) << m_Header.sectorShift; }

    // The allocation table's sectors, from the header's list and then the chain of list sectors; a sector
    // met twice ends the chain as damaged. A list sector past the data is a document cut by the medium's end.
    Extent CollectFatSectors() {
        // Every sector of the table is a sector of the file: a table larger than the data holds is damaged
        // (or the document is cut to less than a hundredth of itself, which leaves nothing to save).
        if (m_Header.fatSectors > (m_Bytes.Limit() >> m_Header.sectorShift)) return Extent::Damaged;
        m_FatSectors.reserve(m_Header.fatSectors);
        for (size_t i = 0; i < kHeaderFatEntries && m_FatSectors.size() < m_Header.fatSectors; ++i) {
            if (m_Header.headerFat[i] > kMaxRegularSector) return Extent::Damaged;
            m_FatSectors.push_back(m_Header.headerFat[i]);
        }
        std::unordered_set<uint32_t> visited;
        uint32_t next = m_Header.firstDifat;
        std::vector<uint8_t> sector(m_nSectorBytes);
        while (m_FatSectors.size() < m_Header.fatSectors) {
            if (next > kMaxRegularSector || !visited.insert(next).second) return Extent::Damaged;
            if (!m_Bytes.ReadExact(OffsetOf(next), sector)) return Extent::Cut;
            m_DifatSectors.push_back(next);
            for (uint32_t i = 0; i + 1 < m_nEntriesPerSector && m_FatSectors.size() < m_Header.fatSectors; ++i) {
                const uint32_t entry = le32(sector, 4 * i);
                if (entry > kMaxRegularSector) return Extent::Damaged;
                m_FatSectors.push_back(entry);
            }
            next = le32(sector, m_nSectorBytes - 4);
        }
        return Extent::Whole;
    }

    // The highest sector the allocation table marks as used (the table's own sectors included), or nothing
    // when it marks none. Table sectors that lie past the data end the walk as not readable.
    std::optional<uint32_t> LastUsedSector(Extent& extent) {
        std::optional<uint32_t> last;
        std::vector<uint8_t> sector(m_nSectorBytes);
        for (size_t i = 0; i < m_FatSectors.size(); ++i) {
            if (!m_Bytes.ReadExact(OffsetOf(m_FatSectors[i]), sector)) {
                extent = Extent::Cut;
                continue;
            }
            for (uint32_t e = m_nEntriesPerSector; e-- > 0;) {
                if (le32(sector, 4 * e) == kFreeSector) continue;
                const uint64_t index = uint64_t{i} * m_nEntriesPerSector + e;
                if (index <= kMaxRegularSector) last = std::max<uint32_t>(last.value_or(0), static_cast<uint32_t>(index));
                break;
            }
        }
        for (const uint32_t fat : m_FatSectors) last = std::max(last.value_or(0), fat);
        for (const uint32_t difat : m_DifatSectors) last = std::max(last.value_or(0), difat);
        return last;
    }

    // The entry of `sector` in the allocation table; nothing when the table does not reach it.
    std::optional<uint32_t> Next(uint32_t sector) {
        const uint64_t tableSector = sector / m_nEntriesPerSector;
        if (tableSector >= m_FatSectors.size()) return std::nullopt;
        std::array<uint8_t, 4> entry{};
        if (!m_Bytes.ReadExact(OffsetOf(m_FatSectors[tableSector]) + uint64_t{sector % m_nEntriesPerSector} * 4, entry))
            return std::nullopt;
        return le32(entry, 0);
    }

    // The directory entry `id` (128 bytes), found along the directory's chain.
    bool DirectoryEntry(uint32_t id, std::array<uint8_t, kDirectoryEntryBytes>& out) {
        const uint32_t perSector = m_nSectorBytes / kDirectoryEntryBytes;
        const uint32_t hop = id / perSector;
        if (hop >= m_DirectoryChain.size()) {
            if (!FollowDirectory(hop)) return false;
        }
        return m_Bytes.ReadExact(OffsetOf(m_DirectoryChain[hop]) + uint64_t{id % perSector} * kDirectoryEntryBytes, out);
    }

private:
    // Extends the directory's chain until it holds sector number `hop` of the directory.
    bool FollowDirectory(uint32_t hop) {
        if (m_DirectoryChain.empty()) m_DirectoryChain.push_back(m_Header.firstDirectory);
        while (m_DirectoryChain.size() <= hop) {
            const auto next = Next(m_DirectoryChain.back());
            if (!next || *next > kMaxRegularSector) return false;
            // A chain never comes back to a sector it used; the chain is short, so a look back is enough.
            if (std::find(m_DirectoryChain.begin(), m_DirectoryChain.end(), *next) != m_DirectoryChain.end()) return false;
            m_DirectoryChain.push_back(*next);
        }
        return true;
    }

    ByteReader& m_Bytes;
    const CompoundHeader& m_Header;
    const uint32_t m_nSectorBytes;
    const uint32_t m_nEntriesPerSector;
    std::vector<uint32_t> m_FatSectors;
    std::vector<uint32_t> m_DifatSectors;
    std::vector<uint32_t> m_DirectoryChain;
};

// A directory entry's name, as the UTF-16 text it stores, compared with plain ASCII.
bool entryNamed(const std::array<uint8_t, kDirectoryEntryBytes>& entry, std::string_view name) {
    const uint16_t nameBytes = le16(entry, 64);   // with its terminating zero
    if (nameBytes != (name.size() + 1) * 2) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (le16(entry, 2 * i) != static_cast<uint8_t>(name[i])) return false;
    return true;
}

constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

// The kind of document by the streams of the root storage (its children, a tree through their left and
// right siblings, walked without recursion): a Word document, a workbook, a presentation, or another kind.
OleKind ClassifyOleDocument(CompoundFile& file) {
    std::array<uint8_t, kDirectoryEntryBytes> entry{};
    if (!file.DirectoryEntry(0, entry) || entry[66] != kRootEntry) return OleKind::Other;
    std::vector<uint32_t> pending{le32(entry, 76)};
    std::unordered_set<uint32_t> visited;
    OleKind kind = OleKind::Other;
    while (!pending.empty() && visited.size() < kMaxDirectoryEntries) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream || !visited.insert(id).second || !file.DirectoryEntry(id, entry)) continue;
        if (entry[66] == kStreamEntry) {
            if (entryNamed(entry, "WordDocument")) return OleKind::Word;
            if (entryNamed(entry, "Workbook") || entryNamed(entry, "Book")) kind = OleKind::Workbook;
            else if (entryNamed(entry, "PowerPoint Document") && kind == OleKind::Other) kind = OleKind::PowerPoint;
        }
        pending.push_back(le32(entry, 68));   // left sibling
        pending.push_back(le32(entry, 72));   // right sibling
    }
    return kind;
}

}  // namespace

CompoundMeasure MeasureCompoundFile(ByteReader& bytes) {
    std::array<uint8_t, 512> head{};
    CompoundHeader header;
    if (!bytes.ReadExact(0, head) || !parseHeader(head, header)) return {};
    CompoundFile file(bytes, header);
    Extent extent = file.CollectFatSectors();
    if (extent == Extent::Damaged) return {};
    uint64_t end = bytes.Limit();
    if (extent == Extent::Whole) {
        const auto last = file.LastUsedSector(extent);
        if (!last) return {};
        if (extent == Extent::Whole) end = std::min(end, file.OffsetOf(*last) + (uint64_t{1} << header.sectorShift));
    }
    return {end, ClassifyOleDocument(file)};
}

// A compound document of no Visio kind: named DOC, XLS or PPT by its streams, OFF when they name no kind.
Measurement CheckOff(ByteReader& bytes, const Candidate&) {
    const CompoundMeasure measure = MeasureCompoundFile(bytes);
    if (measure.length == 0) return {};
    switch (measure.kind) {
    case OleKind::Word: return {measure.length, "DOC"};
    case OleKind::Workbook: return {measure.length, "XLS"};
    case OleKind::PowerPoint: return {measure.length, "PPT"};
    case OleKind::Other: break;
    }
    return {measure.length, "OFF"};
}

// Visio's stencils, templates and drawings are compound documents like the others; the start test told them.
Measurement CheckVss(ByteReader& bytes, const Candidate&) { return {MeasureCompoundFile(bytes).length, {}}; }
Measurement CheckVst(ByteReader& bytes, const Candidate&) { return {MeasureCompoundFile(bytes).length, {}}; }
Measurement CheckVsd(ByteReader& bytes, const Candidate&) { return {MeasureCompoundFile(bytes).length, {}}; }

}  // namespace kv::carve
