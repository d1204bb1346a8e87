// Pure parsers of partition tables and boot sectors: the MBR/EBR walk over a sector reader and the
// lost-partition record of one boot sector. No device is touched here, so tests and fuzzers feed bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvane/records.h"

namespace kv::engine {

// One of the four 16-byte entries of a master or extended boot record (offset 446 on).
struct PartitionSlot {
    uint8_t type = 0;          // 0: empty
    uint32_t startLba = 0;     // offset 8
    uint32_t sectorCount = 0;  // offset 12
};

inline constexpr size_t kPartitionTableOffset = 446;
inline constexpr size_t kPartitionRecordBytes = 512;
// The listing's table holds this many entries; a disk set with more is cut there.
inline constexpr size_t kMaxPartitionEntries = 200;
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

// True for a sector that ends in 0x55 0xAA at byte 510 and begins with a jump (0xEB or 0xE9).
bool looksLikeBootSector(std::span<const uint8_t> sector);

// The record of a boot sector found at `lba` of a disk: FAT12/16/32 and NTFS with 512, 1024, 2048 or
// 4096 bytes per sector; nothing for any other sector (exFAT included).
std::optional<LostPartitionRecord> makeLostPartitionRecord(std::span<const uint8_t> sector, uint8_t diskNumber,
                                                           uint64_t lba, int16_t index);

}  // namespace kv::engine
