// File-system detection: classifying a boot sector and reading sector 0 of a drive or image through blockrw.
#include "detect.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "kelvane/blockrw.h"
#include "kelvane/codes.h"
#include "platform/library.h"
#include "platform/system.h"

namespace kv::engine {

namespace {

// The caller has checked that offset + width lies inside the span.
uint16_t le16(std::span<const uint8_t> b, size_t offset) {
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}
uint32_t le32(std::span<const uint8_t> b, size_t offset) {
    return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
           (static_cast<uint32_t>(b[offset + 2]) << 16) | (static_cast<uint32_t>(b[offset + 3]) << 24);
}
uint64_t le64(std::span<const uint8_t> b, size_t offset) {
    return static_cast<uint64_t>(le32(b, offset)) | (static_cast<uint64_t>(le32(b, offset + 4)) << 32);
}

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
        rootDirSectors = (uint64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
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

Detection detectFileSystem(char driveLetter, std::string_view imagePath) {
    using namespace std::chrono_literals;
    Detection result;
    const bool useImage = driveLetter == 0 || driveLetter == ' ';
    // The path is handed on as a C string: a longer one than the platform opens is refused, not cut.
    if (useImage && !pathFits(imagePath)) {
        result.lastError = kPathTooLong;
        return result;
    }

    std::unique_ptr<platform::Library> blockrw = platform::Library::load("blockrw");
    if (!blockrw) {
        platform::debugOutput("LoadLibrary failed. Last error 2\n");
        result.lastError = 1;
        return result;
    }
    auto openDrive = blockrw->get<decltype(&OpenDriveRaw)>("OpenDriveRaw");
    auto openImage = blockrw->get<decltype(&OpenImage)>("OpenImage");
    auto closeDrive = blockrw->get<decltype(&CloseDriveRaw)>("CloseDriveRaw");
    auto closeImage = blockrw->get<decltype(&CloseImage)>("CloseImage");
    auto readDrive = blockrw->get<decltype(&ReadSector)>("ReadSector");
    auto readImage = blockrw->get<decltype(&ReadSectorImage)>("ReadSectorImage");
    auto getSectorSize = blockrw->get<decltype(&GetSectorSize)>("GetSectorSize");
    const bool bound = useImage ? (openImage && closeImage && readImage) : (openDrive && closeDrive && readDrive);
    if (!bound) {
        platform::debugOutput("GetProcAddress failed. Last error 127\n");
        result.lastError = 1;
        return result;
    }

    const std::string path(imagePath);
    KvHandle handle = 0;
    auto open = [&] { return useImage ? openImage(path.c_str(), &handle) : openDrive(driveLetter, &handle); };
    if (!useImage) platform::debugOutput(std::string("Salvor::GetFileSystem Drive= ") + driveLetter + "\n");
    int openResult = open();
    // Another process may hold the drive for a moment (a sharing violation): try three more times.
    for (int retry = 0; retry < 3 && openResult == kErrorSharingViolation; ++retry) {
        std::this_thread::sleep_for(50ms);
        openResult = open();
    }
    if (openResult != 0) {
        platform::debugOutput("fnProcOpenImage/fnProcOpen failed. Last error " + std::to_string(openResult) + "\n");
        result.lastError = static_cast<uint32_t>(openResult);
        return result;
    }

    // One sector of blockrw's current size (a running plug-in may have set it), never less than a boot sector.
    int sectorSize = getSectorSize ? getSectorSize() : 512;
    if (sectorSize < static_cast<int>(kBootSectorSize) || sectorSize > 4096) sectorSize = kBootSectorSize;
    std::vector<uint8_t> buffer(static_cast<size_t>(sectorSize), 0);
    const int readResult = useImage ? readImage(handle, 0, buffer.data(), buffer.size())
                                    : readDrive(handle, 0, buffer.data(), buffer.size());
    if (readResult != 0) {
        platform::debugOutput("fnProcReadSector failed. Last error " + std::to_string(readResult) + "\n");
    } else {
        result.boot = parseBootSector(buffer);
        result.fsType = result.boot.fsType;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    if (useImage) closeImage(handle);
    else closeDrive(handle);
    result.lastError = static_cast<uint32_t>(result.fsType);
    return result;
}

}  // namespace kv::engine
