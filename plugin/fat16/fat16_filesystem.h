// The FAT16 volume: the FAT core with 16-bit entries and a fixed root region. What sets it apart from the
// other FAT volumes lives in kFat16Variant; its raw preview reads drives only.
#pragma once

#include "fat/fat_filesystem.h"

namespace kv::fat {

class CFAT16FileSystem : public CFATFileSystem {
public:
    CFAT16FileSystem() : CFATFileSystem(kFat16Variant) {}
    // Files carved from a whole disk are previewed by fsfat32.
    bool PreviewsDiskCarvings() const override { return false; }
};

}  // namespace kv::fat
