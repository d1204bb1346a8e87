// The old-system path: logical drives through the absolute disk services, physical disks through the BIOS extensions.
#include "oldsystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "kelvane/codes.h"

namespace kv::blockrw {
namespace {

namespace legacy = platform::legacy;

// One request moves at most this many sectors: the limit of the BIOS extended read, kept for both
// services so a long transfer is a few requests rather than one the old system would refuse.
constexpr uint16_t kMaxSectorsPerRequest = 127;

using SectorRequest = std::function<int(uint64_t startSector, uint16_t sectorCount, std::span<uint8_t> buffer)>;

// Fills out from sector on, whole sectors straight into it and a last partial sector through a bounce
// sector. Every request starts before the end of the medium; what lies beyond it reads as zeros.
int readThroughRequests(uint64_t sector, const legacy::MediumParameters& parameters, uint64_t byteOffset,
                        std::span<uint8_t> out, const SectorRequest& request) {
    const uint32_t sectorSize = parameters.bytesPerSector;
    const uint64_t available = std::min<uint64_t>(out.size(), parameters.totalBytes - byteOffset);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available), out.end(), uint8_t{0});
    uint64_t done = 0;
    uint64_t current = sector;
    while (done < available) {
        const uint64_t remaining = available - done;
        if (remaining >= sectorSize) {
            const auto sectorCount = static_cast<uint16_t>(std::min<uint64_t>(remaining / sectorSize, kMaxSectorsPerRequest));
            const size_t bytes = size_t{sectorCount} * sectorSize;
            if (const int rc = request(current, sectorCount, out.subspan(done, bytes)); rc != 0) return rc;
            done += bytes;
            current += sectorCount;
        } else {
            std::vector<uint8_t> bounce(sectorSize);
            if (const int rc = request(current, 1, bounce); rc != 0) return rc;
            std::memcpy(out.data() + done, bounce.data(), remaining);
            done += remaining;
        }
    }
    return 0;
}

}  // namespace

std::optional<legacy::MediumParameters> oldSystemParameters(const Medium& medium) {
    return medium.kind == MediumKind::Disk ? legacy::int13Parameters(medium.biosDisk)
                                           : legacy::driveParameters(medium.driveNumber);
}

int oldSystemRead(const Medium& medium, uint64_t sector, void* buffer, size_t bufferSize, Amount amount) {
    const bool isDisk = medium.kind == MediumKind::Disk;
    const auto parameters = oldSystemParameters(medium);
    if (!parameters) return isDisk ? kBiosDiskFailure : int{kDeviceGone};
    size_t byteCount = 0;
    uint64_t byteOffset = 0;
    if (!byteCountOf(amount, parameters->bytesPerSector, bufferSize, byteCount) ||
        !byteOffsetOf(sector, parameters->bytesPerSector, byteCount, byteOffset))
        return kInvalidParameter;
    // The drive service addresses sectors in 32 bits: a sector it cannot name is refused rather than
    // wrapped round to another one.
    const uint64_t lastSector = sector + (byteCount - 1) / parameters->bytesPerSector;
    if (!isDisk && lastSector > UINT32_MAX) return kInvalidParameter;
    if (byteOffset >= parameters->totalBytes) return isDisk ? kBiosDiskFailure : int{kErrorCrc};

    const std::span out(static_cast<uint8_t*>(buffer), byteCount);
    if (isDisk) {
        return readThroughRequests(sector, *parameters, byteOffset, out,
                                   [&](uint64_t start, uint16_t count, std::span<uint8_t> part) {
                                       return legacy::readInt13(medium.biosDisk, start, count, part) == 0
                                                  ? 0 : kBiosDiskFailure;
                                   });
    }
    return readThroughRequests(sector, *parameters, byteOffset, out,
                               [&](uint64_t start, uint16_t count, std::span<uint8_t> part) {
                                   return legacy::absoluteDiskRead(medium.driveNumber, static_cast<uint32_t>(start),
                                                                   count, part);
                               });
}

int oldSystemWrite(const Medium& medium, uint64_t sector, const void* buffer, size_t bufferSize, uint16_t writeKind) {
    // The BIOS extensions were used for reading only.
    if (medium.kind == MediumKind::Disk) return kBiosDiskFailure;
    const auto parameters = oldSystemParameters(medium);
    if (!parameters) return kDeviceGone;
    if (parameters->bytesPerSector > bufferSize) return kInvalidParameter;
    if (sector > UINT32_MAX) return kInvalidParameter;

    using legacy::IoctlCategory;
    const uint8_t drive = medium.driveNumber;
    // The FAT32-aware form first; systems that predate it know only the classic one.
    int rc = legacy::lockLogicalVolume(drive, 0, 0, IoctlCategory::Fat32Aware);
    if (rc != 0) rc = legacy::lockLogicalVolume(drive, 0, 0, IoctlCategory::Classic);
    if (rc != 0) return rc;  // a volume that cannot be locked is never written

    const std::span data(static_cast<const uint8_t*>(buffer), parameters->bytesPerSector);
    const int writeResult = legacy::absoluteDiskWrite(drive, static_cast<uint32_t>(sector), 1, data, writeKind);

    int unlockResult = legacy::unlockLogicalVolume(drive, IoctlCategory::Fat32Aware);
    if (unlockResult != 0) unlockResult = legacy::unlockLogicalVolume(drive, IoctlCategory::Classic);
    return unlockResult != 0 ? unlockResult : writeResult;
}

}  // namespace kv::blockrw
