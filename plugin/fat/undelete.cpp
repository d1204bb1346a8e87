// In-place undelete: every check first, then the FAT chain, the long-name entries and the short entry.
#include "fat/undelete.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kelvane/sectors.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kv::fat {

namespace {

// FAT entries are read and written in chunks of this many clusters (256 KiB of a FAT32 FAT, all of a
// FAT16 or FAT12 one), so a long chain never asks for one huge buffer.
constexpr uint64_t kChunkClusters = 65536;

// The bytes one entry occupies from its byte offset (a FAT12 entry shares its bytes with a neighbour).
uint64_t entryWidth(const FatVariant& variant) { return variant.entryBits == 32 ? 4 : 2; }

// The byte that goes back into DIR_Name[0]: the short name's first character in the OEM code page, upper
// case; the character 0xE5 is stored as 0x05, since 0xE5 marks a deleted entry.
std::optional<uint8_t> restoredFirstByte(const std::string& shortName) {
    const std::string oem = platform::utf8ToCp437(shortName);
    if (oem.empty()) return std::nullopt;
    uint8_t c = static_cast<uint8_t>(oem[0]);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c == kDeletedMark) return uint8_t{0x05};
    // 0x00 would end the folder; a stored 0x05 is not a character of the name.
    if (c == 0x05 || !shortNameMayStartWith(c)) return std::nullopt;
    return c;
}

// The 13 UTF-16 units of one long-name entry, as stored (padding included).
std::array<char16_t, 13> longNameUnits(std::span<const uint8_t> entry) {
    std::array<char16_t, 13> units{};
    for (size_t i = 0; i < 13; ++i) units[i] = static_cast<char16_t>(le16(entry, kLongNameUnitOffsets[i]));
    return units;
}

// The FAT as the volume's sectors hold it now, read past every cache.
class FatChunks {
public:
    explicit FatChunks(CFATFileSystem& fs) : m_fs(fs), m_layout(fs.Layout()), m_variant(fs.Variant()) {
        const BootSector& boot = fs.Boot();
        // FAT32 may switch mirroring off and name one active FAT; every other volume keeps FAT 0 current.
        const bool mirrored = !(m_variant.fileSystemType == kFsFat32 && (boot.extFlags & 0x80) != 0);
        const uint64_t active = mirrored ? 0 : (boot.extFlags & 0x0F);
        m_activeFat = active < m_layout.numFats ? active : 0;
        m_mirrored = mirrored;
    }

    // Loads the FAT sectors that hold the entries of clusters [first, last] from the active FAT.
    int Load(uint64_t first, uint64_t last) {
        const uint32_t bytesPerSector = m_layout.bytesPerSector;
        const uint64_t firstByte = fatEntryByteOffset(first, m_variant);
        const uint64_t endByte = fatEntryByteOffset(last, m_variant) + entryWidth(m_variant);
        m_firstSector = firstByte / bytesPerSector;
        const uint64_t endSector = sectorsFor(endByte, bytesPerSector);
        if (endSector > m_layout.fatSizeSectors) return kReadError;   // the FAT is shorter than its clusters
        m_bytes.assign((endSector - m_firstSector) * bytesPerSector, 0);
        m_firstByte = m_firstSector * bytesPerSector;
        return m_fs.SectorBuffer().Source().ReadRun(FatStart(m_activeFat) + m_firstSector, m_bytes) == 0 ? 0 : kReadError;
    }

    uint32_t Get(uint64_t cluster) const {
        return fatEntryValue(m_bytes, fatEntryByteOffset(cluster, m_variant) - m_firstByte, cluster, m_variant);
    }

    void Set(uint64_t cluster, uint32_t value) {
        setFatEntryValue(m_bytes, fatEntryByteOffset(cluster, m_variant) - m_firstByte, cluster, value, m_variant);
    }

    // Writes the loaded sectors back to the active FAT and, when mirrored, to every copy.
    int Store() {
        const uint32_t bytesPerSector = m_layout.bytesPerSector;
        const uint64_t sectors = m_bytes.size() / bytesPerSector;
        for (uint64_t copy = 0; copy < m_layout.numFats; ++copy) {
            if (!m_mirrored && copy != m_activeFat) continue;
            for (uint64_t i = 0; i < sectors; ++i) {
                const auto data = std::span<const uint8_t>(m_bytes).subspan(i * bytesPerSector, bytesPerSector);
                if (m_fs.SectorBuffer().Source().WriteSector(FatStart(copy) + m_firstSector + i, data, kWriteFatData) != 0)
                    return kWriteError;
            }
        }
        return 0;
    }

private:
    uint64_t FatStart(uint64_t copy) const { return m_layout.reservedSectors + copy * m_layout.fatSizeSectors; }

    CFATFileSystem& m_fs;
    const VolumeLayout& m_layout;
    const FatVariant& m_variant;
    uint64_t m_activeFat = 0;
    bool m_mirrored = true;
    std::vector<uint8_t> m_bytes;
    uint64_t m_firstSector = 0;   // within the FAT
    uint64_t m_firstByte = 0;
};

// The cluster whose FAT entry links to `cluster` (a folder's previous cluster), or 0.
int findPredecessor(FatChunks& fat, const VolumeLayout& layout, uint64_t cluster, uint64_t& predecessor) {
    predecessor = 0;
    const uint64_t last = layout.clusterCount + 1;
    for (uint64_t first = 2; first <= last; first += kChunkClusters) {
        const uint64_t chunkLast = std::min(last, first + kChunkClusters - 1);
        if (const int result = fat.Load(first, chunkLast); result != 0) return result;
        for (uint64_t c = first; c <= chunkLast; ++c) {
            if (fat.Get(c) == cluster) {
                predecessor = c;
                return 0;
            }
        }
    }
    return 0;
}

struct PendingByte {
    uint64_t sector;
    uint32_t offset;
    uint8_t value;
};

class Undelete {
public:
    Undelete(CFATFileSystem& fs, const UndeleteRequest& request)
        : m_fs(fs), m_request(request), m_layout(fs.Layout()), m_variant(fs.Variant()), m_fat(fs) {}

    int Run() {
        if (const int result = Check(); result != 0) return result;
        return Write();
    }

private:
    int ReadSector(uint64_t sector, std::vector<uint8_t>& bytes) {
        bytes.assign(m_layout.bytesPerSector, 0);
        return m_fs.SectorBuffer().Source().ReadRun(sector, bytes) == 0 ? 0 : kReadError;
    }

    // The first sector of the folder area that holds the entry: the fixed root region, or the data area.
    bool InDirectoryArea(uint64_t sector) const {
        const uint64_t start = m_variant.rootIsClusterChain ? m_layout.firstDataSector : m_layout.firstRootDirSector;
        return sector >= start && sector < m_layout.totalSectors;
    }

    int Check() {
        if (!m_fs.HasSource() || m_layout.bytesPerSector == 0) return kReadError;
        if (m_fs.SectorBuffer().Source().Mode() == kAccessPhysical) return kWriteError;  // a disk is only read
        const UndeleteRequest& r = m_request;
        if (r.entryOffset % kDirEntrySize != 0 || r.entryOffset > m_layout.bytesPerSector - kDirEntrySize ||
            !InDirectoryArea(r.entrySector))
            return kUndeleteRefused;
        const auto first = restoredFirstByte(r.shortName);
        if (!first) return kUndeleteRefused;
        m_firstByte = *first;

        std::vector<uint8_t> sector;
        if (ReadSector(r.entrySector, sector) != 0) return kReadError;
        const auto raw = std::span<const uint8_t>(sector).subspan(r.entryOffset, kDirEntrySize);
        const DirEntry entry = parseDirEntry(raw);
        if (!isDeleted(entry)) return m_variant.entryNotDeletedAnswer;
        if (isLongNameEntry(entry) || isFolder(entry) != r.folder) return kUndeleteRefused;
        // The entry must still name the start cluster the scan saw (some systems clear the high word).
        const uint64_t stored = firstCluster(entry, m_variant);
        if ((stored & 0xFFFF) != (r.startCluster & 0xFFFF) || (entry.fstClusHi != 0 && stored != r.startCluster))
            return kUndeleteRefused;
        m_shortName = entry.name;
        m_shortName[0] = m_firstByte;

        if (const int result = CheckFolderLive(r.entrySector); result != 0) return result;
        if (const int result = CheckChain(); result != 0) return result;
        return CheckLongName(r.entrySector, r.entryOffset);
    }

    // An entry in a cluster the FAT calls free belongs to a deleted folder: brought back alone it would be
    // a live entry nobody can reach, over a chain nothing owns. Its folder must come back first.
    int CheckFolderLive(uint64_t entrySector) {
        if (!m_variant.rootIsClusterChain && entrySector < m_layout.firstDataSector) return 0;   // fixed root
        const uint64_t cluster = (entrySector - m_layout.firstDataSector) / m_layout.sectorsPerCluster + 2;
        if (!m_layout.isValidCluster(cluster)) return kUndeleteRefused;
        if (m_fat.Load(cluster, cluster) != 0) return kReadError;
        return m_fat.Get(cluster) == 0 ? kUndeleteRefused : 0;
    }

    int CheckChain() {
        const UndeleteRequest& r = m_request;
        const uint64_t clusterSectors = m_layout.sectorsPerCluster;
        m_clusters = r.folder ? 1 : sectorsFor(r.sectorCount, clusterSectors);
        if (m_clusters == 0) return 0;
        if (!m_layout.isValidCluster(r.startCluster) || m_clusters > m_layout.clusterCount ||
            !m_layout.isValidCluster(r.startCluster + m_clusters - 1))
            return kUndeleteRefused;
        // Every cluster must still be free: one in use belongs to another file now.
        const uint64_t last = r.startCluster + m_clusters - 1;
        for (uint64_t first = r.startCluster; first <= last; first += kChunkClusters) {
            const uint64_t chunkLast = std::min(last, first + kChunkClusters - 1);
            if (m_fat.Load(first, chunkLast) != 0) return kReadError;
            for (uint64_t c = first; c <= chunkLast; ++c) {
                if (m_fat.Get(c) != 0) return m_variant.chainInUseAnswer;
            }
        }
        return 0;
    }

    // One entry back in the same folder: the previous sector of the same cluster, of the fixed root region,
    // or the last sector of the folder's previous cluster as the FAT links them.
    int StepBack(uint64_t& sector, uint32_t& offset) {
        if (offset >= kDirEntrySize) {
            offset -= kDirEntrySize;
            return 0;
        }
        if (!m_variant.rootIsClusterChain && sector < m_layout.firstDataSector) {
            if (sector <= m_layout.firstRootDirSector) return kUndeleteRefused;
            --sector;
        } else {
            const uint64_t index = sector - m_layout.firstDataSector;
            if (index % m_layout.sectorsPerCluster != 0) {
                --sector;
            } else {
                uint64_t previous = 0;
                if (findPredecessor(m_fat, m_layout, index / m_layout.sectorsPerCluster + 2, previous) != 0) return kReadError;
                if (previous == 0) return kUndeleteRefused;   // the folder starts here: nothing in front
                sector = m_fs.ClusterToSector(previous) + m_layout.sectorsPerCluster - 1;
            }
        }
        offset = m_layout.bytesPerSector - kDirEntrySize;
        return 0;
    }

    int CheckLongName(uint64_t sector, uint32_t offset) {
        const std::u16string& name = m_request.longName;
        if (name.empty()) return 0;
        const size_t count = (name.size() + 12) / 13;
        if (count > static_cast<size_t>(CFATFileSystem::kMaxLongNameEntries)) return kUndeleteRefused;
        const uint8_t checksum = shortNameChecksum(m_shortName.data());
        std::vector<uint8_t> bytes;
        for (size_t ordinal = 1; ordinal <= count; ++ordinal) {
            if (const int result = StepBack(sector, offset); result != 0) return result;
            if (ReadSector(sector, bytes) != 0) return kReadError;
            const auto raw = std::span<const uint8_t>(bytes).subspan(offset, kDirEntrySize);
            if (raw[0] != kDeletedMark || raw[11] != kAttrLongName || raw[13] != checksum) return kUndeleteRefused;
            // Its characters must be this part of the name, closed by 0x0000 when the name ends inside it.
            const auto units = longNameUnits(raw);
            const size_t base = (ordinal - 1) * 13;
            for (size_t i = 0; i < 13 && base + i <= name.size(); ++i) {
                const char16_t expected = base + i < name.size() ? name[base + i] : u'\0';
                if (units[i] != expected) return kUndeleteRefused;
            }
            const uint8_t mark = static_cast<uint8_t>(ordinal == count ? ordinal | 0x40 : ordinal);
            m_longNameBytes.push_back({sector, offset, mark});
        }
        return 0;
    }

    int WriteByte(const PendingByte& pending, bool mustBeDeleted) {
        std::vector<uint8_t> bytes;
        if (ReadSector(pending.sector, bytes) != 0) return kReadError;
        if (mustBeDeleted && bytes[pending.offset] != kDeletedMark) return kUndeleteRefused;
        bytes[pending.offset] = pending.value;
        return m_fs.SectorBuffer().Source().WriteSector(pending.sector, bytes, kWriteDirData) == 0 ? 0 : kWriteError;
    }

    // The chain first: should a later write fail, the volume is left with lost clusters (which a disk
    // check frees), never with a live entry over clusters another file may take.
    int Write() {
        const UndeleteRequest& r = m_request;
        const uint64_t last = r.startCluster + m_clusters - 1;
        for (uint64_t first = r.startCluster; m_clusters > 0 && first <= last; first += kChunkClusters) {
            const uint64_t chunkLast = std::min(last, first + kChunkClusters - 1);
            int result = m_fat.Load(first, chunkLast) != 0 ? kReadError : 0;
            if (result == 0) {
                for (uint64_t c = first; c <= chunkLast; ++c) m_fat.Set(c, c == last ? m_variant.endOfChain : static_cast<uint32_t>(c + 1));
                result = m_fat.Store();
            }
            if (r.folder) Diagnose("FAT16_FAT_EOF WriteDataToCluster", result);
            if (result != 0) {
                if (!r.folder) Diagnose("wData WriteDataToCluster", result);
                return result;
            }
        }
        if (const int result = UpdateFreeCount(); result != 0) return result;
        for (const PendingByte& pending : m_longNameBytes) {
            if (const int result = WriteByte(pending, true); result != 0) {
                if (m_clusters == 0) Diagnose("wData WriteDataToCluster", result);
                return result;
            }
        }
        const int result = WriteByte({r.entrySector, r.entryOffset, m_firstByte}, true);
        if (result == kWriteError) Diagnose("BLOCKRW_WRITE_DIR", result);
        return result;
    }

    // FAT16 tells a debugger what each of its writes answered, in its own three lines.
    void Diagnose(const char* what, int result) const {
        if (!m_variant.undeleteDiagnostics) return;
        platform::debugOutput("error " + std::to_string(static_cast<unsigned>(result)) + " - " + what + " \n");
    }

    // FAT32 keeps a count of free clusters in its FSInfo sector; the clusters just chained are no longer
    // free. A sector without both signatures, or a count marked unknown, is left alone.
    int UpdateFreeCount() {
        const uint64_t sector = m_fs.Boot().fsInfoSector;
        if (m_variant.fileSystemType != kFsFat32 || m_clusters == 0 || sector == 0 ||
            sector >= m_layout.reservedSectors || m_layout.bytesPerSector < 512)
            return 0;
        std::vector<uint8_t> bytes;
        if (ReadSector(sector, bytes) != 0) return kReadError;
        constexpr uint32_t kLeadSignature = 0x41615252;
        constexpr uint32_t kStructSignature = 0x61417272;
        constexpr uint32_t kUnknown = 0xFFFFFFFF;
        if (le32(bytes, 0) != kLeadSignature || le32(bytes, 484) != kStructSignature) return 0;
        const uint32_t freeCount = le32(bytes, 488);
        if (freeCount == kUnknown || freeCount < m_clusters) return 0;
        storeLe32(bytes, 488, static_cast<uint32_t>(freeCount - m_clusters));
        return m_fs.SectorBuffer().Source().WriteSector(sector, bytes, kWriteDirData) == 0 ? 0 : kWriteError;
    }

    CFATFileSystem& m_fs;
    const UndeleteRequest& m_request;
    const VolumeLayout& m_layout;
    const FatVariant& m_variant;
    FatChunks m_fat;
    uint8_t m_firstByte = 0;
    std::array<uint8_t, 11> m_shortName{};
    uint64_t m_clusters = 0;
    std::vector<PendingByte> m_longNameBytes;
};

}  // namespace

int WriteDataToCluster(CFATFileSystem& fs, const UndeleteRequest& request) {
    const int result = Undelete(fs, request).Run();
    // What the caches held may no longer be what the volume holds.
    if (fs.HasSource()) fs.InvalidateCaches();
    return result;
}

}  // namespace kv::fat
