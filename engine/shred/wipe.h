// Drive wipe (the free space of a mounted removable volume, or a whole unmounted removable device) and
// the format through the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window_registry.h"

namespace kv::engine {

// How the wipe reports to the window: WM_SCAN_RANGE and WM_SCAN_PROGRESS with wParam 4, and
// WM_DRIVE_DISCONNECTED.
using WipeSend = std::function<void(unsigned message, platform::WParam wParam, platform::LParam lParam)>;

// The free-space figures of a mounted volume in clusters.
struct FreeSpace {
    uint64_t clusterBytes = 0;
    uint64_t totalClusters = 0;
    uint64_t freeClusters = 0;
};
using FreeSpaceReader = std::function<bool(FreeSpace& space)>;
// statvfs of a folder on the volume.
bool readFreeSpace(const std::string& folder, FreeSpace& space);

// Clusters per fill file for a file-system type; 0 when the type is not wiped. On FAT a file stays below
// 4 GiB, so a new fill file starts before that limit.
uint64_t clustersPerFillFile(int fsType, uint64_t clusterBytes);

// The names of the fill files: "&_TEMP.DB", then "&_TEMP1.DB", "&_TEMP2.DB", ...
std::string fillFileName(uint64_t index);

// Deletes everything in the volume's root folder (links are removed, never followed; file systems mounted
// below are not entered), then fills the free space with zero-filled files of at most clustersPerFile
// clusters each, flushed to the medium, and deletes them. Answers 1, or 0 when the root cannot be opened,
// its free space cannot be read or a fill file cannot be created.
int WipeFreeSpace(const std::string& rootFolder, uint64_t clustersPerFile, const FreeSpaceReader& freeSpace,
                  const WipeSend& send);

// Writes zeros over the whole of an unmounted device or image, taking the volume lock for the whole
// write. Answers 1 (also when a write ended it early), 0 when it cannot be opened for writing, 100 when
// its size is unknown.
int RawWipe(const std::string& devicePath, const WipeSend& send);

// The wipe job's body: refuses a drive that is not removable, one that holds the running system and one in
// use otherwise than by its own file system mounted whole (platform::planWipe decides); a mounted volume
// gets its free space wiped, an unmounted one is overwritten whole. Answers as the job's result (0 refused, 1 ran, 100 geometry unknown).
int WipeDrive(platform::Hwnd window, char driveLetter);

}  // namespace kv::engine
