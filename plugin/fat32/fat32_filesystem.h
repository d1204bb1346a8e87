// The FAT32 volume: the FAT core with 28-bit entries, a root directory that is a cluster chain, and the
// high cluster word in directory entries.
#pragma once

#include "common/fat_filesystem.h"

namespace kv::fat {

class CFAT32FileSystem : public CFATFileSystem {
public:
    CFAT32FileSystem() : CFATFileSystem(kFat32Variant) {}
};

}  // namespace kv::fat
