// The partition table of one disk: every entry of its master boot record and of the chains of extended boot
// records behind it, named as the drive page lists them ("Physical Drives:\PhysicalDrive1\2-Partition(FAT32)").
// The engine's listing of every disk (GetPartitions) reads each disk through it, and the window reads each
// disk with it on a thread of its own, so a card whose reads hang holds only its own entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kelvane/records.h"
#include "platform/rawio.h"

namespace kv::partition {

// The listing's table holds this many entries; a disk set with more is cut there.
inline constexpr size_t kMaxPartitionEntries = 200;

// Reads the 512-byte record at an LBA of the disk into `out` (512 bytes): 0, or a Windows code (30 for a
// read cut short by the end of the disk).
using RecordReader = std::function<int(uint64_t lba, std::span<uint8_t> out)>;

// Lists one disk: the whole disk, each primary, each extended partition and each logical drive, appended
// to `table` until it holds `capacity` entries. A master boot record that cannot be read adds nothing and
// answers 0; one that holds no partition table lists the whole disk alone, and an extended record that is
// none ends its chain. A failed read inside an extended chain ends that chain (the entries found stay) and is
// answered; a chain ends too at its 50th record or at a link back to a record already read.
int listDiskPartitions(int diskNumber, const RecordReader& read, std::vector<PartitionEntry>& table,
                       size_t capacity = kMaxPartitionEntries);

// Lists disk `diskNumber` from `device`, which the caller opened read-only, as listDiskPartitions does.
// Records are read at LBAs of the disk's own logical sector size (512 when it is not one we read).
int readDevicePartitions(int diskNumber, platform::RawDevice& device, std::vector<PartitionEntry>& table,
                         size_t capacity = kMaxPartitionEntries);

}  // namespace kv::partition
