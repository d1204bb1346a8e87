// What a volume says of itself (its file system, geometry, serial and label), read read-only from the volume.
// Qt-free: the window lists drives with it, and any host may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::volume {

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
};

// Reads the details of a volume device or image, opening it read-only. The label is the one the desktop
// shows: FAT's root-folder label entry, else the boot sector's field ("NO NAME" is none); NTFS's $Volume
// name; exFAT's label entry. At most 64 KiB of a root folder are read for it. Empty when it cannot be opened
// (the code says why: 5 access denied...); type 0 when the boot sector names no file system known here.
std::optional<VolumeDetails> readVolumeDetails(const std::string& path, int* errorCode = nullptr);

// A label as it is shown: at most kMaxLabelChars characters, control and layout characters (bidirectional
// overrides, zero-width marks ...) shown as '_', blanks around it trimmed; UTF-8.
std::string cleanLabel(std::u16string_view label);

}  // namespace kv::volume
