// The lost-partition search's parsers, over bytes only: whether a sector looks like a boot sector, and the
// record of one boot sector found on a disk. No device is touched here, so tests and fuzzers feed bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvane/records.h"

namespace kv::engine {

// True for a sector that ends in 0x55 0xAA at byte 510 and begins with a jump (0xEB or 0xE9).
bool looksLikeBootSector(std::span<const uint8_t> sector);

// The record of a boot sector found at `lba` of a disk: FAT12/16/32 and NTFS with 512, 1024, 2048 or
// 4096 bytes per sector; nothing for any other sector (exFAT included).
std::optional<LostPartitionRecord> makeLostPartitionRecord(std::span<const uint8_t> sector, uint8_t diskNumber,
                                                           uint64_t lba, int16_t index);

}  // namespace kv::engine
