// The lost-folder recogniser of the quick scan: which clusters of a block begin with a folder's "." entry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::fat {

// The name field of a folder's "." entry: a dot and ten blanks.
inline constexpr std::array<uint8_t, 11> kDotEntryName = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// True when `cluster` begins with the name field of a "." entry (fewer than 11 bytes never do).
bool startsWithDotEntry(std::span<const uint8_t> cluster);

// Appends the index of every whole cluster of `block` (clusters of `bytesPerCluster` bytes, taken from
// the block's start) that begins with a "." entry. A tail shorter than a cluster is not a cluster.
void findDotClusters(std::span<const uint8_t> block, uint32_t bytesPerCluster, std::vector<uint64_t>& indexes);

}  // namespace kv::fat
