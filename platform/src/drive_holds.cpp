// The drive-holds-folder rule: the pieces a drive's writes land on, and the pieces a file system lies on,
// followed through sysfs, loop devices and the mount table's sources, and compared by number and inode.
#include "platform/drive_holds.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "internal.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// Device mappers over loop devices over files on other devices: deep enough for any real stack.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxPieces = 512;
constexpr uint64_t kToTheEnd = UINT64_MAX;
constexpr uint64_t kSectorBytes = 512;  // sysfs counts partition starts and sizes in 512-byte sectors
// Bounds of the look at the processes' open files and at sysfs's lists.
constexpr size_t kMaxProcesses = 1 << 16;
constexpr size_t kMaxOpenFiles = 1 << 20;
constexpr size_t kMaxListed = 256;

// Bytes [begin, end) of a block device, or of a file known by its device and inode.
struct Piece {
    bool isFile = false;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t begin = 0;
    uint64_t end = kToTheEnd;
};

bool sameObject(const Piece& a, const Piece& b) {
    return a.isFile == b.isFile && a.device == b.device && (!a.isFile || a.inode == b.inode);
}

bool overlaps(const Piece& a, const Piece& b) { return sameObject(a, b) && a.begin < b.end && b.begin < a.end; }

bool anyOverlap(const std::vector<Piece>& first, const std::vector<Piece>& second) {
    for (const Piece& a : first)
        for (const Piece& b : second)
            if (overlaps(a, b)) return true;
    return false;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return b > kToTheEnd - a ? kToTheEnd : a + b; }
uint64_t saturatingMul(uint64_t a, uint64_t b) { return a != 0 && b > kToTheEnd / a ? kToTheEnd : a * b; }

std::string devKey(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

bool readLine(const fs::path& path, std::string& line) {
    if (!detail::readSmallFile(path.string(), line, 4096 + 64)) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return !line.empty();
}

// A whole decimal number, nothing before or after it.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool readUnsigned(const fs::path& path, uint64_t& value) {
    std::string line;
    return readLine(path, line) && parseNumber(std::string_view(line), value);
}

// A sysfs "dev" file: "major:minor".
std::optional<dev_t> readDevNumber(const fs::path& path) {
    std::string line;
    if (!readLine(path, line)) return std::nullopt;
    const std::string_view text(line);
    const size_t colon = text.find(':');
    unsigned maj = 0;
    unsigned min = 0;
    if (colon == std::string_view::npos || !parseNumber(text.substr(0, colon), maj) ||
        !parseNumber(text.substr(colon + 1), min))
        return std::nullopt;
    return makedev(maj, min);
}

// The system's state as the rule reads it.
class SystemTree {
public:
    explicit SystemTree(const SystemRoots& roots) : roots_(roots) {}

    // Whether the sysfs tree can be read at all: without it no device can be followed. A /sys/block that
    // lists no disk is taken as hidden: loop devices reading an image would not be seen.
    bool sysReadable() const {
        DIR* dir = ::opendir((roots_.sys + "/dev/block").c_str());
        if (dir == nullptr) return false;
        ::closedir(dir);
        dir = ::opendir((roots_.sys + "/block").c_str());
        if (dir == nullptr) return false;
        bool listed = false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                listed = true;
                break;
            }
        }
        ::closedir(dir);
        return listed;
    }
    const SystemRoots& roots() const { return roots_; }

    // The sysfs folder of a block device ("…/block/sdb/sdb1"); empty when there is none.
    fs::path folderOf(dev_t device) const {
        std::error_code error;
        const fs::path folder = fs::canonical(fs::path(roots_.sys) / "dev" / "block" / devKey(device), error);
        return error ? fs::path() : folder;
    }

    // Whether sysfs shows a block device whole: its folder, and its disk among the disks of /sys/block.
    bool shows(dev_t device) const {
        const fs::path folder = folderOf(device);
        if (folder.empty()) return false;
        std::error_code error;
        const fs::path disk = fs::exists(folder / "partition", error) ? folder.parent_path() : folder;
        const std::optional<dev_t> listed = readDevNumber(fs::path(roots_.sys) / "block" / disk.filename() / "dev");
        return listed && (disk == folder ? *listed == device : *listed == readDevNumber(disk / "dev"));
    }

    // A block device named as the kernel names it below the device folder ("/dev/loop3" -> 7:3), for a
    // node this process cannot see.
    std::optional<dev_t> blockByName(const std::string& path) const {
        const std::string prefix = roots_.dev + "/";
        if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        const std::string name = fs::path(path).filename().string();
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        return readDevNumber(fs::path(roots_.sys) / "class" / "block" / name / "dev");
    }

    // The devices of the btrfs file systems that `device` is one of, as sysfs lists them.
    std::vector<dev_t> btrfsMembers(dev_t device) const {
        std::vector<dev_t> members;
        std::error_code error;
        size_t filesystems = 0;
        for (fs::directory_iterator it(fs::path(roots_.sys) / "fs" / "btrfs", error), stop;
             !error && it != stop && ++filesystems <= kMaxListed; it.increment(error)) {
            std::vector<dev_t> these;
            std::error_code listError;
            for (fs::directory_iterator dev(it->path() / "devices", listError), end;
                 !listError && dev != end && these.size() < kMaxListed; dev.increment(listError))
                if (const std::optional<dev_t> number = readDevNumber(dev->path() / "dev")) these.push_back(*number);
            if (std::find(these.begin(), these.end(), device) != these.end())
                members.insert(members.end(), these.begin(), these.end());
        }
        return members;
    }

private:
    SystemRoots roots_;
};

// What a path names, whole: a block device by its number (a node this process cannot see by its name below
// the device folder), a file by its device and inode.
std::optional<Piece> resolvePath(const SystemTree& tree, const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISBLK(info.st_mode)) return Piece{false, info.st_rdev, 0, 0, kToTheEnd};
        if (S_ISREG(info.st_mode)) return Piece{true, info.st_dev, info.st_ino, 0, kToTheEnd};
        return std::nullopt;
    }
    if (const std::optional<dev_t> number = tree.blockByName(path)) return Piece{false, *number, 0, 0, kToTheEnd};
    return std::nullopt;
}

// What a loop device reads: a file or a block device, from `offset` on for `sizeLimit` bytes.
struct LoopBacking {
    Piece target;
    uint64_t offset = 0;
    uint64_t sizeLimit = 0;  // 0: to the end
};

// Whether the device is a loop device that reads something; `backing` is what it reads, empty when that
// cannot be found. The loop device's own answer counts where its node can be opened (it names a file by
// device and inode even when the file was renamed, removed or lies outside this process's view, and a block
// device by its number), else sysfs's backing_file, offset and sizelimit.
bool loopBacking(const SystemTree& tree, dev_t device, const fs::path& folder, std::optional<LoopBacking>& backing) {
    backing.reset();
    // Only a loop device that reads something has the folder (its partitions answer the status question
    // with the whole device's).
    std::error_code error;
    if (!fs::is_directory(folder / "loop", error)) return false;
    const std::string node = tree.roots().dev + "/" + folder.filename().string();
    struct stat nodeInfo {};
    if (::stat(node.c_str(), &nodeInfo) == 0 && S_ISBLK(nodeInfo.st_mode) && nodeInfo.st_rdev == device) {
        const detail::UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        loop_info64 info {};
        if (fd.valid() && ::ioctl(fd.get(), LOOP_GET_STATUS64, &info) == 0) {
            // A loop device reads a regular file or a block device; only a device node has a device number.
            const Piece target = info.lo_rdevice != 0
                                     ? Piece{false, makedev(major(info.lo_rdevice), minor(info.lo_rdevice)), 0, 0, kToTheEnd}
                                     : Piece{true, makedev(major(info.lo_device), minor(info.lo_device)),
                                             static_cast<ino_t>(info.lo_inode), 0, kToTheEnd};
            backing = LoopBacking{target, info.lo_offset, info.lo_sizelimit};
            return true;
        }
    }
    // sysfs names what it reads only by its path: a file removed since (" (deleted)") is not found by it.
    std::string path;
    if (!readLine(folder / "loop" / "backing_file", path)) return true;
    const std::optional<Piece> target = resolvePath(tree, path);
    if (!target) return true;
    // Where the part cannot be read, the whole of what it reads counts.
    uint64_t offset = 0;
    uint64_t sizeLimit = 0;
    if (!readUnsigned(folder / "loop" / "offset", offset) || !readUnsigned(folder / "loop" / "sizelimit", sizeLimit))
        offset = sizeLimit = 0;
    backing = LoopBacking{*target, offset, sizeLimit};
    return true;
}

// Whether a mount table's source names a place on a disk the way a FUSE driver records it: the path it was
// given, as it was given. A driver that reads no file records its own name (the type's subtype, "fuse"),
// and one that reads another machine's files a remote place ("host:/folder").
bool isFuse(const MountEntry& mount) {
    const std::string& type = mount.fsType;
    return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

bool relativeFuseSource(const MountEntry& mount) {
    const std::string& type = mount.fsType;
    if (!isFuse(mount) || mount.source.empty() || mount.source.front() == '/') return false;
    if (type == "fuse.mergerfs") return true;  // its branches by their bare names ("a:b")
    if (mount.source == "fuse" || mount.source.find(':') != std::string::npos) return false;
    return type.rfind("fuse.", 0) != 0 || mount.source != type.substr(5);
}

// The layers of an overlay mount: writes land in `upperdir` (and `workdir` on the same file system), reads
// come from it and the `lowerdir` layers (separated by ':', a "\:" being part of a name).
struct OverlayLayers {
    std::vector<std::string> upper;
    std::vector<std::string> lower;
};

OverlayLayers overlayLayers(const MountEntry& mount) {
    OverlayLayers layers;
    if (mount.fsType != "overlay") return layers;
    for (const char* name : {"upperdir", "workdir"})
        if (const std::optional<std::string> dir = mountOption(mount, name)) layers.upper.push_back(*dir);
    if (const std::optional<std::string> lower = mountOption(mount, "lowerdir")) {
        std::string layer;
        for (size_t i = 0; i < lower->size(); ++i) {
            if ((*lower)[i] == '\\' && i + 1 < lower->size() && (*lower)[i + 1] == ':') {
                layer += ':';
                ++i;
            } else if ((*lower)[i] == ':') {
                if (!layer.empty()) layers.lower.push_back(layer);
                layer.clear();
            } else {
                layer += (*lower)[i];
            }
        }
        if (!layer.empty()) layers.lower.push_back(layer);
    }
    return layers;
}

// The folders a FUSE mount's source names: one absolute folder (bindfs, an encrypted vault's cipher
// folder) or a colon-joined list of them (mergerfs, each maybe with its "=RW" mode); nothing for a single
// name, a remote place ("host:/folder") or a file or device the driver reads.
std::vector<std::string> fuseFolders(const MountEntry& mount) {
    std::vector<std::string> folders;
    if (!isFuse(mount) || mount.source.empty() || mount.source.front() != '/') return folders;
    size_t from = 0;
    while (from <= mount.source.size() && folders.size() < kMaxListed) {
        size_t to = mount.source.find(':', from);
        if (to == std::string::npos) to = mount.source.size();
        std::string part = mount.source.substr(from, to - from);
        if (const size_t mode = part.rfind('='); mode != std::string::npos && part.find('/', mode) == std::string::npos)
            part.resize(mode);
        if (!part.empty()) folders.push_back(part);
        from = to + 1;
    }
    return folders;
}

bool holdsPath(const std::string& point, const std::string& path) {
    return path == point || point == "/" ||
           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
}

// The mount lines of the file system a path lies on: the one with the longest mount point that holds the
// path (the last one listed wins a tie: it is mounted over the others) and those of the device number it
// lies on.
std::vector<const MountEntry*> linesOver(const std::vector<MountEntry>& mounts, const std::string& path, dev_t device) {
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts)
        if (holdsPath(mount.mountPoint, path) && (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    std::vector<const MountEntry*> lines;
    for (const MountEntry& mount : mounts)
        if (&mount == holder || makedev(mount.major, mount.minor) == device) lines.push_back(&mount);
    return lines;
}

// Collects the pieces something lies on. `liesOn` follows everything down to the disks: a file leads to
// the file system it is kept on, a device number to the sources of its mounts. Without it the walk is a
// write's: it stops at a file, since writing into a file touches nothing beside it. A walk that met what it
// cannot follow (a limit, a loop device or an overlay layer whose place cannot be found, a FUSE source
// recorded relative to a folder nobody knows) is unsure: what it did not collect may overlap.
class Walk {
public:
    Walk(const SystemTree& tree, const std::vector<MountEntry>& mounts, bool liesOn)
        : tree_(tree), mounts_(mounts), liesOn_(liesOn) {}

    const std::vector<Piece>& pieces() const { return pieces_; }
    bool unsure() const { return why_ != Unfollowed::Nothing; }
    // What could not be followed first, and where (empty: the walk's own start); the mount line it was
    // met on, if any.
    Unfollowed why() const { return why_; }
    const std::string& where() const { return where_; }
    const MountEntry* whyMount() const { return whyMount_; }
    void cannotTell(Unfollowed why, const std::string& where = {}, const MountEntry* mount = nullptr) {
        if (why_ != Unfollowed::Nothing) return;
        why_ = why;
        where_ = where;
        whyMount_ = mount;
    }

    void block(dev_t device, uint64_t begin, uint64_t end, int depth) {
        if (!add(Piece{false, device, 0, begin, end}, depth)) return;
        if (liesOn_) {
            // A FUSE file system's number names no device: its mount's source says what it reads.
            for (const MountEntry& mount : mounts_)
                if (makedev(mount.major, mount.minor) == device) line(mount, depth + 1);
        }
        const fs::path folder = tree_.folderOf(device);
        if (folder.empty()) return;
        std::error_code error;
        // A partition is its bytes of the disk.
        if (fs::exists(folder / "partition", error)) {
            if (const std::optional<dev_t> disk = readDevNumber(folder.parent_path() / "dev")) {
                uint64_t startSectors = 0;
                uint64_t sizeSectors = 0;
                if (readUnsigned(folder / "start", startSectors) && readUnsigned(folder / "size", sizeSectors)) {
                    const uint64_t startBytes = saturatingMul(startSectors, kSectorBytes);
                    const uint64_t sizeBytes = saturatingMul(sizeSectors, kSectorBytes);
                    block(*disk, saturatingAdd(startBytes, begin), saturatingAdd(startBytes, std::min(end, sizeBytes)),
                          depth + 1);
                } else {
                    block(*disk, 0, kToTheEnd, depth + 1);  // where on the disk cannot be told: all of it
                }
            }
        }
        // A device built on others (device mapper, RAID) may use any part of each of them.
        for (fs::directory_iterator it(folder / "slaves", error), stop; !error && it != stop; it.increment(error)) {
            std::error_code ignored;
            const fs::path slave = fs::canonical(it->path(), ignored);
            if (ignored) continue;
            if (const std::optional<dev_t> number = readDevNumber(slave / "dev")) block(*number, 0, kToTheEnd, depth + 1);
        }
        // A loop device is the bytes it reads, a file's or a block device's, from its offset on up to its size
        // limit.
        std::optional<LoopBacking> loop;
        if (!loopBacking(tree_, device, folder, loop)) return;
        if (!loop) {
            cannotTell(Unfollowed::Loop, tree_.roots().dev + "/" + folder.filename().string());
            return;
        }
        const uint64_t limit = loop->sizeLimit == 0 ? kToTheEnd : loop->sizeLimit;
        const uint64_t from = saturatingAdd(loop->offset, std::min(begin, limit));
        const uint64_t to = saturatingAdd(loop->offset, std::min(end, limit));
        if (loop->target.isFile) file(loop->target.device, loop->target.inode, from, to, depth + 1);
        else block(loop->target.device, from, to, depth + 1);
    }

    void file(dev_t device, ino_t inode, uint64_t begin, uint64_t end, int depth) {
        if (!add(Piece{true, device, inode, begin, end}, depth)) return;
        if (liesOn_) block(device, 0, kToTheEnd, depth + 1);  // somewhere on the file system that keeps it
    }

    // What a mount line's file system reads besides its device number: its source (a block device, or the
    // file a FUSE driver reads; names that are no path, "tmpfs", "overlay", name nothing on a disk) and an
    // overlay's layers.
    void line(const MountEntry& mount, int depth) {
        source(mount.source, depth);
        // A FUSE source given relative to the folder the driver was started in is found only where the
        // mount's own number is the block device it reads (fuseblk).
        if (relativeFuseSource(mount) && tree_.folderOf(makedev(mount.major, mount.minor)).empty())
            cannotTell(Unfollowed::Source, mount.mountPoint, &mount);
        // A FUSE view of folders (bindfs, an encrypted vault, mergerfs) reads and writes the file systems
        // they lie on, as an overlay's layers do; a file or device it reads is its source above.
        if (!resolvePath(tree_, mount.source))
            for (const std::string& dir : fuseFolders(mount))
                if (!layer(dir, depth)) cannotTell(Unfollowed::Layer, mount.mountPoint, &mount);
        const OverlayLayers layers = overlayLayers(mount);
        // Writes land in the upper layer; a lower one (Docker names them relative to its own folder) is
        // followed where it can be found.
        for (const std::string& dir : layers.upper)
            if (!layer(dir, depth)) cannotTell(Unfollowed::Layer, mount.mountPoint, &mount);
        for (const std::string& dir : layers.lower) layer(dir, depth);
        // A file system of several devices (btrfs) names one of them as its source; sysfs lists them all.
        if (mount.fsType == "btrfs")
            if (const std::optional<Piece> piece = resolvePath(tree_, mount.source); piece && !piece->isFile)
                for (const dev_t member : tree_.btrfsMembers(piece->device)) block(member, 0, kToTheEnd, depth + 1);
    }

    void source(const std::string& name, int depth) {
        if (const std::optional<Piece> piece = resolvePath(tree_, name)) {
            if (piece->isFile) file(piece->device, piece->inode, 0, kToTheEnd, depth);
            else block(piece->device, 0, kToTheEnd, depth);
        }
    }

private:
    // The file systems an existing folder lies on; false when it is not found.
    bool layer(const std::string& dir, int depth) {
        if (dir.empty() || dir.front() != '/') return false;
        struct stat info {};
        if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        for (const MountEntry* mount : linesOver(mounts_, dir, info.st_dev))
            block(makedev(mount->major, mount->minor), 0, kToTheEnd, depth + 1);
        return true;
    }

    bool add(const Piece& piece, int depth) {
        // A limit reached leaves the rest unknown.
        if (depth > kMaxDepth || pieces_.size() >= kMaxPieces) {
            cannotTell(Unfollowed::Limit);
            return false;
        }
        // A piece met before ends the walk there (cycles of slaves, a mount over its own source).
        for (const Piece& known : pieces_)
            if (sameObject(known, piece) && known.begin == piece.begin && known.end == piece.end) return false;
        pieces_.push_back(piece);
        return true;
    }

    const SystemTree& tree_;
    const std::vector<MountEntry>& mounts_;
    bool liesOn_;
    Unfollowed why_ = Unfollowed::Nothing;
    std::string where_;
    const MountEntry* whyMount_ = nullptr;
    std::vector<Piece> pieces_;
};

// What writing to the drive touches; no piece when there is no such drive. A block device that sysfs does not
// show cannot be followed: unsure.
Walk driveWrites(const SystemTree& tree, const std::vector<MountEntry>& mounts, const std::string& drive,
                 std::optional<DriveObject>* object = nullptr) {
    Walk walk(tree, mounts, false);
    if (const std::optional<Piece> piece = resolvePath(tree, drive)) {
        if (object) *object = DriveObject{piece->isFile, piece->device, piece->isFile ? piece->inode : 0};
        if (piece->isFile) {
            walk.file(piece->device, piece->inode, 0, kToTheEnd, 0);
        } else {
            if (!tree.shows(piece->device)) walk.cannotTell(Unfollowed::DriveHidden, drive);
            walk.block(piece->device, 0, kToTheEnd, 0);
        }
    }
    return walk;
}

// What the file system of a mount line lies on.
Walk mountLiesOn(const SystemTree& tree, const std::vector<MountEntry>& mounts, const MountEntry& mount) {
    Walk walk(tree, mounts, true);
    walk.block(makedev(mount.major, mount.minor), 0, kToTheEnd, 0);
    walk.line(mount, 0);
    return walk;
}

// The device of the folder, or of its nearest existing parent; the path with its existing part's links
// resolved.
bool folderPlace(const std::string& folder, dev_t& device, std::string& path) {
    if (folder.empty()) return false;
    std::error_code error;
    fs::path at = fs::absolute(fs::path(folder), error);
    if (error) return false;
    path = fs::weakly_canonical(at, error).string();
    if (error || path.empty()) return false;
    for (int level = 0; level < 4096; ++level) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            device = info.st_dev;
            return true;
        }
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
    return false;
}

// What could not be followed on the way to a file system, and whether it is a FUSE mount (whose driver
// reads the drive, if at all, through a file it holds open) and which user mounted it.
struct Pending {
    Untold untold;
    bool fuse = false;
    std::optional<uid_t> mountedBy;
};

Pending pendingOf(const Walk& walk, const std::string& where) {
    Pending pending;
    pending.untold = {walk.why(), walk.where().empty() ? where : walk.where(), Unsettled::Nothing};
    if (const MountEntry* mount = walk.whyMount(); mount && isFuse(*mount)) {
        pending.fuse = true;
        uid_t uid = 0;
        if (const std::optional<std::string> user = mountOption(*mount, "user_id"); user && parseNumber(std::string_view(*user), uid))
            pending.mountedBy = uid;
    }
    return pending;
}

// What the kernel says of a block device's exclusive claim.
enum class Claim { NotBlock, Granted, Busy, Unasked };

// An open with O_EXCL fails with EBUSY while the device is mounted in any mount namespace, is active swap, a
// member of a file system of several devices, a device mapper or RAID, or opened so by anyone else. Only the
// device node itself is asked; without the right to open it the claim cannot be asked.
Claim askClaim(const std::string& drive, const Piece& itself) {
    if (itself.isFile) return Claim::NotBlock;
    struct stat info {};
    if (::stat(drive.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != itself.device) return Claim::Unasked;
    int fd = -1;
    do {
        fd = ::open(drive.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Granted;
    }
    return errno == EBUSY ? Claim::Busy : Claim::Unasked;
}

// The entries of a sysfs list folder ("holders"), bounded.
void listFolder(const fs::path& folder, std::vector<std::string>& names) {
    std::error_code error;
    size_t listed = 0;
    for (fs::directory_iterator it(folder, error), stop; !error && it != stop && ++listed <= kMaxListed; it.increment(error))
        names.push_back(it->path().filename().string());
}

// What sysfs lists as holding the drive's block devices (a device mapper, a RAID), and those of its
// partitions when the drive is a whole disk.
std::vector<std::string> sysfsHolders(const SystemTree& tree, const std::vector<Piece>& writes) {
    std::vector<std::string> holders;
    for (const Piece& piece : writes) {
        if (piece.isFile) continue;
        const fs::path folder = tree.folderOf(piece.device);
        if (folder.empty()) continue;
        listFolder(folder / "holders", holders);
        if (&piece != &writes.front()) continue;
        std::error_code error;
        size_t listed = 0;
        for (fs::directory_iterator it(folder, error), stop; !error && it != stop && ++listed <= kMaxListed; it.increment(error)) {
            std::error_code ignored;
            if (fs::exists(it->path() / "partition", ignored)) listFolder(it->path() / "holders", holders);
        }
    }
    return holders;
}

// Whether what a name or a number reaches overlaps the drive's writes; walks of block devices are kept.
class Reaches {
public:
    Reaches(const SystemTree& tree, const std::vector<MountEntry>& mounts, const std::vector<Piece>& writes)
        : tree_(tree), mounts_(mounts), writes_(writes) {}
    bool operator()(const Piece& piece) {
        if (piece.isFile) return anyOverlap(writes_, {piece});
        const auto known = blocks_.find(piece.device);
        if (known != blocks_.end()) return known->second;
        Walk walk(tree_, mounts_, false);
        walk.block(piece.device, 0, kToTheEnd, 0);
        return blocks_[piece.device] = anyOverlap(writes_, walk.pieces());
    }

private:
    const SystemTree& tree_;
    const std::vector<MountEntry>& mounts_;
    const std::vector<Piece>& writes_;
    std::map<dev_t, bool> blocks_;
};

// Whether active swap lies on the drive (a swap area on it, or on a device or file in its bytes).
bool swapOn(const SystemTree& tree, Reaches& reaches) {
    std::string text;
    if (!detail::readSmallFile(tree.roots().proc + "/swaps", text, 1 << 20)) return false;
    size_t from = text.find('\n');  // the first line names the columns
    while (from != std::string::npos && from + 1 < text.size()) {
        const size_t end = std::min(text.find('\n', from + 1), text.size());
        const std::string line = text.substr(from + 1, end - from - 1);
        from = end < text.size() ? end : std::string::npos;
        const size_t blank = line.find_first_of(" \t");
        MountEntry unescaped;  // the kernel escapes blanks in the name as it does in the mount table
        unescaped.superOptions = "n=" + line.substr(0, blank);
        const std::optional<std::string> name = mountOption(unescaped, "n");
        if (!name) continue;
        if (const std::optional<Piece> piece = resolvePath(tree, *name); piece && reaches(*piece)) return true;
    }
    return false;
}

// The processes that hold the drive open (this process aside): each /proc/PID/fd/N compared by what it
// stat()s to, the device number of a block device (or of one the drive lies on, or that lies on it) or the
// device and inode of a file. The open files of a process this one may not read are not seen: their users
// are kept, and a walk cut short by its bounds sees nobody.
struct ProcessLook {
    std::vector<int> openedBy;
    std::set<uid_t> unseen;
    // The users of FUSE drivers (processes holding the FUSE device open) that hold a file open on a file
    // system mounted from the drive: a driver whose source cannot be followed may read the drive so.
    std::set<uid_t> fuseDriversOnDrive;
    bool cut = false;
};

// The FUSE device every FUSE driver holds open while it serves its mount.
constexpr unsigned kFuseMajor = 10;
constexpr unsigned kFuseMinor = 229;

// What an open file of a process is, by what /proc/PID/fd/N stat()s to, or by the name the kernel gives it
// for a device node this process cannot see. A file on a mount of `byFdinfo` (the FUSE mounts of this table,
// whose drivers may hang, and the file systems mounted from the drive) is known by its mount's number and
// fdinfo's inode, without asking its driver.
std::optional<Piece> openFile(const SystemTree& tree, const std::map<unsigned, dev_t>& byFdinfo,
                              const std::string& fdFolder, const char* fd, bool& fuseDevice) {
    if (!byFdinfo.empty()) {
        std::string info;
        const std::string infoPath = fdFolder.substr(0, fdFolder.size() - 2) + "fdinfo/" + fd;
        if (detail::readSmallFile(infoPath, info, 1 << 16)) {
            const auto field = [&](std::string_view name, uint64_t& value) {
                const size_t at = info.find(name);
                if (at == std::string::npos || (at != 0 && info[at - 1] != '\n')) return false;
                size_t from = at + name.size();
                while (from < info.size() && (info[from] == ' ' || info[from] == '\t')) ++from;
                const size_t to = std::min(info.find('\n', from), info.size());
                return parseNumber(std::string_view(info).substr(from, to - from), value);
            };
            uint64_t mountId = 0;
            uint64_t inode = 0;
            if (field("mnt_id:", mountId)) {
                const auto mount = byFdinfo.find(static_cast<unsigned>(mountId));
                if (mount != byFdinfo.end() && field("ino:", inode))
                    return Piece{true, mount->second, static_cast<ino_t>(inode), 0, kToTheEnd};
            }
        }
    }
    const std::string link = fdFolder + "/" + fd;
    struct stat info {};
    if (::stat(link.c_str(), &info) == 0) {
        if (S_ISBLK(info.st_mode)) return Piece{false, info.st_rdev, 0, 0, kToTheEnd};
        if (S_ISREG(info.st_mode)) return Piece{true, info.st_dev, info.st_ino, 0, kToTheEnd};
        if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(kFuseMajor, kFuseMinor)) fuseDevice = true;
        return std::nullopt;
    }
    // A device node this process cannot see is known by the name the kernel gave it.
    char target[4096];
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) return std::nullopt;
    return resolvePath(tree, std::string(target, static_cast<size_t>(size)));
}

// `fileSystems` are the numbers of the file systems mounted from the drive.
ProcessLook lookAtProcesses(const SystemTree& tree, const std::vector<MountEntry>& mounts, Reaches& reaches,
                            const std::set<dev_t>& fileSystems) {
    std::map<unsigned, dev_t> byFdinfo;
    for (const MountEntry& mount : mounts) {
        const dev_t number = makedev(mount.major, mount.minor);
        if (mount.id != 0 && (isFuse(mount) || fileSystems.count(number) != 0)) byFdinfo[mount.id] = number;
    }
    ProcessLook look;
    const std::string proc = tree.roots().proc;
    DIR* dir = ::opendir(proc.c_str());
    if (dir == nullptr) {
        look.cut = true;
        return look;
    }
    const int own = static_cast<int>(::getpid());
    size_t processes = 0;
    size_t files = 0;
    while (const dirent* entry = ::readdir(dir)) {
        int pid = 0;
        if (!parseNumber(std::string_view(entry->d_name), pid) || pid <= 0 || pid == own) continue;
        if (++processes > kMaxProcesses) {
            look.cut = true;
            break;
        }
        const std::string fdFolder = proc + "/" + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (fds == nullptr) {
            struct stat owner {};
            if (errno != ENOENT && ::stat((proc + "/" + entry->d_name).c_str(), &owner) == 0) look.unseen.insert(owner.st_uid);
            continue;  // gone since, or not ours to read
        }
        bool opened = false;
        bool fuseDriver = false;
        bool onFileSystems = false;
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            if (++files > kMaxOpenFiles) {
                look.cut = true;
                break;
            }
            const std::optional<Piece> piece = openFile(tree, byFdinfo, fdFolder, fd->d_name, fuseDriver);
            if (!piece) continue;
            opened = opened || reaches(*piece);
            onFileSystems = onFileSystems || (piece->isFile && fileSystems.count(piece->device) != 0);
            // Once it holds the drive, only a FUSE driver's files on the drive's file systems are still asked.
            if (opened && (fileSystems.empty() || (fuseDriver && onFileSystems))) break;
        }
        ::closedir(fds);
        if (opened) look.openedBy.push_back(pid);
        if (fuseDriver && onFileSystems) {
            struct stat owner {};
            if (::stat((proc + "/" + entry->d_name).c_str(), &owner) == 0) look.fuseDriversOnDrive.insert(owner.st_uid);
            else look.cut = true;  // gone since: it counts as unseen
        }
        if (look.cut) break;
    }
    ::closedir(dir);
    return look;
}

// Why the system's own answers cannot rule out that what could not be followed reads the drive; Nothing
// when they can. A FUSE driver reads the drive only through a file it holds open: seen, unless its user's
// processes cannot be read. Any other file system reads a block device only under the kernel's exclusive
// claim (or through a loop device, all of which were followed), and an image file only through a loop
// device or a FUSE driver.
Unsettled unsettled(const Pending& pending, Claim claim, const ProcessLook& look) {
    if (pending.fuse) {
        if (look.cut) return Unsettled::OthersUnseen;
        if (!pending.mountedBy) {
            if (!look.unseen.empty()) return Unsettled::OthersUnseen;
            return look.fuseDriversOnDrive.empty() ? Unsettled::Nothing : Unsettled::DriveHeld;
        }
        if (look.unseen.count(*pending.mountedBy) != 0) return Unsettled::OthersUnseen;
        return look.fuseDriversOnDrive.count(*pending.mountedBy) != 0 ? Unsettled::DriveHeld : Unsettled::Nothing;
    }
    switch (claim) {
        case Claim::NotBlock:
        case Claim::Granted: return Unsettled::Nothing;
        case Claim::Busy: return Unsettled::DriveHeld;
        case Claim::Unasked: break;
    }
    return Unsettled::ClaimUnasked;
}

// Who uses the drive whose writes are known; `folderPending` is what could not be followed of a folder's
// file system, settled the same way as a mount elsewhere.
DriveUse judgeUse(const SystemTree& tree, const std::vector<MountEntry>& mounts, const std::string& drive,
                  const std::vector<Piece>& writes, const std::optional<Pending>& folderPending) {
    DriveUse use;
    use.known = true;
    if (writes.empty()) return use;
    const Piece& itself = writes.front();
    std::optional<Pending> pending = folderPending;
    for (const MountEntry& mount : mounts) {
        const Walk liesOn = mountLiesOn(tree, mounts, mount);
        if (!anyOverlap(writes, liesOn.pieces())) {
            if (liesOn.unsure() && !pending) pending = pendingOf(liesOn, mount.mountPoint);  // it may lie on the drive
            continue;
        }
        const std::optional<Piece> source = resolvePath(tree, mount.source);
        const bool ownNumber = !itself.isFile && makedev(mount.major, mount.minor) == itself.device;
        use.mounts.push_back({mount, ownNumber || (source && sameObject(*source, itself))});
    }
    // Loop devices reading from the drive, other than those the drive itself is built on. One whose own
    // backing is lost may read the drive, and nothing else tells.
    std::optional<Untold> lost;
    DIR* dir = ::opendir((tree.roots().sys + "/block").c_str());
    if (dir == nullptr) {
        use.known = false;
        use.untold = {Unfollowed::System, {}, Unsettled::Nothing};
        return use;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        const std::optional<dev_t> number = readDevNumber(fs::path(tree.roots().sys) / "block" / name / "dev");
        if (!number) continue;
        const bool builtOn = std::any_of(writes.begin(), writes.end(),
                                         [&](const Piece& piece) { return !piece.isFile && piece.device == *number; });
        if (builtOn) continue;
        Walk walk(tree, mounts, false);
        walk.block(*number, 0, kToTheEnd, 0);
        if (anyOverlap(writes, walk.pieces())) {
            use.loopAttached = true;
            break;
        }
        const std::string node = tree.roots().dev + "/" + name;
        if (walk.why() == Unfollowed::Loop && walk.where() == node) {
            if (!lost) lost = Untold{Unfollowed::Loop, node, Unsettled::Nothing};
        } else if (walk.unsure() && !pending) {
            pending = pendingOf(walk, node);
        }
    }
    ::closedir(dir);
    // What the system itself says.
    Reaches reaches(tree, mounts, writes);
    const Claim claim = askClaim(drive, itself);
    use.busy = claim == Claim::Busy;
    use.holders = sysfsHolders(tree, writes);
    if (swapOn(tree, reaches)) use.holders.emplace_back("swap");
    std::set<dev_t> fileSystems;
    for (const UsedMount& used : use.mounts) fileSystems.insert(makedev(used.mount.major, used.mount.minor));
    const ProcessLook look = lookAtProcesses(tree, mounts, reaches, fileSystems);
    use.openedBy = look.openedBy;
    if (lost && !use.loopAttached) {
        use.known = false;
        use.untold = *lost;
    } else if (pending) {
        // A file system mounted from the drive may be read by what could not be followed, through its folders.
        // A FUSE driver that cannot be followed reads them only through a file it holds open there; a folder
        // about to be written into that such a driver shows is never settled so.
        const bool settledByDrivers = pending->fuse && !folderPending;
        const Unsettled why = !use.mounts.empty() && !settledByDrivers ? Unsettled::DriveHeld
                                                                        : unsettled(*pending, claim, look);
        if (why != Unsettled::Nothing) {
            use.known = false;
            use.untold = pending->untold;
            use.untold.unsettled = why;
        }
    }
    return use;
}

// The system's state as far as it can be read, and what writing to the drive touches; false with the
// reason when either cannot be told.
bool readSystem(const SystemTree& tree, const std::string& drive, std::vector<MountEntry>& mounts,
                std::vector<Piece>& writes, Untold& untold, std::optional<DriveObject>* object = nullptr) {
    if (!readMountTable(mounts, tree.roots().mountTable) || mounts.empty() || !tree.sysReadable()) {
        untold = {Unfollowed::System, {}, Unsettled::Nothing};
        return false;
    }
    const Walk walk = driveWrites(tree, mounts, drive, object);
    if (walk.unsure()) {
        untold = {walk.why(), walk.where().empty() ? drive : walk.where(), Unsettled::Nothing};
        return false;
    }
    writes = walk.pieces();
    return true;
}

std::mutex& rootsLock() {
    static std::mutex lock;
    return lock;
}

SystemRoots& processRoots() {
    static SystemRoots roots;
    return roots;
}

}  // namespace

SystemRoots systemRoots() {
    const std::lock_guard<std::mutex> guard(rootsLock());
    return processRoots();
}

void setSystemRoots(const SystemRoots& roots) {
    const std::lock_guard<std::mutex> guard(rootsLock());
    processRoots() = roots;
}

FolderHolding folderHolding(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    FolderHolding answer;
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    std::vector<Piece> writes;
    if (!readSystem(tree, drive, mounts, writes, answer.untold)) return answer;
    answer.holds = Holds::No;
    if (writes.empty()) return answer;
    dev_t device = 0;
    std::string path;
    if (!folderPlace(folder, device, path)) return answer;  // nowhere to write into
    const std::vector<const MountEntry*> lines = linesOver(mounts, path, device);
    std::optional<Pending> pending;
    if (lines.empty()) pending = Pending{{Unfollowed::System, path, Unsettled::Nothing}, false, {}};  // a table without a line that holds the folder says nothing of it
    for (const MountEntry* mount : lines) {
        const Walk liesOn = mountLiesOn(tree, mounts, *mount);
        if (anyOverlap(writes, liesOn.pieces())) {
            answer.holds = Holds::Yes;
            return answer;
        }
        if (liesOn.unsure() && !pending) pending = pendingOf(liesOn, mount->mountPoint);
    }
    if (!pending) return answer;
    // What the folder lies on could not be followed all the way: it lies on the drive only if something
    // uses the drive.
    if (pending->untold.what == Unfollowed::System) {
        answer.holds = Holds::Unknown;
        answer.untold = pending->untold;
        return answer;
    }
    const DriveUse use = judgeUse(tree, mounts, drive, writes, pending);
    if (use.known && !use.inUse()) return answer;
    answer.holds = Holds::Unknown;
    answer.untold = use.known ? Untold{pending->untold.what, pending->untold.where, Unsettled::DriveHeld} : use.untold;
    return answer;
}

Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    return folderHolding(drive, folder, roots).holds;
}

DriveUse driveUse(const std::string& drive, const SystemRoots& roots) {
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    std::vector<Piece> writes;
    DriveUse use;
    std::optional<DriveObject> object;
    if (!readSystem(tree, drive, mounts, writes, use.untold, &object)) return use;
    use = judgeUse(tree, mounts, drive, writes, std::nullopt);
    use.object = object;
    return use;
}

}  // namespace kv::platform
