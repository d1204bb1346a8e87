// The FAT volume: attaching to a medium, the boot sector and layout, FAT entries, chains and pausing.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "fat/fat_filesystem.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"
#include "platform/system.h"

namespace kv::fat {

namespace {
// FAT runs are read 64 KiB at a time: a walk's lookups then cost one read per 16,384 FAT32 entries.
constexpr uint32_t kFatRunBytes = 64 * 1024;
}  // namespace

CFATFileSystem::CFATFileSystem(const FatVariant& variant)
    : frame::CFileSystem(static_cast<int16_t>(variant.fileSystemType)), m_Variant(variant) {}

CFATFileSystem::~CFATFileSystem() = default;

void CFATFileSystem::AttachSource(std::shared_ptr<CDiskSource> source) {
    frame::CFileSystem::AttachSource(source);
    // The FAT's run cache is made when the FAT is first read: a save of one file by its start cluster never
    // reads it, and a save of thousands would make and clear 64 KiB for each.
    m_FatCache.reset();
    m_FatSource = std::move(source);
    m_Layout = VolumeLayout{};
    m_BootSector = BootSector{};
    m_bBootParsed = false;
    m_uRootDirSector = 0;
    m_wBytesPerSector = 0;
}

int CFATFileSystem::ReadBootSector() {
    if (!m_SectorBuffer) return kReadError;
    // Sector 0 is read 512 bytes long whatever sector size blockrw was left with: that is all the
    // boot-sector fields there are, and offset 0 does not depend on the size.
    m_SectorBuffer->SetBufferSize(kBootSectorSize);
    if (m_SectorBuffer->Read(0) != 0) {
        m_SectorBuffer->Invalidate();
        return kReadError;
    }
    if (ParseBootSector() != 0) return kWrongFileSystem;
    ComputeLayout();
    return 0;
}

int CFATFileSystem::ParseBootSector() {
    BootSector boot;
    if (!loadBootSector(m_SectorBuffer->Data(), boot)) return kWrongFileSystem;
    m_BootSector = boot;
    VolumeLayout layout;
    if (computeLayout(boot, m_Variant, layout) != 0) return kWrongFileSystem;
    m_Layout = layout;
    m_bRemovable = layout.removable;
    m_wBytesPerSector = static_cast<uint16_t>(layout.bytesPerSector);
    m_SectorBuffer->SetSectorSize(layout.bytesPerSector);
    if (m_FatCache) m_FatCache->Invalidate();
    m_bBootParsed = true;
    return 0;
}

void CFATFileSystem::ComputeLayout() {
    if (!m_bBootParsed) return;
    m_uRootDirSector = m_Variant.rootIsClusterChain ? ClusterToSector(m_Layout.rootCluster) : m_Layout.firstRootDirSector;
}

uint64_t CFATFileSystem::ClusterToSector(uint64_t cluster) const {
    if (cluster < 2) return m_Layout.firstDataSector;
    return (cluster - 2) * m_Layout.sectorsPerCluster + m_Layout.firstDataSector;
}

int CFATFileSystem::ReadFatEntry(uint64_t cluster, uint32_t* value) {
    if (!m_bBootParsed || !m_FatSource) return kReadError;
    if (!m_FatCache) m_FatCache = std::make_unique<CSectorBuffer>(m_FatSource, kFatRunBytes);
    // Entries beyond the FAT would be read out of the next FAT or the data area.
    if (cluster > m_Layout.clusterCount + 1) return kReadError;
    const uint64_t bytePosition = fatEntryByteOffset(cluster, m_Variant);
    const uint64_t sector = m_Layout.activeFatStart() + bytePosition / m_Layout.bytesPerSector;
    const uint32_t offset = static_cast<uint32_t>(bytePosition % m_Layout.bytesPerSector);
    const uint32_t width = m_Variant.entryBits == 32 ? 4 : 2;  // a FAT12 pair may straddle two sectors
    int result = kReadError;
    for (int attempt = 0; attempt < kFatReadAttempts; ++attempt) {
        std::span<const uint8_t> bytes;
        result = m_FatCache->Fetch(sector, offset, width, bytes);
        if (result == 0) {
            *value = fatEntryValue(bytes, 0, cluster, m_Variant);
            return 0;
        }
        if (platform::deviceGone(result)) return result;  // it will not come back
        platform::debugOutput("Error\n");
    }
    return kReadError;
}

int CFATFileSystem::ChainToText(uint64_t cluster, std::string* text) {
    if (!m_Layout.isValidCluster(cluster)) return 0;
    // A chain that comes back to a cluster it passed loops: it ends there.
    std::unordered_set<uint64_t> seen;
    uint32_t entry = 0;
    while (seen.insert(cluster).second) {
        if (const int result = ReadFatEntry(cluster, &entry); result != 0) return result;
        if (entry == 0) return 0;
        if (entry >= m_Variant.badCluster) {
            if (entry > m_Variant.badCluster) *text += "- " + std::to_string(cluster) + " ";
            return 0;
        }
        *text += "- " + std::to_string(cluster) + " ";
        if (!m_Layout.isValidCluster(entry)) return 0;  // a link out of the volume ends the chain
        cluster = entry;
    }
    return 0;
}

int CFATFileSystem::WriteFatEntry(uint64_t cluster, uint32_t value) {
    uint32_t current = 0;
    if (const int result = ReadFatEntry(cluster, &current); result != 0) return kReadError;
    if (current != 0) return kWriteError;  // only a free entry is ever overwritten; an entry in use is refused
    const uint32_t bytesPerSector = m_Layout.bytesPerSector;
    const uint64_t bytePosition = fatEntryByteOffset(cluster, m_Variant);
    const uint64_t sectorInFat = bytePosition / bytesPerSector;
    const uint32_t offset = static_cast<uint32_t>(bytePosition % bytesPerSector);
    // A FAT12 entry that begins at a sector's last byte ends in the next sector: both are read before
    // either is written, so a failed read leaves every FAT as it was.
    const uint32_t width = m_Variant.entryBits == 32 ? 4 : 2;
    const uint64_t sectors = offset + width > bytesPerSector ? 2 : 1;
    if (sectorInFat + sectors > m_Layout.fatSizeSectors) return kReadError;
    m_FatCache->Invalidate();  // made by the read of the entry above
    CDiskSource& source = m_SectorBuffer->Source();
    std::vector<uint8_t> bytes(sectors * bytesPerSector);
    if (source.ReadRun(m_Layout.activeFatStart() + sectorInFat, bytes) != 0) return kReadError;
    setFatEntryValue(bytes, offset, cluster, value, m_Variant);
    // Every copy of the FAT gets the same sectors, so the mirrors stay equal; with mirroring off only the
    // FAT in use is written, and the others keep what they hold.
    for (uint64_t copy = 0; copy < m_Layout.numFats; ++copy) {
        if (!m_Layout.fatMirrored && copy != m_Layout.activeFat) continue;
        for (uint64_t i = 0; i < sectors; ++i) {
            const auto data = std::span<const uint8_t>(bytes).subspan(i * bytesPerSector, bytesPerSector);
            if (source.WriteSector(m_Layout.reservedSectors + copy * m_Layout.fatSizeSectors + sectorInFat + i, data,
                                   kWriteFatData) != 0)
                return kWriteError;
        }
    }
    m_SectorBuffer->Invalidate();
    return 0;
}

uint32_t CFATFileSystem::GetNumRootDirEntries() {
    if (!m_bBootParsed) return 0;
    const uint64_t entriesPerCluster = m_Layout.bytesPerCluster() / kDirEntrySize;
    if (!m_Variant.rootIsClusterChain) return m_BootSector.rootEntryCount;
    uint64_t clusters = 0;
    uint64_t cluster = m_Layout.rootCluster;
    std::unordered_set<uint64_t> seen;
    while (m_Layout.isValidCluster(cluster) && seen.insert(cluster).second) {
        ++clusters;
        uint32_t entry = 0;
        if (ReadFatEntry(cluster, &entry) != 0) break;
        if (entry == 0 || entry >= m_Variant.badCluster) break;
        cluster = entry;
    }
    const uint64_t total = clusters * entriesPerCluster;
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

uint32_t CFATFileSystem::BytesPerSector() const { return m_bBootParsed ? m_Layout.bytesPerSector : 0; }

bool CFATFileSystem::ClusterFirstSector(uint64_t cluster, uint64_t& sector) const {
    if (!m_Layout.isValidCluster(cluster)) return false;
    sector = ClusterToSector(cluster);
    return true;
}

int CFATFileSystem::FoundFileRuns(uint64_t startCluster, uint64_t sizeBytes, std::vector<frame::SectorRun>& runs) {
    runs.clear();
    if (!m_bBootParsed || !m_Layout.isValidCluster(startCluster)) return kInvalidParameter;
    const uint64_t bytesPerCluster = m_Layout.bytesPerCluster();
    uint64_t clustersLeft = sectorsFor(sizeBytes, bytesPerCluster);
    // A file of no bytes has no clusters: nothing of a chain at its start cluster is its.
    if (clustersLeft == 0) return 0;
    const auto take = [&](uint64_t cluster) {
        const uint64_t sector = ClusterToSector(cluster);
        if (!runs.empty() && runs.back().firstSector + runs.back().sectorCount == sector)
            runs.back().sectorCount += m_Layout.sectorsPerCluster;
        else
            runs.push_back({sector, m_Layout.sectorsPerCluster});
        --clustersLeft;
    };
    uint32_t entry = 0;
    if (const int result = ReadFatEntry(startCluster, &entry); result != 0) return result;
    if (entry != 0) {
        // A chain that comes back to a cluster it took loops: it ends there, as at an end mark.
        std::vector<bool> taken(m_Layout.clusterCount + 2, false);
        for (uint64_t cluster = startCluster; !taken[cluster];) {
            taken[cluster] = true;
            take(cluster);
            if (clustersLeft == 0 || entry == 0 || entry >= m_Variant.badCluster || !m_Layout.isValidCluster(entry))
                break;
            cluster = entry;
            if (const int result = ReadFatEntry(cluster, &entry); result != 0) return result;
        }
        return 0;
    }
    for (uint64_t cluster = startCluster; clustersLeft > 0 && m_Layout.isValidCluster(cluster); ++cluster) {
        if (cluster != startCluster) {
            if (const int result = ReadFatEntry(cluster, &entry); result != 0) return result;
        }
        if (entry == 0) take(cluster);
    }
    return 0;
}

uint32_t CFATFileSystem::EntrySize(const DirEntry& entry) {
    const uint64_t startCluster = firstCluster(entry, m_Variant);
    if (!m_Layout.isValidCluster(startCluster))
        return static_cast<uint32_t>(std::min<uint64_t>(entry.fileSize, m_Layout.dataBytes()));
    if (entry.fileSize <= m_Layout.bytesFromCluster(startCluster)) return entry.fileSize;
    // More than the volume holds from the file's start on: unless its chain goes round to clusters before
    // the start, the size lies, and the file is what its clusters hold (never bytes no cluster held).
    std::vector<frame::SectorRun> runs;
    if (FoundFileRuns(startCluster, entry.fileSize, runs) != 0)
        return static_cast<uint32_t>(m_Layout.bytesFromCluster(startCluster));
    uint64_t heldBytes = 0;
    for (const frame::SectorRun& run : runs) heldBytes += run.sectorCount * m_Layout.bytesPerSector;
    return static_cast<uint32_t>(std::min<uint64_t>(entry.fileSize, heldBytes));
}

}  // namespace kv::fat
