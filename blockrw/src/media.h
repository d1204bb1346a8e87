// The open media behind blockrw's handles, and the process-wide sector size.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvane/blockrw.h"
#include "platform/rawio.h"

namespace kv::blockrw {

enum class MediumKind { Drive, Disk, Image };

// One open drive, disk or image. A medium opened while the old-system services are switched on keeps
// using them (its drive or BIOS disk number); every other medium is a read-only descriptor.
struct Medium {
    MediumKind kind = MediumKind::Image;
    bool oldSystem = false;
    std::string path;               // block device or image file
    platform::RawDevice device;     // read-only; writes take the volume lock on a second descriptor
    uint8_t driveNumber = 0;        // old-system drive: 1 for A
    uint8_t biosDisk = 0;           // old-system disk: 80h for PhysicalDrive0
};

// Handles are keys of one table, never addresses: a stale or made-up handle finds nothing. Readers
// share the medium, so a close on another thread cannot pull a descriptor out from under a transfer.
KvHandle addMedium(std::unique_ptr<Medium> medium);
std::shared_ptr<Medium> findMedium(KvHandle handle);
std::shared_ptr<Medium> takeMedium(KvHandle handle);

// The one sector size of the process: 512 until set; only 512, 1024, 2048 and 4096 are taken.
inline constexpr uint32_t kDefaultSectorSize = 512;
extern std::atomic<uint32_t> gSectorSize;
bool isSupportedSectorSize(int size);

// The old-system services are switched on by KELVANE_LEGACY_SYSTEM=1 when a medium is opened.
bool oldSystemRequested();

inline constexpr int kErrorInvalidHandle = 6;  // ERROR_INVALID_HANDLE

// How much one transfer moves: a count of sectors or of bytes.
struct Amount {
    uint64_t count = 0;
    bool inSectors = true;
};

// The bytes of amount at sectorSize; false when it is empty or the caller's buffer cannot hold it.
bool byteCountOf(Amount amount, uint32_t sectorSize, size_t bufferSize, size_t& byteCount);
// sector x sectorSize; false when that offset, or the end of byteCount bytes from it, is beyond a file offset.
bool byteOffsetOf(uint64_t sector, uint32_t sectorSize, size_t byteCount, uint64_t& byteOffset);

}  // namespace kv::blockrw
