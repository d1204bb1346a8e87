// The recoverability check of one deleted file: how much of it the FAT still shows intact, as a
// percentage, the sectors worth copying and the clusters examined.
#include "fat/fat_filesystem.h"
#include "kelvane/sectors.h"

namespace kv::fat {

int CFATFileSystem::CheckCrossLinks(uint64_t startCluster, uint64_t sizeBytes, uint16_t folderFlag, uint16_t* percent,
                                    std::string* chainText, uint64_t* sectorsOut) {
    const std::string typeText = std::to_string(m_nFileSystemType) + " ";
    if (folderFlag == 1) {
        // A folder's clusters say nothing about its files: nothing is estimated.
        if (percent) *percent = 101;
        if (chainText) *chainText = typeText;
        return 0;
    }
    if (!m_bBootParsed || !m_SectorBuffer || m_Layout.sectorsPerCluster == 0) {
        // No volume was attached: there is no FAT to look at and no cluster size to count with.
        if (percent) *percent = 101;
        if (chainText) *chainText = typeText;
        if (sectorsOut) *sectorsOut = 0;
        return kTargetNotOpened;
    }
    // The size is counted in 512-byte units whatever the volume's sector size; the volume's own sector
    // size stays as it is, since later reads of this volume depend on it.
    uint64_t sectorCount = sectorsFor(sizeBytes, kRawSectorSize);
    uint16_t estimate = 101;
    std::string estimateText;
    int result = 0;
    {
        CancelScope cancel(*this);
        result = EstimateRecoverability(startCluster, &sectorCount, &estimate, &estimateText);
    }
    if (chainText) *chainText = typeText + estimateText;
    if (result != 0) {
        if (sectorsOut) *sectorsOut = 0;
        if (result == kCancelled && percent) *percent = 101;
        return result;
    }
    if (percent) *percent = estimate;
    if (sectorsOut) *sectorsOut = sectorCount;
    return 0;
}

int CFATFileSystem::BeginEstimate(const uint64_t* sectorCount, const uint16_t* percent, std::string* chainText,
                                  uint64_t& clusterTotal) {
    if (sectorCount == nullptr || percent == nullptr || chainText == nullptr) return kInvalidParameter;
    chainText->clear();
    const uint64_t sectorsPerCluster = m_Layout.sectorsPerCluster;
    if (!m_bBootParsed || sectorsPerCluster == 0) return kTargetNotOpened;
    clusterTotal = sectorsFor(*sectorCount, sectorsPerCluster);
    return 0;
}

int CFATFileSystem::EstimateRecoverability(uint64_t startCluster, uint64_t* sectorCount, uint16_t* percent,
                                           std::string* chainText) {
    uint64_t clusterTotal = 0;
    if (const int result = BeginEstimate(sectorCount, percent, chainText, clusterTotal); result != 0) return result;
    const uint64_t sectorsPerCluster = m_Layout.sectorsPerCluster;
    // A partition of a disk is judged by its own FAT too: a cluster listed without looking could belong
    // to another file by now.
    for (uint64_t index = 0; index < clusterTotal; ++index) {
        if (m_Variant.estimateCancels && CancelRequested()) {
            *percent = 101;
            return kCancelled;
        }
        const uint64_t cluster = startCluster + index;
        uint32_t entry = 0;
        // A cluster beyond the volume holds nothing of the file, as one in use holds another's.
        if (m_Layout.isValidCluster(cluster)) {
            if (const int result = ReadFatEntry(cluster, &entry); result != 0) return result;
        }
        if (!m_Layout.isValidCluster(cluster) || entry != 0) {
            *percent = static_cast<uint16_t>((index * 100 + clusterTotal - 1) / clusterTotal);
            *sectorCount = index * sectorsPerCluster;
            return 0;
        }
        *chainText += "- " + std::to_string(cluster) + " ";
    }
    *percent = 100;
    return 0;
}

}  // namespace kv::fat
