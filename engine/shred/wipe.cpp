// The drive wipe: deleting a mounted volume's files and filling its free space with flushed zero files, or
// overwriting a whole unmounted device under the volume lock.
#include "wipe.h"

#include "ext4_reserve.h"
#include "folder_walk.h"

using kv::shredio::Fd;
using kv::shredio::listFolderNames;

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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
constexpr uint32_t kExt4Magic = 0xEF53;  // statfs's type of ext2, ext3 and ext4 alike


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

void deleteFillFiles(int rootFd, uint64_t lastIndex) {
    for (uint64_t index = lastIndex; index > 0; --index)
        ::unlinkat(rootFd, fillFileName(index).c_str(), 0);
    ::unlinkat(rootFd, fillFileName(0).c_str(), 0);
}

// Whether this process may write what a file system keeps for root (ext2/3/4's reserved blocks): ext4 lets
// a process with CAP_SYS_RESOURCE in effect have them, and the user they are kept for (root unless tune2fs
// named another), whatever its capabilities. The filling does not rely on this: it writes until the volume is
// full; the answer only says how much free space the progress expects.
bool mayUseKeptSpace() {
    if (::geteuid() == 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_SYS_RESOURCE / 32].effective & (1u << (CAP_SYS_RESOURCE % 32))) != 0;
}

// The reserve ext4 set itself at mount on the volume of device `volume` (its kernel name `name`), from the
// superblock read through the device's node; nothing when the node is not that device or the superblock is
// not ext4's.
std::optional<uint64_t> ext4OwnReserve(const std::string& name, dev_t volume) {
    const Fd device(::open(("/dev/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!device.valid() || ::fstat(device.get(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != volume)
        return std::nullopt;
    uint8_t superblock[kExt4SuperblockBytes];
    if (::pread(device.get(), superblock, sizeof superblock, kExt4SuperblockOffsetBytes) != sizeof superblock)
        return std::nullopt;
    return ext4DefaultReservedClusters(superblock);
}

// ext4 holds back a few clusters of its own (at most 4,096, or 2% of a small volume) that no file may take,
// not even root's: its sysfs value reserved_clusters, in the folder named after the volume's device. Set to 0
// for the last of the filling and back to its value afterwards (also when the filling fails); only root may
// write it, and only the reserve of a volume whose root is wiped is touched. Nothing can catch SIGKILL: a
// wipe killed while the value is 0 leaves it 0 until the volume is mounted again. So a 0 found where ext4
// sets a reserve of its own at mount is taken for such a wipe's leftover: that reserve is put back at once,
// and kept.
class Ext4KeptClusters {
public:
    explicit Ext4KeptClusters(int rootFd) {
        struct statfs fsInfo {};
        struct stat st {};
        if (::fstatfs(rootFd, &fsInfo) != 0 || static_cast<uint32_t>(fsInfo.f_type) != kExt4Magic ||
            ::fstat(rootFd, &st) != 0)
            return;
        struct statx rootInfo {};
        if (::statx(rootFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &rootInfo) != 0 ||
            !(rootInfo.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || !(rootInfo.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return;  // a folder of the volume, not its root
        // The device's kernel name, as /sys/dev/block's link for its number ends.
        const std::string device =
            "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        char target[PATH_MAX];
        const ssize_t length = ::readlink(device.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return;
        const std::string link(target, static_cast<size_t>(length));
        const std::string name = link.substr(link.rfind('/') + 1);
        if (name.empty() || name == "." || name == "..")
            return;
        fd_.reset(::open(("/sys/fs/ext4/" + name + "/reserved_clusters").c_str(), O_RDWR | O_CLOEXEC));
        char value[32] = {};
        const ssize_t read = fd_.valid() ? ::pread(fd_.get(), value, sizeof value - 1, 0) : -1;
        if (read <= 0) {
            fd_.reset();
            return;
        }
        kept_ = std::string(value, static_cast<size_t>(read));
        while (!kept_.empty() && (kept_.back() == '\n' || kept_.back() == ' '))
            kept_.pop_back();
        if (kept_ == "0")
            putBackOwnReserve(name, st.st_dev);
    }
    ~Ext4KeptClusters() { restore(); }
    Ext4KeptClusters(const Ext4KeptClusters&) = delete;
    Ext4KeptClusters& operator=(const Ext4KeptClusters&) = delete;

    // True when the clusters were handed over (there were any, and the value could be written).
    bool release() {
        if (!fd_.valid() || kept_.empty() || kept_ == "0")
            return false;
        released_ = ::pwrite(fd_.get(), "0", 1, 0) == 1;
        return released_;
    }
    void restore() {
        if (released_ && !write(kept_))
            platform::debugOutput("wipe: ext4's reserved_clusters could not be set back to " + kept_ + "\n");
        released_ = false;
    }

private:
    bool write(const std::string& value) {
        return ::pwrite(fd_.get(), value.data(), value.size(), 0) == static_cast<ssize_t>(value.size());
    }
    void putBackOwnReserve(const std::string& name, dev_t volume) {
        const std::optional<uint64_t> own = ext4OwnReserve(name, volume);
        if (!own) {
            platform::debugOutput("wipe: ext4's reserved_clusters reads 0, and the reserve ext4 sets itself is not known\n");
            return;
        }
        if (*own == 0)
            return;
        const std::string value = std::to_string(*own);
        if (write(value)) {
            kept_ = value;
            platform::debugOutput("wipe: ext4's reserved_clusters read 0, as a wipe stopped midway leaves it; set back to " +
                                  value + "\n");
        } else {
            platform::debugOutput("wipe: ext4's reserved_clusters reads 0 and could not be set back to " + value + "\n");
        }
    }

    Fd fd_;
    std::string kept_;
    bool released_ = false;
};

// ext4's EXT4_IOC_CHECKPOINT (Linux 5.13 on): commits the journal and writes everything it holds to its place,
// as a freeze does, while the volume's writers go on. It is not in the kernel headers Debian ships (the kernel
// declares it in ext4's own header), so it is spelled here as the kernel spells it; flags 0 ask for neither a
// discard nor a zero-out of the journal.
constexpr unsigned long kExt4IocCheckpoint = _IOW('f', 43, __u32);

// What became of the fill files' own metadata before they are deleted.
enum class Settled {
    InPlace,  // the file system writes it in place: nothing to settle
    Yes,      // written to its place
    Unsure,   // may still lie only in a journal or log
};

// A journalling file system writes new metadata (the fill files' extent blocks, taken from the free space
// like their data) to its journal first, and to its place only later: a fill file deleted before that never
// writes it there, and the block keeps what it held. ext4 is flushed, then checkpointed (needs
// CAP_SYS_ADMIN). A volume is never frozen to settle it: a wipe killed between the freeze and the thaw would
// leave every writer to the card hanging, unkillable, until someone thawed it. So where only a freeze would
// do (XFS, Btrfs, F2FS, any other journalled file system, or an ext4 that refuses the checkpoint), the wipe
// does without, and cannot make sure.
Settled settleMetadata(int rootFd, const std::string& rootName) {
    struct statfs info {};
    if (::fstatfs(rootFd, &info) != 0) {
        platform::debugOutput("wipe: the file system of " + rootName + " is not known, nor whether its metadata is in place\n");
        return Settled::Unsure;
    }
    // FAT, exFAT, NTFS, tmpfs and FUSE, whose drivers for cards (ntfs-3g, exfat-fuse) write in place.
    constexpr uint32_t kInPlace[] = {0x4d44 /* FAT */, 0x2011BAB0 /* exFAT */, 0x5346544e /* NTFS */,
                                     0x7366746e /* ntfs3 */, 0x01021994 /* tmpfs */, 0x65735546 /* FUSE */};
    const auto type = static_cast<uint32_t>(info.f_type);
    if (std::find(std::begin(kInPlace), std::end(kInPlace), type) != std::end(kInPlace))
        return Settled::InPlace;
    if (type != kExt4Magic) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", type);
        platform::debugOutput("wipe: " + rootName + " (file system " + hex +
                              ") puts its metadata in place only when frozen, which the wipe does not do: the fill "
                              "files' own blocks may keep what they held\n");
        return Settled::Unsure;
    }
    // The checkpoint writes what the journal holds; what is still in the cache must be in it first.
    if (::syncfs(rootFd) != 0) {
        platform::debugOutput("wipe: " + rootName + " could not be flushed: " + std::strerror(errno) + "\n");
        return Settled::Unsure;
    }
    __u32 flags = 0;
    if (::ioctl(rootFd, kExt4IocCheckpoint, &flags) == 0)
        return Settled::Yes;
    if (errno == ENODEV)
        return Settled::Yes;  // no journal: the flush wrote everything in place
    platform::debugOutput("wipe: ext4 did not checkpoint the journal of " + rootName + " (" + std::strerror(errno) +
                          "): the fill files' own blocks may keep what they held\n");
    return Settled::Unsure;
}

// The fill files and how far they got: each file takes at most `fileBytes`, the whole filling at most
// `boundBytes` (a volume that takes more than it has clusters, as one that compresses zeros would, is not
// filled for ever).
class Filling {
public:
    Filling(int rootFd, uint64_t fileBytes, uint64_t boundBytes)
        : rootFd_(rootFd), fileBytes_(fileBytes), boundBytes_(boundBytes) {}
    ~Filling() {
        fill_.reset();
        if (made_)
            deleteFillFiles(rootFd_, index_);
    }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

    enum class End { Full, Bound, Gone, Failed, NoFile };

    // Opens the first fill file; false when it cannot be made.
    bool start() {
        fill_.reset(createFillFile(rootFd_, 0));
        made_ = fill_.valid();
        return made_;
    }
    // Closes the current fill file (flushed) and goes on in a new one. A direct one's writes bypass the page
    // cache where the file system allows it: a write of the last clusters then takes them at once or fails at
    // once, never later in the flush; its size is set ahead, so the file system places its clusters as a
    // large file's, whose unused reservation goes back to the free space when it is closed (a small file's
    // may stay with the volume's shared reservation, unwritten).
    bool another(bool direct) {
        direct_ = direct_ || direct;
        return next();
    }
    // Flushes and closes the current fill file; a file system gives back what it reserved for it only then.
    void close() {
        if (fill_.valid())
            unflushed_ = !flush() || unflushed_;
        fill_.reset();
        inFile_ = fileBytes_;
    }
    // Writes `batchBytes` at a time until the volume is full (ENOSPC), the bound is reached, or a write
    // fails otherwise. Each write that went in is reported through `progress` by the bytes written so far.
    End write(const uint8_t* zeros, uint64_t batchBytes, const std::function<void(uint64_t)>& progress) {
        while (written_ < boundBytes_) {
            if (inFile_ == fileBytes_ && !next())
                return nameTaken_ ? End::NoFile : End::Full;
            const size_t length = static_cast<size_t>(std::min({batchBytes, fileBytes_ - inFile_, boundBytes_ - written_}));
            const ssize_t done = ::write(fill_.get(), zeros, length);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                const int err = done == 0 ? ENOSPC : errno;
                if (err == ENOSPC || err == EDQUOT)
                    return End::Full;
                return platform::deviceGone(platform::winErrorFromErrno(err)) ? End::Gone : End::Failed;
            }
            inFile_ += static_cast<uint64_t>(done);
            written_ += static_cast<uint64_t>(done);
            progress(written_);
        }
        return End::Bound;
    }
    // Flushes the current fill file: the zeros must reach the medium before the file is deleted, or the
    // cache drops them, and a full volume's last clusters show only once what was written is placed.
    bool flush() { return !fill_.valid() || ::fdatasync(fill_.get()) == 0; }
    // Whether a fill file that was closed could not be flushed: its zeros may never have reached the medium.
    bool unflushed() const { return unflushed_; }
    uint64_t written() const { return written_; }
    uint64_t lastIndex() const { return index_; }
    bool nameTaken() const { return nameTaken_; }

private:
    // Closes the current fill file (flushed) and creates the next. A volume too full for one more file is
    // full; a name that cannot be created for another reason ends the wipe.
    bool next() {
        unflushed_ = !flush() || unflushed_;
        const int fd = createFillFile(rootFd_, index_ + 1);
        if (fd < 0) {
            nameTaken_ = errno != ENOSPC && errno != EDQUOT;
            return false;  // the current file stays open: it is full, and still to be flushed
        }
        fill_.reset(fd);
        ++index_;
        inFile_ = 0;
        if (direct_) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (::ftruncate(fd, static_cast<off_t>(fileBytes_)) != 0 || flags < 0 ||
                ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)
                platform::debugOutput("wipe: a fill file is written through the page cache\n");
        }
        return true;
    }

    int rootFd_;
    uint64_t fileBytes_;
    uint64_t boundBytes_;
    Fd fill_;
    bool made_ = false;
    bool nameTaken_ = false;
    bool unflushed_ = false;
    bool direct_ = false;
    uint64_t index_ = 0;
    uint64_t inFile_ = 0;
    uint64_t written_ = 0;
};

// Writes one cluster at a time, flushing after each run, until a flushed volume takes not one cluster more.
// The rounds are bounded by the filling's bound: each one but the last writes something.
Filling::End fillToTheLastCluster(Filling& filling, const uint8_t* zeros, uint64_t clusterBytes,
                                  const std::function<void(uint64_t)>& progress) {
    for (;;) {
        const uint64_t before = filling.written();
        const Filling::End end = filling.write(zeros, clusterBytes, progress);
        if (end != Filling::End::Full)
            return end;
        if (!filling.flush())
            platform::debugOutput("wipe: a fill file could not be flushed\n");
        if (filling.written() == before)
            return end;
    }
}

}  // namespace

bool readFreeSpace(int rootFd, FreeSpace& space) {
    struct statvfs info {};
    if (::fstatvfs(rootFd, &info) != 0)
        return false;
    space.clusterBytes = info.f_frsize ? info.f_frsize : info.f_bsize;
    space.totalClusters = info.f_blocks;
    space.allFreeClusters = info.f_bfree;
    space.freeClusters = mayUseKeptSpace() ? info.f_bfree : info.f_bavail;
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
    const uint64_t range = 2 * total - free0;
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(range));
    // Read (and put back, when a stopped wipe left it 0) before anything else, so that whatever ends this
    // wipe the reserve is back.
    Ext4KeptClusters kept(rootFd);

    // Delete phase: everything in the root, each entry followed by the clusters freed so far.
    for (const std::string& name : listFolder(rootFd)) {
        if (!deleteEntry(rootFd, name, rootStat.st_dev, 0))
            platform::debugOutput("wipe: could not remove " + rootName + "/" + name + "\n");
        FreeSpace now;
        const uint64_t freed = freeSpace(now) && now.freeClusters > free0 ? now.freeClusters - free0 : 0;
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(freed));
    }
    send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(total - free0));

    // Fill phase: zeros until the volume takes no more, not only as many clusters as it says are free.
    FreeSpace before;
    if (!freeSpace(before) || before.clusterBytes == 0 || before.clusterBytes > kWriteBatchBytes)
        return 0;
    const uint64_t clusterBytes = before.clusterBytes;
    const uint64_t free1 = before.freeClusters;
    const uint64_t batchClusters = std::max<uint64_t>(1, std::min(kWriteBatchBytes / clusterBytes, clustersPerFile));
    // No more clusters than the volume has, each file's size a whole number of clusters.
    Filling filling(rootFd, clustersPerFile * clusterBytes, std::max(total, free1) * clusterBytes);
    if (!filling.start())
        return 0;
    // Aligned and of whole clusters, as writes that bypass the page cache ask.
    constexpr size_t kAlignment = 4096;
    const size_t bufferBytes = static_cast<size_t>(batchClusters * clusterBytes);
    const std::unique_ptr<uint8_t, decltype(&std::free)> zeros(
        static_cast<uint8_t*>(std::aligned_alloc(kAlignment, (bufferBytes + kAlignment - 1) / kAlignment * kAlignment)),
        &std::free);
    if (!zeros)
        return 0;
    std::memset(zeros.get(), 0, bufferBytes);
    // Steps count the clusters filled, and stay below the range's end, which only a wipe that reached all
    // its free space is given.
    const uint64_t lastFillStep = range > 1 ? range - 2 : 0;
    const auto progress = [&](uint64_t bytes) {
        const uint64_t step = total - free0 + std::max<uint64_t>(bytes / clusterBytes, 1) - 1;
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(std::min(step, lastFillStep)));
    };

    Filling::End end = filling.write(zeros.get(), batchClusters * clusterBytes, progress);
    if (end == Filling::End::Full)
        end = fillToTheLastCluster(filling, zeros.get(), clusterBytes, progress);
    // What ext4 holds back from every file, root may still give to the last fill files, for as short a time
    // as it can: a batch at a time first, then cluster by cluster.
    const bool released = end == Filling::End::Full && kept.release();
    // A file system gives back what it reserved for a file once the file is closed: the volume is asked with
    // every fill file closed, and filled again while it counts free clusters and a new fill file takes some.
    FreeSpace after;
    bool read = false;
    for (;;) {
        filling.close();
        read = freeSpace(after);
        if (end != Filling::End::Full || !read || after.allFreeClusters == 0)
            break;
        const uint64_t writtenBefore = filling.written();
        if (!filling.another(released)) {
            end = filling.nameTaken() ? Filling::End::NoFile : end;
            break;
        }
        end = filling.write(zeros.get(), batchClusters * clusterBytes, progress);
        if (end == Filling::End::Full)
            end = fillToTheLastCluster(filling, zeros.get(), clusterBytes, progress);
        if (filling.written() == writtenBefore) {
            filling.close();
            read = freeSpace(after);
            break;
        }
    }
    kept.restore();
    const bool flushed = !filling.unflushed();
    if (!flushed)
        platform::debugOutput("wipe: a fill file could not be flushed\n");

    // Reached all of it only when every fill file reached the medium, the volume, full as the filling left
    // it, counts no free cluster, and the fill files' own metadata is in its place (asked only then).
    const bool reachedAll = end == Filling::End::Full && flushed && read && after.allFreeClusters == 0 &&
                            settleMetadata(rootFd, rootName) != Settled::Unsure;
    if (end == Filling::End::Gone)
        send(WM_DRIVE_DISCONNECTED, 0, 0);
    if (end == Filling::End::NoFile)
        return 0;  // the fill files go with `filling`
    if (!read || after.allFreeClusters != 0)
        platform::debugOutput("wipe: " + rootName + " kept " +
                              (read ? std::to_string(after.allFreeClusters) : std::string("an unknown number of")) +
                              " free clusters it would not let this process write\n");
    const uint64_t index = filling.lastIndex();
    if (reachedAll)
        send(WM_SCAN_PROGRESS, kRangeWipe, static_cast<platform::LParam>(range - 1));
    send(WM_SCAN_RANGE, kRangeWipe, static_cast<platform::LParam>(2 * free1 > index ? 2 * free1 - index : 0));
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
