// The device table: drive letters and "PhysicalDriveN" mapped to block devices and image files.
//
// Sources, in order: KELVANE_DRIVES ("E=/path/card.img;PhysicalDrive1=/path/disk.img", an optional
// ",removable" after a path; when set it is the whole table), else $XDG_CONFIG_HOME/kelvane/drives (the
// same entries, one a line), then the block devices of /sys/class/block. The table is read afresh on
// every lookup, so a letter whose device or image went away is no longer present.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/export.h"

namespace kv::platform {

struct DeviceEntry {
    std::string name;         // "E" for a drive letter, "PhysicalDrive1" for a disk
    std::string path;         // block device or image file
    bool removable = false;
    bool isDisk = false;      // a whole disk ("PhysicalDriveN"), not a volume
    // Learnt when the entry is found present (or from sysfs by scanBlockDevices): the size in bytes (0 when
    // unknown) and whether the path is an image file rather than a block device.
    uint64_t bytes = 0;
    bool image = false;
};

// All volumes with their letters (sorted by letter) and all disks (sorted by number).
KV_API std::vector<DeviceEntry> listDrives();
KV_API std::vector<DeviceEntry> listDisks();

// A drive letter ('E' or 'e') or disk number; empty when not mapped or when its path is gone.
KV_API std::optional<DeviceEntry> resolveDrive(char letter);
KV_API std::optional<DeviceEntry> resolveDisk(int number);

// "\\.\E:", "E:", "E:\", "\\.\PhysicalDrive1" or a plain POSIX path (an image file).
KV_API std::optional<DeviceEntry> resolveDevicePath(std::string_view path);

// The plug-ins' presence test after a failed read or write. Letter 0 (an image or partition source)
// is always present.
KV_API bool isDrivePresent(char letter);

// The block devices below a sysfs block folder (/sys/class/block): whole disks (sd*, vd*, nvme*n*,
// mmcblk*, loop devices with a backing file; none of size 0), and as volumes their partitions, or the
// whole device when it has none, all in natural name order with "/dev/<name>" paths and their sysfs
// sizes. Names are left empty: the table gives the letters and numbers.
KV_API void scanBlockDevices(const std::string& sysRoot, std::vector<DeviceEntry>& volumes,
                             std::vector<DeviceEntry>& disks);

// The whole disk a partition's device number belongs to, as sysfs below `sysRoot` shows it (a partition's
// folder lies inside its disk's); the number itself for a device that is no partition, or that sysfs does
// not show.
KV_API dev_t wholeDiskOf(dev_t device, const std::string& sysRoot = "/sys");

enum class DriveKind { NoRootDir, Removable, Fixed };
KV_API DriveKind driveKind(char letter);

// Free and total bytes of the file system holding path (statvfs); false on error.
KV_API bool diskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);

}  // namespace kv::platform
