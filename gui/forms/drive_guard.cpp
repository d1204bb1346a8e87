// The drive guard of the tools page: the sysfs walk from a file system's device down to the disks it
// lives on.
#include "forms/drive_guard.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/library.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// Device mappers over loop devices over files on other devices: deep enough for any real stack.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxDevices = 256;

std::string devKey(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// The sysfs folder of a block device, "…/block/sdb/sdb1"; empty when there is none.
fs::path sysfsFolder(const std::string& sysRoot, dev_t device) {
    std::error_code error;
    const fs::path folder = fs::canonical(fs::path(sysRoot) / "dev" / "block" / devKey(device), error);
    return error ? fs::path() : folder;
}

dev_t readDevNumber(const fs::path& folder) {
    std::ifstream in(folder / "dev");
    unsigned maj = 0;
    unsigned min = 0;
    char colon = 0;
    if (in >> maj >> colon >> min && colon == ':') return makedev(maj, min);
    return 0;
}

struct Walk {
    const std::string& sysRoot;
    std::set<dev_t> devices;                         // every block device the file system lies on
    std::set<dev_t> wholeDevices;                    // those it uses whole (not only as a partition's disk)
    std::set<std::pair<dev_t, ino_t>> backingFiles;  // the files it reads from (loop devices, FUSE sources)
    std::set<std::pair<dev_t, bool>> visited;
};

void collect(Walk& walk, dev_t device, int depth, bool whole);

// A file that a device or a FUSE driver reads from, and the file system that file lies on.
void collectFile(Walk& walk, const struct stat& file, int depth) {
    walk.backingFiles.insert({file.st_dev, file.st_ino});
    collect(walk, file.st_dev, depth + 1, true);
}

// What a loop device reads: its backing file.
void collectLoopBacking(Walk& walk, const fs::path& folder, int depth) {
    std::ifstream in(folder / "loop" / "backing_file");
    std::string backing;
    if (!std::getline(in, backing) || backing.empty()) return;
    struct stat st {};
    if (::stat(backing.c_str(), &st) == 0) collectFile(walk, st, depth);
}

void collect(Walk& walk, dev_t device, int depth, bool whole) {
    if (depth > kMaxDepth || walk.visited.size() >= kMaxDevices || !walk.visited.insert({device, whole}).second) return;
    walk.devices.insert(device);
    if (whole) walk.wholeDevices.insert(device);
    const fs::path folder = sysfsFolder(walk.sysRoot, device);
    if (folder.empty()) return;
    std::error_code error;
    // A partition lies on its disk (on a part of it only).
    if (fs::exists(folder / "partition", error)) {
        if (const dev_t disk = readDevNumber(folder.parent_path()); disk != 0) collect(walk, disk, depth + 1, false);
    }
    // A device built on others (device mapper, RAID) lies on each of them.
    for (fs::directory_iterator it(folder / "slaves", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::path slave = fs::canonical(it->path(), ignored);
        if (!ignored) {
            if (const dev_t number = readDevNumber(slave); number != 0) collect(walk, number, depth + 1, whole);
        }
    }
    collectLoopBacking(walk, folder, depth);
}

Walk walkFrom(const std::string& sysRoot, dev_t folderDevice) {
    Walk walk{sysRoot, {}, {}, {}, {}};
    collect(walk, folderDevice, 0, true);
    return walk;
}

// The device of the folder, or of its nearest existing parent.
bool folderDevice(const std::string& folder, dev_t& device) {
    if (folder.empty()) return false;
    fs::path path = fs::absolute(fs::path(folder));
    for (int i = 0; i < 4096; ++i) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (!path.has_relative_path()) return false;
        path = path.parent_path();
    }
    return false;
}

bool holdsPath(const std::string& point, const std::string& path) {
    return path == point || point == "/" ||
           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
}

// The mount source: a block device (a partition, a loop device) or a file that a FUSE driver was given.
// Names that are no absolute path ("tmpfs", "overlay") name nothing on a disk.
void collectSource(Walk& walk, const std::string& source) {
    if (source.empty() || source.front() != '/') return;
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return;
    if (S_ISBLK(st.st_mode)) collect(walk, st.st_rdev, 0, true);
    else if (S_ISREG(st.st_mode)) collectFile(walk, st, 0);
}

// Everything the file system of `folder` lies on: from its device number, and from the mount table's
// lines that hold it, with their sources.
bool walkFolder(Walk& walk, const std::string& folder, const std::vector<platform::MountEntry>& mounts) {
    dev_t device = 0;
    const bool exists = folderDevice(folder, device);
    if (exists) collect(walk, device, 0, true);
    std::error_code ec;
    const std::string path = fs::weakly_canonical(fs::absolute(folder, ec), ec).string();
    if (folder.empty() || path.empty()) return exists;
    // The mount over the folder's path is the one with the longest mount point that holds it (the last
    // one listed wins a tie: it is mounted over the others).
    const platform::MountEntry* holder = nullptr;
    for (const platform::MountEntry& mount : mounts) {
        if (holdsPath(mount.mountPoint, path) && (!holder || mount.mountPoint.size() >= holder->mountPoint.size()))
            holder = &mount;
    }
    for (const platform::MountEntry& mount : mounts) {
        const dev_t number = makedev(mount.major, mount.minor);
        if (&mount != holder && !(exists && number == device)) continue;
        collect(walk, number, 0, true);
        collectSource(walk, mount.source);
    }
    return exists || holder != nullptr;
}

// The disk a partition lies on, 0 for a device that is no partition.
dev_t diskOfPartition(const std::string& sysRoot, dev_t partition) {
    const fs::path folder = sysfsFolder(sysRoot, partition);
    std::error_code error;
    if (folder.empty() || !fs::exists(folder / "partition", error)) return 0;
    return readDevNumber(folder.parent_path());
}

bool walkHoldsBlock(const Walk& walk, dev_t block) {
    if (walk.devices.count(block) != 0) return true;
    const dev_t disk = diskOfPartition(walk.sysRoot, block);
    return disk != 0 && walk.wholeDevices.count(disk) != 0;
}

}  // namespace

bool blockDeviceHolds(const std::string& sysRoot, dev_t block, dev_t folderDevice) {
    return walkHoldsBlock(walkFrom(sysRoot, folderDevice), block);
}

bool imageHolds(const std::string& sysRoot, dev_t imageDevice, ino_t imageInode, dev_t folderDevice) {
    const Walk walk = walkFrom(sysRoot, folderDevice);
    return walk.backingFiles.count({imageDevice, imageInode}) != 0;
}

bool driveHoldsFolder(const std::string& devicePath, const std::string& folder,
                      const std::vector<platform::MountEntry>& mounts, const std::string& sysRoot) {
    struct stat drive {};
    if (::stat(devicePath.c_str(), &drive) != 0) return false;
    Walk walk{sysRoot, {}, {}, {}, {}};
    if (!walkFolder(walk, folder, mounts)) return false;
    if (S_ISBLK(drive.st_mode)) return walkHoldsBlock(walk, drive.st_rdev);
    if (S_ISREG(drive.st_mode)) return walk.backingFiles.count({drive.st_dev, drive.st_ino}) != 0;
    return false;
}

bool driveHoldsFolder(const std::string& devicePath, const std::string& folder, const std::string& sysRoot) {
    std::vector<platform::MountEntry> mounts;
    if (!platform::readMountTable(mounts)) mounts.clear();
    return driveHoldsFolder(devicePath, folder, mounts, sysRoot);
}

std::vector<std::string> systemFolders() {
    std::vector<std::string> folders{"/", "/boot", "/usr", "/var", "/home", "/etc"};
    const std::string program = platform::programDir();
    if (!program.empty()) folders.push_back(program);
    return folders;
}

}  // namespace kv::gui
