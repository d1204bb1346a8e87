// Free space, the scanned medium and saved files' attributes.
#include "forms/save_checks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "platform/devices.h"

namespace kv::gui {
namespace fs = std::filesystem;

uint64_t saveFolderFreeBytes(const std::string& saveFolder) {
    std::error_code ec;
    fs::path folder = fs::absolute(saveFolder, ec);
    if (ec) return 0;
    for (;;) {
        if (fs::is_directory(folder, ec)) {
            uint64_t freeBytes = 0;
            uint64_t totalBytes = 0;
            return platform::diskFreeSpace(folder.string(), freeBytes, totalBytes) ? freeBytes : 0;
        }
        if (!folder.has_relative_path()) return 0;
        folder = folder.parent_path();
    }
}

namespace {

using DevNum = std::pair<unsigned, unsigned>;

bool readDevNum(const fs::path& file, DevNum& number) {
    std::ifstream in(file);
    char colon = 0;
    return static_cast<bool>(in >> number.first >> colon >> number.second) && colon == ':';
}

// The device's own number and, for a whole disk, its partitions' numbers.
std::set<DevNum> mediumNumbers(const std::string& devicePath, const std::string& sysRoot) {
    std::set<DevNum> numbers;
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return numbers;
    numbers.insert({major(info.st_rdev), minor(info.st_rdev)});
    std::error_code ec;
    const fs::path self = fs::path(sysRoot) / fs::path(devicePath).filename();
    for (const auto& entry : fs::directory_iterator(self, ec)) {
        DevNum number;
        if (fs::exists(entry.path() / "partition", ec) && readDevNum(entry.path() / "dev", number))
            numbers.insert(number);
    }
    return numbers;
}

}  // namespace

bool saveFolderOnMedium(const std::string& saveFolder, const std::string& devicePath,
                        const std::vector<platform::MountEntry>& mounts, const std::string& sysRoot) {
    const std::set<DevNum> numbers = mediumNumbers(devicePath, sysRoot);
    if (numbers.empty()) return false;
    std::error_code ec;
    const std::string folder = fs::weakly_canonical(fs::absolute(saveFolder, ec), ec).string();
    // The mount the folder lies in is the one with the longest mount point that holds it (the last one
    // listed wins a tie: it is mounted over the others).
    const platform::MountEntry* holder = nullptr;
    for (const platform::MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        const bool holds = folder == point || point == "/" ||
                           (folder.size() > point.size() && folder.compare(0, point.size(), point) == 0 &&
                            folder[point.size()] == '/');
        if (holds && (!holder || point.size() >= holder->mountPoint.size())) holder = &mount;
    }
    if (!holder) return false;
    if (numbers.count({holder->major, holder->minor}) != 0) return true;
    return holder->source == devicePath;
}

void applySavedAttributes(const std::string& path, int32_t fatAttribute) {
    if (fatAttribute != 1) return;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    ::chmod(path.c_str(), info.st_mode & 07555);
}

}  // namespace kv::gui
