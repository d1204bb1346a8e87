// Whether a drive holds a folder, and whether a drive is in use: the one rule that every write onto a drive
// and every save next to the medium being recovered asks.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "kelvane/export.h"
#include "platform/mounts.h"

namespace kv::platform {

// Where the rule reads the system's state: the mount table, the sysfs tree, the device folder and the
// processes' folder (their open files, the active swap areas). Tests give a made-up tree; everything else
// takes the defaults.
struct SystemRoots {
    std::string mountTable = "/proc/self/mountinfo";
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string proc = "/proc";
};

// Where the rule reads the system's state when a caller names no other place: the defaults above, or what
// setSystemRoots gave for the whole process (a test's made-up system, so that no verdict of the engine's
// wipe, format or image copy hangs on the machine's own mounts).
KV_API SystemRoots systemRoots();
KV_API void setSystemRoots(const SystemRoots& roots);

// Unknown: nothing can be said - the mount table or the sysfs tree could not be read (a /sys/block that
// lists nothing counts as hidden), sysfs does not show the drive's block device, a loop device's backing
// cannot be found, or the walk met what it cannot follow (an overlay's layer or a FUSE mount's source whose
// place cannot be found, a limit of the walk's depth or size) and the system's own answers cannot rule out
// that it reads the drive. A caller about to write onto a drive takes it as Yes (refuses, or asks first).
enum class Holds { No, Yes, Unknown };

// What could not be followed.
enum class Unfollowed {
    Nothing,
    System,       // the mount table or the sysfs tree cannot be read
    DriveHidden,  // sysfs does not show the drive's block device (where: the drive)
    DriveUnresolved,  // the drive's name cannot be resolved: a relative one, or one this user cannot look at
                      // (where: the name)
    Source,       // a FUSE mount's source names no folder, file or device that can be found (where: mount point)
    Layer,        // an overlay's layer, or a folder a FUSE mount shows, cannot be found or read (where: mount point)
    Loop,         // a loop device whose backing cannot be found (where: the loop device)
    Limit,        // a chain of devices, files and mounts deeper or wider than the walk follows (where: mount point
                  // or device)
};
// Why the system's own answers could not rule out that what could not be followed reads the drive.
enum class Unsettled {
    Nothing,       // nothing else can answer for it (a loop device reads what it reads; the drive itself)
    ClaimUnasked,  // the drive cannot be opened to ask the kernel for its exclusive claim (no rights)
    DriveHeld,     // the kernel refuses the exclusive claim: something holds the drive
    OthersUnseen,  // the open files of other users' processes cannot be read without root
};
struct Untold {
    Unfollowed what = Unfollowed::Nothing;
    std::string where;
    Unsettled unsettled = Unsettled::Nothing;
};

// driveHoldsFolder's answer, with what kept it from telling when it is Unknown.
struct FolderHolding {
    Holds holds = Holds::Unknown;
    Untold untold;
};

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
// driver reaches them. Names are never compared: devices by number, files by device and inode. A file
// system that cannot be followed (a FUSE source that is a bare name, layers this user cannot read) does not
// lie on the drive when nobody uses the drive at all (driveUse below: the kernel grants the exclusive claim
// of a block device, no process holds the drive open, no loop device reads it) and, for a FUSE mount, the
// processes of the user who mounted it can be seen.
KV_API Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots = systemRoots());
KV_API FolderHolding folderHolding(const std::string& drive, const std::string& folder,
                                   const SystemRoots& roots = systemRoots());

// What a drive's name named when the rule judged it: a block device by its number, an image file by its device
// and inode. A caller that writes after asking writes only to this object (it opens the name once and
// compares), so a name swapped for another device or file between the verdict and the write changes nothing.
struct DriveObject {
    bool isFile = false;
    dev_t device = 0;  // the block device's number, or the device the file lies on
    ino_t inode = 0;   // the file's inode (0 for a block device)
    bool operator==(const DriveObject&) const = default;
};

// A mount whose file system lies on a drive.
struct UsedMount {
    MountEntry mount;
    bool driveItself = false;  // the drive's own file system: mounted from the drive itself, not a part of it
};

// Who uses a drive: the mounts whose file systems lie on it (wholly or in part, however reached, as
// driveHoldsFolder follows them), the loop devices that read from it (a file system may be mounted from
// one at any time), and what the system itself says: the kernel's exclusive claim of a block device (refused
// while it is mounted in any mount namespace, is active swap, or a member of a file system of several
// devices, a device mapper or RAID), sysfs's holders, active swap, the processes that hold it open (a
// FUSE driver in any namespace, a virtual machine), compared by device number or by device and inode, and
// the processes that use a file system mounted from it (a file of it open or mapped, their working folder
// or root in it: what keeps umount from taking it off), known only where every process was looked at. A
// drive that does not exist is used by nobody; an image file needs no sysfs entry, a block device does. A
// mount or loop device elsewhere that cannot be followed leaves the use unknown only where those answers
// cannot rule it out.
struct DriveUse {
    // false: the use cannot be told (untold says why)
    bool known = false;
    std::vector<UsedMount> mounts;
    bool loopAttached = false;
    bool busy = false;                 // the kernel refuses the exclusive claim of the block device
    std::vector<std::string> holders;  // what sysfs lists as holding it (dm-0, md0), or "swap"
    std::vector<int> openedBy;         // processes, other than this one, that hold it open
    // Processes, this one too, that hold a file open, have one mapped, or have their working folder or root
    // on a file system mounted from it: the mount is busy, as umount says.
    std::vector<int> filesOpenBy;
    Untold untold;
    // What the drive's name named when this was judged; empty where it named nothing the rule can write to.
    std::optional<DriveObject> object;
    // Whether anything besides its own mounts (the claim they hold, their FUSE drivers) holds the drive: a
    // loop device, what sysfs lists, or a process using a file system mounted from it.
    bool heldOtherwise() const { return loopAttached || !holders.empty() || !filesOpenBy.empty(); }
    // Whether something is known to use the drive, whatever could not be told besides: what a refusal says
    // rather than what could not be followed.
    bool knownInUse() const {
        return loopAttached || !mounts.empty() || busy || !holders.empty() || !openedBy.empty() || !filesOpenBy.empty();
    }
    // What a caller about to write onto the whole drive asks: anything that cannot be told counts as used.
    bool inUse() const { return !known || knownInUse(); }
    // The processes seen using it, those using its mounts first, each once: whom a refusal names.
    std::vector<int> users() const {
        std::vector<int> all = filesOpenBy;
        for (const int pid : openedBy)
            if (std::find(all.begin(), all.end(), pid) == all.end()) all.push_back(pid);
        return all;
    }
};
KV_API DriveUse driveUse(const std::string& drive, const SystemRoots& roots = systemRoots());

// The name a process goes by (its comm, as the processes' folder shows it), empty when it is gone or cannot
// be read.
KV_API std::string processName(int pid, const SystemRoots& roots = systemRoots());

}  // namespace kv::platform
