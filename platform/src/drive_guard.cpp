// The running system's folders and the way a whole drive may be wiped, from the drive rule's answers.
#include "platform/drive_guard.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/library.h"

namespace kv::platform {
namespace {

struct SystemFolder {
    std::string_view path;
    bool withBelow;  // a file system mounted anywhere below it is the system's too
};

constexpr SystemFolder kSystemFolders[] = {
    {"/", false},     {"/boot", true}, {"/efi", false}, {"/etc", true},  {"/home", false},
    {"/opt", false},  {"/root", false}, {"/srv", false}, {"/usr", true}, {"/var", true},
};

bool atOrBelow(std::string_view path, std::string_view folder, bool withBelow) {
    if (path == folder) return true;
    return withBelow && path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

// The system's holding of a drive, with who uses the drive already known.
FolderHolding holdsSystem(const std::string& drive, const DriveUse& use, const SystemRoots& roots) {
    for (const UsedMount& used : use.mounts)
        if (isSystemMountPoint(used.mount.mountPoint)) return {Holds::Yes, {}};
    if (!use.known) return {Holds::Unknown, use.untold};
    FolderHolding answer{Holds::No, {}};
    for (const std::string& folder : systemFolders()) {
        const FolderHolding holds = folderHolding(drive, folder, roots);
        if (holds.holds == Holds::Yes) return holds;
        if (holds.holds == Holds::Unknown && answer.holds == Holds::No) answer = holds;
    }
    return answer;
}

// A plan that writes nothing.
WipePlan refusal(WipeWay way, const Untold& untold = {}) { return WipePlan{way, {}, untold, std::nullopt, {}}; }

}  // namespace

std::vector<std::string> systemFolders() {
    std::vector<std::string> folders;
    for (const SystemFolder& folder : kSystemFolders) folders.emplace_back(folder.path);
    const std::string program = programDir();
    if (!program.empty()) folders.push_back(program);
    return folders;
}

bool isSystemMountPoint(std::string_view mountPoint) {
    for (const SystemFolder& folder : kSystemFolders)
        if (atOrBelow(mountPoint, folder.path, folder.withBelow)) return true;
    const std::string program = programDir();
    return !program.empty() && mountPoint == program;
}

Holds driveHoldsSystem(const std::string& drive, const SystemRoots& roots) {
    return holdsSystem(drive, driveUse(drive, roots), roots).holds;
}

WipePlan planWipe(const std::string& drive, const SystemRoots& roots) {
    const DriveUse use = driveUse(drive, roots);
    // The free space can be wiped only where the drive's own file system is mounted whole (a bind mount of a
    // folder inside it shows no root) and nothing else lies on the drive: a file system of a part of it, of
    // its image or behind a loop device, a device mapper or RAID over it is in the way. The claim its mount
    // holds and its FUSE driver's open device are its own; without a mount of its own, they are another's.
    struct stat info {};
    const bool imageFile = ::stat(drive.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const bool onlyItself = !imageFile && !use.heldOtherwise() &&
                            std::all_of(use.mounts.begin(), use.mounts.end(),
                                        [](const UsedMount& used) { return used.driveItself; });
    const bool heldByOthers = !onlyItself || (use.mounts.empty() && (use.busy || !use.openedBy.empty()));
    const FolderHolding system = holdsSystem(drive, use, roots);
    switch (system.holds) {
        case Holds::Unknown:
            // What is known to use the drive is said, rather than what could not be followed besides.
            if (use.inUse() && heldByOthers && (use.loopAttached || use.busy || !use.holders.empty() ||
                                                !use.openedBy.empty() || !use.mounts.empty()))
                return refusal(WipeWay::InUse);
            return refusal(WipeWay::Untellable, system.untold);
        case Holds::Yes: return refusal(WipeWay::HoldsSystem);
        case Holds::No: break;
    }
    if (!use.inUse())  // nothing to overwrite where the name named no device or file
        return use.object ? WipePlan{WipeWay::Overwrite, {}, {}, use.object, {}} : refusal(WipeWay::InUse);
    const auto whole = std::find_if(use.mounts.begin(), use.mounts.end(),
                                    [](const UsedMount& used) { return used.mount.root == "/"; });
    if (!onlyItself || whole == use.mounts.end()) return refusal(WipeWay::InUse);
    return {WipeWay::FreeSpace, whole->mount.mountPoint, {}, use.object, whole->mount};
}

}  // namespace kv::platform
