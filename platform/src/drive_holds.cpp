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
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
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
bool relativeFuseSource(const MountEntry& mount) {
    const std::string& type = mount.fsType;
    const bool fuse = type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
    if (!fuse || mount.source.empty() || mount.source.front() == '/') return false;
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
    bool unsure() const { return unsure_; }
    void cannotTell() { unsure_ = true; }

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
            unsure_ = true;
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
        if (relativeFuseSource(mount) && tree_.folderOf(makedev(mount.major, mount.minor)).empty()) unsure_ = true;
        const OverlayLayers layers = overlayLayers(mount);
        // Writes land in the upper layer; a lower one (Docker names them relative to its own folder) is
        // followed where it can be found.
        for (const std::string& dir : layers.upper)
            if (!layer(dir, depth)) unsure_ = true;
        for (const std::string& dir : layers.lower) layer(dir, depth);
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
            unsure_ = true;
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
    bool unsure_ = false;
    std::vector<Piece> pieces_;
};

// What writing to the drive touches; no piece when there is no such drive. A block device that sysfs does not
// show cannot be followed: unsure.
Walk driveWrites(const SystemTree& tree, const std::vector<MountEntry>& mounts, const std::string& drive) {
    Walk walk(tree, mounts, false);
    if (const std::optional<Piece> piece = resolvePath(tree, drive)) {
        if (piece->isFile) {
            walk.file(piece->device, piece->inode, 0, kToTheEnd, 0);
        } else {
            if (!tree.shows(piece->device)) walk.cannotTell();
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

Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    if (!readMountTable(mounts, roots.mountTable) || mounts.empty() || !tree.sysReadable()) return Holds::Unknown;
    const Walk writes = driveWrites(tree, mounts, drive);
    if (writes.unsure()) return Holds::Unknown;
    if (writes.pieces().empty()) return Holds::No;
    dev_t device = 0;
    std::string path;
    if (!folderPlace(folder, device, path)) return Holds::No;  // nowhere to write into
    const std::vector<const MountEntry*> lines = linesOver(mounts, path, device);
    bool unsure = lines.empty();  // a table without a line that holds the folder says nothing of it
    for (const MountEntry* mount : lines) {
        const Walk liesOn = mountLiesOn(tree, mounts, *mount);
        if (anyOverlap(writes.pieces(), liesOn.pieces())) return Holds::Yes;
        unsure = unsure || liesOn.unsure();
    }
    return unsure ? Holds::Unknown : Holds::No;
}

DriveUse driveUse(const std::string& drive, const SystemRoots& roots) {
    DriveUse use;
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    if (!readMountTable(mounts, roots.mountTable) || mounts.empty() || !tree.sysReadable()) return use;
    const Walk writeWalk = driveWrites(tree, mounts, drive);
    if (writeWalk.unsure()) return use;
    const std::vector<Piece>& writes = writeWalk.pieces();
    use.known = true;
    if (writes.empty()) return use;
    const Piece& itself = writes.front();
    for (const MountEntry& mount : mounts) {
        const Walk liesOn = mountLiesOn(tree, mounts, mount);
        if (!anyOverlap(writes, liesOn.pieces())) {
            if (liesOn.unsure()) use.known = false;  // it may lie on the drive
            continue;
        }
        const std::optional<Piece> source = resolvePath(tree, mount.source);
        const bool ownNumber = !itself.isFile && makedev(mount.major, mount.minor) == itself.device;
        use.mounts.push_back({mount, ownNumber || (source && sameObject(*source, itself))});
    }
    // Loop devices reading from the drive, other than those the drive itself is built on.
    DIR* dir = ::opendir((roots.sys + "/block").c_str());
    if (dir == nullptr) {
        use.known = false;
        return use;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        const std::optional<dev_t> number = readDevNumber(fs::path(roots.sys) / "block" / name / "dev");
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
        if (walk.unsure()) use.known = false;
    }
    ::closedir(dir);
    return use;
}

}  // namespace kv::platform
