// The one test of whether a medium went away, from an errno or from the state of an open descriptor.
#include "platform/device_gone.h"

#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "internal.h"
#include "platform/drive_holds.h"

namespace kv::platform {
namespace {

// The decimal number a sysfs file holds, or nullopt.
std::optional<uint64_t> sysNumber(const std::string& path) {
    std::string text;
    if (!detail::readSmallFile(path, text, 64)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// The kernel's number for the medium a block device shows through this open descriptor: from BLKGETDISKSEQ,
// else sysfs's diskseq of the disk (`folder` is the device's own; a partition answers with its disk's); nullopt
// where neither has it (a kernel before 5.15).
std::optional<uint64_t> diskSequence(int fd, const std::string& folder) {
    uint64_t sequence = 0;
    if (::ioctl(fd, BLKGETDISKSEQ, &sequence) == 0 && sequence != 0) return sequence;
    // Where the ioctl is refused the disk's folder may still tell (found by the device's number, so it speaks
    // for whatever disk holds that number as it is read).
    const bool partition = ::access((folder + "/partition").c_str(), F_OK) == 0;
    const std::optional<uint64_t> read = sysNumber(folder + (partition ? "/../diskseq" : "/diskseq"));
    return read && *read != 0 ? read : std::nullopt;
}

bool nodeGone(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

// A device is the same by its device number (its node may be made anew), a file by its inode.
bool detail::sameNode(const struct stat& first, const struct stat& second) {
    if (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode)) return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool errnoMeansDeviceGone(int err, const std::string& path) {
    switch (err) {
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    // A card served by a FUSE driver that died or whose mount was torn down: the file behind our descriptor
    // can no longer be reached by anyone.
    case ENOTCONN:
    case ECONNABORTED: return true;
    case EIO: return nodeGone(path);
    default: return false;
    }
}

bool sameMedium(int firstFd, int secondFd) {
    struct stat first {};
    struct stat second {};
    if (::fstat(firstFd, &first) != 0 || ::fstat(secondFd, &second) != 0) return false;
    return detail::sameNode(first, second);
}

bool mediumGone(int fd, const std::string& path) {
    struct stat held {};
    return ::fstat(fd, &held) != 0 || detail::heldMediumGone(held, path);
}

bool detail::heldMediumGone(const struct stat& held, const std::string& path) {
    // A removed image keeps its data alive through our descriptor, yet it is gone for the user.
    if (S_ISREG(held.st_mode) && held.st_nlink == 0) return true;
    if (path.empty()) return false;
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !detail::sameNode(held, now);
}

std::optional<MediumMark> mediumMark(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    const std::string folder = systemRoots().sys + "/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                               std::to_string(minor(st.st_rdev));
    MediumMark mark;
    mark.diskSequence = diskSequence(fd, folder);
    if (::ioctl(fd, BLKGETSIZE64, &mark.sizeBytes) != 0) mark.sizeBytes = 0;
    // A disk partitioned anew keeps its sequence number, and its partitions their device numbers.
    mark.partitionStartSector = sysNumber(folder + "/start").value_or(0);
    // A bound loop device can be given another offset or size limit of its file without a new number.
    if (major(st.st_rdev) == LOOP_MAJOR) {
        loop_info64 info {};
        if (::ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
            mark.loopFileDevice = info.lo_device;
            mark.loopFileInode = info.lo_inode;
            mark.loopOffsetBytes = info.lo_offset;
            mark.loopSizeLimitBytes = info.lo_sizelimit;
        }
    }
    return mark;
}

}  // namespace kv::platform
