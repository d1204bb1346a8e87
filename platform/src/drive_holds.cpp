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

    // Whether the sysfs tree can be read at all: without it no device can be followed.
    bool sysReadable() const {
        DIR* dir = ::opendir((roots_.sys + "/dev/block").c_str());
        if (dir == nullptr) return false;
        ::closedir(dir);
        return true;
    }
    const SystemRoots& roots() const { return roots_; }

    // The sysfs folder of a block device ("…/block/sdb/sdb1"); empty when there is none.
    fs::path folderOf(dev_t device) const {
        std::error_code error;
        const fs::path folder = fs::canonical(fs::path(roots_.sys) / "dev" / "block" / devKey(device), error);
        return error ? fs::path() : folder;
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

// What a loop device reads: its backing file and the part of it.
struct LoopBacking {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t offset = 0;
    uint64_t sizeLimit = 0;  // 0: to the file's end
};

// The loop device's own answer when its node can be opened (it names the file by device and inode even
// when the file was renamed, removed or lies outside this process's view), else sysfs's backing_file.
std::optional<LoopBacking> loopBacking(const SystemTree& tree, dev_t device, const fs::path& folder) {
    // Only a loop device has the folder (its partitions answer the status question with the whole device's).
    std::error_code error;
    if (!fs::is_directory(folder / "loop", error)) return std::nullopt;
    const std::string node = tree.roots().dev + "/" + folder.filename().string();
    struct stat nodeInfo {};
    if (::stat(node.c_str(), &nodeInfo) == 0 && S_ISBLK(nodeInfo.st_mode) && nodeInfo.st_rdev == device) {
        const detail::UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        loop_info64 info {};
        if (fd.valid() && ::ioctl(fd.get(), LOOP_GET_STATUS64, &info) == 0)
            return LoopBacking{makedev(major(info.lo_device), minor(info.lo_device)), static_cast<ino_t>(info.lo_inode),
                               info.lo_offset, info.lo_sizelimit};
    }
    // sysfs names the file only by its path: a file removed since (" (deleted)") is not found by it.
    std::string backing;
    if (!readLine(folder / "loop" / "backing_file", backing)) return std::nullopt;
    struct stat file {};
    if (::stat(backing.c_str(), &file) != 0) return std::nullopt;
    LoopBacking result{file.st_dev, file.st_ino, 0, 0};
    readUnsigned(folder / "loop" / "offset", result.offset);
    readUnsigned(folder / "loop" / "sizelimit", result.sizeLimit);
    return result;
}

// Collects the pieces something lies on. `liesOn` follows everything down to the disks: a file leads to
// the file system it is kept on, a device number to the sources of its mounts. Without it the walk is a
// write's: it stops at a file, since writing into a file touches nothing beside it.
class Walk {
public:
    Walk(const SystemTree& tree, const std::vector<MountEntry>& mounts, bool liesOn)
        : tree_(tree), mounts_(mounts), liesOn_(liesOn) {}

    const std::vector<Piece>& pieces() const { return pieces_; }

    void block(dev_t device, uint64_t begin, uint64_t end, int depth) {
        if (!add(Piece{false, device, 0, begin, end}, depth)) return;
        if (liesOn_) {
            // A FUSE file system's number names no device: its mount's source says what it reads.
            for (const MountEntry& mount : mounts_)
                if (makedev(mount.major, mount.minor) == device) source(mount.source, depth + 1);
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
        if (const std::optional<LoopBacking> loop = loopBacking(tree_, device, folder)) {
            const uint64_t limit = loop->sizeLimit == 0 ? kToTheEnd : loop->sizeLimit;
            file(loop->device, loop->inode, saturatingAdd(loop->offset, begin),
                 saturatingAdd(loop->offset, std::min(end, limit)), depth + 1);
        }
    }

    void file(dev_t device, ino_t inode, uint64_t begin, uint64_t end, int depth) {
        if (!add(Piece{true, device, inode, begin, end}, depth)) return;
        if (liesOn_) block(device, 0, kToTheEnd, depth + 1);  // somewhere on the file system that keeps it
    }

    // A mount's source: a block device, or the file a FUSE driver reads. Names that are no path ("tmpfs",
    // "overlay") name nothing on a disk.
    void source(const std::string& name, int depth) {
        if (const std::optional<Piece> piece = resolve(tree_, name)) {
            if (piece->isFile) file(piece->device, piece->inode, 0, kToTheEnd, depth);
            else block(piece->device, 0, kToTheEnd, depth);
        }
    }

    // What a path names, whole: a block device by its number, a file by its device and inode.
    static std::optional<Piece> resolve(const SystemTree& tree, const std::string& path) {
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

private:
    bool add(const Piece& piece, int depth) {
        if (depth > kMaxDepth || pieces_.size() >= kMaxPieces) return false;
        // A piece met before ends the walk there (cycles of slaves, a mount over its own source).
        for (const Piece& known : pieces_)
            if (sameObject(known, piece) && known.begin == piece.begin && known.end == piece.end) return false;
        pieces_.push_back(piece);
        return true;
    }

    const SystemTree& tree_;
    const std::vector<MountEntry>& mounts_;
    bool liesOn_;
    std::vector<Piece> pieces_;
};

// What writing to the drive touches; empty when there is no such drive.
std::vector<Piece> driveWrites(const SystemTree& tree, const std::vector<MountEntry>& mounts, const std::string& drive) {
    Walk walk(tree, mounts, false);
    if (const std::optional<Piece> piece = Walk::resolve(tree, drive)) {
        if (piece->isFile) walk.file(piece->device, piece->inode, 0, kToTheEnd, 0);
        else walk.block(piece->device, 0, kToTheEnd, 0);
    }
    return walk.pieces();
}

// What the file system of a mount line lies on.
std::vector<Piece> mountLiesOn(const SystemTree& tree, const std::vector<MountEntry>& mounts, const MountEntry& mount) {
    Walk walk(tree, mounts, true);
    walk.block(makedev(mount.major, mount.minor), 0, kToTheEnd, 0);
    walk.source(mount.source, 0);
    return walk.pieces();
}

bool holdsPath(const std::string& point, const std::string& path) {
    return path == point || point == "/" ||
           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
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

}  // namespace

Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    if (!readMountTable(mounts, roots.mountTable) || mounts.empty() || !tree.sysReadable()) return Holds::Unknown;
    const std::vector<Piece> writes = driveWrites(tree, mounts, drive);
    if (writes.empty()) return Holds::No;
    dev_t device = 0;
    std::string path;
    if (!folderPlace(folder, device, path)) return Holds::No;  // nowhere to write into
    // The mount over the folder's path is the one with the longest mount point that holds it (the last one
    // listed wins a tie: it is mounted over the others); lines of the folder's device number count too.
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts)
        if (holdsPath(mount.mountPoint, path) && (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    bool found = false;
    for (const MountEntry& mount : mounts) {
        if (&mount != holder && makedev(mount.major, mount.minor) != device) continue;
        found = true;
        if (anyOverlap(writes, mountLiesOn(tree, mounts, mount))) return Holds::Yes;
    }
    return found ? Holds::No : Holds::Unknown;
}

DriveUse driveUse(const std::string& drive, const SystemRoots& roots) {
    DriveUse use;
    const SystemTree tree(roots);
    std::vector<MountEntry> mounts;
    if (!readMountTable(mounts, roots.mountTable) || mounts.empty() || !tree.sysReadable()) return use;
    const std::vector<Piece> writes = driveWrites(tree, mounts, drive);
    use.known = true;
    if (writes.empty()) return use;
    const Piece& itself = writes.front();
    for (const MountEntry& mount : mounts) {
        if (!anyOverlap(writes, mountLiesOn(tree, mounts, mount))) continue;
        const std::optional<Piece> source = Walk::resolve(tree, mount.source);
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
    }
    ::closedir(dir);
    return use;
}

}  // namespace kv::platform
