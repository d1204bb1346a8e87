// The partition scan's pieces that tests reach directly: the detection of a partition's file system and
// the callback that turns a plug-in's report into a PartitionFileRecord for the window.
#pragma once

#include <cstdint>

#include "kelvane/records.h"

namespace kv::engine {

// Reads the partition's first sector through blockrw and classifies it: 0 with the type (1 to 5), or an
// error with type 0 (1 for blockrw missing or incomplete, the open's or the read's code otherwise).
int GetFileSystemPhysical(int disk, uint64_t startSector, int& fsType);

// The plug-ins' callback during a partition scan (runs on the job's worker).
void PartitionScanCallback(const PartitionFileRecord& record, uint32_t reserved);

}  // namespace kv::engine
