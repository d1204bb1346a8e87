// In-place undelete: the one operation of the FAT core that writes to the scanned volume.
#pragma once

#include <cstdint>
#include <string>

#include "fat/fat_filesystem.h"

namespace kv::fat {

struct UndeleteRequest {
    std::string shortName;        // the 8.3 name (UTF-8); its first character goes back into the entry
    std::u16string longName;      // empty when the file has none
    bool folder = false;
    uint64_t entrySector = 0;     // where the scan found the short entry
    uint32_t entryOffset = 0;
    uint64_t sectorCount = 0;     // the file's length in sectors
    uint64_t startCluster = 0;
};

// Refused: the volume no longer holds what the request describes, so nothing was written.
inline constexpr int kUndeleteRefused = kInvalidParameter;

// Brings a deleted file or folder back on the attached volume: the FAT chain (contiguous from the start
// cluster; one cluster for a folder), the long-name entries and the short entry's first character.
// Everything is checked before the first write: the entry is still deleted and names that cluster, its
// folder is live (not itself a deleted folder's free cluster), the restored character is a valid first
// character, every cluster of the chain lies on the volume and is free, and the long-name entries in
// front lie in the same folder, are deleted, carry the short name's checksum and spell the long name.
// Otherwise nothing is written and the answer is the variant's: a chain cluster in use 6 on FAT12/16, an
// entry no longer deleted 5 on FAT12, else 87. Answers 0, 3 (read error), 6 (write error, e.g. the volume
// is mounted and so cannot be locked), 5 or 87.
int WriteDataToCluster(CFATFileSystem& fs, const UndeleteRequest& request);

}  // namespace kv::fat
