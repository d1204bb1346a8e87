// Raw sector access to block devices and image files, with Windows error codes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kelvane/export.h"
#include "platform/unique_fd.h"

namespace kv::platform {

struct DriveObject;

// errno to the Windows error code the system speaks: ENOENT 2, EACCES/EPERM/EROFS 5, EBUSY 32,
// ENOSPC/EDQUOT 112, EIO 23 on a present device, ENODEV/ENXIO/ENOMEDIUM, ENOTCONN/ECONNABORTED (a FUSE
// driver gone) or EIO with the node gone 1006, EINVAL 87; others pass through as 31 (ERROR_GEN_FAILURE).
// `path` decides "node gone".
KV_API int winErrorFromErrno(int err, const std::string& path = {});

struct Geometry {
    uint64_t cylinders = 0;
    uint32_t tracksPerCylinder = 255;
    uint32_t sectorsPerTrack = 63;
    uint32_t bytesPerSector = 512;
    uint64_t totalBytes = 0;
};

// One open device or image. Move-only; closes on destruction.
class KV_API RawDevice {
public:
    enum class Access { Read, ReadWrite };

    RawDevice() = default;
    ~RawDevice();
    RawDevice(RawDevice&& other) noexcept;
    RawDevice& operator=(RawDevice&& other) noexcept;
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    // Opens path. ReadWrite on a block device takes the volume lock (O_EXCL), which fails with 32
    // while the device is mounted or held; a write never goes ahead without it. Returns 0 or a code.
    int open(const std::string& path, Access access);
    // open, and only the object a decision was made on: the block device of that number, or the image
    // file of that device and inode. A name that now leads elsewhere (a link swapped in, another device
    // in the node's place) is refused with 1006 before it is opened, and what was opened is compared
    // again on the descriptor before it is kept, so nothing else is ever read or written.
    int open(const std::string& path, Access access, const DriveObject& expected);
    int close();  // 0, also when nothing was open
    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    bool writable() const { return writable_; }

    // Reads buffer.size() bytes at byteOffset. A read cut short by the end of the medium zero-fills
    // the rest and succeeds; a read that starts at or past the end fails with 23 (ERROR_CRC, as a
    // sector-not-found). Returns 0 or a Windows code.
    int readAt(uint64_t byteOffset, std::span<uint8_t> buffer);
    // Writes all of data at byteOffset; a short write is an error. Returns 0 or a code.
    int writeAt(uint64_t byteOffset, std::span<const uint8_t> data);
    int flush();

    uint64_t sizeBytes() const;  // BLKGETSIZE64 or the file size
    Geometry geometry() const;   // BLKSSZGET, HDIO_GETGEO; 255/63 made up for images

private:
    int openChecked(const std::string& path, Access access, const DriveObject* expected);
    // 0 with the medium's size when the path still names the medium opened, else the code of a medium gone.
    int checkMedium(uint64_t& size) const;

    UniqueFd fd_;
    bool writable_ = false;
    std::string path_;
    // What was opened, as fstat told it right after the open: the path is compared with it before each
    // transfer.
    struct stat held_ {};
};

}  // namespace kv::platform
