// The partition table of one disk, read from its device: the listing of every disk (GetPartitions) reads
// each disk through it, and the window reads each disk with it on a thread of its own, so a card whose reads
// hang holds only its own entries.
#pragma once

#include <cstddef>
#include <vector>

#include "kelvane/records.h"
#include "partition/partition_parse.h"
#include "platform/rawio.h"

namespace kv::engine {

// Lists disk `diskNumber` (its entries named "Physical Drives:\PhysicalDrive<diskNumber>\...") from `device`,
// which the caller opened read-only, appending to `table` until it holds `capacity` entries. Records are
// read at LBAs of the disk's own logical sector size (512 when it is not one we read). Answers as
// listDiskPartitions does.
int readDevicePartitions(int diskNumber, platform::RawDevice& device, std::vector<PartitionEntry>& table,
                         size_t capacity = kMaxPartitionEntries);

}  // namespace kv::engine
