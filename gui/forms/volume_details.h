// What the drive page shows of a volume, read from its boot sector (and a FAT32 volume's FSInfo sector).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::gui {

struct VolumeDetails {
    int fsType = 0;               // 0 none, 1 FAT12, 2 FAT16, 3 FAT32, 4 NTFS, 5 exFAT
    std::string fsName;           // "FAT32", "NTFS", "EXFAT"...; empty when not recognised
    std::string label;            // the boot sector's volume label, blanks trimmed; may be empty
    uint32_t serial = 0;
    uint32_t bytesPerSector = 0;
    uint64_t sectorsPerCluster = 0;
    uint64_t totalClusters = 0;
    std::optional<uint64_t> freeClusters;  // FAT32's FSInfo count when it is credible
    uint32_t fsInfoSector = 0;    // FAT32: where the FSInfo sector lies (0: none)
};

// Parses a boot sector (at least 512 bytes). Anything that is not a credible FAT, NTFS or exFAT boot
// sector gives fsType 0 and an empty name: the medium is hostile and nothing here trusts it further.
VolumeDetails parseBootSector(std::span<const uint8_t> sector);

// Takes the free-cluster count of a FAT32 FSInfo sector when its signatures hold and the count fits.
void applyFsInfo(VolumeDetails& details, std::span<const uint8_t> sector);

// Reads the details of a volume device or image, opening it read-only. Empty when it cannot be opened
// (the code says why: 5 access denied...).
std::optional<VolumeDetails> readVolumeDetails(const std::string& path, int* errorCode = nullptr);

}  // namespace kv::gui
