// The boot-sector classifier: a pure function over the bytes of sector 0, shared by detection and its fuzzer.
#include <algorithm>
#include <cstring>

#include "detect.h"
#include "kelvane/bytes.h"
#include "kelvane/codes.h"
#include "kelvane/sectors.h"

namespace kv::engine {

namespace {

bool startsWith(std::span<const uint8_t> b, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return offset <= b.size() && length <= b.size() - offset && std::memcmp(b.data() + offset, text, length) == 0;
}

template <size_t N>
void copyText(std::array<char, N>& out, std::span<const uint8_t> b, size_t offset, size_t length) {
    out.fill('\0');
    const size_t n = std::min(length, N - 1);
    if (offset > b.size() || n > b.size() - offset) return;
    std::memcpy(out.data(), b.data() + offset, n);
}

// exFAT keeps its sizes as powers of two; a shift this large describes no real volume.
uint32_t powerOfTwo(uint8_t shift) { return shift < 32 ? (uint32_t{1} << shift) : 0; }

constexpr uint32_t kFat12Limit = 4085;
constexpr uint32_t kFat16Limit = 65525;

}  // namespace

BootSectorInfo parseBootSector(std::span<const uint8_t> sector) {
    BootSectorInfo info;
    if (sector.size() < kBootSectorSize) return info;

    const bool ntfs = startsWith(sector, 3, "NTFS");
    if (startsWith(sector, 3, "EXFAT")) {
        info.fsType = kFsExfat;
        info.bytesPerSector = powerOfTwo(sector[108]);     // BytesPerSectorShift
        info.sectorsPerCluster = powerOfTwo(sector[109]);  // SectorsPerClusterShift
        info.fatCount = sector[110];
        info.totalSectors = le64(sector, 72);               // VolumeLength
        copyText(info.fileSystem, sector, 3, 8);
        return info;
    }

    const uint16_t bytesPerSector = le16(sector, 11);  // BPB_BytsPerSec
    const uint8_t sectorsPerCluster = sector[13];       // BPB_SecPerClus
    const uint16_t reservedSectors = le16(sector, 14);  // BPB_RsvdSecCnt
    const uint8_t fatCount = sector[16];                // BPB_NumFATs
    const uint16_t rootEntries = le16(sector, 17);      // BPB_RootEntCnt
    const uint16_t totalSectors16 = le16(sector, 19);   // BPB_TotSec16
    const uint16_t sectorsPerFat16 = le16(sector, 22);  // BPB_FATSz16
    const uint32_t totalSectors32 = le32(sector, 32);   // BPB_TotSec32
    const uint32_t sectorsPerFat32 = le32(sector, 36);  // BPB_FATSz32

    info.bytesPerSector = bytesPerSector;
    info.sectorsPerCluster = sectorsPerCluster;
    info.reservedSectors = reservedSectors;
    info.fatCount = fatCount;
    info.rootDirEntries = rootEntries;

    if (ntfs) {
        // NTFS has no FAT area: its size is the 64-bit count and no cluster arithmetic applies.
        info.fsType = kFsNtfs;
        info.totalSectors = le64(sector, 40);
        copyText(info.fileSystem, sector, 3, 8);
        return info;
    }

    uint64_t rootDirSectors = 0;
    if (bytesPerSector != 0) {
        rootDirSectors = sectorsFor(uint64_t{rootEntries} * 32, bytesPerSector);
    } else {
        info.noFatData = true;
    }
    info.sectorsPerFat = sectorsPerFat16 != 0 ? sectorsPerFat16 : sectorsPerFat32;
    info.totalSectors = totalSectors16 != 0 ? totalSectors16 : totalSectors32;

    const bool fat32Layout = sectorsPerFat16 == 0;
    copyText(info.label, sector, fat32Layout ? 71 : 43, 11);
    copyText(info.fileSystem, sector, fat32Layout ? 82 : 54, 8);

    if (sectorsPerCluster == 0) {
        info.noFatData = true;
        info.clusterCount = 0;
    } else {
        // All terms are 64-bit products of at most 32-bit fields, so the sum cannot overflow. A FAT area
        // larger than the volume leaves no data clusters: such a sector carries no usable FAT data.
        const uint64_t metaSectors = uint64_t{reservedSectors} + uint64_t{fatCount} * info.sectorsPerFat + rootDirSectors;
        if (metaSectors > info.totalSectors) {
            info.noFatData = true;
            info.clusterCount = 0;
        } else {
            info.clusterCount = static_cast<uint32_t>((info.totalSectors - metaSectors) / sectorsPerCluster);
        }
    }

    if (info.clusterCount < kFat12Limit) info.fsType = kFsFat12;
    else if (info.clusterCount < kFat16Limit) info.fsType = kFsFat16;
    else info.fsType = kFsFat32;
    return info;
}

}  // namespace kv::engine
