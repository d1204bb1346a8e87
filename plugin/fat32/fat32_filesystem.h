// The FAT32 volume: the FAT core with 28-bit entries, a root directory that is a cluster chain, and the
// high cluster word in directory entries.
#pragma once

#include "fat/fat_filesystem.h"

namespace kv::fat {

class CFAT32FileSystem : public CFATFileSystem {
public:
    CFAT32FileSystem() : CFATFileSystem(kFat32Variant) {}
    // How much of a deleted file starting at `startCluster` is intact: the percentage, the sectors worth
    // copying (in place of the count given) and the clusters examined as "- n " pieces.
    int EstimateRecoverability(uint64_t startCluster, uint64_t* sectorCount, uint16_t* percent,
                               std::string* chainText) override;
};

}  // namespace kv::fat
