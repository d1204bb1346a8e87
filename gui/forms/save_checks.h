// The checks and finishing touches of a save that need no window: the free space of the save folder,
// whether the save folder lies on the medium being scanned, and the attributes a saved file takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace kv::gui {

// Free bytes of the file system the save folder is (or will be) on: the nearest folder of its path that
// exists is asked. 0 when that cannot be told, so a save of anything is refused rather than run blind.
uint64_t saveFolderFreeBytes(const std::string& saveFolder);

// Whether `saveFolder` lies on the medium at `devicePath`, however the user gave it: a partition, a whole
// disk with its partitions, or an image file mounted through a loop device or a FUSE driver (the rules are
// the drive guard's, driveHoldsFolder). Writing there would overwrite the very clusters being recovered.
// `sysRoot` is the sysfs root ("/sys"; tests give their own).
bool saveFolderOnMedium(const std::string& saveFolder, const std::string& devicePath,
                        const std::vector<platform::MountEntry>& mounts, const std::string& sysRoot = "/sys");

// The FAT attribute a deleted file had, on its saved copy: 1 (read-only) takes the write bits away; 0
// (hidden and archive) has no counterpart in a POSIX file's mode and leaves it as it is.
void applySavedAttributes(const std::string& path, int32_t fatAttribute);

}  // namespace kv::gui
