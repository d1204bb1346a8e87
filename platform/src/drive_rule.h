// The drive rule's inner pieces, shared by its three sources: the walk over sysfs and the mount table
// (drive_walk.cpp), the system's own answers - the kernel's exclusive claim, sysfs's holders, swap and the
// processes' open files and memory maps (drive_system.cpp) - and the verdicts (drive_holds.cpp). One
// decision (a wipe plan, a folder check) reads the system once into a Survey and makes all of its verdicts
// from it.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drive_holds.h"
#include "platform/mounts.h"

namespace kv::platform::rule {

constexpr uint64_t kToTheEnd = UINT64_MAX;

// Bytes [begin, end) of a block device, or of a file known by its device and inode. A file whose inode
// cannot be learnt without asking its FUSE driver is any file of that file system (`anyInode`).
struct Piece {
    bool isFile = false;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t begin = 0;
    uint64_t end = kToTheEnd;
    bool anyInode = false;
};

bool sameObject(const Piece& a, const Piece& b);
bool anyOverlap(const std::vector<Piece>& first, const std::vector<Piece>& second);

// A whole decimal number, nothing before or after it.
bool parseDecimal(std::string_view text, uint64_t& value);
// A mount's device number; the bound of every sysfs list read.
inline dev_t numberOf(const MountEntry& mount) { return makedev(mount.major, mount.minor); }
constexpr size_t kMaxListed = 256;

// Whether a mount point holds a path, by their names alone.
bool holdsPath(const std::string& point, const std::string& path);

// Whether a mount is a FUSE file system, whose driver may hang: nothing below its mount point is asked.
bool isFuse(const MountEntry& mount);
// A FUSE view of folders (bindfs, an encrypted vault, mergerfs), as opposed to a driver that reads a file,
// a device or another machine's files.
bool isFolderView(const MountEntry& mount);
// The uid a FUSE mount names as the user who mounted it.
std::optional<uid_t> mountedBy(const MountEntry& mount);

// What a path names, found without asking any FUSE driver: each existing part of it is looked at with
// lstat and its links followed by hand, and a part that lies under a FUSE mount (by the longest mount point
// over the path as far as it is resolved) is never looked at.
struct Place {
    enum class Kind {
        Absent,  // a part of it does not exist (`path` is the resolved part that does, `rest` what follows)
        Found,   // `info` is what it names
        OnFuse,  // it lies under the FUSE mount `fuse` (`path` is the resolved part, `rest` what follows)
        Untold,  // a relative name, a part that cannot be looked at (no rights), a loop of links
    };
    Kind kind = Kind::Untold;
    struct stat info {};
    const MountEntry* fuse = nullptr;
    std::string path;
    std::string rest;
    // The device a folder here lies on: its own, or its FUSE mount's.
    dev_t device() const;
    // The real path: the resolved part and what follows it.
    std::string fullPath() const { return rest.empty() ? path : path == "/" ? "/" + rest : path + "/" + rest; }
};

// What a name of a block device or file reaches, whole. Found: a block device by number, a regular file by
// device and inode; a block device this process cannot see is found by its kernel name below the device
// folder. On a FUSE mount: a file of that file system, any inode. Nothing where it names neither, or nothing
// (absent). `untold` is set where it cannot be told.
struct Named {
    std::optional<Piece> piece;
    bool untold = false;
};

class Processes;
class Walk;

// The system's state as one decision reads it: the mount table, the sysfs tree, the processes' open files
// and maps, each read once, and the walks made over them kept.
class Survey {
public:
    explicit Survey(const SystemRoots& roots);
    ~Survey();
    Survey(const Survey&) = delete;
    Survey& operator=(const Survey&) = delete;

    const SystemRoots& roots() const { return roots_; }
    // Whether the mount table and the sysfs tree could be read (a /sys/block that lists nothing is hidden).
    bool readable() const { return readable_; }
    const std::vector<MountEntry>& mounts() const { return mounts_; }

    // sysfs: the folder of a block device ("…/block/sdb/sdb1", empty when there is none), whether it shows a
    // device whole (its folder, and its disk among /sys/block's), a block device by its kernel name below
    // the device folder, the members of btrfs file systems of several devices.
    std::string folderOf(dev_t device);
    bool shows(dev_t device);
    std::optional<dev_t> blockByName(const std::string& path) const;
    std::vector<dev_t> btrfsMembers(dev_t device);
    // The loop devices /sys/block lists (number and name); nothing when /sys/block cannot be read.
    const std::optional<std::vector<std::pair<dev_t, std::string>>>& loops();

    // The mount of this table whose mount point is the longest over `path` (the last listed wins a tie).
    const MountEntry* mountOver(const std::string& path) const;
    Place place(const std::string& path);
    Named named(const std::string& path);

    // What the file system of a mount line lies on, and what writing to a block device touches, walked once.
    const Walk& liesOn(const MountEntry& mount);
    const Walk& writesOf(dev_t device);

    // The processes' open files and maps, read on first use.
    const Processes& processes();

private:
    SystemRoots roots_;
    std::vector<MountEntry> mounts_;
    bool readable_ = false;
    std::map<std::string, Place> places_;
    std::map<dev_t, std::string> folders_;
    std::map<const MountEntry*, std::unique_ptr<Walk>> liesOn_;
    std::map<dev_t, std::unique_ptr<Walk>> writes_;
    std::optional<std::optional<std::vector<std::pair<dev_t, std::string>>>> loops_;
    std::optional<std::vector<std::vector<dev_t>>> btrfs_;
    std::unique_ptr<Processes> processes_;
};

// Collects the pieces something lies on. `liesOn` follows everything down to the disks: a file leads to
// the file system it is kept on, a device number to the sources of its mounts. Without it the walk is a
// write's: it stops at a file, since writing into a file touches nothing beside it. A walk that met what it
// cannot follow (a limit, a loop device or an overlay layer whose place cannot be found, a FUSE source
// recorded relative to a folder nobody knows) is unsure: what it did not collect may overlap.
class Walk {
public:
    Walk(Survey& survey, bool liesOn) : survey_(&survey), liesOn_(liesOn) {}

    // Something the walk could not follow: what, where (empty: the walk's own start), and the mount line it
    // was met on, if any.
    struct Unfollowable {
        Unfollowed why = Unfollowed::Nothing;
        std::string where;
        const MountEntry* mount = nullptr;
    };

    const std::vector<Piece>& pieces() const { return pieces_; }
    bool unsure() const { return !unfollowed_.empty(); }
    // Everything the walk could not follow, in the order it was met, each once.
    const std::vector<Unfollowable>& unfollowed() const { return unfollowed_; }
    // What could not be followed first, and where.
    Unfollowed why() const { return unsure() ? unfollowed_.front().why : Unfollowed::Nothing; }
    const std::string& where() const;
    void cannotTell(Unfollowed why, const std::string& where = {}, const MountEntry* mount = nullptr);

    void block(dev_t device, uint64_t begin, uint64_t end, int depth);
    void file(const Piece& piece, uint64_t begin, uint64_t end, int depth);
    // What a mount line's file system reads besides its device number: its source (a block device, or the
    // file a FUSE driver reads; names that are no path, "tmpfs", "overlay", name nothing on a disk), the
    // folders a FUSE view shows and an overlay's layers.
    void line(const MountEntry& mount, int depth);

private:
    bool layer(const std::string& dir, int depth);
    bool add(const Piece& piece, int depth);

    Survey* survey_;
    bool liesOn_;
    std::vector<Unfollowable> unfollowed_;
    std::vector<Piece> pieces_;
};

// What writing to the drive touches, the drive's object, and whether it can be told. A name that names
// nothing (it does not exist) has no piece; a relative name, one that cannot be looked at, or a block device
// sysfs does not show, cannot be told.
struct DriveWrites {
    std::vector<Piece> pieces;
    std::optional<DriveObject> object;
    Untold untold;  // what = Nothing: told
};
DriveWrites driveWrites(Survey& survey, const std::string& drive);

// Where a folder to be written into lies: the device of the folder or of its nearest existing parent, and
// its real path; false when it is nowhere.
bool folderPlace(Survey& survey, const std::string& folder, dev_t& device, std::string& path);

// The mount lines of the file system a path lies on: the one with the longest mount point that holds the
// path and those of the device number it lies on.
std::vector<const MountEntry*> linesOver(const std::vector<MountEntry>& mounts, const std::string& path, dev_t device);

// --- The system's own answers (drive_system.cpp) ---

// What the kernel says of a block device's exclusive claim.
enum class Claim { NotBlock, Granted, Busy, Unasked };
Claim askClaim(const std::string& drive, const Piece& itself);

// What sysfs lists as holding the drive's block devices, and those of its partitions when it is a disk.
std::vector<std::string> sysfsHolders(Survey& survey, const std::vector<Piece>& writes);

// Whether what a piece reaches overlaps the drive's writes.
class Reaches {
public:
    Reaches(Survey& survey, const std::vector<Piece>& writes) : survey_(survey), writes_(writes) {}
    bool operator()(const Piece& piece);

private:
    Survey& survey_;
    const std::vector<Piece>& writes_;
    std::map<dev_t, bool> blocks_;
};

// Whether active swap lies on the drive.
bool swapOn(Survey& survey, Reaches& reaches);

// One process as the walk of /proc saw it: what it holds open, has mapped or stands in (its working folder
// and its root), whether it drives a FUSE mount, whether it is this process.
struct ProcessFiles {
    int pid = 0;
    std::vector<Piece> pieces;
    std::vector<dev_t> standsOn;  // the file systems of its working folder and its root (a folder is no drive)
    bool fuseDriver = false;
    bool self = false;
    std::optional<uid_t> uid;  // learnt for FUSE drivers only
};
// The walk of /proc: every process's open files (/proc/PID/fd, a file of a FUSE mount known by fdinfo's
// mount and inode in every mount namespace), memory maps (/proc/PID/maps: device and inode) and the folders
// it stands in (/proc/PID/cwd and root; one on a FUSE mount known by that mount), bounded. This process is
// read too: the walk itself holds nothing open but /proc's own folders.
// Processes whose files cannot be read leave their users unseen. A walk that may have missed what a process
// holds is `cut`: /proc not listed whole, a bound reached, or open files or folders stood in of a mount
// namespace whose table cannot be had (its mountinfo unreadable, or more namespaces than one decision
// keeps), which could not be placed on any file system.
class Processes {
public:
    std::vector<ProcessFiles> list;
    std::set<uid_t> unseen;
    bool cut = false;
    // Why, for the first cut in /proc's order; Nothing where this share of the walk only stopped because
    // another was cut.
    Untold cutWhy;
    void cutShort(Unfollowed what, std::string where) {
        if (cutWhy.what == Unfollowed::Nothing) cutWhy = {what, std::move(where), Unsettled::Nothing};
        cut = true;
    }
};
Processes walkProcesses(Survey& survey);

// Who holds the drive among the processes: those, other than this one, that hold or map it; those, this
// one too, that hold a file open, have one mapped or stand in a folder on `fileSystems` (the file systems
// mounted from the drive); and the users of FUSE drivers holding a file open on `fileSystems`.
// `cut`: some open files, or the user of a FUSE driver, were not seen; `walkCut` says why the walk itself
// was cut (what = Nothing where it was whole), so that a drive nobody was seen holding is not free.
struct ProcessLook {
    std::vector<int> openedBy;
    std::vector<int> usingFileSystems;
    std::set<uid_t> unseen;
    std::set<uid_t> fuseDriversOnDrive;
    bool cut = false;
    Untold walkCut;
};
ProcessLook lookAtProcesses(Survey& survey, Reaches& reaches, const std::set<dev_t>& fileSystems);

// --- The verdicts (drive_holds.cpp), for a decision that makes several from one survey ---

// The drive as one decision judges it: its writes and its object, resolved once.
struct JudgedDrive {
    std::string name;
    DriveWrites writes;
};
JudgedDrive judgedDrive(Survey& survey, const std::string& drive);
DriveUse driveUse(Survey& survey, const JudgedDrive& drive);
FolderHolding folderHolding(Survey& survey, const JudgedDrive& drive, const std::string& folder);

}  // namespace kv::platform::rule
