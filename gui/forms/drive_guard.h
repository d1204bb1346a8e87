// Which drives the tools page never formats or wipes: the one that holds the running system, and the one
// that holds a folder the user keeps (the save folder). Qt-free.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/mounts.h"

namespace kv::gui {

// True when `folderDevice` (a file system's device number, st_dev) lies on the block device `block`:
// the same device, a partition of it, the whole disk of a partition it is, a device built on it (device
// mapper, RAID: the "slaves" folders), a loop device whose backing file lies on it, or, when `block` is a
// partition, its disk used whole by the file system. Read from the sysfs tree at `sysRoot` ("/sys"); the
// walk is bounded.
bool blockDeviceHolds(const std::string& sysRoot, dev_t block, dev_t folderDevice);

// True when `folderDevice` is a loop device (or built on one) whose backing file is the image file with
// the given device and inode numbers.
bool imageHolds(const std::string& sysRoot, dev_t imageDevice, ino_t imageInode, dev_t folderDevice);

// True when writing to the drive at `devicePath` (a block device or an image file) would touch `folder`,
// or writing into `folder` would write onto that drive. A folder that does not exist yet counts by its
// nearest existing parent. The file system the folder lies on is known by its device number (st_dev) and
// by the lines of `mounts` that hold it (by device number, and by the longest mount point over its path):
// their sources count too, a block device by the devices it lies on, a file (what a FUSE driver such as
// ntfs-3g was given) by its own device and inode, the same as a loop device's backing file. An image file
// is compared by device and inode, never by name, so the image's own folder is not "on" it.
bool driveHoldsFolder(const std::string& devicePath, const std::string& folder,
                      const std::vector<platform::MountEntry>& mounts, const std::string& sysRoot = "/sys");
// The same against this process's mount table (read now; where it cannot be read, by st_dev alone).
bool driveHoldsFolder(const std::string& devicePath, const std::string& folder, const std::string& sysRoot = "/sys");

// The folders of the running system: "/", /boot, /usr, /var, /home, /etc and the program's own folder.
std::vector<std::string> systemFolders();

}  // namespace kv::gui
