// What keeps a drive from a wipe or a format: the running system's folders, and how a whole drive may be
// wiped given who uses it. Both the engine's wipe and the window's tools page ask here, so the window
// refuses before it asks the user exactly what the engine would refuse after.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/export.h"
#include "platform/drive_holds.h"

namespace kv::platform {

// The folders the running system needs: "/", /boot, /efi, /etc, /home, /opt, /root, /srv, /usr, /var and
// the running program's own folder.
KV_API std::vector<std::string> systemFolders();

// Whether a file system mounted at `mountPoint` is one the running system needs: mounted at one of the
// system folders, or anywhere below /boot, /etc, /usr or /var (a card mounted below /home, /media or /mnt
// is not).
KV_API bool isSystemMountPoint(std::string_view mountPoint);

// Whether the drive holds the running system: a system folder lies on it, or a file system on it is
// mounted at a system mount point. Unknown where the mount table or sysfs cannot be read.
KV_API Holds driveHoldsSystem(const std::string& drive, const SystemRoots& roots = systemRoots());

// How a whole removable drive may be wiped.
enum class WipeWay {
    Overwrite,   // nothing uses it: every byte of it is overwritten
    FreeSpace,   // its own file system is mounted whole and nothing else uses it: its files are deleted and
                 // its free space filled, so the volume stays usable
    Untellable,  // who uses it cannot be told (untold says why: the mount table or sysfs cannot be read, or
                 // what cannot be followed may read it)
    HoldsSystem, // it holds the running system
    InUse,       // used otherwise: a part of it, its image or a folder of it mounted, a loop device reading it,
                 // the kernel refusing its exclusive claim, a process holding it open
};
struct WipePlan {
    WipeWay way = WipeWay::Untellable;
    std::string root;  // FreeSpace: where the drive's file system is mounted
    Untold untold;     // Untellable: what could not be followed, and why that was not settled
    // What the plan was made of. Overwrite: the drive's object, the only one the overwrite may write to.
    // FreeSpace: the mount judged (its id, and the device number of its file system, `mount.major` and
    // `mount.minor`), which the wipe's root folder must still be when it is opened.
    std::optional<DriveObject> object;
    MountEntry mount;
    // InUse: the processes seen using it (DriveUse::users), which the refusal names.
    std::vector<int> users;
};
KV_API WipePlan planWipe(const std::string& drive, const SystemRoots& roots = systemRoots());

}  // namespace kv::platform
