// A FAT volume of any variant built straight from the core, as fsfat16 and fsfat12 will be.
#pragma once

#include "fat/fat_filesystem.h"

namespace kv::test {

class VariantVolume : public fat::CFATFileSystem {
public:
    explicit VariantVolume(const fat::FatVariant& variant) : fat::CFATFileSystem(variant) {}
};

}  // namespace kv::test
