// The parsers of one master or extended boot record, over bytes only, behind the walk of
// include/partitiontable/disk_partitions.h; its tests and fuzzer feed them bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::partition {

// One of the four 16-byte entries of a master or extended boot record (offset 446 on).
struct PartitionSlot {
    uint8_t type = 0;          // 0: empty
    uint32_t startLba = 0;     // offset 8
    uint32_t sectorCount = 0;  // offset 12
};

inline constexpr size_t kPartitionTableOffset = 446;
inline constexpr size_t kPartitionRecordBytes = 512;
// Extended boot records read per chain: more than any real disk uses, few enough to end a crafted one.
inline constexpr int kMaxExtendedRecords = 50;

// The four entries of a record; a span shorter than 512 bytes yields four empty entries.
std::array<PartitionSlot, 4> parsePartitionRecord(std::span<const uint8_t> sector);

// True for a sector that can hold a partition table: the 0x55 0xAA signature at 510 and every entry's boot
// flag 0x00 or 0x80. A volume boot sector written at the start of a disk (a card without partitions)
// carries boot code where the entries would be, and fails the flags.
bool isPartitionRecord(std::span<const uint8_t> sector);

bool isExtendedType(uint8_t type);
// "FAT12", "FAT16", "NTFS", "FAT32" or "Unknown" for a used, non-extended type.
const char* partitionTypeText(uint8_t type);

}  // namespace kv::partition
