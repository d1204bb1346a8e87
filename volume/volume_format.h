// The pure parsers behind readVolumeDetails: boot sectors, the FSInfo sector, and the label records of FAT,
// exFAT and NTFS, each over bytes a test or a fuzzer hands them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "volume/volume_details.h"

namespace kv::volume {

// Where a volume keeps its label, in bytes from the volume's start, as its boot sector gives it.
struct LabelPlace {
    uint64_t rootFolderByteOffset = 0;  // FAT12/16: the fixed root folder
    uint64_t rootFolderLengthBytes = 0;
    uint32_t rootCluster = 0;           // FAT32 and exFAT: the root folder's first cluster
    uint64_t fatByteOffset = 0;         // FAT32 and exFAT: the first FAT
    uint64_t clusterHeapByteOffset = 0; // FAT32 and exFAT: where cluster 2 begins
    uint64_t bytesPerCluster = 0;       // FAT32 and exFAT; 0 for the fixed root folder
    uint64_t volumeRecordByteOffset = 0;  // NTFS: the $Volume record
    uint32_t recordSizeBytes = 0;       // NTFS: 0 when the boot sector gives no usable record size
};

// What one boot sector tells: the details it holds, where the label lives, and where FAT32 keeps FSInfo.
struct BootSectorDetails {
    VolumeDetails details;
    LabelPlace labelPlace;
    uint32_t fsInfoSector = 0;  // FAT32: the FSInfo sector's number (0: none)
};

// Reads `out.size()` bytes at a byte offset of the volume; false when they could not all be read.
using ReadAt = std::function<bool(uint64_t byteOffset, std::span<uint8_t> out)>;

// The details of the volume `readAt` reads: its boot sector, a FAT32 volume's FSInfo sector, and its label
// where the boot sector says it lives (at most 64 KiB of a root folder, a chain followed while each link
// names a cluster of the volume). Type 0 when the boot sector cannot be read or names nothing known here.
VolumeDetails readDetails(const ReadAt& readAt);

// Parses a boot sector (at least 512 bytes). Anything that is not a credible FAT, NTFS or exFAT boot
// sector gives fsType 0 and an empty name: the medium is hostile and nothing here trusts it further.
BootSectorDetails parseBootSector(std::span<const uint8_t> sector);

// Takes the free-cluster count of a FAT32 FSInfo sector when its signatures hold and the count fits.
void applyFsInfo(VolumeDetails& details, std::span<const uint8_t> sector);

// The label entry of a FAT root folder's entries (attribute volume-id, not a long name, not deleted);
// nullopt when the entries end without one. The 11 name bytes are code page 437.
std::optional<std::string> fatLabelEntry(std::span<const uint8_t> entries);
// The label entry (type 0x83) of an exFAT root folder's entries; nullopt when they end without one.
std::optional<std::string> exfatLabelEntry(std::span<const uint8_t> entries);
// The name of an NTFS $Volume record ($VOLUME_NAME); the record's fix-ups are applied in place. Empty when
// the record is damaged or has no name.
std::string ntfsVolumeName(std::span<uint8_t> record);

}  // namespace kv::volume
