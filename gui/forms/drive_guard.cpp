// The drive guard of the tools page: the sysfs walk from a file system's device down to the disks it
// lives on.
#include "forms/drive_guard.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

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
    std::set<dev_t> devices;                        // every block device the file system lies on
    std::set<std::pair<dev_t, ino_t>> backingFiles; // the files loop devices on the way read from
};

void collect(Walk& walk, dev_t device, int depth);

// What a loop device reads: its backing file, and the file system that file lies on.
void collectLoopBacking(Walk& walk, const fs::path& folder, int depth) {
    std::ifstream in(folder / "loop" / "backing_file");
    std::string backing;
    if (!std::getline(in, backing) || backing.empty()) return;
    struct stat st {};
    if (::stat(backing.c_str(), &st) != 0) return;
    walk.backingFiles.insert({st.st_dev, st.st_ino});
    collect(walk, st.st_dev, depth + 1);
}

void collect(Walk& walk, dev_t device, int depth) {
    if (depth > kMaxDepth || walk.devices.size() >= kMaxDevices || !walk.devices.insert(device).second) return;
    const fs::path folder = sysfsFolder(walk.sysRoot, device);
    if (folder.empty()) return;
    std::error_code error;
    // A partition lies on its disk.
    if (fs::exists(folder / "partition", error)) {
        if (const dev_t disk = readDevNumber(folder.parent_path()); disk != 0) collect(walk, disk, depth + 1);
    }
    // A device built on others (device mapper, RAID) lies on each of them.
    for (fs::directory_iterator it(folder / "slaves", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::path slave = fs::canonical(it->path(), ignored);
        if (!ignored) {
            if (const dev_t number = readDevNumber(slave); number != 0) collect(walk, number, depth + 1);
        }
    }
    collectLoopBacking(walk, folder, depth);
}

Walk walkFrom(const std::string& sysRoot, dev_t folderDevice) {
    Walk walk{sysRoot, {}, {}};
    collect(walk, folderDevice, 0);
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

}  // namespace

bool blockDeviceHolds(const std::string& sysRoot, dev_t block, dev_t folderDevice) {
    const Walk walk = walkFrom(sysRoot, folderDevice);
    return walk.devices.count(block) != 0;
}

bool imageHolds(const std::string& sysRoot, dev_t imageDevice, ino_t imageInode, dev_t folderDevice) {
    const Walk walk = walkFrom(sysRoot, folderDevice);
    return walk.backingFiles.count({imageDevice, imageInode}) != 0;
}

bool driveHoldsFolder(const std::string& devicePath, const std::string& folder, const std::string& sysRoot) {
    dev_t device = 0;
    if (!folderDevice(folder, device)) return false;
    struct stat drive {};
    if (::stat(devicePath.c_str(), &drive) != 0) return false;
    if (S_ISBLK(drive.st_mode)) return blockDeviceHolds(sysRoot, drive.st_rdev, device);
    if (S_ISREG(drive.st_mode)) return imageHolds(sysRoot, drive.st_dev, drive.st_ino, device);
    return false;
}

std::vector<std::string> systemFolders() {
    std::vector<std::string> folders{"/", "/boot", "/usr", "/var", "/home", "/etc"};
    const std::string program = platform::programDir();
    if (!program.empty()) folders.push_back(program);
    return folders;
}

}  // namespace kv::gui
