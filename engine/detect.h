// File-system detection: the boot-sector classifier (pure, over bytes) and the read of sector 0 through
// blockrw.so, which is loaded by name for the one detection and freed again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>


namespace kv::engine {

inline constexpr size_t kBootSectorSize = 512;

// What the classifier learns from one boot sector.
struct BootSectorInfo {
    int fsType = 0;                 // kv::FsType; 0 only for a sector shorter than 512 bytes
    uint32_t bytesPerSector = 0;    // FAT and NTFS: BPB_BytsPerSec; exFAT: 2^BytesPerSectorShift
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t rootDirEntries = 0;
    uint32_t sectorsPerFat = 0;     // the 16-bit value, else the 32-bit one
    uint64_t totalSectors = 0;      // the 16-bit value, else the 32-bit one; NTFS: the 64-bit one
    uint32_t clusterCount = 0;      // FAT only; 0 when the FAT area does not fit the volume
    bool noFatData = false;         // bytes per sector or sectors per cluster 0, or the FAT area too big
    std::array<char, 12> label{};   // FAT volume label (the FAT32 or FAT12/16 place), zero-terminated
    std::array<char, 9> fileSystem{};  // the boot sector's type text, zero-terminated
};

// Classifies a boot sector: "NTFS" or "EXFAT" at byte 3 name the type, otherwise the cluster count
// decides: below 4085 FAT12, below 65525 FAT16, else FAT32.
BootSectorInfo parseBootSector(std::span<const uint8_t> sector);

// One detection of a drive letter or an image file.
struct Detection {
    int fsType = 0;         // 0 when the sector could not be read
    uint32_t lastError = 0; // the engine's last error afterwards: the type, or the failure's code
    BootSectorInfo boot;
};

// A drive letter of 0 or ' ' selects the image file. blockrw missing or lacking its exports: type 0,
// error 1. An open failing with 32 is tried three more times, 50 ms apart; a failed open gives its code,
// a failed read error 0. An image path longer than the platform allows gives 206 without an open.
Detection detectFileSystem(char driveLetter, std::string_view imagePath);

}  // namespace kv::engine
