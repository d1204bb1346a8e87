// The drive rule's walk over sysfs and the mount table: the pieces a drive's writes land on, and the pieces
// a file system lies on, followed through partitions, device mappers, loop devices, mount sources, FUSE
// views and overlay layers, and compared by number and inode. No path below a FUSE mount is ever looked at:
// its driver may hang, and the mount table already says which file system it lies on.
#include "drive_rule.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <filesystem>
#include <system_error>

#include "internal.h"

namespace kv::platform::rule {
namespace {

namespace fs = std::filesystem;

// Device mappers over loop devices over files on other devices: deep enough for any real stack.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxPieces = 512;
// What one walk could not follow, each kept once: at most two for each mount line and one for each loop
// device the walk meets. No real walk comes near; past it, what was met first is what is weighed.
constexpr size_t kMaxUnfollowed = 4096;
constexpr uint64_t kSectorBytes = 512;  // sysfs counts partition starts and sizes in 512-byte sectors
constexpr int kMaxLinks = 40;  // as the kernel's own path walk
constexpr size_t kMaxParts = 4096;

bool overlaps(const Piece& a, const Piece& b) { return sameObject(a, b) && a.begin < b.end && b.begin < a.end; }

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return b > kToTheEnd - a ? kToTheEnd : a + b; }
uint64_t saturatingMul(uint64_t a, uint64_t b) { return a != 0 && b > kToTheEnd / a ? kToTheEnd : a * b; }

std::string devKey(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

bool readLine(const fs::path& path, std::string& line) {
    if (!detail::readSmallFile(path.string(), line, 4096 + 64)) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return !line.empty();
}

bool readUnsigned(const fs::path& path, uint64_t& value) {
    std::string line;
    return readLine(path, line) && parseDecimal(line, value);
}

// A sysfs "dev" file: "major:minor".
std::optional<dev_t> readDevNumber(const fs::path& path) {
    std::string line;
    if (!readLine(path, line)) return std::nullopt;
    const std::string_view text(line);
    const size_t colon = text.find(':');
    uint64_t maj = 0;
    uint64_t min = 0;
    if (colon == std::string_view::npos || !parseDecimal(text.substr(0, colon), maj) ||
        !parseDecimal(text.substr(colon + 1), min) || maj > UINT32_MAX || min > UINT32_MAX)
        return std::nullopt;
    return makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min));
}

// The parts of a path, in order ("" and "." left out).
void splitInto(std::string_view path, std::deque<std::string>& parts, bool front) {
    std::vector<std::string> found;
    size_t from = 0;
    while (from <= path.size() && found.size() < kMaxParts) {
        const size_t to = std::min(path.find('/', from), path.size());
        const std::string_view part = path.substr(from, to - from);
        if (!part.empty() && part != ".") found.emplace_back(part);
        from = to + 1;
    }
    if (front) parts.insert(parts.begin(), found.begin(), found.end());
    else parts.insert(parts.end(), found.begin(), found.end());
}

std::string joined(const std::string& folder, const std::string& name) { return folder == "/" ? "/" + name : folder + "/" + name; }

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// What follows a part that is not looked at, its "." and ".." undone by their names alone.
std::string restOf(const std::deque<std::string>& parts) {
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else {
            kept.push_back(part);
        }
    }
    std::string rest;
    for (const std::string& part : kept) rest += (rest.empty() ? "" : "/") + part;
    return rest;
}

// Whether a mount table's source names a place on a disk the way a FUSE driver records it: the path it was
// given, as it was given. A driver that reads no file records its own name (the type's subtype, "fuse"),
// and one that reads another machine's files a remote place ("host:/folder").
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
bool loopBacking(Survey& survey, dev_t device, const fs::path& folder, std::optional<LoopBacking>& backing) {
    backing.reset();
    // Only a loop device that reads something has the folder (its partitions answer the status question
    // with the whole device's).
    std::error_code error;
    if (!fs::is_directory(folder / "loop", error)) return false;
    const std::string node = survey.roots().dev + "/" + folder.filename().string();
    const Place place = survey.place(node);
    if (place.kind == Place::Kind::Found && S_ISBLK(place.info.st_mode) && place.info.st_rdev == device) {
        const detail::UniqueFd fd(::open(place.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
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
    const Named target = survey.named(path);
    if (!target.piece) return true;
    // Where the part cannot be read, the whole of what it reads counts.
    uint64_t offset = 0;
    uint64_t sizeLimit = 0;
    if (!readUnsigned(folder / "loop" / "offset", offset) || !readUnsigned(folder / "loop" / "sizelimit", sizeLimit))
        offset = sizeLimit = 0;
    backing = LoopBacking{*target.piece, offset, sizeLimit};
    return true;
}

}  // namespace

bool sameObject(const Piece& a, const Piece& b) {
    return a.isFile == b.isFile && a.device == b.device && (!a.isFile || a.inode == b.inode || a.anyInode || b.anyInode);
}

bool anyOverlap(const std::vector<Piece>& first, const std::vector<Piece>& second) {
    for (const Piece& a : first)
        for (const Piece& b : second)
            if (overlaps(a, b)) return true;
    return false;
}

bool parseDecimal(std::string_view text, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool holdsPath(const std::string& point, const std::string& path) {
    return path == point || point == "/" ||
           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
}

bool isFuse(const MountEntry& mount) {
    const std::string& type = mount.fsType;
    return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

bool isFolderView(const MountEntry& mount) { return mount.fsType == "fuse.mergerfs" || !fuseFolders(mount).empty(); }

std::optional<uid_t> mountedBy(const MountEntry& mount) {
    uint64_t uid = 0;
    if (const std::optional<std::string> user = mountOption(mount, "user_id"); user && parseDecimal(*user, uid) && uid <= UINT32_MAX)
        return static_cast<uid_t>(uid);
    return std::nullopt;
}

dev_t Place::device() const {
    if (kind == Kind::OnFuse && fuse != nullptr) return numberOf(*fuse);
    return kind == Kind::Found ? info.st_dev : 0;
}

std::vector<const MountEntry*> linesOver(const std::vector<MountEntry>& mounts, const std::string& path, dev_t device) {
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts)
        if (holdsPath(mount.mountPoint, path) && (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    std::vector<const MountEntry*> lines;
    for (const MountEntry& mount : mounts)
        if (&mount == holder || numberOf(mount) == device) lines.push_back(&mount);
    return lines;
}

Survey::Survey(const SystemRoots& roots) : roots_(roots) {
    if (!readMountTable(mounts_, roots_.mountTable) || mounts_.empty()) return;
    // Without sysfs no device can be followed. A /sys/block that lists no disk is taken as hidden: loop
    // devices reading an image would not be seen.
    DIR* dir = ::opendir((roots_.sys + "/dev/block").c_str());
    if (dir == nullptr) return;
    ::closedir(dir);
    dir = ::opendir((roots_.sys + "/block").c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            readable_ = true;
            break;
        }
    }
    ::closedir(dir);
}

Survey::~Survey() = default;

std::string Survey::folderOf(dev_t device) {
    const auto known = folders_.find(device);
    if (known != folders_.end()) return known->second;
    std::error_code error;
    const fs::path folder = fs::canonical(fs::path(roots_.sys) / "dev" / "block" / devKey(device), error);
    return folders_[device] = error ? std::string() : folder.string();
}

bool Survey::shows(dev_t device) {
    const fs::path folder = folderOf(device);
    if (folder.empty()) return false;
    std::error_code error;
    const fs::path disk = fs::exists(folder / "partition", error) ? folder.parent_path() : folder;
    const std::optional<dev_t> listed = readDevNumber(fs::path(roots_.sys) / "block" / disk.filename() / "dev");
    return listed && (disk == folder ? *listed == device : *listed == readDevNumber(disk / "dev"));
}

std::optional<dev_t> Survey::blockByName(const std::string& path) const {
    const std::string prefix = roots_.dev + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string name = path.substr(prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return readDevNumber(fs::path(roots_.sys) / "class" / "block" / name / "dev");
}

std::vector<dev_t> Survey::btrfsMembers(dev_t device) {
    if (!btrfs_) {
        btrfs_.emplace();
        std::error_code error;
        size_t filesystems = 0;
        for (fs::directory_iterator it(fs::path(roots_.sys) / "fs" / "btrfs", error), stop;
             !error && it != stop && ++filesystems <= kMaxListed; it.increment(error)) {
            std::vector<dev_t> these;
            std::error_code listError;
            for (fs::directory_iterator dev(it->path() / "devices", listError), end;
                 !listError && dev != end && these.size() < kMaxListed; dev.increment(listError))
                if (const std::optional<dev_t> number = readDevNumber(dev->path() / "dev")) these.push_back(*number);
            btrfs_->push_back(std::move(these));
        }
    }
    std::vector<dev_t> members;
    for (const std::vector<dev_t>& these : *btrfs_)
        if (std::find(these.begin(), these.end(), device) != these.end()) members.insert(members.end(), these.begin(), these.end());
    return members;
}

const std::optional<std::vector<std::pair<dev_t, std::string>>>& Survey::loops() {
    if (loops_) return *loops_;
    loops_.emplace();
    DIR* dir = ::opendir((roots_.sys + "/block").c_str());
    if (dir == nullptr) return *loops_;
    std::vector<std::pair<dev_t, std::string>> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        if (const std::optional<dev_t> number = readDevNumber(fs::path(roots_.sys) / "block" / name / "dev"))
            found.emplace_back(*number, name);
    }
    ::closedir(dir);
    loops_->emplace(std::move(found));
    return *loops_;
}

const MountEntry* Survey::mountOver(const std::string& path) const {
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts_)
        if (holdsPath(mount.mountPoint, path) && (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    return holder;
}

Place Survey::place(const std::string& path) {
    const auto known = places_.find(path);
    if (known != places_.end()) return known->second;
    Place place;
    const auto remember = [&]() -> Place { return places_[path] = place; };
    if (path.empty() || path.front() != '/') return remember();
    const auto fuseAt = [&](const std::string& at) -> const MountEntry* {
        const MountEntry* mount = mountOver(at);
        return mount != nullptr && isFuse(*mount) ? mount : nullptr;
    };
    std::deque<std::string> parts;
    splitInto(path, parts, false);
    std::string resolved = "/";
    if (const MountEntry* fuse = fuseAt(resolved)) {
        place = {Place::Kind::OnFuse, {}, fuse, resolved, restOf(parts)};
        return remember();
    }
    struct stat info {};
    if (::lstat("/", &info) != 0) return remember();
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            resolved = parentOf(resolved);
            if (::lstat(resolved.c_str(), &info) != 0) return remember();
            continue;
        }
        const std::string candidate = joined(resolved, part);
        // The mount table says what lies below a FUSE mount point; its driver is not asked.
        if (const MountEntry* fuse = fuseAt(candidate)) {
            place = {Place::Kind::OnFuse, {}, fuse, candidate, restOf(parts)};
            return remember();
        }
        if (::lstat(candidate.c_str(), &info) != 0) {
            // What exists of it is kept: a folder to be written into counts by its nearest parent.
            const Place::Kind kind = errno == ENOENT || errno == ENOTDIR ? Place::Kind::Absent : Place::Kind::Untold;
            parts.push_front(part);
            place = {kind, {}, nullptr, resolved, restOf(parts)};
            return remember();
        }
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(candidate.c_str(), target, sizeof target);
            if (++links > kMaxLinks || size <= 0 || static_cast<size_t>(size) >= sizeof target) return remember();
            const std::string_view link(target, static_cast<size_t>(size));
            if (link.front() == '/') resolved = "/";
            splitInto(link, parts, true);
            if (parts.size() >= kMaxParts) return remember();
            if (::lstat(resolved.c_str(), &info) != 0) return remember();
            continue;
        }
        resolved = candidate;
    }
    place = {Place::Kind::Found, info, nullptr, resolved, {}};
    return remember();
}

Named Survey::named(const std::string& path) {
    const Place place = this->place(path);
    Named named;
    switch (place.kind) {
        case Place::Kind::Found:
            if (S_ISBLK(place.info.st_mode)) named.piece = Piece{false, place.info.st_rdev, 0, 0, kToTheEnd};
            else if (S_ISREG(place.info.st_mode)) named.piece = Piece{true, place.info.st_dev, place.info.st_ino, 0, kToTheEnd};
            return named;
        case Place::Kind::OnFuse: named.piece = Piece{true, place.device(), 0, 0, kToTheEnd, true}; return named;
        case Place::Kind::Absent:
        case Place::Kind::Untold: break;
    }
    // A block device this process cannot see is known by the name the kernel gave it.
    if (const std::optional<dev_t> number = blockByName(path)) named.piece = Piece{false, *number, 0, 0, kToTheEnd};
    else named.untold = place.kind == Place::Kind::Untold;
    return named;
}

const Walk& Survey::liesOn(const MountEntry& mount) {
    std::unique_ptr<Walk>& walk = liesOn_[&mount];
    if (!walk) {
        Walk made(*this, true);
        made.block(numberOf(mount), 0, kToTheEnd, 0);
        made.line(mount, 0);
        walk = std::make_unique<Walk>(std::move(made));
    }
    return *walk;
}

const Walk& Survey::writesOf(dev_t device) {
    std::unique_ptr<Walk>& walk = writes_[device];
    if (!walk) {
        Walk made(*this, false);
        made.block(device, 0, kToTheEnd, 0);
        walk = std::make_unique<Walk>(std::move(made));
    }
    return *walk;
}

const std::string& Walk::where() const {
    static const std::string nowhere;
    return unsure() ? unfollowed_.front().where : nowhere;
}

void Walk::cannotTell(Unfollowed why, const std::string& where, const MountEntry* mount) {
    for (const Unfollowable& known : unfollowed_)
        if (known.why == why && known.where == where && known.mount == mount) return;
    if (unfollowed_.size() >= kMaxUnfollowed) return;
    unfollowed_.push_back({why, where, mount});
}

void Walk::block(dev_t device, uint64_t begin, uint64_t end, int depth) {
    if (!add(Piece{false, device, 0, begin, end}, depth)) return;
    if (liesOn_) {
        // A FUSE file system's number names no device: its mount's source says what it reads.
        for (const MountEntry& mount : survey_->mounts())
            if (numberOf(mount) == device) line(mount, depth + 1);
    }
    const fs::path folder = survey_->folderOf(device);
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
    if (!loopBacking(*survey_, device, folder, loop)) return;
    if (!loop) {
        cannotTell(Unfollowed::Loop, survey_->roots().dev + "/" + folder.filename().string());
        return;
    }
    const uint64_t limit = loop->sizeLimit == 0 ? kToTheEnd : loop->sizeLimit;
    const uint64_t from = saturatingAdd(loop->offset, std::min(begin, limit));
    const uint64_t to = saturatingAdd(loop->offset, std::min(end, limit));
    if (loop->target.isFile) file(loop->target, from, to, depth + 1);
    else block(loop->target.device, from, to, depth + 1);
}

void Walk::file(const Piece& piece, uint64_t begin, uint64_t end, int depth) {
    Piece bytes = piece;
    bytes.begin = begin;
    bytes.end = end;
    if (!add(bytes, depth)) return;
    if (liesOn_) block(piece.device, 0, kToTheEnd, depth + 1);  // somewhere on the file system that keeps it
}

void Walk::line(const MountEntry& mount, int depth) {
    const Named source = survey_->named(mount.source);
    if (source.piece) {
        if (source.piece->isFile) file(*source.piece, 0, kToTheEnd, depth);
        else block(source.piece->device, 0, kToTheEnd, depth);
    }
    // A FUSE source given relative to the folder the driver was started in is found only where the
    // mount's own number is the block device it reads (fuseblk).
    if (relativeFuseSource(mount) && survey_->folderOf(numberOf(mount)).empty())
        cannotTell(Unfollowed::Source, mount.mountPoint, &mount);
    // A FUSE view of folders (bindfs, an encrypted vault, mergerfs) reads and writes the file systems
    // they lie on, as an overlay's layers do; a file or device it reads is its source above.
    if (!source.piece)
        for (const std::string& dir : fuseFolders(mount))
            if (!layer(dir, depth)) cannotTell(Unfollowed::Layer, mount.mountPoint, &mount);
    const OverlayLayers layers = overlayLayers(mount);
    // Writes land in the upper layer; a lower one (Docker names them relative to its own folder) is
    // followed where it can be found.
    for (const std::string& dir : layers.upper)
        if (!layer(dir, depth)) cannotTell(Unfollowed::Layer, mount.mountPoint, &mount);
    for (const std::string& dir : layers.lower) layer(dir, depth);
    // A file system of several devices (btrfs) names one of them as its source; sysfs lists them all.
    if (mount.fsType == "btrfs" && source.piece && !source.piece->isFile)
        for (const dev_t member : survey_->btrfsMembers(source.piece->device)) block(member, 0, kToTheEnd, depth + 1);
}

// The file systems an existing folder lies on (below a FUSE mount: that mount's); false when it is not found.
bool Walk::layer(const std::string& dir, int depth) {
    const Place place = survey_->place(dir);
    if (place.kind == Place::Kind::Found && !S_ISDIR(place.info.st_mode)) return false;
    if (place.kind != Place::Kind::Found && place.kind != Place::Kind::OnFuse) return false;
    for (const MountEntry* mount : linesOver(survey_->mounts(), place.fullPath(), place.device()))
        block(numberOf(*mount), 0, kToTheEnd, depth + 1);
    return true;
}

bool Walk::add(const Piece& piece, int depth) {
    // A limit reached leaves the rest unknown.
    if (depth > kMaxDepth || pieces_.size() >= kMaxPieces) {
        cannotTell(Unfollowed::Limit);
        return false;
    }
    // A piece met before ends the walk there (cycles of slaves, a mount over its own source).
    for (const Piece& known : pieces_)
        if (known.isFile == piece.isFile && known.device == piece.device && known.inode == piece.inode &&
            known.anyInode == piece.anyInode && known.begin == piece.begin && known.end == piece.end)
            return false;
    pieces_.push_back(piece);
    return true;
}

DriveWrites driveWrites(Survey& survey, const std::string& drive) {
    DriveWrites writes;
    if (!survey.readable()) {
        writes.untold = {Unfollowed::System, {}, Unsettled::Nothing};
        return writes;
    }
    Named named = survey.named(drive);
    // The drive itself is the one name asked of its own FUSE driver, the user having named a file there:
    // every read of it goes through that driver anyway.
    if (const Place place = survey.place(drive); place.kind == Place::Kind::OnFuse) {
        struct stat info {};
        named = {};
        if (::stat(drive.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode)) named.piece = Piece{true, info.st_dev, info.st_ino, 0, kToTheEnd};
            else if (S_ISBLK(info.st_mode)) named.piece = Piece{false, info.st_rdev, 0, 0, kToTheEnd};
        } else if (errno != ENOENT && errno != ENOTDIR) {
            named.untold = true;
        }
    }
    // A name that cannot be resolved (a relative one, or one this user cannot look at) may name any drive.
    if (named.untold) {
        writes.untold = {Unfollowed::DriveUnresolved, drive, Unsettled::Nothing};
        return writes;
    }
    if (!named.piece) return writes;
    const Piece& piece = *named.piece;
    writes.object = DriveObject{piece.isFile, piece.device, piece.isFile ? piece.inode : 0};
    Walk walk(survey, false);
    if (piece.isFile) {
        walk.file(piece, 0, kToTheEnd, 0);
    } else {
        if (!survey.shows(piece.device)) walk.cannotTell(Unfollowed::DriveHidden, drive);
        walk.block(piece.device, 0, kToTheEnd, 0);
    }
    if (walk.unsure()) {
        writes.untold = {walk.why(), walk.where().empty() ? drive : walk.where(), Unsettled::Nothing};
        return writes;
    }
    writes.pieces = walk.pieces();
    return writes;
}

bool folderPlace(Survey& survey, const std::string& folder, dev_t& device, std::string& path) {
    if (folder.empty()) return false;
    std::error_code error;
    const fs::path at = fs::absolute(fs::path(folder), error);
    if (error) return false;
    const Place place = survey.place(at.lexically_normal().string());
    if (place.kind == Place::Kind::Found || place.kind == Place::Kind::OnFuse) {
        device = place.device();
        path = place.fullPath();
        return true;
    }
    // What does not exist yet, or cannot be looked at, counts by its nearest parent that was looked at.
    if (place.path.empty()) return false;
    const Place parent = survey.place(place.path);
    if (parent.kind != Place::Kind::Found && parent.kind != Place::Kind::OnFuse) return false;
    device = parent.device();
    path = place.fullPath();
    return true;
}

}  // namespace kv::platform::rule
