// The running system's folders and the way a whole drive may be wiped, from the drive rule's answers.
#include "platform/drive_guard.h"

#include <algorithm>

#include "drive_rule.h"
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

// The system's holding of a drive, with who uses the drive already known from the same survey.
FolderHolding holdsSystem(rule::Survey& survey, const rule::JudgedDrive& drive, const DriveUse& use) {
    for (const UsedMount& used : use.mounts)
        if (isSystemMountPoint(used.mount.mountPoint)) return {Holds::Yes, {}};
    if (!use.known) return {Holds::Unknown, use.untold};
    FolderHolding answer{Holds::No, {}};
    for (const std::string& folder : systemFolders()) {
        const FolderHolding holds = rule::folderHolding(survey, drive, folder);
        if (holds.holds == Holds::Yes) return holds;
        if (holds.holds == Holds::Unknown && answer.holds == Holds::No) answer = holds;
    }
    return answer;
}

// A plan that writes nothing.
WipePlan refusal(WipeWay way, const Untold& untold = {}) { return WipePlan{way, {}, untold, std::nullopt, {}, {}}; }

// A refusal for a drive in use, naming who was seen using it.
WipePlan inUse(const DriveUse& use) {
    WipePlan plan = refusal(WipeWay::InUse);
    plan.users = use.users();
    return plan;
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
    rule::Survey survey(roots);
    const rule::JudgedDrive judged = rule::judgedDrive(survey, drive);
    return holdsSystem(survey, judged, rule::driveUse(survey, judged)).holds;
}

WipePlan planWipe(const std::string& drive, const SystemRoots& roots) {
    // One look at the system for the whole plan: the drive's name resolved once, and every verdict below
    // made of the same mount table, sysfs and processes.
    rule::Survey survey(roots);
    const rule::JudgedDrive judged = rule::judgedDrive(survey, drive);
    const DriveUse use = rule::driveUse(survey, judged);
    // The free space can be wiped only where the drive's own file system is mounted whole (a bind mount of a
    // folder inside it shows no root) and nothing else lies on the drive: a file system of a part of it, of
    // its image or behind a loop device, a device mapper or RAID over it is in the way, and so is a process
    // with a file of it open or mapped, or standing in a folder of it, as umount says the mount is busy: the
    // file's blocks are freed only when it lets go, so what it holds stays on the medium, and a file it
    // writes loses what the fill takes from it. The claim its mount holds and its FUSE driver's open device
    // are its own; without a mount of its own, they are another's.
    const bool imageFile = judged.writes.object && judged.writes.object->isFile;
    const bool onlyItself = !imageFile && !use.heldOtherwise() &&
                            std::all_of(use.mounts.begin(), use.mounts.end(),
                                        [](const UsedMount& used) { return used.driveItself; });
    const bool heldByOthers = !onlyItself || (use.mounts.empty() && (use.busy || !use.openedBy.empty()));
    const FolderHolding system = holdsSystem(survey, judged, use);
    switch (system.holds) {
        case Holds::Unknown:
            // What is known to use the drive is said, rather than what could not be followed besides.
            if (heldByOthers && use.knownInUse()) return inUse(use);
            return refusal(WipeWay::Untellable, system.untold);
        case Holds::Yes: return refusal(WipeWay::HoldsSystem);
        case Holds::No: break;
    }
    if (!use.inUse())  // nothing to overwrite where the name named no device or file
        return use.object ? WipePlan{WipeWay::Overwrite, {}, {}, use.object, {}, {}} : refusal(WipeWay::InUse);
    const auto whole = std::find_if(use.mounts.begin(), use.mounts.end(),
                                    [](const UsedMount& used) { return used.mount.root == "/"; });
    if (!onlyItself || whole == use.mounts.end()) return inUse(use);
    return {WipeWay::FreeSpace, whole->mount.mountPoint, {}, use.object, whole->mount, {}};
}

}  // namespace kv::platform
