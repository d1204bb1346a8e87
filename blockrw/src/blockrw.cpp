// blockrw's exports: opening drives, disks and images, sector transfers, the sector size and the geometry.
#include <filesystem>
#include <span>

#include "kelvane/blockrw.h"
#include "kelvane/codes.h"
#include "media.h"
#include "oldsystem.h"
#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/legacy.h"

namespace kv::blockrw {
namespace {

namespace legacy = platform::legacy;

// Scans, previews and saves must never write, so every medium is opened read-only.
int openReadOnly(Medium& medium, const std::string& path) {
    medium.path = path;
    return medium.device.open(path, platform::RawDevice::Access::Read);
}

int publish(std::unique_ptr<Medium> medium, KvHandle* handle) {
    *handle = addMedium(std::move(medium));
    return 0;
}

int openResolved(MediumKind kind, const std::optional<platform::DeviceEntry>& entry, KvHandle* handle) {
    if (!entry) return kDeviceGone;
    auto medium = std::make_unique<Medium>();
    medium->kind = kind;
    if (const int rc = openReadOnly(*medium, entry->path); rc != 0) return rc;
    return publish(std::move(medium), handle);
}

int closeMedium(KvHandle handle) {
    std::shared_ptr<Medium> medium = takeMedium(handle);
    if (!medium) return kErrorInvalidHandle;
    // A transfer still running on another thread holds its own reference; whoever lets go last closes
    // the descriptor in the medium's destructor. use_count() is no synchronisation (a relaxed load), so
    // closing here on its word would race with the reader's last use of the descriptor.
    medium.reset();
    return 0;
}

int readTransfer(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize, Amount amount) {
    if (buffer == nullptr) return kInvalidParameter;
    const auto medium = findMedium(handle);
    if (!medium) return kErrorInvalidHandle;
    if (medium->oldSystem) return oldSystemRead(*medium, sector, buffer, bufferSize, amount);
    // One load, so a size set on another thread cannot change the offset's factor halfway.
    const uint32_t sectorSize = gSectorSize.load();
    size_t byteCount = 0;
    uint64_t byteOffset = 0;
    if (!byteCountOf(amount, sectorSize, bufferSize, byteCount) ||
        !byteOffsetOf(sector, sectorSize, byteCount, byteOffset))
        return kInvalidParameter;
    return medium->device.readAt(byteOffset, std::span(static_cast<uint8_t*>(buffer), byteCount));
}

int writeTransfer(KvHandle handle, uint64_t sector, const void* buffer, size_t bufferSize, uint16_t writeKind) {
    if (buffer == nullptr) return kInvalidParameter;
    const auto medium = findMedium(handle);
    if (!medium) return kErrorInvalidHandle;
    if (medium->oldSystem) return oldSystemWrite(*medium, sector, buffer, bufferSize, writeKind);
    const uint32_t sectorSize = gSectorSize.load();
    uint64_t byteOffset = 0;
    if (sectorSize > bufferSize || !byteOffsetOf(sector, sectorSize, sectorSize, byteOffset))
        return kInvalidParameter;
    // The volume lock is held for this one write: taken, written, flushed, let go.
    platform::VolumeLock lock;
    if (const int rc = lock.acquire(medium->path); rc != 0) return rc;
    // The path was looked up when the medium was opened; what stands there now must still be it.
    if (!platform::sameMedium(lock.device().fd(), medium->device.fd())) return kDeviceRemoved;
    return lock.writeWithin(byteOffset, std::span(static_cast<const uint8_t*>(buffer), sectorSize));
}

}  // namespace
}  // namespace kv::blockrw

using namespace kv::blockrw;

KV_EXPORT int OpenDriveRaw(char driveLetter, KvHandle* handle) {
    if (handle == nullptr) return kv::kInvalidParameter;
    *handle = 0;
    if (oldSystemRequested()) {
        // The old services are reached without opening the drive; a letter they cannot serve fails on use.
        const uint8_t driveNumber = legacy::driveNumberOf(driveLetter);
        if (driveNumber == 0) return kv::kDeviceGone;
        auto medium = std::make_unique<Medium>();
        medium->kind = MediumKind::Drive;
        medium->oldSystem = true;
        medium->driveNumber = driveNumber;
        return publish(std::move(medium), handle);
    }
    return openResolved(MediumKind::Drive, kv::platform::resolveDrive(driveLetter), handle);
}

KV_EXPORT int OpenDiscRaw(uint8_t diskNumber, KvHandle* handle) {
    if (handle == nullptr) return kv::kInvalidParameter;
    *handle = 0;
    if (oldSystemRequested()) {
        const uint8_t biosDisk = legacy::biosDiskOf(diskNumber);
        if (biosDisk == 0 || !legacy::checkInt13Extensions(biosDisk)) return kBiosDiskFailure;
        auto medium = std::make_unique<Medium>();
        medium->kind = MediumKind::Disk;
        medium->oldSystem = true;
        medium->biosDisk = biosDisk;
        return publish(std::move(medium), handle);
    }
    return openResolved(MediumKind::Disk, kv::platform::resolveDisk(diskNumber), handle);
}

KV_EXPORT int OpenImage(const char* path, KvHandle* handle) {
    if (handle == nullptr) return kv::kInvalidParameter;
    *handle = 0;
    if (path == nullptr || path[0] == '\0') return kv::kDeviceGone;
    auto entry = kv::platform::resolveDevicePath(path);
    // The table takes image files by absolute path; a relative one is taken from the working folder,
    // as the system's own file open would.
    if (!entry && path[0] != '/' && path[0] != '\\') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error) entry = kv::platform::resolveDevicePath(absolute.string());
    }
    return openResolved(MediumKind::Image, entry, handle);
}

KV_EXPORT int CloseDriveRaw(KvHandle handle) { return closeMedium(handle); }

KV_EXPORT int CloseDiscRaw(KvHandle handle) { return closeMedium(handle); }

// Nonzero on success, as the callers of this one have always expected.
KV_EXPORT int CloseImage(KvHandle handle) { return closeMedium(handle) == 0 ? 1 : 0; }

KV_EXPORT int ReadSector(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize) {
    return readTransfer(handle, sector, buffer, bufferSize, Amount{1, true});
}

KV_EXPORT int ReadSector_Ext(KvHandle handle, uint64_t sector, void* buffer, uint32_t byteCount) {
    return readTransfer(handle, sector, buffer, byteCount, Amount{byteCount, false});
}

KV_EXPORT int ReadSectorImage(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize) {
    return readTransfer(handle, sector, buffer, bufferSize, Amount{1, true});
}

KV_EXPORT int ReadPhysicalSector(KvHandle handle, uint64_t sector, void* buffer, uint32_t sectorCount,
                                 size_t bufferSize) {
    return readTransfer(handle, sector, buffer, bufferSize, Amount{sectorCount, true});
}

KV_EXPORT int WriteSector(KvHandle handle, uint64_t sector, const void* buffer, size_t bufferSize,
                          uint16_t writeKind) {
    return writeTransfer(handle, sector, buffer, bufferSize, writeKind);
}

KV_EXPORT int WriteSectorImage(KvHandle handle, uint64_t sector, const void* buffer, size_t bufferSize) {
    return writeTransfer(handle, sector, buffer, bufferSize, legacy::kWriteOther);
}

KV_EXPORT int SetSectorSize(int size) {
    if (isSupportedSectorSize(size)) gSectorSize.store(static_cast<uint32_t>(size));
    return static_cast<int>(gSectorSize.load());
}

KV_EXPORT int GetSectorSize() { return static_cast<int>(gSectorSize.load()); }

KV_EXPORT int ReadDiskGeometry(KvHandle handle, int64_t* cylinders, uint32_t* tracksPerCylinder,
                               uint32_t* sectorsPerTrack, uint32_t* bytesPerSector) {
    constexpr int kFailed = 1;
    if (cylinders == nullptr || tracksPerCylinder == nullptr || sectorsPerTrack == nullptr || bytesPerSector == nullptr)
        return kFailed;
    const auto medium = findMedium(handle);
    // The old system had no geometry request.
    if (!medium || medium->oldSystem) return kFailed;
    const kv::platform::Geometry geometry = medium->device.geometry();
    if (geometry.bytesPerSector == 0) return kFailed;
    *cylinders = static_cast<int64_t>(geometry.cylinders);
    *tracksPerCylinder = geometry.tracksPerCylinder;
    *sectorsPerTrack = geometry.sectorsPerTrack;
    *bytesPerSector = geometry.bytesPerSector;
    return 0;
}

KV_EXPORT uint64_t GetMediumSize(KvHandle handle) {
    const auto medium = findMedium(handle);
    if (!medium) return 0;
    if (medium->oldSystem) {
        const auto parameters = oldSystemParameters(*medium);
        return parameters ? parameters->totalBytes : 0;
    }
    return medium->device.sizeBytes();
}
