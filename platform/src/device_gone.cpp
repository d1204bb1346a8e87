// The one test of whether a medium went away, from an errno or from the state of an open descriptor.
#include "platform/device_gone.h"

#include <linux/fs.h>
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

std::optional<uint64_t> detail::diskSequence(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    uint64_t sequence = 0;
    if (::ioctl(fd, BLKGETDISKSEQ, &sequence) == 0 && sequence != 0) return sequence;
    // Where the ioctl is refused, the disk's folder in sysfs may still tell (found by the device's number, so it
    // speaks for whatever disk holds that number as it is read).
    const std::string folder = systemRoots().sys + "/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                               std::to_string(minor(st.st_rdev));
    const bool partition = ::access((folder + "/partition").c_str(), F_OK) == 0;
    std::string text;
    if (!readSmallFile(folder + (partition ? "/../diskseq" : "/diskseq"), text, 64)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, sequence);
    if (error != std::errc{} || stop != end || text.empty() || sequence == 0) return std::nullopt;
    return sequence;
}

}  // namespace kv::platform
