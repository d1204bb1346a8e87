// The old-system sector services (absolute disk transfers, volume locks, BIOS disk extensions) served from the device table.
//
// Old Windows systems reached a logical drive through the MS-DOS services of the VWIN32 device and a
// physical disk through the BIOS extended disk services. This is their stand-in: the same requests,
// by the same numbers (drive 1 is A, 3 is C; BIOS disk 80h is PhysicalDrive0), answered from the
// device table. A drive or disk counts in its own sector size (BLKSSZGET, 512 for an image), never in
// the process-wide one. Results are 0 or the error code the system speaks (2 unmapped, 23 sector past
// the end, 32 held by someone else, 87 bad request, 158 not locked, errno-mapped otherwise).
//
// Writes keep the old rule: an absolute write is served only while this process holds the volume
// lock, and that lock is the one the new sector path takes too (VolumeLock below), kept from the lock
// request to the last unlock request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kelvane/export.h"
#include "platform/rawio.h"

namespace kv::platform {

// The volume lock for a write: a read-write descriptor of the device or image, opened with O_EXCL on
// a block device (refused while it is mounted or held) and holding an exclusive non-blocking flock on
// an image file. Both refusals answer 32. The lock is let go when the object dies or on release().
class KV_API VolumeLock {
public:
    int acquire(const std::string& path);  // 0 or a Windows code; never blocks
    void release() { device_.close(); }
    bool held() const { return device_.isOpen(); }
    const RawDevice& device() const { return device_; }
    // Writes data at byteOffset and flushes it. Every byte must lie on the medium (23 otherwise,
    // nothing written): a write never grows an image or runs off the end of a device.
    int writeWithin(uint64_t byteOffset, std::span<const uint8_t> data);

private:
    RawDevice device_;
};

namespace legacy {

// The generic IOCTL category (high byte of CX): the FAT32-aware form first, the classic one as fallback.
enum class IoctlCategory : uint8_t { Fat32Aware = 0x48, Classic = 0x08 };

// Kind of data an absolute write carries (bits 13 and 14 of SI).
enum WriteKind : uint16_t { kWriteOther = 0x0000, kWriteFat = 0x2000, kWriteDirectory = 0x4000, kWriteFile = 0x6000 };

constexpr int kErrorNotLocked = 158;  // ERROR_NOT_LOCKED

// The services' drive number of a letter ('E' or 'e' give 5); 0 for anything that is not a letter.
constexpr uint8_t driveNumberOf(char letter) {
    if (letter >= 'a' && letter <= 'z') return static_cast<uint8_t>(letter - 'a' + 1);
    if (letter >= 'A' && letter <= 'Z') return static_cast<uint8_t>(letter - 'A' + 1);
    return 0;
}

// The BIOS number of disk n (PhysicalDriveN): 80h + n; 0 when n lies beyond the BIOS range.
constexpr uint8_t biosDiskOf(unsigned diskNumber) {
    return diskNumber < 0x80 ? static_cast<uint8_t>(0x80 + diskNumber) : 0;
}

struct MediumParameters {
    uint32_t bytesPerSector = 512;
    uint64_t totalBytes = 0;
};

// Device parameters of a drive (Int 21h 440Dh, minor 60h) and of a BIOS disk (Int 13h 48h); empty
// when not mapped or not readable.
KV_API std::optional<MediumParameters> driveParameters(uint8_t driveNumber);
KV_API std::optional<MediumParameters> int13Parameters(uint8_t biosDisk);

// Extended absolute disk read (Int 21h 7305h, SI bit 0 clear): sectorCount sectors of the drive's own
// size from startSector into buffer, which must hold them all (87 otherwise, nothing read). A read cut
// short by the end of the volume zero-fills the rest; one that starts past the end answers 23.
KV_API int absoluteDiskRead(uint8_t driveNumber, uint32_t startSector, uint16_t sectorCount,
                            std::span<uint8_t> buffer);

// Extended absolute disk write (7305h, SI bit 0 set, writeKind in bits 13-14): served only while this
// process holds the drive's volume lock (158 otherwise); written and flushed through the locked
// descriptor (VolumeLock::writeWithin). Nothing is written on any refusal.
KV_API int absoluteDiskWrite(uint8_t driveNumber, uint32_t startSector, uint16_t sectorCount,
                             std::span<const uint8_t> data, uint16_t writeKind);

// Lock and unlock a logical volume (Int 21h 440Dh, minor 4Ah and 6Ah). Level 0 only is served (87 for
// any other). Locks nest within the process and the lock is let go at the last unlock; unlocking a
// volume this process does not hold answers 158. Both categories are served.
KV_API int lockLogicalVolume(uint8_t driveNumber, uint8_t lockLevel, uint16_t permissions, IoctlCategory category);
KV_API int unlockLogicalVolume(uint8_t driveNumber, IoctlCategory category);

// The kind the last absolute write to this drive carried (kWriteOther when none); the old system fed
// it to its disk cache, the stand-in keeps it so that the caller's choice can be seen.
KV_API uint16_t lastWriteKind(uint8_t driveNumber);

// BIOS extensions present (Int 13h 41h): true when the BIOS disk is mapped and can be opened.
KV_API bool checkInt13Extensions(uint8_t biosDisk);

// Extended read (Int 13h 42h): sectorCount sectors of the disk's own size from the 64-bit LBA
// startSector. Same bounds and end-of-medium rule as absoluteDiskRead.
KV_API int readInt13(uint8_t biosDisk, uint64_t startSector, uint16_t sectorCount, std::span<uint8_t> buffer);

}  // namespace legacy
}  // namespace kv::platform
