// The device table: drive letters and disk numbers mapped to block devices and image files, read
// afresh on every lookup so that a device that went away stops being present.
#include "platform/devices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <set>

#include "internal.h"
#include "platform/system.h"

namespace kv::platform {
namespace {

constexpr size_t kMaxEntries = 256;  // a bound on a hand-written table; letters run out long before
constexpr const char* kSysBlock = "/sys/class/block";

std::string trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "PhysicalDrive12" -> 12; -1 when name is not a disk name.
int diskNumberOf(std::string_view name) {
    constexpr std::string_view kPrefix = "PhysicalDrive";
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 3 ||
        !equalsNoCase(name.substr(0, kPrefix.size()), kPrefix))
        return -1;
    int number = 0;
    for (const char c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// One "E=/path[,removable]" entry; false when malformed.
bool parseEntry(std::string_view text, DeviceEntry& entry) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string name = trim(text.substr(0, equals));
    std::string path = trim(text.substr(equals + 1));
    entry = {};
    const size_t comma = path.rfind(',');
    if (comma != std::string::npos && equalsNoCase(trim(std::string_view(path).substr(comma + 1)), "removable")) {
        entry.removable = true;
        path = trim(std::string_view(path).substr(0, comma));
    }
    if (path.empty()) return false;
    entry.path = path;
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        entry.name = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
        return true;
    }
    const int number = diskNumberOf(name);
    if (number < 0) return false;
    entry.name = "PhysicalDrive" + std::to_string(number);
    entry.isDisk = true;
    return true;
}

// The working folder when the table was first read: a relative entry of the variable means the same file
// for the whole run, wherever the process moves since.
const std::string& startFolder() {
    static const std::string folder = [] {
        char path[PATH_MAX] = {};
        return ::getcwd(path, sizeof path) != nullptr && path[0] == '/' ? std::string(path) : std::string();
    }();
    return folder;
}

// An entry's path made absolute against `base` (the folder its relative names are relative to); false when
// it is relative and there is no such folder.
bool anchorPath(DeviceEntry& entry, const std::string& base) {
    if (entry.path.front() == '/') return true;
    if (base.empty()) return false;
    entry.path = (base.back() == '/' ? base : base + "/") + entry.path;
    return true;
}

// `base`: the folder relative paths are resolved against.
void parseEntries(std::string_view text, std::string_view separators, const std::string& base,
                  std::vector<DeviceEntry>& out) {
    size_t pos = 0;
    while (pos <= text.size() && out.size() < kMaxEntries) {
        size_t end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string item = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (item.empty() || item[0] == '#') continue;
        DeviceEntry entry;
        if (!parseEntry(item, entry)) {
            debugOutput("device table: ignored entry \"" + item + "\"");
            continue;
        }
        if (!anchorPath(entry, base)) {
            debugOutput("device table: ignored entry \"" + item + "\": its path is relative to no known folder");
            continue;
        }
        // The first entry for a name wins.
        const bool taken = std::any_of(out.begin(), out.end(), [&](const DeviceEntry& e) { return e.name == entry.name; });
        if (!taken) out.push_back(std::move(entry));
    }
}

std::string readSysValue(const std::string& path) {
    std::string text;
    if (!detail::readSmallFile(path, text, 4096)) return {};
    return trim(text);
}

bool sysExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Digits compare by value, so sdb2 sorts before sdb10 and nvme0n1 before nvme1n1.
bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
            std::string_view numA(a.data() + i, endA - i);
            std::string_view numB(b.data() + j, endB - j);
            while (numA.size() > 1 && numA[0] == '0') numA.remove_prefix(1);
            while (numB.size() > 1 && numB[0] == '0') numB.remove_prefix(1);
            if (numA.size() != numB.size()) return numA.size() < numB.size();
            if (numA != numB) return numA < numB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole-disk names we offer: sd*, vd*, nvme<N>n<M>, mmcblk<N>, and loop<N> with a backing file.
bool isWholeDiskName(const std::string& sysRoot, const std::string& name) {
    auto lettersAfter = [&](std::string_view prefix) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
        return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                           [](char c) { return c >= 'a' && c <= 'z'; });
    };
    if (lettersAfter("sd") || lettersAfter("vd")) return true;
    if (name.rfind("mmcblk", 0) == 0) return allDigits(std::string_view(name).substr(6));
    if (name.rfind("nvme", 0) == 0) {
        const size_t n = name.find('n', 4);
        return n != std::string::npos && allDigits(std::string_view(name).substr(4, n - 4)) &&
               allDigits(std::string_view(name).substr(n + 1));
    }
    if (name.rfind("loop", 0) == 0 && allDigits(std::string_view(name).substr(4)))
        return !readSysValue(sysRoot + "/" + name + "/loop/backing_file").empty();
    return false;
}

uint64_t sysSectors(const std::string& sysPath) {
    const std::string text = readSysValue(sysPath + "/size");
    if (!allDigits(text) || text.size() > 19) return 0;
    return std::stoull(text);
}

// sysfs counts every block device's size in 512-byte units, whatever its sector size.
uint64_t sysBytes(const std::string& sysPath) {
    const uint64_t sectors = sysSectors(sysPath);
    return sectors > UINT64_MAX / 512 ? 0 : sectors * 512;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
        if (names.size() >= 4096) break;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

bool diskRemovable(const std::string& sysRoot, const std::string& disk) {
    return disk.rfind("mmcblk", 0) == 0 || readSysValue(sysRoot + "/" + disk + "/removable") == "1";
}

}  // namespace

void scanBlockDevices(const std::string& sysRoot, std::vector<DeviceEntry>& volumes, std::vector<DeviceEntry>& disks) {
    for (const std::string& disk : listFolder(sysRoot)) {
        if (!isWholeDiskName(sysRoot, disk)) continue;
        const std::string sysDisk = sysRoot + "/" + disk;
        if (sysExists(sysDisk + "/partition")) continue;
        if (sysSectors(sysDisk) == 0) continue;  // a reader with no card in it
        const bool removable = diskRemovable(sysRoot, disk);
        const uint64_t diskBytes = sysBytes(sysDisk);
        disks.push_back({"", "/dev/" + disk, removable, true, diskBytes});
        bool hasPartitions = false;
        for (const std::string& part : listFolder(sysDisk)) {
            if (!sysExists(sysDisk + "/" + part + "/partition")) continue;
            hasPartitions = true;
            // An extended partition's container is one or two sectors long and holds no volume.
            if (sysSectors(sysDisk + "/" + part) <= 2) continue;
            volumes.push_back({"", "/dev/" + part, removable, false, sysBytes(sysDisk + "/" + part)});
        }
        if (!hasPartitions) volumes.push_back({"", "/dev/" + disk, removable, false, diskBytes});
    }
}

dev_t wholeDiskOf(dev_t device, const std::string& sysRoot) {
    const std::string folder = sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    if (!sysExists(folder + "/partition")) return device;
    // sysfs keeps a partition's folder inside its disk's.
    char real[PATH_MAX] = {};
    if (::realpath(folder.c_str(), real) == nullptr) return device;
    std::string node = real;
    node.resize(node.rfind('/'));
    const std::string number = readSysValue(node + "/dev");
    unsigned maj = 0;
    unsigned min = 0;
    const size_t colon = number.find(':');
    if (colon == std::string::npos) return device;
    const auto [majEnd, majError] = std::from_chars(number.data(), number.data() + colon, maj);
    const auto [minEnd, minError] = std::from_chars(number.data() + colon + 1, number.data() + number.size(), min);
    if (majError != std::errc() || majEnd != number.data() + colon || minError != std::errc() ||
        minEnd != number.data() + number.size())
        return device;
    return makedev(maj, min);
}

namespace {

// A block device named in the variable or the drives file is removable when its disk says so.
bool blockDeviceRemovable(const struct stat& st) {
    const dev_t disk = wholeDiskOf(st.st_rdev);
    const std::string link = "/sys/dev/block/" + std::to_string(major(disk)) + ":" + std::to_string(minor(disk));
    char real[PATH_MAX] = {};
    if (::realpath(link.c_str(), real) == nullptr) return false;
    const std::string node = real;
    return diskRemovable(kSysBlock, node.substr(node.rfind('/') + 1));
}

// The table as it stands now, with absent entries included; the first `named` entries come from the
// variable or the drives file (their removable mark is completed when they are found present).
struct Table {
    std::vector<DeviceEntry> entries;
    size_t named = 0;
};

Table readTable() {
    Table result;
    std::vector<DeviceEntry>& table = result.entries;
    const char* drives = detail::envOrNull("KELVANE_DRIVES");
    std::string file;
    if (drives != nullptr)
        parseEntries(drives, ";", startFolder(), table);
    else if (const std::string folder = detail::configHome() + "/kelvane"; detail::readSmallFile(folder + "/drives", file))
        parseEntries(file, "\n", folder.front() == '/' ? folder : std::string(), table);
    result.named = table.size();
    if (drives != nullptr) return result;  // the variable is the whole table

    std::vector<DeviceEntry> volumes;
    std::vector<DeviceEntry> disks;
    scanBlockDevices(kSysBlock, volumes, disks);
    // A whole device without a partition table is both a volume and a disk: it may carry both names.
    auto mapped = [&](const DeviceEntry& found) {
        return std::any_of(table.begin(), table.end(), [&](const DeviceEntry& e) {
            return e.path == found.path && e.isDisk == found.isDisk;
        });
    };
    auto nameTaken = [&](const std::string& name) {
        return std::any_of(table.begin(), table.end(), [&](const DeviceEntry& e) { return e.name == name; });
    };
    char letter = 'C';
    for (DeviceEntry& volume : volumes) {
        if (mapped(volume)) continue;
        while (letter <= 'Z' && nameTaken(std::string(1, letter))) ++letter;
        if (letter > 'Z') break;
        volume.name = std::string(1, letter++);
        table.push_back(std::move(volume));
    }
    int number = 0;
    for (DeviceEntry& disk : disks) {
        if (mapped(disk)) continue;
        while (nameTaken("PhysicalDrive" + std::to_string(number))) ++number;
        disk.name = "PhysicalDrive" + std::to_string(number++);
        table.push_back(std::move(disk));
    }
    return result;
}

// Present: the node exists and, for a block device, holds a medium. A `named` block device (one of the
// variable or the drives file) learns from the same look whether its disk is removable.
bool present(DeviceEntry& entry, bool named = false) {
    struct stat st {};
    if (::stat(entry.path.c_str(), &st) != 0) return false;
    if (S_ISBLK(st.st_mode)) {
        const std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                std::to_string(minor(st.st_rdev));
        if (sysExists(sys + "/size") && sysSectors(sys) == 0) return false;
        if (named && !entry.removable) entry.removable = blockDeviceRemovable(st);
        entry.bytes = sysBytes(sys);
        entry.image = false;
        return true;
    }
    if (!S_ISREG(st.st_mode)) return false;
    entry.bytes = static_cast<uint64_t>(st.st_size);
    entry.image = true;
    return true;
}

std::vector<DeviceEntry> presentEntries(bool disks) {
    std::vector<DeviceEntry> out;
    Table table = readTable();
    for (size_t i = 0; i < table.entries.size(); ++i) {
        DeviceEntry& entry = table.entries[i];
        if (entry.isDisk == disks && present(entry, i < table.named)) out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const DeviceEntry& a, const DeviceEntry& b) {
        return naturalLess(a.name, b.name);
    });
    return out;
}

std::optional<DeviceEntry> findPresent(const std::string& name) {
    Table table = readTable();
    for (size_t i = 0; i < table.entries.size(); ++i) {
        DeviceEntry& entry = table.entries[i];
        if (entry.name == name)
            return present(entry, i < table.named) ? std::optional<DeviceEntry>(std::move(entry)) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<DeviceEntry> listDrives() { return presentEntries(false); }
std::vector<DeviceEntry> listDisks() { return presentEntries(true); }

std::optional<DeviceEntry> resolveDrive(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
    return findPresent(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))));
}

std::optional<DeviceEntry> resolveDisk(int number) {
    if (number < 0 || number > 999) return std::nullopt;
    return findPresent("PhysicalDrive" + std::to_string(number));
}

std::optional<DeviceEntry> resolveDevicePath(std::string_view path) {
    std::string_view rest = path;
    if (rest.size() >= 4 && (rest.substr(0, 4) == "\\\\.\\" || rest.substr(0, 4) == "//./")) rest.remove_prefix(4);
    if (const int number = diskNumberOf(rest); number >= 0) return resolveDisk(number);
    if ((rest.size() == 2 || (rest.size() == 3 && (rest[2] == '\\' || rest[2] == '/'))) && rest[1] == ':')
        return resolveDrive(rest[0]);
    if (rest.size() != path.size() || path.empty() || path[0] != '/') return std::nullopt;
    // A plain POSIX path names an image (or device) directly.
    DeviceEntry entry;
    entry.path = std::string(path);
    if (!present(entry)) return std::nullopt;
    return entry;
}

// Letter 0 stands for a source that is no drive (an image or a partition of a disk): always present,
// as the drive-string test always found the list's terminating zeros.
bool isDrivePresent(char letter) { return letter == '\0' || resolveDrive(letter).has_value(); }

DriveKind driveKind(char letter) {
    const std::optional<DeviceEntry> entry = resolveDrive(letter);
    if (!entry) return DriveKind::NoRootDir;
    return entry->removable ? DriveKind::Removable : DriveKind::Fixed;
}

bool diskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return false;
    freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

}  // namespace kv::platform
