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
Holds holdsSystem(const std::string& drive, const DriveUse& use, const SystemRoots& roots) {
    if (!use.known) return Holds::Unknown;
    for (const UsedMount& used : use.mounts)
        if (isSystemMountPoint(used.mount.mountPoint)) return Holds::Yes;
    Holds answer = Holds::No;
    for (const std::string& folder : systemFolders()) {
        const Holds holds = driveHoldsFolder(drive, folder, roots);
        if (holds == Holds::Yes) return holds;
        if (holds == Holds::Unknown) answer = holds;
    }
    return answer;
}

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
    return holdsSystem(drive, driveUse(drive, roots), roots);
}

WipePlan planWipe(const std::string& drive, const SystemRoots& roots) {
    const DriveUse use = driveUse(drive, roots);
    switch (holdsSystem(drive, use, roots)) {
        case Holds::Unknown: return {WipeWay::Untellable, {}};
        case Holds::Yes: return {WipeWay::HoldsSystem, {}};
        case Holds::No: break;
    }
    if (!use.inUse()) return {WipeWay::Overwrite, {}};
    // The free space can be wiped only where the drive's own file system is mounted whole (a bind mount of a
    // folder inside it shows no root) and nothing else lies on the drive: a file system of a part of it, of
    // its image or behind a loop device is in the way.
    struct stat info {};
    const bool imageFile = ::stat(drive.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const bool onlyItself = !imageFile && !use.loopAttached &&
                            std::all_of(use.mounts.begin(), use.mounts.end(),
                                        [](const UsedMount& used) { return used.driveItself; });
    const auto whole = std::find_if(use.mounts.begin(), use.mounts.end(),
                                    [](const UsedMount& used) { return used.mount.root == "/"; });
    if (!onlyItself || whole == use.mounts.end()) return {WipeWay::InUse, {}};
    return {WipeWay::FreeSpace, whole->mount.mountPoint};
}

}  // namespace kv::platform
