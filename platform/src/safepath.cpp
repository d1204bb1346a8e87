// Save targets made one component at a time with openat/mkdirat, no link followed, the target a plain
// file with one link; names from a medium made safe before they become components.
#include "platform/safepath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "internal.h"
#include "platform/rawio.h"

namespace kv::platform {
namespace {

using namespace detail;

constexpr size_t kMaxComponentBytes = 255;  // NAME_MAX on every file system we write to
constexpr size_t kMaxComponents = 512;      // deeper than any real folder tree; bounds the work
constexpr int kMaxFreeNames = 10000;        // "name (10000).ext" is the last name tried

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// `name` cut to at most `limit` bytes, backing up to the start of a UTF-8 sequence.
void cutUtf8(std::string& name, size_t limit) {
    if (name.size() <= limit) return;
    size_t cut = limit;
    // At most three continuation bytes precede a sequence's first byte.
    for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++step) --cut;
    if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut = limit;  // not UTF-8 anyway
    name.resize(cut);
}

std::string sanitise(std::string_view raw) {
    std::string name(raw);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') c = '_';
    cutUtf8(name, kMaxComponentBytes);
    if (name.empty() || name == "." || name == "..") return "_";
    return name;
}

// The components of a medium path; empty for a bare root ("", "E:", "\\"). Separators that enclose no
// name (a leading root, doubled or trailing ones) are skipped, as the medium's own system does.
std::vector<std::string> splitComponents(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < path.size() && parts.size() < kMaxComponents) {
        size_t end = pos;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        if (end > pos) parts.push_back(sanitise(path.substr(pos, end - pos)));
        pos = end + 1;
    }
    return parts;
}

// A POSIX path as the folder its walk starts in and the components below it ("." ones dropped).
struct PosixPath {
    std::string start;
    std::vector<std::string> parts;
};

PosixPath splitPosix(const std::string& path) {
    PosixPath split{!path.empty() && path[0] == '/' ? "/" : ".", {}};
    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t end = std::min(path.find('/', pos), path.size());
        if (end > pos && path.compare(pos, end - pos, ".") != 0) split.parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return split;
}

bool isSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool allSingleNames(const std::vector<std::string>& parts) {
    for (const std::string& part : parts)
        if (!isSingleName(part)) return false;
    return true;
}

// The n-th candidate for a taken name: "name.ext", then "name (2).ext", "name (3).ext" ..., the stem cut
// so that the name stays within 255 bytes. A leading dot starts no extension (".profile (2)").
std::string numberedName(const std::string& name, int n) {
    if (n <= 1) return name;
    const std::string mark = " (" + std::to_string(n) + ")";
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos || name.size() - dot + mark.size() >= kMaxComponentBytes)
        dot = name.size();
    std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    cutUtf8(stem, kMaxComponentBytes - mark.size() - extension.size());
    return stem + mark + extension;
}

// An errno of the walk as a Windows code. A link (ELOOP), a non-folder where a folder must be (ENOTDIR)
// and a FIFO that nobody reads (ENXIO, not a device that went away) are all something in the way.
int walkError(int err) {
    return err == ELOOP || err == ENOTDIR || err == ENXIO || err == EISDIR ? kErrorAccessDenied
                                                                           : winErrorFromErrno(err);
}

bool plainSingleFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Opens the folder `name` inside dirFd (made when missing and `create`), never through a link. With
// `moveOn` a name that anything but a plain folder holds gives way to the next free one, and `name`
// becomes the one used.
UniqueFd stepInto(int dirFd, std::string& name, bool create, bool moveOn, int& error) {
    constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (int n = 1; n <= kMaxFreeNames; ++n) {
        const std::string candidate = numberedName(name, n);
        // Most folders of a save exist already: opened first, made only when missing.
        UniqueFd child(::openat(dirFd, candidate.c_str(), kOpenFolder));
        if (!child.valid() && errno == ENOENT && create) {
            if (::mkdirat(dirFd, candidate.c_str(), 0755) != 0 && errno != EEXIST) {
                error = walkError(errno);
                return {};
            }
            child.reset(::openat(dirFd, candidate.c_str(), kOpenFolder));
        }
        if (child.valid()) {
            name = candidate;
            return child;
        }
        const int err = errno;
        if (!(moveOn && (err == ELOOP || err == ENOTDIR))) {
            error = walkError(err);
            return {};
        }
    }
    error = kErrorFileExists;
    return {};
}

std::string joinBelow(const std::string& start, const std::vector<std::string>& parts) {
    std::string path = start == "." ? std::string() : start;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const std::string& part : parts) {
        if (!path.empty() && path != "/") path += '/';
        path += part;
    }
    return path;
}

// A folder a walk reached: its own descriptor, or one that the thread's walk cache holds.
class FolderFd {
public:
    FolderFd() = default;
    explicit FolderFd(UniqueFd owned) : owned_(std::move(owned)), fd_(owned_.get()) {}
    static FolderFd borrowed(int fd) {
        FolderFd folder;
        folder.fd_ = fd;
        return folder;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool cached() const { return valid() && !owned_.valid(); }

private:
    UniqueFd owned_;
    int fd_ = -1;
};

// The folders the walks of this thread reached while a FolderWalkCache lives, the most recent last.
struct CachedFolder {
    std::string key;                 // what was asked: the start, the rule, the components as named
    std::vector<std::string> used;   // the names the walk used for them
    std::string path;                // the folder's path by those names
    UniqueFd fd;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t checkedIn = 0;          // the cache scope in which its path was last checked
};

struct WalkCacheState {
    static constexpr size_t kMaxFolders = 8;
    std::vector<CachedFolder> folders;
    // Counts the scopes begun and ended inside the owner's: a folder is checked once per scope (one file
    // of a batch), so the reservation, the folders and the open of one save look at its path once.
    uint64_t scope = 0;
};

thread_local std::optional<WalkCacheState> tWalkCache;

// The target a save handed on, while its HandedOnTarget lives.
struct HandedOn {
    std::string path;
    UniqueFd fd;
};

thread_local std::optional<HandedOn> tHandedOn;

std::string cacheKey(const std::string& start, const std::vector<std::string>& folders, bool moveOn) {
    std::string key = start;
    key += moveOn ? '\1' : '\0';
    for (const std::string& name : folders) {
        key += name;
        key += '/';
    }
    return key;
}

// A cached folder that its path still reaches. The path is looked up with links followed, but only the
// very folder the walk opened (the same device and inode) is taken: a link planted since then leads
// elsewhere and sends the caller back to the full walk, which refuses it.
CachedFolder* cachedFolder(const std::string& key) {
    auto& folders = tWalkCache->folders;
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it->key != key) continue;
        if (it->checkedIn != tWalkCache->scope) {
            struct stat st {};
            if (::stat(it->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != it->device ||
                st.st_ino != it->inode) {
                folders.erase(it);
                return nullptr;
            }
            it->checkedIn = tWalkCache->scope;
        }
        std::rotate(it, it + 1, folders.end());
        return &folders.back();
    }
    return nullptr;
}

void keepFolder(std::string key, const std::vector<std::string>& used, std::string path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    UniqueFd kept(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!kept.valid()) return;
    auto& folders = tWalkCache->folders;
    std::erase_if(folders, [&](const CachedFolder& folder) { return folder.key == key; });
    if (folders.size() >= WalkCacheState::kMaxFolders) folders.erase(folders.begin());
    folders.push_back(CachedFolder{std::move(key), used, std::move(path), std::move(kept), st.st_dev, st.st_ino,
                                   tWalkCache->scope});
}

// Opens `start` (as its caller names it) and walks `folders` below it; `folders` receives the names used.
// `fromCache` false walks anew and keeps what it reaches in place of what the cache held.
FolderFd walkFolders(const std::string& start, std::vector<std::string>& folders, bool create, bool moveOn,
                     int& error, bool fromCache = true) {
    std::string key;
    if (tWalkCache) {
        key = cacheKey(start, folders, moveOn);
        if (const CachedFolder* cached = fromCache ? cachedFolder(key) : nullptr; cached != nullptr) {
            folders = cached->used;
            return FolderFd::borrowed(cached->fd.get());
        }
    }
    UniqueFd dir(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        error = winErrorFromErrno(errno, start);
        return {};
    }
    for (std::string& name : folders) {
        dir = stepInto(dir.get(), name, create, moveOn, error);
        if (!dir.valid()) return {};
    }
    if (tWalkCache) keepFolder(std::move(key), folders, joinBelow(start, folders), dir.get());
    return FolderFd(std::move(dir));
}

// Creates the target `name` in dirFd as `when` says; `name` becomes the one used. The open is
// non-blocking and never follows a link; the file is made blocking once it is known to be plain.
UniqueFd createTarget(int dirFd, std::string& name, WhenTaken when, int& error) {
    constexpr int kOpen = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    UniqueFd file;
    if (when == WhenTaken::Replace) {
        // Look before opening, so that a device node in the way is never opened at all.
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !plainSingleFile(st)) {
            error = kErrorAccessDenied;
            return {};
        }
        file.reset(::openat(dirFd, name.c_str(), kOpen, 0644));
    } else {
        const int tries = when == WhenTaken::NextFreeName ? kMaxFreeNames : 1;
        for (int n = 1; n <= tries; ++n) {
            const std::string candidate = numberedName(name, n);
            file.reset(::openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (file.valid() || errno != EEXIST) {
                name = candidate;
                break;
            }
        }
        if (!file.valid() && errno == EEXIST) {
            error = kErrorFileExists;
            return {};
        }
    }
    if (!file.valid()) {
        error = walkError(errno);
        return {};
    }
    // A file created exclusively is our own new plain file; one that was there already is checked again
    // on what was opened: a file swapped in since the look is refused all the same, before anything of it
    // is truncated.
    if (when != WhenTaken::Replace) return file;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !plainSingleFile(st)) {
        error = kErrorAccessDenied;
        return {};
    }
    // An empty file is not truncated again: ext4 takes a truncation to nothing for a file being replaced
    // and starts writing it back as soon as it is closed, which costs a disk write per saved file.
    // F_SETFL sets only the status flags, of which the open asked for no other than O_NONBLOCK.
    if ((st.st_size != 0 && ::ftruncate(file.get(), 0) != 0) || ::fcntl(file.get(), F_SETFL, 0) != 0) {
        error = winErrorFromErrno(errno);
        return {};
    }
    return file;
}

// The folder holding the last component of a POSIX path, walked without making anything; `name` is
// that last component.
FolderFd existingParent(const std::string& path, std::string& name) {
    PosixPath split = splitPosix(path);
    if (split.parts.empty() || !allSingleNames(split.parts)) return {};
    name = split.parts.back();
    split.parts.pop_back();
    int error = 0;
    return walkFolders(split.start, split.parts, false, false, error);
}

}  // namespace

FolderWalkCache::FolderWalkCache() : owner_(!tWalkCache) {
    if (owner_) tWalkCache.emplace();
    ++tWalkCache->scope;
}

FolderWalkCache::~FolderWalkCache() {
    if (!owner_) {
        ++tWalkCache->scope;  // what the owner's scope walks next is checked again
        return;
    }
    tWalkCache.reset();
}

HandedOnTarget::HandedOnTarget(SafeCreateResult& made) {
    // One target at a time: an earlier one on this thread is closed.
    tHandedOn.emplace(HandedOn{made.path, UniqueFd(std::exchange(made.fd, -1))});
}

HandedOnTarget::~HandedOnTarget() { tHandedOn.reset(); }

std::vector<std::string> safeComponents(std::string_view mediumPath) {
    std::vector<std::string> parts = splitComponents(mediumPath);
    if (parts.empty()) parts.push_back("_");
    return parts;
}

SafeCreateResult createFile(const std::string& folder, const std::vector<std::string>& below, WhenTaken when,
                            Folders folderRule) {
    SafeCreateResult result;
    if (folder.empty() || below.empty() || !allSingleNames(below)) {
        result.error = kErrorInvalidParameter;
        return result;
    }
    const std::vector<std::string> asked(below.begin(), below.end() - 1);
    std::vector<std::string> folders = asked;
    const bool make = folderRule == Folders::Make;
    const bool moveOn = make && when == WhenTaken::NextFreeName;
    FolderFd dir = walkFolders(folder, folders, make, moveOn, result.error);
    if (!dir.valid()) return result;
    std::string name = below.back();
    UniqueFd file = createTarget(dir.get(), name, when, result.error);
    if (!file.valid() && dir.cached() && result.error == kErrorFileNotFound) {
        // The kept folder was removed since its path was checked: walked anew, as without the cache.
        folders = asked;
        name = below.back();
        result.error = 0;
        dir = walkFolders(folder, folders, make, moveOn, result.error, false);
        if (!dir.valid()) return result;
        file = createTarget(dir.get(), name, when, result.error);
    }
    if (!file.valid()) return result;
    folders.push_back(name);
    result.path = joinBelow(folder, folders);
    result.fd = file.release();
    return result;
}

SafeCreateResult createFileIn(int folderFd, const std::string& name, WhenTaken when) {
    SafeCreateResult result;
    if (folderFd < 0 || !allSingleNames({name})) {
        result.error = kErrorInvalidParameter;
        return result;
    }
    std::string made = name;
    UniqueFd file = createTarget(folderFd, made, when, result.error);
    if (file.valid()) result.path = made;
    result.fd = file.release();
    return result;
}

SafeCreateResult createFileBelow(const std::string& folder, std::string_view mediumPath, WhenTaken when) {
    return createFile(folder, safeComponents(mediumPath), when);
}

SafeCreateResult createFileAt(const std::string& path, WhenTaken when, Folders folders) {
    if (tHandedOn && tHandedOn->fd.valid() && when == WhenTaken::Replace && tHandedOn->path == path) {
        SafeCreateResult result;
        result.fd = tHandedOn->fd.release();
        result.path = path;
        return result;
    }
    const PosixPath split = splitPosix(path);
    return createFile(split.start, split.parts, when, folders);
}

std::string createFolders(const std::string& folder, const std::vector<std::string>& below, int& error) {
    error = 0;
    if (folder.empty() || !allSingleNames(below)) {
        error = kErrorInvalidParameter;
        return {};
    }
    std::vector<std::string> parts = below;
    if (!walkFolders(folder, parts, true, false, error).valid()) return {};
    return joinBelow(folder, parts);
}

std::string createFolderBelow(const std::string& folder, std::string_view mediumPath, int& error) {
    return createFolders(folder, splitComponents(mediumPath), error);
}

int createFoldersAt(const std::string& path, bool lastIsFolder) {
    PosixPath split = splitPosix(path);
    if (!allSingleNames(split.parts)) return kErrorInvalidParameter;  // a ".." file name climbs as well
    if (!lastIsFolder && !split.parts.empty()) split.parts.pop_back();
    int error = 0;
    createFolders(split.start, split.parts, error);
    return error;
}

bool fileSizeAt(const std::string& path, uint64_t& size) {
    std::string name;
    const FolderFd dir = existingParent(path, name);
    struct stat st {};
    if (!dir.valid() || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool removeEmptyFileAt(const std::string& path) {
    std::string name;
    const FolderFd dir = existingParent(path, name);
    struct stat st {};
    if (!dir.valid() || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !plainSingleFile(st) ||
        st.st_size != 0)
        return false;
    return ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

}  // namespace kv::platform
