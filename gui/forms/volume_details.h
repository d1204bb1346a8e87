// What the drive page shows of a volume, read from its boot sector (and a FAT32 volume's FSInfo sector).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::gui {

// Where a volume keeps its label, in bytes from the volume's start, as its boot sector gives it.
struct LabelPlace {
    uint64_t rootBytes = 0;       // FAT12/16: the fixed root folder
    uint64_t rootLength = 0;
    uint32_t rootCluster = 0;     // FAT32 and exFAT: the root folder's first cluster
    uint64_t fatBytes = 0;        // FAT32 and exFAT: the first FAT
    uint64_t clusterHeap = 0;     // FAT32 and exFAT: where cluster 2 begins
    uint64_t clusterBytes = 0;
    uint64_t volumeRecordBytes = 0;  // NTFS: MFT record 3, $Volume
    uint32_t recordBytes = 0;
};

// The longest label shown, in characters: NTFS allows 32, FAT and exFAT 11.
inline constexpr size_t kMaxLabelChars = 32;

struct VolumeDetails {
    int fsType = 0;               // 0 none, 1 FAT12, 2 FAT16, 3 FAT32, 4 NTFS, 5 exFAT
    std::string fsName;           // "FAT32", "NTFS", "EXFAT"...; empty when not recognised
    std::string label;            // the volume's label (see readVolumeDetails); UTF-8, may be empty
    uint32_t serial = 0;
    uint32_t bytesPerSector = 0;
    uint64_t sectorsPerCluster = 0;
    uint64_t totalClusters = 0;
    std::optional<uint64_t> freeClusters;  // FAT32's FSInfo count when it is credible
    uint32_t fsInfoSector = 0;    // FAT32: where the FSInfo sector lies (0: none)
    LabelPlace labelPlace;        // where the label lives besides the boot sector
};

// Parses a boot sector (at least 512 bytes). Anything that is not a credible FAT, NTFS or exFAT boot
// sector gives fsType 0 and an empty name: the medium is hostile and nothing here trusts it further.
VolumeDetails parseBootSector(std::span<const uint8_t> sector);

// Takes the free-cluster count of a FAT32 FSInfo sector when its signatures hold and the count fits.
void applyFsInfo(VolumeDetails& details, std::span<const uint8_t> sector);

// A label as the window shows it: at most kMaxLabelChars characters, control and layout characters
// (bidirectional overrides, zero-width marks ...) shown as '_', blanks around it trimmed; UTF-8.
std::string cleanLabel(std::u16string_view label);

// The label entry of a FAT root folder's entries (attribute volume-id, not a long name); nullopt when the
// entries end without one. The 11 name bytes are code page 437.
std::optional<std::string> fatLabelEntry(std::span<const uint8_t> entries);
// The label entry (type 0x83) of an exFAT root folder's entries; nullopt when they end without one.
std::optional<std::string> exfatLabelEntry(std::span<const uint8_t> entries);
// The name of an NTFS $Volume record ($VOLUME_NAME); the record's fix-ups are applied in place. Empty when
// the record is damaged or has no name.
std::string ntfsVolumeName(std::span<uint8_t> record);

// Reads the details of a volume device or image, opening it read-only. The label is the one the desktop
// shows: FAT's root-folder label entry, else the boot sector's field ("NO NAME" is none); NTFS's $Volume
// name; exFAT's label entry. At most 64 KiB of a root folder are read for it. Empty when it cannot be opened
// (the code says why: 5 access denied...).
std::optional<VolumeDetails> readVolumeDetails(const std::string& path, int* errorCode = nullptr);

}  // namespace kv::gui
