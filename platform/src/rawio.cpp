// Raw access to block devices and image files by byte offset, and the one errno-to-Windows-code table.
#include "platform/rawio.h"
#include "platform/drive_holds.h"
#include "platform/udisks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "internal.h"
#include "platform/device_gone.h"

namespace kv::platform {
namespace {

using namespace detail;

uint64_t sizeOf(int fd, const struct stat& st) {
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Whether a look at a node saw the object a decision was made on.
bool isObject(const struct stat& st, const DriveObject& object) {
    if (object.isFile) return S_ISREG(st.st_mode) && st.st_dev == object.device && st.st_ino == object.inode;
    return S_ISBLK(st.st_mode) && st.st_rdev == object.device;
}

}  // namespace

// Before each transfer. One stat of the path answers both questions when it names the very node that was
// opened: that node still has a name (so an image was not removed) and, for an image, its size. A path
// that names nothing or another node is a medium gone; a path that cannot be looked at falls back on the
// held descriptor alone.
int RawDevice::checkMedium(uint64_t& size) const {
    struct stat now {};
    if (::stat(path_.c_str(), &now) == 0) {
        if (!sameNode(held_, now)) return kErrorFileInvalid;
        size = sizeOf(fd_.get(), now);
        return 0;
    }
    if (errno == ENOENT || errno == ENOTDIR) return kErrorFileInvalid;
    struct stat held {};
    if (::fstat(fd_.get(), &held) != 0 || heldMediumGone(held, path_)) return kErrorFileInvalid;
    size = sizeOf(fd_.get(), held);
    return 0;
}

int winErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrorAccessDenied;
    case EBUSY: return kErrorSharingViolation;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EIO: return errnoMeansDeviceGone(err, path) ? kErrorFileInvalid : kErrorCrc;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ENOTCONN:
    case ECONNABORTED: return kErrorFileInvalid;
    case EINVAL: return kErrorInvalidParameter;
    // The path-making errors the safe file creation meets.
    case EEXIST: return kErrorFileExists;
    case ENOTDIR: return kErrorPathNotFound;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ELOOP: return kErrorCantResolveFilename;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorGenFailure;
    }
}

RawDevice::~RawDevice() { close(); }

RawDevice::RawDevice(RawDevice&& other) noexcept
    : fd_(std::move(other.fd_)),
      writable_(std::exchange(other.writable_, false)),
      path_(std::move(other.path_)),
      held_(other.held_) {}

RawDevice& RawDevice::operator=(RawDevice&& other) noexcept {
    if (this != &other) {
        fd_ = std::move(other.fd_);
        writable_ = std::exchange(other.writable_, false);
        path_ = std::move(other.path_);
        held_ = other.held_;
    }
    return *this;
}

int RawDevice::open(const std::string& path, Access access) { return openChecked(path, access, nullptr); }

int RawDevice::open(const std::string& path, Access access, const DriveObject& expected) {
    return openChecked(path, access, &expected);
}

int RawDevice::openChecked(const std::string& path, Access access, const DriveObject* expected) {
    close();
    if (path.empty()) return kErrorInvalidParameter;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return winErrorFromErrno(errno, path);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) return kErrorAccessDenied;
    // Another device or file is not even opened: an exclusive open of it would take its claim.
    if (expected && !isObject(st, *expected)) return kErrorFileInvalid;
    int flags = O_CLOEXEC | (access == Access::ReadWrite ? O_RDWR : O_RDONLY);
    // O_EXCL on a block device fails while the device is mounted or held open exclusively: that is the
    // volume lock, held for as long as this handle stays open.
    if (access == Access::ReadWrite && S_ISBLK(st.st_mode)) flags |= O_EXCL;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EACCES || errno == EPERM) && S_ISBLK(st.st_mode)) {
        // A person runs the program as themselves: udisks2 hands out the device after polkit agrees.
        if (udisksOpen(path, access == Access::ReadWrite, fd) != 0) fd = -1;
        errno = EACCES;
    }
    if (fd < 0) return winErrorFromErrno(errno, path);
    UniqueFd opened(fd);
    struct stat held {};
    if (::fstat(opened.get(), &held) != 0) return winErrorFromErrno(errno, path);
    // What the path named a moment ago may have been swapped since: only a plain file or a block device
    // is kept open.
    if (!S_ISBLK(held.st_mode) && !S_ISREG(held.st_mode)) return kErrorAccessDenied;
    if (expected && !isObject(held, *expected)) return kErrorFileInvalid;
    // A block device swapped in for a file after the look is not written without the volume lock.
    if (access == Access::ReadWrite && S_ISBLK(held.st_mode) && (flags & O_EXCL) == 0) return kErrorAccessDenied;
    fd_ = std::move(opened);
    writable_ = access == Access::ReadWrite;
    path_ = path;
    held_ = held;
    return 0;
}

int RawDevice::close() {
    fd_.reset();
    writable_ = false;
    path_.clear();
    return 0;
}

int RawDevice::readAt(uint64_t byteOffset, std::span<uint8_t> buffer) {
    if (!fd_.valid()) return kErrorInvalidParameter;
    uint64_t size = 0;
    if (const int error = checkMedium(size); error != 0) return error;
    if (byteOffset >= size) return buffer.empty() ? 0 : kErrorCrc;
    if (byteOffset > static_cast<uint64_t>(INT64_MAX)) return kErrorInvalidParameter;
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(byteOffset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return winErrorFromErrno(errno, path_);
        }
        if (got == 0) break;  // end of the medium
        done += static_cast<size_t>(got);
    }
    std::memset(buffer.data() + done, 0, buffer.size() - done);
    return 0;
}

int RawDevice::writeAt(uint64_t byteOffset, std::span<const uint8_t> data) {
    if (!fd_.valid()) return kErrorInvalidParameter;
    if (!writable_) return kErrorAccessDenied;
    uint64_t size = 0;
    if (const int error = checkMedium(size); error != 0) return error;
    // A write never grows an image past the medium it stands for.
    if (byteOffset >= size || data.size() > size - byteOffset) return data.empty() ? 0 : kErrorCrc;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::pwrite(fd_.get(), data.data() + done, data.size() - done,
                                     static_cast<off_t>(byteOffset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return winErrorFromErrno(errno, path_);
        }
        if (put == 0) return kErrorDiskFull;
        done += static_cast<size_t>(put);
    }
    return 0;
}

int RawDevice::flush() {
    if (!fd_.valid()) return kErrorInvalidParameter;
    if (!writable_) return 0;
    return ::fsync(fd_.get()) == 0 ? 0 : winErrorFromErrno(errno, path_);
}

uint64_t RawDevice::sizeBytes() const {
    if (!fd_.valid()) return 0;
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 ? sizeOf(fd_.get(), st) : 0;
}

Geometry RawDevice::geometry() const {
    Geometry geometry;
    geometry.totalBytes = sizeBytes();
    struct stat st {};
    if (fd_.valid() && ::fstat(fd_.get(), &st) == 0 && S_ISBLK(st.st_mode)) {
        int sectorSize = 0;
        if (::ioctl(fd_.get(), BLKSSZGET, &sectorSize) == 0 && sectorSize >= 512 && sectorSize <= 65536)
            geometry.bytesPerSector = static_cast<uint32_t>(sectorSize);
        hd_geometry hd {};
        // Many devices (NVMe, loop, USB readers) have no CHS geometry; keep the made-up one for them.
        if (::ioctl(fd_.get(), HDIO_GETGEO, &hd) == 0 && hd.heads != 0 && hd.sectors != 0) {
            geometry.tracksPerCylinder = hd.heads;
            geometry.sectorsPerTrack = hd.sectors;
        }
    }
    const uint64_t cylinderBytes = uint64_t{geometry.tracksPerCylinder} * geometry.sectorsPerTrack *
                                   geometry.bytesPerSector;
    geometry.cylinders = geometry.totalBytes / cylinderBytes;
    return geometry;
}

}  // namespace kv::platform
