// The reserve of clusters ext4 sets itself at mount, worked out from the volume's superblock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kv::engine {

// Where ext4's superblock lies on its volume, and how many of its bytes the reserve needs.
constexpr uint64_t kExt4SuperblockOffsetBytes = 1024;
constexpr size_t kExt4SuperblockBytes = 1024;

// ext4 holds back clusters that no file may take, not even root's (its sysfs value reserved_clusters). At
// mount it sets them to 2% of the volume's clusters, at most 4,096, and to none on a volume without extents
// (one made as ext2 or ext3, whose space estimates are exact). Answers that number for the superblock given,
// or nothing when the bytes are no ext4 superblock or give sizes ext4 would not mount.
std::optional<uint64_t> ext4DefaultReservedClusters(std::span<const uint8_t> superblock);

}  // namespace kv::engine
