// Whether a drive holds a folder, and whether a drive is in use: the one rule that every write onto a drive
// and every save next to the medium being recovered asks.
#pragma once

#include <string>
#include <vector>

#include "kelvane/export.h"
#include "platform/mounts.h"

namespace kv::platform {

// Where the rule reads the system's state: the mount table, the sysfs tree and the device folder. Tests
// give a made-up tree; everything else takes the defaults.
struct SystemRoots {
    std::string mountTable = "/proc/self/mountinfo";
    std::string sys = "/sys";
    std::string dev = "/dev";
};

// Where the rule reads the system's state when a caller names no other place: the defaults above, or what
// setSystemRoots gave for the whole process (a test's made-up system, so that no verdict of the engine's
// wipe, format or image copy hangs on the machine's own mounts).
KV_API SystemRoots systemRoots();
KV_API void setSystemRoots(const SystemRoots& roots);

// Unknown: nothing can be said - the mount table or the sysfs tree could not be read (a /sys/block that
// lists nothing counts as hidden), sysfs does not show the drive's block device, or the walk met what it
// cannot follow: a loop device or an overlay's upper layer whose place cannot be found, a FUSE source
// recorded relative to the folder its driver was started in, or a limit of the walk's depth or size. A
// caller about to write onto a drive takes it as Yes (refuses, or asks first).
enum class Holds { No, Yes, Unknown };

// Whether writing to `drive` (a block device, or an image file) can touch the file system that `folder`
// lies on, and so writing into `folder` can land on the drive. A folder that does not exist yet counts by
// its nearest existing parent. The folder's file system is found in the mount table (the longest mount
// point over its path, and the lines of its device number); what it lies on is followed down through
// partitions (by their byte ranges on the disk), device-mapper and RAID members, loop devices (to the bytes
// they read, from the loop's offset up to its size limit, of a backing file by device and inode or of a
// backing block device by number), the mount's own source (a block device, or the file a FUSE driver such
// as ntfs-3g or exfat-fuse was given) and an overlay's layers (upperdir and workdir, where its writes land,
// and the lower layers that can be found), and from a file to the file system it is kept on. The drive is
// followed the same way but stops at a file: an image file holds no folder beside it, and a loop device or
// its partition holds what lies in the same bytes of whatever it reads, whichever loop device or FUSE
// driver reaches them. Names are never compared: devices by number, files by device and inode.
KV_API Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots = systemRoots());

// A mount whose file system lies on a drive.
struct UsedMount {
    MountEntry mount;
    bool driveItself = false;  // the drive's own file system: mounted from the drive itself, not a part of it
};

// Who uses a drive: the mounts whose file systems lie on it (wholly or in part, however reached, as
// driveHoldsFolder follows them) and the loop devices that read from it (a file system may be mounted from
// one at any time). A drive that does not exist is used by nobody; an image file needs no sysfs entry, a
// block device does.
struct DriveUse {
    // false: the use cannot be told, for what driveHoldsFolder answers Unknown for, met for the drive or for
    // any mount or loop device that might lie on it
    bool known = false;
    std::vector<UsedMount> mounts;
    bool loopAttached = false;
    // What a caller about to write onto the whole drive asks: anything that cannot be told counts as used.
    bool inUse() const { return !known || loopAttached || !mounts.empty(); }
};
KV_API DriveUse driveUse(const std::string& drive, const SystemRoots& roots = systemRoots());

}  // namespace kv::platform
