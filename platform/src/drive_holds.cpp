// The drive rule's verdicts: whether a drive holds a folder, and who uses a drive, from one survey of the
// system (drive_walk.cpp follows what lies on what; drive_system.cpp asks the system itself).
#include "platform/drive_holds.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <tuple>

#include "drive_rule.h"
#include "internal.h"

namespace kv::platform {
namespace rule {
namespace {

// What could not be followed on the way to a file system, and whether it is a FUSE mount (whose driver
// reads the drive, if at all, through a file it holds open), a FUSE view of folders (whose driver holds
// nothing open while it shows them), which user mounted it, and whether it is what a folder about to be
// written into lies on.
struct Pending {
    Untold untold;
    bool fuse = false;
    bool view = false;
    std::optional<uid_t> mountedBy;
    bool ofFolder = false;
};

// What is pending, in the order met, each once: told apart by the mount line it was met on too, since the
// same thing unfollowed at the same place is settled by different answers for different mounts (a FUSE
// view's by its driver, an overlay's by the kernel's claim).
struct PendingList {
    std::vector<Pending> list;
    std::set<std::tuple<Unfollowed, std::string, bool, const MountEntry*>> met;
};

// Everything a walk could not follow, after what is pending already.
void addPending(const Walk& walk, const std::string& where, bool ofFolder, PendingList& pending) {
    for (const Walk::Unfollowable& unfollowed : walk.unfollowed()) {
        Pending one;
        one.untold = {unfollowed.why, unfollowed.where.empty() ? where : unfollowed.where, Unsettled::Nothing};
        if (const MountEntry* mount = unfollowed.mount; mount && isFuse(*mount)) {
            one.fuse = true;
            one.view = isFolderView(*mount);
            one.mountedBy = mountedBy(*mount);
        }
        one.ofFolder = ofFolder;
        if (pending.met.emplace(one.untold.what, one.untold.where, ofFolder, unfollowed.mount).second)
            pending.list.push_back(std::move(one));
    }
}

// Why the system's own answers cannot rule out that what could not be followed reads the drive; Nothing
// when they can. A FUSE driver reads the drive only through a file it holds open: seen, unless its user's
// processes cannot be read. Any other file system reads a block device only under the kernel's exclusive
// claim (or through a loop device, all of which were followed), and an image file only through a loop
// device or a FUSE driver.
Unsettled unsettled(const Pending& pending, Claim claim, const ProcessLook& look) {
    if (pending.fuse) {
        if (look.cut) return Unsettled::OthersUnseen;
        if (!pending.mountedBy) {
            if (!look.unseen.empty()) return Unsettled::OthersUnseen;
            return look.fuseDriversOnDrive.empty() ? Unsettled::Nothing : Unsettled::DriveHeld;
        }
        if (look.unseen.count(*pending.mountedBy) != 0) return Unsettled::OthersUnseen;
        return look.fuseDriversOnDrive.count(*pending.mountedBy) != 0 ? Unsettled::DriveHeld : Unsettled::Nothing;
    }
    switch (claim) {
        case Claim::NotBlock:
        case Claim::Granted: return Unsettled::Nothing;
        case Claim::Busy: return Unsettled::DriveHeld;
        case Claim::Unasked: break;
    }
    return Unsettled::ClaimUnasked;
}

// Who uses the drive whose writes are known; `folderPending` is what could not be followed of a folder's
// file system, weighed first. Every mount and loop device elsewhere that cannot be followed is weighed too:
// the first that the system's own answers cannot settle leaves the use untold, whatever was settled before it.
DriveUse judgeUse(Survey& survey, const JudgedDrive& drive, const PendingList& folderPending) {
    DriveUse use;
    use.known = true;
    const std::vector<Piece>& writes = drive.writes.pieces;
    if (writes.empty()) return use;
    const Piece& itself = writes.front();
    PendingList pending = folderPending;
    for (const MountEntry& mount : survey.mounts()) {
        const Walk& liesOn = survey.liesOn(mount);
        if (!anyOverlap(writes, liesOn.pieces())) {
            addPending(liesOn, mount.mountPoint, false, pending);  // it may lie on the drive
            continue;
        }
        const Named source = survey.named(mount.source);
        const bool ownNumber = !itself.isFile && makedev(mount.major, mount.minor) == itself.device;
        use.mounts.push_back({mount, ownNumber || (source.piece && sameObject(*source.piece, itself))});
    }
    // Loop devices reading from the drive, other than those the drive itself is built on. One whose own
    // backing is lost may read the drive, and nothing else tells.
    std::optional<Untold> lost;
    const auto& loops = survey.loops();
    if (!loops) {
        use.known = false;
        use.untold = {Unfollowed::System, {}, Unsettled::Nothing};
        return use;
    }
    for (const auto& loop : *loops) {
        const dev_t number = loop.first;
        const bool builtOn = std::any_of(writes.begin(), writes.end(),
                                         [&](const Piece& piece) { return !piece.isFile && piece.device == number; });
        if (builtOn) continue;
        const Walk& walk = survey.writesOf(number);
        if (anyOverlap(writes, walk.pieces())) {
            use.loopAttached = true;
            break;
        }
        const std::string node = survey.roots().dev + "/" + loop.second;
        if (walk.why() == Unfollowed::Loop && walk.where() == node) {
            if (!lost) lost = Untold{Unfollowed::Loop, node, Unsettled::Nothing};
        } else {
            addPending(walk, node, false, pending);
        }
    }
    // What the system itself says.
    Reaches reaches(survey, writes);
    const Claim claim = askClaim(drive.name, itself);
    use.busy = claim == Claim::Busy;
    use.holders = sysfsHolders(survey, writes);
    if (swapOn(survey, reaches)) use.holders.emplace_back("swap");
    std::set<dev_t> fileSystems;
    for (const UsedMount& used : use.mounts) fileSystems.insert(makedev(used.mount.major, used.mount.minor));
    const ProcessLook look = lookAtProcesses(survey, reaches, fileSystems);
    use.openedBy = look.openedBy;
    use.filesOpenBy = look.usingFileSystems;
    if (lost && !use.loopAttached) {
        use.known = false;
        use.untold = *lost;
        return use;
    }
    for (const Pending& one : pending.list) {
        // A file system mounted from the drive may be read by what could not be followed, through its folders.
        // A FUSE driver that cannot be followed reads them only through a file it holds open there; a view of
        // folders that cannot be found holds nothing open while it shows them, and a folder about to be written
        // into is never settled so.
        const bool settledByDrivers = one.fuse && !one.view && !one.ofFolder;
        const Unsettled why = !use.mounts.empty() && !settledByDrivers ? Unsettled::DriveHeld : unsettled(one, claim, look);
        if (why != Unsettled::Nothing) {
            use.known = false;
            use.untold = one.untold;
            use.untold.unsettled = why;
            return use;
        }
    }
    // Nothing seen to hold the drive is free, and no file seen on its mounts is none, only where every
    // process could be looked at.
    const bool filesUnseen = !use.mounts.empty() && use.filesOpenBy.empty();
    if ((!use.inUse() || filesUnseen) && look.walkCut.what != Unfollowed::Nothing) {
        use.known = false;
        use.untold = look.walkCut;
    }
    return use;
}

std::mutex& rootsLock() {
    static std::mutex lock;
    return lock;
}

SystemRoots& processRoots() {
    static SystemRoots roots;
    return roots;
}

}  // namespace

JudgedDrive judgedDrive(Survey& survey, const std::string& drive) { return {drive, driveWrites(survey, drive)}; }

DriveUse driveUse(Survey& survey, const JudgedDrive& drive) {
    DriveUse use;
    if (drive.writes.untold.what != Unfollowed::Nothing) {
        use.untold = drive.writes.untold;
        return use;
    }
    use = judgeUse(survey, drive, {});
    use.object = drive.writes.object;
    return use;
}

FolderHolding folderHolding(Survey& survey, const JudgedDrive& drive, const std::string& folder) {
    FolderHolding answer;
    if (drive.writes.untold.what != Unfollowed::Nothing) {
        answer.untold = drive.writes.untold;
        return answer;
    }
    answer.holds = Holds::No;
    const std::vector<Piece>& writes = drive.writes.pieces;
    if (writes.empty()) return answer;
    dev_t device = 0;
    std::string path;
    if (!folderPlace(survey, folder, device, path)) return answer;  // nowhere to write into
    const std::vector<const MountEntry*> lines = linesOver(survey.mounts(), path, device);
    if (lines.empty()) {  // a table without a line that holds the folder says nothing of it
        answer.holds = Holds::Unknown;
        answer.untold = {Unfollowed::System, path, Unsettled::Nothing};
        return answer;
    }
    PendingList pending;
    for (const MountEntry* mount : lines) {
        const Walk& liesOn = survey.liesOn(*mount);
        if (anyOverlap(writes, liesOn.pieces())) {
            answer.holds = Holds::Yes;
            return answer;
        }
        addPending(liesOn, mount->mountPoint, true, pending);
    }
    if (pending.list.empty()) return answer;
    // What the folder lies on could not be followed all the way: it lies on the drive only if something
    // uses the drive.
    const DriveUse use = judgeUse(survey, drive, pending);
    if (use.known && !use.inUse()) return answer;
    answer.holds = Holds::Unknown;
    const Untold& first = pending.list.front().untold;
    answer.untold = use.known ? Untold{first.what, first.where, Unsettled::DriveHeld} : use.untold;
    return answer;
}

}  // namespace rule

SystemRoots systemRoots() {
    const std::lock_guard<std::mutex> guard(rule::rootsLock());
    return rule::processRoots();
}

void setSystemRoots(const SystemRoots& roots) {
    const std::lock_guard<std::mutex> guard(rule::rootsLock());
    rule::processRoots() = roots;
}

FolderHolding folderHolding(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    rule::Survey survey(roots);
    return rule::folderHolding(survey, rule::judgedDrive(survey, drive), folder);
}

Holds driveHoldsFolder(const std::string& drive, const std::string& folder, const SystemRoots& roots) {
    return folderHolding(drive, folder, roots).holds;
}

DriveUse driveUse(const std::string& drive, const SystemRoots& roots) {
    rule::Survey survey(roots);
    return rule::driveUse(survey, rule::judgedDrive(survey, drive));
}

std::string processName(int pid, const SystemRoots& roots) {
    std::string name;
    if (pid <= 0 || !detail::readSmallFile(roots.proc + "/" + std::to_string(pid) + "/comm", name, 64)) return {};
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace kv::platform
