// The drive rule's questions to the system itself: the kernel's exclusive claim of a block device, sysfs's
// holders, active swap, and the processes that hold a drive open or mapped, in any mount namespace. A file
// of a FUSE mount is known by its mount and inode as the kernel reports them, never by asking its driver.
#include "drive_rule.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "internal.h"

namespace kv::platform::rule {
namespace {

namespace fs = std::filesystem;

// Bounds of the look at the processes' open files and maps, and at sysfs's lists.
constexpr size_t kMaxProcesses = 1 << 16;
constexpr size_t kMaxOpenFiles = 1 << 20;
constexpr size_t kMaxMapped = 1 << 22;             // lines of all processes' maps
constexpr size_t kMaxMapsBytes = 16 << 20;         // of one process's maps
constexpr size_t kMaxNamespaces = 4096;            // mount tables other than the survey's, of all readers
// The walk's threads: at most this many, one for each so many processes.
constexpr size_t kMaxThreads = 8;
constexpr size_t kProcessesPerThread = 256;
constexpr size_t kProcessesPerBlock = 32;
constexpr size_t kListingBytes = 32 << 10;  // read of a folder's entries at a time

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
bool fdinfoField(std::string_view info, std::string_view name, uint64_t& value) {
    size_t at = 0;
    while ((at = info.find(name, at)) != std::string::npos && at != 0 && info[at - 1] != '\n') at += name.size();
    if (at == std::string::npos) return false;
    size_t from = at + name.size();
    while (from < info.size() && (info[from] == ' ' || info[from] == '\t')) ++from;
    const size_t to = std::min(info.find('\n', from), info.size());
    return parseDecimal(info.substr(from, to - from), value);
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

// Calls `each` with the name of every entry of an open folder, read straight from the kernel through
// `buffer`, until it answers false; false when the folder cannot be listed.
template <typename Each>
bool eachEntry(int folder, std::vector<char>& buffer, Each each) {
    for (;;) {
        const ssize_t got = ::getdents64(folder, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (!each(static_cast<const char*>(entry->d_name))) return true;
        }
    }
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
    // The mount whose mount point is the longest over a path of this namespace; null where none is.
    const MountEntry* over(const std::string& path) const {
        const MountEntry* found = nullptr;
        for (const auto& [id, mount] : byId)
            if (holdsPath(mount->mountPoint, path) && (!found || mount->mountPoint.size() >= found->mountPoint.size()))
                found = mount;
        return found;
    }
};

// One line of /proc/PID/maps that names a file: the file's device and inode, and the name after them.
struct MapsLine {
    dev_t device = 0;
    ino_t inode = 0;
    std::string_view path;
};

// address perms offset major:minor inode [path]; false for an anonymous mapping (inode 0) or a line that
// is not one.
bool parseMapsLine(std::string_view line, MapsLine& out) {
    std::string_view fields[6];
    size_t count = 0;
    size_t at = 0;
    while (count < 6 && at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        const size_t stop = count == 5 ? line.size() : std::min(line.find(' ', at), line.size());
        fields[count++] = line.substr(at, stop - at);
        at = stop;
        if (count == 5 && fields[4] == "0") return false;  // anonymous, the stack, [vdso] and the like
    }
    uint64_t inode = 0;
    uint64_t maj = 0;
    uint64_t min = 0;
    const size_t colon = count >= 5 ? fields[3].find(':') : std::string_view::npos;
    if (colon == std::string_view::npos || !parseDecimal(fields[4], inode) || inode == 0 ||
        !parseHex(fields[3].substr(0, colon), maj) || !parseHex(fields[3].substr(colon + 1), min) || maj > 0xfff ||
        min > 0xfffff)
        return false;
    out.device = makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min));
    out.inode = static_cast<ino_t>(inode);
    out.path = count == 6 ? fields[5] : std::string_view();
    return true;
}

// Reads some of the processes of one survey. Every file of a process is asked relative to its /proc/PID
// folder, held open, so no path is built or walked again per open file; one reader runs per thread, sharing
// the bounds and the mount tables of the namespaces met, each read once.
class ProcessReader {
public:
    struct Shared {
        int procFd = -1;
        std::string ownNamespace;
        NamespaceMounts ours;
        std::atomic<size_t> openFiles{0};
        std::atomic<size_t> mapped{0};
        std::atomic<bool> cut{false};
        std::mutex namespacesLock;
        std::map<std::string, std::unique_ptr<NamespaceMounts>, std::less<>> namespaces;
    };

    ProcessReader(Survey& survey, Shared& shared)
        : survey_(survey), shared_(shared), proc_(survey.roots().proc), devPrefix_(survey.roots().dev + "/") {}

    // The processes `pids`, in their order.
    Processes read(const std::vector<int>& pids) {
        Processes out;
        for (const int pid : pids) {
            if (shared_.cut.load(std::memory_order_relaxed)) {
                out.cut = true;
                break;
            }
            char name[16];
            const auto written = std::to_chars(name, name + sizeof name - 1, pid);
            *written.ptr = '\0';
            const UniqueFd folder(::openat(shared_.procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.valid()) {
                // Gone since, or not ours to read: what its fd folder would have said.
                struct stat owner {};
                if (errno != ENOENT && ::fstatat(shared_.procFd, name, &owner, 0) == 0) out.unseen.insert(owner.st_uid);
                continue;
            }
            ProcessFiles files;
            files.pid = pid;
            files.self = pid == own_;
            files.pieces = std::move(scratch_);  // gathered in room kept from process to process
            files.pieces.clear();
            const NamespaceMounts* mounts = nullptr;
            if (!readFiles(folder.get(), name, mounts, files, out)) {
                scratch_ = std::move(files.pieces);
                continue;
            }
            readMaps(folder.get(), files, out);
            readFolders(folder.get(), mounts, files, out);
            if (files.fuseDriver) {
                struct stat owner {};
                if (::fstatat(shared_.procFd, name, &owner, 0) == 0) files.uid = owner.st_uid;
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
            scratch_ = std::move(files.pieces);
            files.pieces.assign(scratch_.begin(), scratch_.end());
            out.list.push_back(std::move(files));
            if (out.cut) break;
        }
        if (out.cut) shared_.cut = true;
        return out;
    }

private:
    // The target of a link relative to a folder, into `target`; its length, 0 when it cannot be read.
    static size_t linkAt(int folder, const char* name, char (&target)[4096]) {
        const ssize_t size = ::readlinkat(folder, name, target, sizeof target);
        if (size <= 0 || static_cast<size_t>(size) >= sizeof target) return 0;
        return static_cast<size_t>(size);
    }

    // The mount table of the process's namespace: the survey's own, or the one its mountinfo shows; null
    // where it cannot be had (`unknown_` says why): its mountinfo cannot be read, or one decision has kept
    // as many namespaces' tables as it keeps.
    const NamespaceMounts* mountsOf(int folder, const char* pid) {
        char target[4096];
        const size_t size = linkAt(folder, "ns/mnt", target);
        const std::string_view ns(target, size);
        if (size == 0 || ns == shared_.ownNamespace) return &shared_.ours;
        {
            const std::lock_guard<std::mutex> guard(shared_.namespacesLock);
            const auto known = shared_.namespaces.find(ns);
            if (known != shared_.namespaces.end()) return known->second.get();
        }
        const std::string table = proc_ + "/" + pid + "/mountinfo";
        auto mounts = std::make_unique<NamespaceMounts>();
        if (!readMountTable(mounts->own, table)) {
            unknown_ = {Unfollowed::System, table};
            return nullptr;
        }
        mounts->index(mounts->own);
        const std::lock_guard<std::mutex> guard(shared_.namespacesLock);
        const auto known = shared_.namespaces.find(ns);  // read by another reader meanwhile
        if (known != shared_.namespaces.end()) return known->second.get();
        if (shared_.namespaces.size() >= kMaxNamespaces) {
            unknown_ = {Unfollowed::Limit, proc_ + "/" + pid};
            return nullptr;
        }
        return (shared_.namespaces[std::string(ns)] = std::move(mounts)).get();
    }

    // An open file of a process whose namespace's table cannot be had. A file of a mount of the survey's own
    // table (mount ids are unique across namespaces) is placed as there; one that is not a file system's
    // (a socket, a pipe) holds no drive, nor does a gone descriptor; a device node is known by its kernel
    // name. Any other may be the drive, lying on a mount of that namespace that cannot be asked without
    // perhaps asking a FUSE driver: the walk is cut.
    void unplacedFile(int folder, int fds, const char* fd, ProcessFiles& files, Processes& out) {
        uint64_t mountId = 0;
        if (readFdinfo(folder, fd) && fdinfoField(info_, "mnt_id:", mountId)) {
            const auto mount = shared_.ours.byId.find(static_cast<unsigned>(mountId));
            if (mount != shared_.ours.byId.end()) {
                placeOnMount(*mount->second, fds, fd, files);
                return;
            }
        }
        char target[4096];
        const size_t size = linkAt(fds, fd, target);
        if (size == 0 || target[0] != '/') return;
        const size_t before = files.pieces.size();
        blockNamed(std::string_view(target, size), files);
        if (files.pieces.size() == before) out.cutShort(unknown_.what, unknown_.where);
    }

    // A process's fdinfo file of one descriptor, read into `info_`; false when it cannot be read.
    bool readFdinfo(int folder, const char* fd) {
        if (!fdinfo_.valid()) fdinfo_.reset(::openat(folder, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdinfo_.valid()) return false;
        const UniqueFd file(::openat(fdinfo_.get(), fd, O_RDONLY | O_CLOEXEC));
        if (!file.valid()) return false;
        info_ = readAll(file.get(), infoBuffer_, 1 << 16);
        return true;
    }

    // What one open file is. A file of a FUSE mount (by fdinfo's mount id in the process's own namespace)
    // is that mount's file of fdinfo's inode; any other is what its link stat()s to; a device node this
    // process cannot see is known by the name the kernel gave it.
    void openFile(int folder, int fds, const char* fd, const NamespaceMounts* mounts, ProcessFiles& files, Processes& out) {
        if (mounts == nullptr) {
            unplacedFile(folder, fds, fd, files, out);
            return;
        }
        // Where the namespace has no FUSE mount, what the link stat()s to is asked first: no driver to hang.
        if (!mounts->anyFuse && statLink(fds, fd, files)) return;
        char target[4096];
        if (mounts->anyFuse) {
            uint64_t mountId = 0;
            if (readFdinfo(folder, fd) && fdinfoField(info_, "mnt_id:", mountId)) {
                const auto mount = mounts->byId.find(static_cast<unsigned>(mountId));
                // A mount of no table (a pipe's, a socket's, a detached one) is not asked; a device node there is
                // known by its kernel name below.
                if (mount != mounts->byId.end()) {
                    placeOnMount(*mount->second, fds, fd, files);
                    return;
                }
            } else if (const size_t size = linkAt(fds, fd, target); size != 0 && target[0] == '/') {
                // Gone since, or no fdinfo to read: its name in the process's table decides.
                const MountEntry* over = mounts->over(std::string(target, size));
                if ((over == nullptr || !isFuse(*over)) && statLink(fds, fd, files)) return;
            }
        }
        // Sockets, pipes and the kernel's anonymous files have no path; a device node this process cannot see
        // is known by the name the kernel gave it.
        const size_t size = linkAt(fds, fd, target);
        if (size != 0 && target[0] == '/') blockNamed(std::string_view(target, size), files);
    }

    // An open file of the mount fdinfo (read last) names: what its link stat()s to, or on a FUSE mount, or
    // where it cannot be stat()ed, that mount's file of fdinfo's inode.
    void placeOnMount(const MountEntry& mount, int fds, const char* fd, ProcessFiles& files) {
        uint64_t inode = 0;
        const bool hasInode = fdinfoField(info_, "ino:", inode);
        if (!isFuse(mount) && statLink(fds, fd, files)) return;
        files.pieces.push_back(Piece{true, numberOf(mount), static_cast<ino_t>(inode), 0, kToTheEnd, !hasInode});
    }

    // A block device known by its kernel name below the device folder, when `path` is one.
    void blockNamed(std::string_view path, ProcessFiles& files) const {
        if (path.substr(0, devPrefix_.size()) != devPrefix_) return;
        if (const std::optional<dev_t> number = survey_.blockByName(std::string(path)))
            files.pieces.push_back(Piece{false, *number, 0, 0, kToTheEnd});
    }

    // What an open file's link stat()s to; false when it cannot be asked (gone since, or a node this process
    // cannot see).
    static bool statLink(int fds, const char* fd, ProcessFiles& files) {
        struct stat info {};
        if (::fstatat(fds, fd, &info, 0) != 0) return false;
        if (S_ISBLK(info.st_mode)) files.pieces.push_back(Piece{false, info.st_rdev, 0, 0, kToTheEnd});
        else if (S_ISREG(info.st_mode)) files.pieces.push_back(Piece{true, info.st_dev, info.st_ino, 0, kToTheEnd});
        else if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(kFuseMajor, kFuseMinor)) files.fuseDriver = true;
        return true;
    }

    // The process's open files, and the mount table of its namespace (null where it cannot be had); false
    // when they cannot be read (gone since, or not ours to read).
    bool readFiles(int folder, const char* pid, const NamespaceMounts*& mounts, ProcessFiles& files, Processes& out) {
        const UniqueFd fds(::openat(folder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fds.valid()) {
            struct stat owner {};
            if (errno != ENOENT && ::fstatat(shared_.procFd, pid, &owner, 0) == 0) out.unseen.insert(owner.st_uid);
            return false;
        }
        mounts = mountsOf(folder, pid);
        fdinfo_.reset();
        eachEntry(fds.get(), listing_, [&](const char* fd) {
            if (fd[0] == '.') return true;
            if (shared_.openFiles.fetch_add(1, std::memory_order_relaxed) + 1 > kMaxOpenFiles) {
                out.cutShort(Unfollowed::Limit, proc_);
                return false;
            }
            openFile(folder, fds.get(), fd, mounts, files, out);
            return true;
        });
        fdinfo_.reset();
        return true;
    }

    // The folders the process stands in, its working folder and its root: a file system a process stands in
    // cannot be unmounted, as one it holds a file of. Known as the open files are, without asking a FUSE
    // driver: by what the link stat()s to where the namespace has no FUSE mount, else by the mount its path
    // lies under in the namespace's table (a FUSE mount is known by its number alone). Where that table
    // cannot be had, the folder may lie on any mount of it: the walk is cut.
    void readFolders(int folder, const NamespaceMounts* mounts, ProcessFiles& files, Processes& out) {
        for (const char* link : {"cwd", "root"}) {
            if (mounts != nullptr && !mounts->anyFuse) {
                statFolder(folder, link, files);
                continue;
            }
            char target[4096];
            const size_t size = linkAt(folder, link, target);
            if (size == 0 || target[0] != '/') continue;  // gone since, or a kernel thread's
            if (mounts == nullptr) {
                out.cutShort(unknown_.what, unknown_.where);
                return;
            }
            const MountEntry* over = mounts->over(std::string(target, size));
            if (over != nullptr && isFuse(*over)) files.standsOn.push_back(numberOf(*over));
            else statFolder(folder, link, files);
        }
    }

    // The file system of a folder a process stands in, by what its link stat()s to.
    static void statFolder(int folder, const char* link, ProcessFiles& files) {
        struct stat info {};
        if (::fstatat(folder, link, &info, 0) == 0) files.standsOn.push_back(info.st_dev);
    }

    // The files the process has mapped (a shared mapping outlives its descriptor): each line of
    // /proc/PID/maps names the mapped file's device and inode, which is how the kernel knows it, FUSE or
    // not; a mapped device node is known by its kernel name.
    void readMaps(int folder, ProcessFiles& files, Processes& out) {
        const UniqueFd file(::openat(folder, "maps", O_RDONLY | O_CLOEXEC));
        if (!file.valid()) return;  // gone since, or a kernel thread
        const std::string_view text = readAll(file.get(), mapsBuffer_, kMaxMapsBytes);
        if (text.size() >= kMaxMapsBytes) out.cutShort(Unfollowed::Limit, proc_);
        size_t from = 0;
        while (from < text.size()) {
            const size_t end = std::min(text.find('\n', from), text.size());
            const std::string_view line = text.substr(from, end - from);
            from = end + 1;
            if (shared_.mapped.fetch_add(1, std::memory_order_relaxed) + 1 > kMaxMapped) {
                out.cutShort(Unfollowed::Limit, proc_);
                return;
            }
            MapsLine mapped;
            if (!parseMapsLine(line, mapped)) continue;
            files.pieces.push_back(Piece{true, mapped.device, mapped.inode, 0, kToTheEnd});
            if (!mapped.path.empty() && mapped.path.front() == '/') blockNamed(mapped.path, files);
        }
    }

    // Reads a whole file of /proc, at most `maxBytes`, into `buffer`, which keeps its room from file to
    // file (grown as needed, never filled afresh); the text read.
    static std::string_view readAll(int fd, std::string& buffer, size_t maxBytes) {
        size_t used = 0;
        if (buffer.size() < 4096) buffer.resize(4096);
        while (used < maxBytes) {
            if (used == buffer.size()) buffer.resize(std::min(buffer.size() * 2, maxBytes));
            const ssize_t got = ::read(fd, buffer.data() + used, std::min(buffer.size(), maxBytes) - used);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            used += static_cast<size_t>(got);
        }
        return std::string_view(buffer.data(), used);
    }

    Survey& survey_;
    Shared& shared_;
    std::string proc_;
    std::string devPrefix_;
    const int own_ = static_cast<int>(::getpid());
    Untold unknown_;  // why the last namespace table asked for could not be had
    UniqueFd fdinfo_;  // the fdinfo folder of the process being read, opened when first needed
    std::string infoBuffer_;
    std::string_view info_;  // the fdinfo file read last, in infoBuffer_
    std::string mapsBuffer_;
    std::vector<char> listing_ = std::vector<char>(kListingBytes);
    std::vector<Piece> scratch_;
};

// The process numbers /proc lists; the walk is cut where /proc cannot be listed whole or lists more than the
// bound.
std::vector<int> listProcesses(int proc, const std::string& path, Processes& out) {
    std::vector<int> pids;
    const UniqueFd listed(::openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<char> buffer(kListingBytes);
    if (!listed.valid() || !eachEntry(listed.get(), buffer, [&](const char* name) {
            uint64_t number = 0;
            if (!parseDecimal(name, number) || number == 0 || number > INT32_MAX) return true;
            if (pids.size() >= kMaxProcesses) {
                out.cutShort(Unfollowed::Limit, path);
                return false;
            }
            pids.push_back(static_cast<int>(number));
            return true;
        }))
        out.cutShort(Unfollowed::System, path);
    return pids;
}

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

Processes walkProcesses(Survey& survey) {
    Processes out;
    const UniqueFd proc(::open(survey.roots().proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid()) {
        out.cutShort(Unfollowed::System, survey.roots().proc);
        return out;
    }
    ProcessReader::Shared shared;
    shared.procFd = proc.get();
    shared.ownNamespace = linkText("/proc/self/ns/mnt").value_or("");
    shared.ours.index(survey.mounts());
    const std::vector<int> pids = listProcesses(proc.get(), survey.roots().proc, out);

    // The processes are read in blocks, by a few threads when there are many (the kernel's work for each
    // open file dominates); the blocks are joined in the order /proc listed them.
    const size_t blocks = (pids.size() + kProcessesPerBlock - 1) / kProcessesPerBlock;
    std::vector<Processes> read(blocks);
    std::vector<std::exception_ptr> errors(kMaxThreads);
    std::atomic<size_t> next{0};
    const auto work = [&](size_t thread) {
        try {
            ProcessReader reader(survey, shared);
            for (size_t block; (block = next.fetch_add(1)) < blocks;) {
                const auto from = pids.begin() + static_cast<ptrdiff_t>(block * kProcessesPerBlock);
                const auto to = pids.begin() + static_cast<ptrdiff_t>(std::min(pids.size(), (block + 1) * kProcessesPerBlock));
                read[block] = reader.read(std::vector<int>(from, to));
            }
        } catch (...) {
            errors[thread] = std::current_exception();
            shared.cut = true;
        }
    };
    const size_t threads =
        std::clamp<size_t>(pids.size() / kProcessesPerThread, 1, std::min<size_t>(kMaxThreads, std::max(1U, std::thread::hardware_concurrency())));
    std::vector<std::thread> helpers;
    for (size_t thread = 1; thread < threads; ++thread) {
        try {
            helpers.emplace_back(work, thread);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the others read its share
        }
    }
    work(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);

    for (Processes& part : read) {
        std::move(part.list.begin(), part.list.end(), std::back_inserter(out.list));
        out.unseen.merge(part.unseen);
        if (part.cut) out.cutShort(part.cutWhy.what, std::move(part.cutWhy.where));
    }
    if (shared.cut || (out.cut && out.cutWhy.what == Unfollowed::Nothing)) out.cutShort(Unfollowed::Limit, survey.roots().proc);
    return out;
}

const Processes& Survey::processes() {
    if (!processes_) processes_ = std::make_unique<Processes>(walkProcesses(*this));
    return *processes_;
}

ProcessLook lookAtProcesses(Survey& survey, Reaches& reaches, const std::set<dev_t>& fileSystems) {
    const Processes& processes = survey.processes();
    ProcessLook look;
    look.unseen = processes.unseen;
    look.cut = processes.cut;
    if (processes.cut) look.walkCut = processes.cutWhy;
    for (const ProcessFiles& files : processes.list) {
        bool onFileSystems = false;
        for (const Piece& piece : files.pieces)
            onFileSystems = onFileSystems || (piece.isFile && fileSystems.count(piece.device) != 0);
        const bool standsOn = std::any_of(files.standsOn.begin(), files.standsOn.end(),
                                          [&](dev_t device) { return fileSystems.count(device) != 0; });
        if (onFileSystems || standsOn) look.usingFileSystems.push_back(files.pid);
        // This process holds the drive itself only for the caller, who asks before it writes (a format's
        // held descriptor, a scan's read); a file of its own on the drive's mounts is as any other's.
        if (files.self) continue;
        bool opened = false;
        for (const Piece& piece : files.pieces) opened = opened || reaches(piece);
        if (opened) look.openedBy.push_back(files.pid);
        if (files.fuseDriver && onFileSystems) {
            if (files.uid) look.fuseDriversOnDrive.insert(*files.uid);
            else look.cut = true;  // gone since: it counts as unseen
        }
    }
    return look;
}

}  // namespace kv::platform::rule
