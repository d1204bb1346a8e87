// The checks and finishing touches of a save that need no window: the free space of the save folder,
// whether the save folder lies on the medium being scanned, and the attributes a saved file takes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/drive_holds.h"

namespace kv::gui {

// Free bytes of the file system the save folder is (or will be) on: the nearest folder of its path that
// exists is asked. 0 when that cannot be told, so a save of anything is refused rather than run blind.
uint64_t saveFolderFreeBytes(const std::string& saveFolder);

// Whether `saveFolder` may lie on the medium at `devicePath`, however the user gave it: a partition, a
// whole disk with its partitions, an image file or a loop device, mounted by the kernel, through a loop
// device or through a FUSE driver (platform::driveHoldsFolder is the rule). Writing there would overwrite
// the very clusters being recovered. Where the mount table or sysfs cannot be read it cannot be told: the
// answer is Unknown, and the user is asked rather than the write let through. `roots` are the system's
// (tests give their own).
platform::Holds saveFolderOnMedium(const std::string& saveFolder, const std::string& devicePath,
                                   const platform::SystemRoots& roots = {});

// The FAT attribute a deleted file had, on its saved copy: 1 (read-only) takes the write bits away; 0
// (hidden and archive) has no counterpart in a POSIX file's mode and leaves it as it is.
void applySavedAttributes(const std::string& path, int32_t fatAttribute);

}  // namespace kv::gui
