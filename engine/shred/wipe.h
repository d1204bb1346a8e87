// Drive wipe (the free space of a mounted removable volume, or a whole unmounted removable device) and
// the format through the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/drive_guard.h"
#include "platform/unique_fd.h"
#include "platform/window_registry.h"

namespace kv::engine {

// How the wipe reports to the window: WM_SCAN_RANGE and WM_SCAN_PROGRESS with wParam 4, and
// WM_DRIVE_DISCONNECTED.
using WipeSend = std::function<void(unsigned message, platform::WParam wParam, platform::LParam lParam)>;

// The free-space figures of a mounted volume in clusters: the free clusters this process may write (with
// what the file system keeps for root when the process may use that), and all the free ones.
struct FreeSpace {
    uint64_t clusterBytes = 0;
    uint64_t totalClusters = 0;
    uint64_t freeClusters = 0;
    uint64_t allFreeClusters = 0;
};
using FreeSpaceReader = std::function<bool(FreeSpace& space)>;
// fstatvfs of the volume through its root folder's descriptor: f_bfree as the free clusters of a process
// that may write what the file system keeps for root (CAP_SYS_RESOURCE in effect), else f_bavail.
bool readFreeSpace(int rootFd, FreeSpace& space);

// Clusters per fill file for a file-system type; 0 when the type is not wiped. On FAT a file stays below
// 4 GiB, so a new fill file starts before that limit.
uint64_t clustersPerFillFile(int fsType, uint64_t clusterBytes);

// The names of the fill files: "&_TEMP.DB", then "&_TEMP1.DB", "&_TEMP2.DB", ...
std::string fillFileName(uint64_t index);

// The root folder of the mounted volume a free-space wipe was planned for, opened once as a folder (a link
// in the mount point's place is not followed), and only while it is still the root of the very mount the
// plan judged: the mount's id and its file system's device number, asked of the descriptor. Invalid when the
// card was unmounted and the folder below it shows, another file system is mounted there, a plain folder
// stands in its place, or the system cannot tell a folder's mount.
platform::UniqueFd openVolumeRoot(const std::string& folder, const platform::MountEntry& mount);

// Deletes everything in the volume's root folder (rootFd, as openVolumeRoot opened it; every entry is
// reached through descriptors on that volume, links are removed, never followed, file systems mounted below
// are not entered, and nothing outside the volume is changed whatever is swapped in meanwhile), then fills
// the free space with zero-filled files of at most clustersPerFile clusters each, flushed to the medium, and
// deletes them. The filling goes on until the volume takes no more (a flushed volume refuses one more
// cluster), never past the volume's cluster count; run by root on ext4 it takes the clusters ext4 holds
// back from files as well (its reserved_clusters, set back afterwards, and put back first where a wipe killed
// midway left it 0). The volume is never frozen: ext4's journal is checkpointed so that the fill files' own
// blocks are in place before they are deleted. Only when the volume then counts no free cluster, every fill
// file was flushed and their metadata is in place does the last step reach the range's end (the window's
// sign that the wipe completed); free space left out of reach (what ext2/3/4 keep for root, to a normal
// user), a file system that only a freeze would settle, a write that failed or a volume that took more than
// its size ends below it. Answers 1, or 0 when its free
// space cannot be read or a fill file's name cannot be created. `rootName` names the volume in messages only.
int WipeFreeSpace(int rootFd, const std::string& rootName, uint64_t clustersPerFile, const FreeSpaceReader& freeSpace,
                  const WipeSend& send);

// The free-space wipe of the mount a plan judged: its root opened and checked (openVolumeRoot), then its
// geometry read and its file-system type asked (fileSystemType) through that descriptor's volume, then
// WipeFreeSpace. Answers 0 when the root is no longer that mount's or the type is not wiped, 100 when the
// geometry cannot be read, else 1.
int WipeMountedVolume(const platform::WipePlan& plan, const std::function<int()>& fileSystemType, const WipeSend& send);

// Writes zeros over the whole of an unmounted device or image, taking the volume lock for the whole
// write; only the object the plan judged is opened (the block device of that number, the image of that
// device and inode) and written. Answers 1 (also when a write ended it early), 0 when it cannot be opened for
// writing or the path leads elsewhere now, 100 when its size is unknown.
int RawWipe(const std::string& devicePath, const platform::DriveObject& object, const WipeSend& send);

// The wipe job's body: refuses a drive that is not removable, one that holds the running system and one in
// use otherwise than by its own file system mounted whole (platform::planWipe decides); a mounted volume
// gets its free space wiped, an unmounted one is overwritten whole. Answers as the job's result (0 refused, 1 ran, 100 geometry unknown).
int WipeDrive(platform::Hwnd window, char driveLetter);

}  // namespace kv::engine
