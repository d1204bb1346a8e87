// The FAT12 volume: the FAT core with 12-bit entries (two share three bytes, and may straddle two
// sectors) and a fixed root region. What sets it apart lives in kFat12Variant, but for the boot sector:
// one with no sector or cluster size is put to the user as corrupted, since only a physical-drive scan
// can still find its files.
#pragma once

#include "fat/fat_filesystem.h"

namespace kv::fat {

class CFAT12FileSystem : public CFATFileSystem {
public:
    CFAT12FileSystem() : CFATFileSystem(kFat12Variant) {}
    int ParseBootSector() override;
    // Files carved from a whole disk are previewed by fsfat32.
    bool PreviewsDiskCarvings() const override { return false; }

    static constexpr const char* kCorruptedMessage =
        "Selected drive is corrupted.Please try physical drive scan to recover files.";
    static constexpr const char* kMessageCaption = "Kelvane";
};

}  // namespace kv::fat
