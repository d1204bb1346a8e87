// Which drives the tools page never formats or wipes: the one that holds the running system, and the one
// that holds a folder the user keeps (the save folder). Qt-free.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kv::gui {

// True when `folderDevice` (a file system's device number, st_dev) lies on the block device `block`:
// the same device, a partition of it, the whole disk of a partition it is, or a device built on it
// (device mapper, RAID: the "slaves" folders), or a loop device whose backing file lies on it. Read from
// the sysfs tree at `sysRoot` ("/sys"); the walk is bounded.
bool blockDeviceHolds(const std::string& sysRoot, dev_t block, dev_t folderDevice);

// True when `folderDevice` is a loop device (or built on one) whose backing file is the image file with
// the given device and inode numbers.
bool imageHolds(const std::string& sysRoot, dev_t imageDevice, ino_t imageInode, dev_t folderDevice);

// True when a format or wipe of the drive at `devicePath` (a block device or an image file) would touch
// `folder`. A folder that does not exist yet counts by its nearest existing parent.
bool driveHoldsFolder(const std::string& devicePath, const std::string& folder, const std::string& sysRoot = "/sys");

// The folders of the running system: "/", /boot, /usr, /var, /home, /etc and the program's own folder.
std::vector<std::string> systemFolders();

}  // namespace kv::gui
