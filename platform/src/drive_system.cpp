// The drive rule's questions to the system itself: the kernel's exclusive claim of a block device, sysfs's
// holders, active swap, and the processes that hold a drive open or mapped, in any mount namespace. A file
// of a FUSE mount is known by its mount and inode as the kernel reports them, never by asking its driver.
#include "drive_rule.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "internal.h"

namespace kv::platform::rule {
namespace {

namespace fs = std::filesystem;

// Bounds of the look at the processes' open files and maps, and at sysfs's lists.
constexpr size_t kMaxProcesses = 1 << 16;
constexpr size_t kMaxOpenFiles = 1 << 20;
constexpr size_t kMaxMapped = 1 << 22;             // lines of all processes' maps
constexpr size_t kMaxMapsBytes = 16 << 20;         // of one process's maps
constexpr size_t kMaxNamespaces = 1024;

// The FUSE device every FUSE driver holds open while it serves its mount.
constexpr unsigned kFuseMajor = 10;
constexpr unsigned kFuseMinor = 229;

// The entries of a sysfs list folder ("holders"), bounded.
void listFolder(const fs::path& folder, std::vector<std::string>& names) {
    std::error_code error;
    size_t listed = 0;
    for (fs::directory_iterator it(folder, error), stop; !error && it != stop && ++listed <= kMaxListed; it.increment(error))
        names.push_back(it->path().filename().string());
}

std::optional<std::string> linkText(const std::string& link) {
    char target[4096];
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<size_t>(size));
}

// A field of a /proc/PID/fdinfo file ("mnt_id:", "ino:").
bool fdinfoField(const std::string& info, std::string_view name, uint64_t& value) {
    size_t at = 0;
    while ((at = info.find(name, at)) != std::string::npos && at != 0 && info[at - 1] != '\n') at += name.size();
    if (at == std::string::npos) return false;
    size_t from = at + name.size();
    while (from < info.size() && (info[from] == ' ' || info[from] == '\t')) ++from;
    const size_t to = std::min(info.find('\n', from), info.size());
    return parseDecimal(std::string_view(info).substr(from, to - from), value);
}

// A hexadecimal number, nothing before or after it.
bool parseHex(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

// The mounts of one mount namespace by their ids (ids are unique across namespaces), and whether any is
// a FUSE mount (then every open file is placed by fdinfo before anything is asked of it).
struct NamespaceMounts {
    std::vector<MountEntry> own;  // read from /proc/PID/mountinfo for a namespace other than the survey's
    std::map<unsigned, const MountEntry*> byId;
    bool anyFuse = false;
    void index(const std::vector<MountEntry>& mounts) {
        for (const MountEntry& mount : mounts) {
            if (mount.id != 0) byId[mount.id] = &mount;
            anyFuse = anyFuse || isFuse(mount);
        }
    }
};

// Reads the processes of one survey, keeping the mount tables of the namespaces met.
class ProcessReader {
public:
    explicit ProcessReader(Survey& survey) : survey_(survey), proc_(survey.roots().proc) {
        ownNamespace_ = linkText("/proc/self/ns/mnt").value_or("");
        ours_.index(survey.mounts());
    }

    Processes read() {
        Processes out;
        DIR* dir = ::opendir(proc_.c_str());
        if (dir == nullptr) {
            out.cut = true;
            return out;
        }
        const int own = static_cast<int>(::getpid());
        size_t processes = 0;
        while (const dirent* entry = ::readdir(dir)) {
            uint64_t number = 0;
            if (!parseDecimal(entry->d_name, number) || number == 0 || number > INT32_MAX ||
                static_cast<int>(number) == own)
                continue;
            if (++processes > kMaxProcesses) {
                out.cut = true;
                break;
            }
            const std::string folder = proc_ + "/" + entry->d_name;
            ProcessFiles files;
            files.pid = static_cast<int>(number);
            if (!readFiles(folder, files, out)) continue;
            readMaps(folder, files, out);
            if (files.fuseDriver) {
                struct stat owner {};
                if (::stat(folder.c_str(), &owner) == 0) files.uid = owner.st_uid;
            }
            std::sort(files.pieces.begin(), files.pieces.end(), [](const Piece& a, const Piece& b) {
                return std::tie(a.isFile, a.device, a.inode, a.anyInode) < std::tie(b.isFile, b.device, b.inode, b.anyInode);
            });
            files.pieces.erase(std::unique(files.pieces.begin(), files.pieces.end(),
                                           [](const Piece& a, const Piece& b) {
                                               return a.isFile == b.isFile && a.device == b.device && a.inode == b.inode &&
                                                      a.anyInode == b.anyInode;
                                           }),
                               files.pieces.end());
            out.list.push_back(std::move(files));
            if (out.cut) break;
        }
        ::closedir(dir);
        return out;
    }

private:
    // The mount table of the process's namespace: the survey's own, or the one its mountinfo shows.
    const NamespaceMounts* mountsOf(const std::string& folder) {
        const std::optional<std::string> ns = linkText(folder + "/ns/mnt");
        if (!ns || *ns == ownNamespace_) return &ours_;
        const auto known = others_.find(*ns);
        if (known != others_.end()) return known->second.get();
        if (others_.size() >= kMaxNamespaces) return nullptr;
        auto mounts = std::make_unique<NamespaceMounts>();
        if (!readMountTable(mounts->own, folder + "/mountinfo")) return nullptr;
        mounts->index(mounts->own);
        return (others_[*ns] = std::move(mounts)).get();
    }

    // What one open file is. A file of a FUSE mount (by fdinfo's mount id in the process's own namespace)
    // is that mount's file of fdinfo's inode; any other is what its link stat()s to; a device node this
    // process cannot see is known by the name the kernel gave it.
    void openFile(const std::string& fds, const char* fd, const NamespaceMounts* mounts, ProcessFiles& files) {
        const std::string link = fds + "/" + fd;
        // Where the namespace has no FUSE mount, what the link stat()s to is asked first: no driver to hang.
        if (mounts != nullptr && !mounts->anyFuse && statLink(link, files)) return;
        if (mounts != nullptr && mounts->anyFuse) {
            std::string info;
            uint64_t mountId = 0;
            if (detail::readSmallFile(fds.substr(0, fds.size() - 2) + "fdinfo/" + fd, info, 1 << 16) &&
                fdinfoField(info, "mnt_id:", mountId)) {
                const auto mount = mounts->byId.find(static_cast<unsigned>(mountId));
                // A mount of no table (a pipe's, a socket's, a detached one) is not asked; a device node there is
                // known by its kernel name below.
                if (mount != mounts->byId.end()) {
                    uint64_t inode = 0;
                    const bool hasInode = fdinfoField(info, "ino:", inode);
                    const Piece byInfo{true, numberOf(*mount->second), static_cast<ino_t>(inode), 0, kToTheEnd, !hasInode};
                    if (!isFuse(*mount->second) && statLink(link, files)) return;
                    files.pieces.push_back(byInfo);
                    return;
                }
            } else if (const std::optional<std::string> target = linkText(link); target && target->front() == '/') {
                // Gone since, or no fdinfo to read: its name in the process's table decides.
                const MountEntry* over = nullptr;
                for (const auto& [id, mount] : mounts->byId)
                    if (holdsPath(mount->mountPoint, *target) && (!over || mount->mountPoint.size() >= over->mountPoint.size()))
                        over = mount;
                if ((over == nullptr || !isFuse(*over)) && statLink(link, files)) return;
            }
        }
        // Sockets, pipes and the kernel's anonymous files have no path; a device node this process cannot see
        // is known by the name the kernel gave it.
        const std::optional<std::string> target = linkText(link);
        if (!target || target->front() != '/') return;
        if (const std::optional<dev_t> number = survey_.blockByName(*target))
            files.pieces.push_back(Piece{false, *number, 0, 0, kToTheEnd});
    }

    // What an open file's link stat()s to; false when it cannot be asked (gone since, or a node this process
    // cannot see).
    static bool statLink(const std::string& link, ProcessFiles& files) {
        struct stat info {};
        if (::stat(link.c_str(), &info) != 0) return false;
        if (S_ISBLK(info.st_mode)) files.pieces.push_back(Piece{false, info.st_rdev, 0, 0, kToTheEnd});
        else if (S_ISREG(info.st_mode)) files.pieces.push_back(Piece{true, info.st_dev, info.st_ino, 0, kToTheEnd});
        else if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(kFuseMajor, kFuseMinor)) files.fuseDriver = true;
        return true;
    }

    // The process's open files; false when they cannot be read (gone since, or not ours to read).
    bool readFiles(const std::string& folder, ProcessFiles& files, Processes& out) {
        const std::string fds = folder + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (dir == nullptr) {
            struct stat owner {};
            if (errno != ENOENT && ::stat(folder.c_str(), &owner) == 0) out.unseen.insert(owner.st_uid);
            return false;
        }
        const NamespaceMounts* mounts = mountsOf(folder);
        while (const dirent* fd = ::readdir(dir)) {
            if (fd->d_name[0] == '.') continue;
            if (++openFiles_ > kMaxOpenFiles) {
                out.cut = true;
                break;
            }
            openFile(fds, fd->d_name, mounts, files);
        }
        ::closedir(dir);
        return true;
    }

    // The files the process has mapped (a shared mapping outlives its descriptor): each line of
    // /proc/PID/maps names the mapped file's device and inode, which is how the kernel knows it, FUSE or
    // not; a mapped device node is known by its kernel name.
    void readMaps(const std::string& folder, ProcessFiles& files, Processes& out) {
        std::string text;
        if (!detail::readSmallFile(folder + "/maps", text, kMaxMapsBytes)) return;  // gone since, or a kernel thread
        if (text.size() >= kMaxMapsBytes) out.cut = true;
        size_t from = 0;
        while (from < text.size()) {
            const size_t end = std::min(text.find('\n', from), text.size());
            const std::string_view line = std::string_view(text).substr(from, end - from);
            from = end + 1;
            if (++mapped_ > kMaxMapped) {
                out.cut = true;
                return;
            }
            // address perms offset major:minor inode [path]
            std::string_view fields[6];
            size_t count = 0;
            size_t at = 0;
            while (count < 6 && at < line.size()) {
                while (at < line.size() && line[at] == ' ') ++at;
                if (at >= line.size()) break;
                const size_t stop = count == 5 ? line.size() : std::min(line.find(' ', at), line.size());
                fields[count++] = line.substr(at, stop - at);
                at = stop;
            }
            uint64_t inode = 0;
            uint64_t maj = 0;
            uint64_t min = 0;
            const size_t colon = count >= 5 ? fields[3].find(':') : std::string_view::npos;
            if (colon == std::string_view::npos || !parseDecimal(fields[4], inode) || inode == 0 ||
                !parseHex(fields[3].substr(0, colon), maj) || !parseHex(fields[3].substr(colon + 1), min) ||
                maj > 0xfff || min > 0xfffff)
                continue;
            files.pieces.push_back(Piece{true, makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min)),
                                         static_cast<ino_t>(inode), 0, kToTheEnd});
            if (count == 6 && !fields[5].empty() && fields[5].front() == '/')
                if (const std::optional<dev_t> number = survey_.blockByName(std::string(fields[5])))
                    files.pieces.push_back(Piece{false, *number, 0, 0, kToTheEnd});
        }
    }

    Survey& survey_;
    std::string proc_;
    std::string ownNamespace_;
    NamespaceMounts ours_;
    std::map<std::string, std::unique_ptr<NamespaceMounts>> others_;
    size_t openFiles_ = 0;
    size_t mapped_ = 0;
};

}  // namespace

// An open with O_EXCL fails with EBUSY while the device is mounted in any mount namespace, is active swap, a
// member of a file system of several devices, a device mapper or RAID, or opened so by anyone else. Only the
// device node itself is asked; without the right to open it the claim cannot be asked.
Claim askClaim(const std::string& drive, const Piece& itself) {
    if (itself.isFile) return Claim::NotBlock;
    struct stat info {};
    if (::stat(drive.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != itself.device) return Claim::Unasked;
    int fd = -1;
    do {
        fd = ::open(drive.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Granted;
    }
    return errno == EBUSY ? Claim::Busy : Claim::Unasked;
}

std::vector<std::string> sysfsHolders(Survey& survey, const std::vector<Piece>& writes) {
    std::vector<std::string> holders;
    for (const Piece& piece : writes) {
        if (piece.isFile) continue;
        const fs::path folder = survey.folderOf(piece.device);
        if (folder.empty()) continue;
        listFolder(folder / "holders", holders);
        if (&piece != &writes.front()) continue;
        std::error_code error;
        size_t listed = 0;
        for (fs::directory_iterator it(folder, error), stop; !error && it != stop && ++listed <= kMaxListed; it.increment(error)) {
            std::error_code ignored;
            if (fs::exists(it->path() / "partition", ignored)) listFolder(it->path() / "holders", holders);
        }
    }
    return holders;
}

bool Reaches::operator()(const Piece& piece) {
    if (piece.isFile) return anyOverlap(writes_, {piece});
    const auto known = blocks_.find(piece.device);
    if (known != blocks_.end()) return known->second;
    return blocks_[piece.device] = anyOverlap(writes_, survey_.writesOf(piece.device).pieces());
}

bool swapOn(Survey& survey, Reaches& reaches) {
    std::string text;
    if (!detail::readSmallFile(survey.roots().proc + "/swaps", text, 1 << 20)) return false;
    size_t from = text.find('\n');  // the first line names the columns
    while (from != std::string::npos && from + 1 < text.size()) {
        const size_t end = std::min(text.find('\n', from + 1), text.size());
        const std::string line = text.substr(from + 1, end - from - 1);
        from = end < text.size() ? end : std::string::npos;
        const size_t blank = line.find_first_of(" \t");
        MountEntry unescaped;  // the kernel escapes blanks in the name as it does in the mount table
        unescaped.superOptions = "n=" + line.substr(0, blank);
        const std::optional<std::string> name = mountOption(unescaped, "n");
        if (!name) continue;
        if (const Named named = survey.named(*name); named.piece && reaches(*named.piece)) return true;
    }
    return false;
}

Processes walkProcesses(Survey& survey) { return ProcessReader(survey).read(); }

const Processes& Survey::processes() {
    if (!processes_) processes_ = std::make_unique<Processes>(walkProcesses(*this));
    return *processes_;
}

ProcessLook lookAtProcesses(Survey& survey, Reaches& reaches, const std::set<dev_t>& fileSystems) {
    const Processes& processes = survey.processes();
    ProcessLook look;
    look.unseen = processes.unseen;
    look.cut = processes.cut;
    for (const ProcessFiles& files : processes.list) {
        bool opened = false;
        bool onFileSystems = false;
        for (const Piece& piece : files.pieces) {
            opened = opened || reaches(piece);
            onFileSystems = onFileSystems || (piece.isFile && fileSystems.count(piece.device) != 0);
        }
        if (opened) look.openedBy.push_back(files.pid);
        if (files.fuseDriver && onFileSystems) {
            if (files.uid) look.fuseDriversOnDrive.insert(*files.uid);
            else look.cut = true;  // gone since: it counts as unseen
        }
    }
    return look;
}

}  // namespace kv::platform::rule
