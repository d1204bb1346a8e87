// The volume lock for writes and the old-system sector services, served from the device table.
#include "platform/legacy.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "kelvane/codes.h"
#include "platform/devices.h"

namespace kv::platform {

// Any lock already held is released before the new open. device_ only takes the opened device at
// the end, so each early return leaves the local RawDevice to close as it goes out of scope.
int VolumeLock::acquire(const std::string& path) {
    release();
    RawDevice device;
    // ReadWrite opens a block device with O_EXCL, which the kernel refuses while it is mounted or held.
    if (const int rc = device.open(path, RawDevice::Access::ReadWrite); rc != 0) return rc;
    struct stat st {};
    if (::fstat(device.fd(), &st) != 0) return winErrorFromErrno(errno, path);
    // An image file has no O_EXCL of its own: an exclusive flock stands in for the volume lock.
    if (S_ISREG(st.st_mode) && ::flock(device.fd(), LOCK_EX | LOCK_NB) != 0) {
        // errno is saved at once so that no later call can change it before it is mapped.
        const int err = errno;
        // EWOULDBLOCK means another open file already holds the exclusive flock, which is reported
        // as a sharing violation (32). Any other errno goes through the shared table.
        return err == EWOULDBLOCK ? kErrorSharingViolation : winErrorFromErrno(err, path);
    }
    // An flock belongs to the open file, so it stays held for as long as device_ keeps this
    // descriptor open.
    device_ = std::move(device);
    return 0;
}

// On success the bytes have been written and fsynced. If the write succeeds but the flush fails,
// the flush error is returned even though the data has already reached the medium.
int VolumeLock::writeWithin(uint64_t byteOffset, std::span<const uint8_t> data) {
    if (!held()) return legacy::kErrorNotLocked;
    // writeAt refuses (23) any byte beyond the medium before it writes one.
    if (const int rc = device_.writeAt(byteOffset, data); rc != 0) return rc;
    return device_.flush();
}

namespace legacy {
namespace {

// Drive numbers count from 1, so 1 gives 'A' and 3 gives 'C'. A 0 or anything above 26 has no
// drive.
std::optional<std::string> drivePath(uint8_t driveNumber) {
    if (driveNumber < 1 || driveNumber > 26) return std::nullopt;
    const auto entry = resolveDrive(static_cast<char>('A' + driveNumber - 1));
    if (!entry) return std::nullopt;
    return entry->path;
}

// BIOS disk 0x80 is table disk 0 and 0x81 is disk 1. Numbers below 0x80 give no path.
std::optional<std::string> diskPath(uint8_t biosDisk) {
    if (biosDisk < 0x80) return std::nullopt;
    const auto entry = resolveDisk(biosDisk - 0x80);
    if (!entry) return std::nullopt;
    return entry->path;
}

// Opens the medium read-only for each query. A zero sector size is refused here so that callers
// never divide by it.
std::optional<MediumParameters> parametersOf(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    RawDevice device;
    if (device.open(*path, RawDevice::Access::Read) != 0) return std::nullopt;
    MediumParameters parameters;
    parameters.bytesPerSector = device.geometry().bytesPerSector;
    parameters.totalBytes = device.sizeBytes();
    if (parameters.bytesPerSector == 0) return std::nullopt;
    return parameters;
}

// The byte range of sectorCount sectors from startSector; false when it cannot be expressed.
bool sectorRange(uint64_t startSector, uint16_t sectorCount, uint32_t bytesPerSector, size_t bufferBytes,
                 uint64_t& byteOffset, size_t& byteCount) {
    // For example, 4 sectors of 512 bytes want 2048 bytes; a 1024-byte buffer makes this false.
    // The product of a 16-bit count and a 32-bit size always fits in 64 bits.
    if (sectorCount == 0 || bytesPerSector == 0) return false;
    const uint64_t wanted = uint64_t{sectorCount} * bytesPerSector;
    if (wanted > bufferBytes) return false;
    // Keeps startSector * bytesPerSector + wanted within INT64_MAX, so both the offset and the end
    // of the range fit in off_t.
    if (startSector > (uint64_t{INT64_MAX} - wanted) / bytesPerSector) return false;
    byteOffset = startSector * bytesPerSector;
    byteCount = static_cast<size_t>(wanted);
    return true;
}

// The device is opened afresh on each call. Only the first byteCount bytes of buffer are filled,
// and readAt zeroes any part of them that lies past the end of the medium.
int readSectors(const std::optional<std::string>& path, uint64_t startSector, uint16_t sectorCount,
                std::span<uint8_t> buffer) {
    if (!path) return kDeviceGone;
    RawDevice device;
    if (const int rc = device.open(*path, RawDevice::Access::Read); rc != 0) return rc;
    uint64_t byteOffset = 0;
    size_t byteCount = 0;
    if (!sectorRange(startSector, sectorCount, device.geometry().bytesPerSector, buffer.size(), byteOffset, byteCount))
        return kInvalidParameter;
    return device.readAt(byteOffset, buffer.first(byteCount));
}

// depth counts nested locks on one drive. Erasing the entry destroys its VolumeLock.
struct HeldVolume {
    VolumeLock lock;
    unsigned depth = 0;
};

std::mutex gMutex;                           // guards the two tables below
std::map<uint8_t, HeldVolume> gHeldVolumes;  // by drive number
// The kind of the last successful write on each drive, masked to kWriteFile. Unlocking the drive
// does not remove the entry.
std::map<uint8_t, uint16_t> gLastWriteKinds;

}  // namespace

std::optional<MediumParameters> driveParameters(uint8_t driveNumber) { return parametersOf(drivePath(driveNumber)); }

std::optional<MediumParameters> int13Parameters(uint8_t biosDisk) { return parametersOf(diskPath(biosDisk)); }

int absoluteDiskRead(uint8_t driveNumber, uint32_t startSector, uint16_t sectorCount, std::span<uint8_t> buffer) {
    return readSectors(drivePath(driveNumber), startSector, sectorCount, buffer);
}

// The whole write runs under gMutex, so an unlock on another thread cannot erase the held volume
// in the middle of it. The drive must have been locked first.
int absoluteDiskWrite(uint8_t driveNumber, uint32_t startSector, uint16_t sectorCount,
                      std::span<const uint8_t> data, uint16_t writeKind) {
    std::lock_guard guard(gMutex);
    const auto held = gHeldVolumes.find(driveNumber);
    if (held == gHeldVolumes.end()) return kErrorNotLocked;
    const RawDevice& device = held->second.lock.device();
    uint64_t byteOffset = 0;
    size_t byteCount = 0;
    if (!sectorRange(startSector, sectorCount, device.geometry().bytesPerSector, data.size(), byteOffset, byteCount))
        return kInvalidParameter;
    // Only the bytes that the sectors cover are written; any extra bytes in data are ignored.
    const int rc = held->second.lock.writeWithin(byteOffset, data.first(byteCount));
    // A failed write leaves the kind recorded by the previous write.
    if (rc == 0) gLastWriteKinds[driveNumber] = writeKind & kWriteFile;
    return rc;
}

// Only lock level 0 is accepted. Locking a drive that is already held just deepens the count
// without reopening it: two locks followed by one unlock leave the drive held.
int lockLogicalVolume(uint8_t driveNumber, uint8_t lockLevel, uint16_t permissions, IoctlCategory category) {
    if (lockLevel != 0) return kInvalidParameter;
    std::lock_guard guard(gMutex);
    if (const auto held = gHeldVolumes.find(driveNumber); held != gHeldVolumes.end()) {
        ++held->second.depth;
        return 0;
    }
    const auto path = drivePath(driveNumber);
    if (!path) return kDeviceGone;
    HeldVolume volume;
    // A failed acquire adds no entry, so the drive stays unlocked.
    if (const int rc = volume.lock.acquire(*path); rc != 0) return rc;
    volume.depth = 1;
    gHeldVolumes.emplace(driveNumber, std::move(volume));
    return 0;
}

int unlockLogicalVolume(uint8_t driveNumber, IoctlCategory category) {
    std::lock_guard guard(gMutex);
    const auto held = gHeldVolumes.find(driveNumber);
    if (held == gHeldVolumes.end()) return kErrorNotLocked;
    // The entry, and with it the volume lock, goes when the last nested unlock brings depth to
    // zero.
    if (--held->second.depth == 0) gHeldVolumes.erase(held);
    return 0;
}

// A drive with no successful write yet reports kWriteOther.
uint16_t lastWriteKind(uint8_t driveNumber) {
    std::lock_guard guard(gMutex);
    const auto found = gLastWriteKinds.find(driveNumber);
    return found == gLastWriteKinds.end() ? uint16_t{kWriteOther} : found->second;
}

// True exactly when the disk resolves to a path that opens with a nonzero sector size.
bool checkInt13Extensions(uint8_t biosDisk) { return int13Parameters(biosDisk).has_value(); }

int readInt13(uint8_t biosDisk, uint64_t startSector, uint16_t sectorCount, std::span<uint8_t> buffer) {
    return readSectors(diskPath(biosDisk), startSector, sectorCount, buffer);
}

}  // namespace legacy
}  // namespace kv::platform
