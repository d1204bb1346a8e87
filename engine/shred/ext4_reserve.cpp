// ext4's own reserve of clusters, from the fields of its superblock.
#include "ext4_reserve.h"

#include <algorithm>

#include "kelvane/bytes.h"

namespace kv::engine {

std::optional<uint64_t> ext4DefaultReservedClusters(std::span<const uint8_t> superblock) {
    constexpr uint16_t kMagic = 0xEF53;
    constexpr uint32_t kIncompatExtents = 0x40;
    constexpr uint32_t kIncompat64Bit = 0x80;
    constexpr uint32_t kRoCompatBigalloc = 0x200;
    // Blocks of 1 KiB to 64 KiB, clusters of at most 2^30 bytes: ext4 mounts nothing else.
    constexpr uint32_t kMaxLogBlockSize = 6;
    constexpr uint32_t kMaxLogClusterSize = 20;
    constexpr uint64_t kMostClusters = 4096;
    constexpr uint64_t kPercentDivisor = 50;  // 2%

    if (!fits(superblock, 0, kExt4SuperblockBytes) || le16(superblock, 0x38) != kMagic)  // s_magic
        return std::nullopt;
    const uint32_t incompat = le32(superblock, 0x60);     // s_feature_incompat
    const uint32_t roCompat = le32(superblock, 0x64);     // s_feature_ro_compat
    const uint32_t logBlockSize = le32(superblock, 0x18);    // s_log_block_size
    const uint32_t logClusterSize = le32(superblock, 0x1C);  // s_log_cluster_size
    if (logBlockSize > kMaxLogBlockSize)
        return std::nullopt;
    uint32_t clusterBits = 0;  // blocks per cluster, as a power of two
    if (roCompat & kRoCompatBigalloc) {
        if (logClusterSize < logBlockSize || logClusterSize > kMaxLogClusterSize)
            return std::nullopt;
        clusterBits = logClusterSize - logBlockSize;
    }
    uint64_t blockCount = le32(superblock, 0x04);  // s_blocks_count_lo
    if (incompat & kIncompat64Bit)
        blockCount |= uint64_t(le32(superblock, 0x150)) << 32;  // s_blocks_count_hi
    if (!(incompat & kIncompatExtents))
        return uint64_t(0);
    return std::min((blockCount >> clusterBits) / kPercentDivisor, kMostClusters);
}

}  // namespace kv::engine
