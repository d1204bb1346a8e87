// The drive wipe: deleting a mounted volume's files and filling its free space with flushed zero files, or
// overwriting a whole unmounted device under the volume lock.
#include "wipe.h"

#include "folder_walk.h"

using kv::shredio::Fd;
using kv::shredio::listFolderNames;

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/rawio.h"
#include "platform/system.h"
#include "scan_settings.h"

namespace kv::engine {
namespace {

constexpr int kMaxTreeDepth = 256;
constexpr uint64_t kFatFileLimitBytes = (uint64_t(1) << 32) - 1;  // a FAT file's size field is 32 bits
constexpr size_t kWriteBatchBytes = 1 << 20;


std::vector<std::string> listFolder(int folderFd) {
    std::vector<std::string> names;
    listFolderNames(folderFd, names);
    return names;
}

// Gives a plain file of the volume its owner's write permission back (the read-only attribute on FAT). The
// entry is opened as it is (O_PATH, a link not followed), looked at and changed through that descriptor
// alone: a link, a special file or a file of another volume (a bind mount over the name) swapped in for it
// is left as it is, and nothing it points to is ever changed.
bool ClearReadOnly(int folderFd, const std::string& name, dev_t volume) {
    const Fd entry(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!entry.valid() || ::fstat(entry.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != volume)
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    // A descriptor opened with O_PATH takes no fchmod; its /proc/self/fd link names that very file.
    const std::string held = "/proc/self/fd/" + std::to_string(entry.get());
    return ::chmod(held.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool deleteEntry(int folderFd, const std::string& name, dev_t volume, int depth);

// Removes a folder with everything in it; false when something stayed. A read-only folder gets its owner's
// write permission back first: nothing in it could be removed otherwise (but by root).
bool DeleteTree(int parentFd, const std::string& name, dev_t volume, int depth) {
    if (depth >= kMaxTreeDepth)
        return false;
    Fd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || st.st_dev != volume)
        return false;
    if (!(st.st_mode & S_IWUSR))
        ::fchmod(folder.get(), (st.st_mode & 07777) | S_IWUSR);
    bool all = true;
    for (const std::string& entry : listFolder(folder.get()))
        all = deleteEntry(folder.get(), entry, volume, depth + 1) && all;
    folder.reset();
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

bool deleteEntry(int folderFd, const std::string& name, dev_t volume, int depth) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return st.st_dev == volume && DeleteTree(folderFd, name, volume, depth);  // never into another volume
    ClearReadOnly(folderFd, name, volume);
    return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

int createFillFile(int rootFd, uint64_t index) {
    const int fd = ::openat(rootFd, fillFileName(index).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // On FAT the fill files are hidden, as the volume's users should not trip over them.
        uint32_t attributes = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0) {
            attributes |= ATTR_HIDDEN;
            ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
        }
    }
    return fd;
}

// Writes and flushes; the data must reach the medium before the file is deleted, or the cache drops it.
int writeZeros(int fd, const uint8_t* zeros, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, zeros, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

void deleteFillFiles(int rootFd, uint64_t lastIndex) {
    for (uint64_t index = lastIndex; index > 0; --index)
        ::unlinkat(rootFd, fillFileName(index).c_str(), 0);
    ::unlinkat(rootFd, fillFileName(0).c_str(), 0);
}

}  // namespace

bool readFreeSpace(int rootFd, FreeSpace& space) {
    struct statvfs info {};
    if (::fstatvfs(rootFd, &info) != 0)
        return false;
    space.clusterBytes = info.f_frsize ? info.f_frsize : info.f_bsize;
    space.totalClusters = info.f_blocks;
    space.freeClusters = info.f_bavail;
    return space.clusterBytes > 0;
}

platform::UniqueFd openVolumeRoot(const std::string& folder, const platform::MountEntry& mount) {
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx info {};
    if (!root.valid() || ::statx(root.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
        return {};
    // Without the mount's id, or without the kernel telling a mount's root, a folder in the mount point's
    // place cannot be told from the mount: nothing is wiped.
    const bool told = (info.stx_mask & STATX_MNT_ID) != 0 && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    if (!told || (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0 || info.stx_mnt_id != mount.id ||
        makedev(info.stx_dev_major, info.stx_dev_minor) != makedev(mount.major, mount.minor)) {
        platform::debugOutput("wipe: " + folder + " is no longer the root of the file system planned\n");
        return {};
    }
    return root;
}

uint64_t clustersPerFillFile(int fsType, uint64_t clusterBytes) {
    uint64_t clusters = 0;
    switch (fsType) {
    case kFsFat12: clusters = 4096; break;
    case kFsFat16: clusters = 262144; break;
    case kFsFat32:
    case kFsNtfs: clusters = 524288; break;
    default: return 0;
    }
    if (fsType != kFsNtfs && clusterBytes > 0)
        clusters = std::min(clusters, kFatFileLimitBytes / clusterBytes);
    return clusters;
}

std::string fillFileName(uint64_t index) {
    return index == 0 ? std::string("&_TEMP.DB") : "&_TEMP" + std::to_string(index) + ".DB";
}

int WipeFreeSpace(int rootFd, const std::string& rootName, uint64_t clustersPerFile, const FreeSpaceReader& freeSpace,
                  const WipeSend& send) {
    struct stat rootStat {};
    FreeSpace space;
    if (rootFd < 0 || ::fstat(rootFd, &rootStat) != 0 || clustersPerFile == 0 || !freeSpace(space))
        return 0;
    const uint64_t total = space.totalClusters;
    const uint64_t free0 = std::min(space.freeClusters, total);
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(2 * total - free0));

    // Delete phase: everything in the root, each entry followed by the clusters freed so far.
    for (const std::string& name : listFolder(rootFd)) {
        if (!deleteEntry(rootFd, name, rootStat.st_dev, 0))
            platform::debugOutput("wipe: could not remove " + rootName + "/" + name + "\n");
        FreeSpace now;
        const uint64_t freed = freeSpace(now) && now.freeClusters > free0 ? now.freeClusters - free0 : 0;
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(freed));
    }
    send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(total - free0));

    // Fill phase.
    Fd fill(createFillFile(rootFd, 0));
    if (!fill.valid())
        return 0;
    FreeSpace before;
    if (!freeSpace(before) || before.clusterBytes == 0) {
        fill.reset();
        deleteFillFiles(rootFd, 0);
        return 0;
    }
    const uint64_t free1 = before.freeClusters;
    const uint64_t clusterBytes = before.clusterBytes;
    const uint64_t batchClusters = std::max<uint64_t>(1, kWriteBatchBytes / clusterBytes);
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min(batchClusters, clustersPerFile) * clusterBytes), 0);

    uint64_t index = 0;
    uint64_t inFile = 0;
    for (uint64_t cluster = 0; cluster < free1;) {
        const uint64_t count = std::min({batchClusters, free1 - cluster, clustersPerFile - inFile});
        const int err = writeZeros(fill.get(), zeros.data(), static_cast<size_t>(count * clusterBytes));
        if (err != 0) {
            // A full volume ends the filling as planned; a medium that went away is told to the window.
            if (err != ENOSPC && platform::deviceGone(platform::winErrorFromErrno(err)))
                send(WM_DRIVE_DISCONNECTED, 0, 0);
            break;
        }
        cluster += count;
        inFile += count;
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(total - free0 + cluster - 1));
        if (inFile == clustersPerFile) {
            ::fdatasync(fill.get());
            fill.reset(createFillFile(rootFd, index + 1));
            if (!fill.valid()) {
                deleteFillFiles(rootFd, index);
                return 0;
            }
            ++index;
            inFile = 0;
        }
    }
    if (::fdatasync(fill.get()) != 0)
        platform::debugOutput("wipe: the last fill file could not be flushed\n");
    fill.reset();
    deleteFillFiles(rootFd, index);
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(2 * free1 - index));
    return 1;
}

int WipeMountedVolume(const platform::WipePlan& plan, const std::function<int()>& fileSystemType, const WipeSend& send) {
    const Fd root = openVolumeRoot(plan.root, plan.mount);
    if (!root.valid())
        return 0;
    FreeSpace space;
    if (!readFreeSpace(root.get(), space))
        return 100;
    const uint64_t perFile = clustersPerFillFile(fileSystemType(), space.clusterBytes);
    if (perFile == 0)
        return 0;
    const int rootFd = root.get();
    WipeFreeSpace(rootFd, plan.root, perFile, [rootFd](FreeSpace& now) { return readFreeSpace(rootFd, now); }, send);
    return 1;
}

int RawWipe(const std::string& devicePath, const platform::DriveObject& object, const WipeSend& send) {
    platform::RawDevice device;
    if (device.open(devicePath, platform::RawDevice::Access::ReadWrite, object) != 0)
        return 0;
    const uint64_t sizeBytes = device.sizeBytes();
    if (sizeBytes == 0)
        return 100;
    const uint64_t units = sectorsFor(sizeBytes, kWriteBatchBytes);
    const std::vector<uint8_t> zeros(kWriteBatchBytes, 0);
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(units));
    for (uint64_t unit = 0; unit < units; ++unit) {
        const uint64_t offset = unit * kWriteBatchBytes;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kWriteBatchBytes, sizeBytes - offset));
        const int code = device.writeAt(offset, std::span<const uint8_t>(zeros.data(), length));
        if (code != 0) {
            if (platform::deviceGone(code))
                send(WM_DRIVE_DISCONNECTED, 0, 0);
            return 1;
        }
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(unit));
    }
    if (platform::deviceGone(device.flush()))
        send(WM_DRIVE_DISCONNECTED, 0, 0);
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(units));
    device.close();
    return 1;
}

}  // namespace kv::engine
