// The FAT32 recoverability estimate: how many of a deleted file's clusters the FAT still shows free
// (on memory cards) or still chained (on fixed disks).
#include "fat32/fat32_filesystem.h"

namespace kv::fat {

int CFAT32FileSystem::EstimateRecoverability(uint64_t startCluster, uint64_t* sectorCount, uint16_t* percent,
                                             std::string* chainText) {
    uint64_t clusterTotal = 0;
    if (const int result = BeginEstimate(sectorCount, percent, chainText, clusterTotal); result != 0) return result;
    const uint64_t sectorsPerCluster = m_Layout.sectorsPerCluster;

    // Cameras write files in one run, so on removable media the clusters after the start are the file's
    // as long as nothing took them again. On a fixed disk an allocated start cluster is followed as a chain.
    bool contiguous = m_bRemovable;
    uint64_t cluster = startCluster;
    uint64_t intact = 0;
    bool ended = false;
    for (uint64_t index = 0; index < clusterTotal && !ended; ++index) {
        if (CancelRequested()) {
            *percent = 101;
            return kCancelled;
        }
        // A cluster number outside the volume holds nothing of the file.
        if (!m_Layout.isValidCluster(cluster)) {
            intact = index;
            ended = true;
            break;
        }
        uint32_t entry = 0;
        if (const int result = ReadFatEntry(cluster, &entry); result != 0) return result;
        if (!contiguous && index == 0 && entry == 0) contiguous = true;
        if (contiguous) {
            if (entry != 0) {
                intact = index;
                ended = true;
            } else {
                *chainText += "- " + std::to_string(cluster) + " ";
                ++cluster;
            }
        } else if (entry == 0 || entry == m_Variant.badCluster) {
            intact = index;
            ended = true;
        } else if (entry > m_Variant.badCluster) {
            intact = index + 1;  // the chain's last cluster is the file's too
            ended = true;
        } else {
            *chainText += "- " + std::to_string(cluster) + " ";
            cluster = entry;
        }
    }
    if (!ended) {
        *percent = 100;
        return 0;
    }
    *percent = static_cast<uint16_t>((intact * 100 + clusterTotal - 1) / clusterTotal);
    *sectorCount = intact * sectorsPerCluster;
    return 0;
}

}  // namespace kv::fat
