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

// What a cluster's first two entries make of it: no folder, a lost folder ("Folder<n>"), or one that only
// looks like folder data ("Extra\Folder<n>", whose entries count only with a plain long name).
enum class LostFolderKind { None, Folder, Extra };

// The four rules, the first that holds deciding (bytes from the cluster's start; fewer than 64 never hold):
//  1 a "." entry and a ".." entry: Folder;
//  2 the first entry an archive file (attribute 0x20) with high cluster word 0 and creation tenths <= 199;
//  3 the same with a name and attribute 0x01-0x03 or 0x20-0x23;
//  4 a long-name entry first (with a name) and a short entry second, high word 0, tenths <= 199: Extra.
LostFolderKind recogniseLostFolder(std::span<const uint8_t> cluster);

// Appends the index of every whole cluster of `block` (clusters of `bytesPerCluster` bytes, taken from
// the block's start) that begins with a "." entry. A tail shorter than a cluster is not a cluster.
void findDotClusters(std::span<const uint8_t> block, uint32_t bytesPerCluster, std::vector<uint64_t>& indexes);

}  // namespace kv::fat
