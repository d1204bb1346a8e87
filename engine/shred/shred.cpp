// Secure delete: checked overwrite passes from a real random source, renames that never replace, no links
// followed and no other file system entered; everything that could not be done is answered as such.
#include "shred.h"

#include "folder_walk.h"
#include "no_replace_rename.h"

using kv::shredio::Fd;
using kv::shredio::listFolderNames;

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rawio.h"
#include "platform/system.h"

namespace kv {
namespace {

// Folder trees deeper than this are left alone rather than followed without end.
constexpr int kMaxFolderDepth = 256;


// Records and reports what could not be done to path; answers -1 (go on, the path is kept) or 0 (the
// caller's problem hook said stop).
int problem(const ShredOptions& options, const std::string& path, int err, const char* reason) {
    const int code = err ? platform::winErrorFromErrno(err, path) : 0;
    platform::debugOutput("secure delete: " + std::string(reason) + ": " + path +
                          (err ? " (" + std::string(std::strerror(err)) + ")" : std::string()) + "\n");
    ShredFailure failure{path, code, reason};
    if (options.failures)
        options.failures->push_back(failure);
    if (options.onProblem && options.onProblem(failure) == ShredAnswer::Stop)
        return 0;
    return -1;
}

bool stopRequested(const ShredOptions& options) { return options.stopRequested && options.stopRequested(); }

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool writeAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        offset += static_cast<uint64_t>(written);
        length -= static_cast<size_t>(written);
    }
    return true;
}

// An 8.3 name in upper case needs no separate long name; anything else has one.
bool isShortName(const std::string& name) {
    const size_t dot = name.find('.');
    const size_t baseLength = dot == std::string::npos ? name.size() : dot;
    const size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLength < 1 || baseLength > 8 || extLength > 3 || (dot != std::string::npos && extLength == 0))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == dot)
            continue;
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c);
        if (!allowed || c == '\0')
            return false;
    }
    return true;
}

// Opens the folder that holds path's last component; name gets that component.
Fd openParent(const std::string& path, std::string& name, struct stat& parentStat) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") {
        errno = EINVAL;
        return Fd();
    }
    Fd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() && ::fstat(fd.get(), &parentStat) != 0)
        fd.reset();
    return fd;
}

// Answers 1 when the entry is gone, else what problem() answered (the entry keeps its last name).
int renameAndDeleteAt(int dirFd, const std::string& name, bool isFolder, const std::string& path,
                      const ShredOptions& options) {
    platform::debugOutput(std::string("RenameAndDelete ") + (isFolder ? "folder " : "file ") + path + "\n");
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return problem(options, path, errno, "unable to open");
    std::string current = name;
    for (int round = 0; round < 10; ++round) {
        const std::string next = shredRoundName(name, round);
        if (next == current)
            continue;
        if (shredio::renameNoReplace(dirFd, current, next) == 0) {
            current = next;
            continue;
        }
        if (errno == EEXIST)
            continue;  // another entry has this name: it is not ours to replace
        if (errno == ENOSPC || errno == EDQUOT)
            continue;  // no room for the round's new entry (a full card): the entry keeps its name a round longer
        // The entry stays where the renames left it, and the user hears of it.
        return problem(options, current == name ? path : path + " (renamed " + current + ")", errno,
                       "rename failed");
    }
    if (::unlinkat(dirFd, current.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0)
        return problem(options, current == name ? path : path + " (renamed " + current + ")", errno,
                       "removal failed");
    return 1;
}

// The entry `name` in the open folder, not followed if a link: 1 when it is a regular file (or, with
// `folder`, a folder) on the folder's own file system; otherwise what problem() answered.
int entryToShred(int dirFd, const struct stat& dirStat, const std::string& name, const std::string& path,
                 const ShredOptions& options, bool folder, struct stat& st) {
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return problem(options, path, errno, "not found");
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return problem(options, path, 0,
                       S_ISLNK(st.st_mode) ? "symbolic link not followed" : folder ? "not a folder" : "not a regular file");
    if (st.st_dev != dirStat.st_dev)
        return problem(options, path, 0, "on another file system");
    return 1;
}

int secureDeleteFileAt(int dirFd, const struct stat& dirStat, const std::string& name, const std::string& path,
                       const ShredOptions& options) {
    struct stat st {};
    if (const int checked = entryToShred(dirFd, dirStat, name, path, options, false, st); checked != 1)
        return checked;
    if ((st.st_mode & 0222) == 0)
        return problem(options, path, 0, "read-only");
    // Overwriting a file that has other names would destroy the data under names nobody chose.
    if (st.st_nlink > 1)
        return problem(options, path, 0, "other hard links");
    // Write-through: each of a chunk's three patterns reaches the medium before the next one overwrites it
    // (in the cache only the last would), and the progress shown follows the medium, not the cache.
    Fd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_DSYNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        platform::debugOutput("file open error: " + std::to_string(platform::winErrorFromErrno(err, path)) + "\n");
        return problem(options, path, err, "cannot be opened");
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !S_ISREG(opened.st_mode))
        return problem(options, path, 0, "changed while it was opened");
    if (opened.st_nlink > 1)
        return problem(options, path, 0, "other hard links");
    // Overwriting in place does not reach the old data of compressed or encrypted files.
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_COMPR_FL | FS_ENCRYPT_FL)))
        return problem(options, path, 0, "compressed or encrypted");
    const uint64_t sizeBytes = static_cast<uint64_t>(opened.st_size);
    if (sizeBytes > 0) {
        const off_t hole = ::lseek(fd.get(), 0, SEEK_HOLE);
        if (hole >= 0 && static_cast<uint64_t>(hole) < sizeBytes)
            return problem(options, path, 0, "sparse");
    }

    if (options.onFile)
        options.onFile(path, sizeBytes);
    ShredPatterns patterns;
    for (int pass = 0; pass < options.passes; ++pass) {
        if (options.onPass)
            options.onPass(pass + 1);
        if (FillShredPatterns(patterns) != 1)
            return problem(options, path, errno, "no random source");
        for (uint64_t offset = 0; offset < sizeBytes; offset += kShredChunkBytes) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kShredChunkBytes, sizeBytes - offset));
            for (int pattern = 0; pattern < 3; ++pattern) {
                if (!writeAll(fd.get(), patterns.buffers[pattern].get(), length, offset))
                    return problem(options, path, errno, "write failed");
                if (options.onWrite)
                    options.onWrite(offset, length, pattern);
            }
        }
        // Each pass reaches the medium before the next one, or the cache would keep only the last.
        if (::fdatasync(fd.get()) != 0)
            return problem(options, path, errno, "flush failed");
    }
    if (::close(fd.release()) != 0)
        return problem(options, path, errno, "close failed");
    const int removed = renameAndDeleteAt(dirFd, name, false, path, options);
    if (removed == 1 && options.onItemDone)
        options.onItemDone(path);
    return removed;
}

int secureDeleteFolderAt(int parentFd, const struct stat& parentStat, const std::string& name,
                         const std::string& path, const ShredOptions& options, int depth) {
    platform::debugOutput("recursing " + path + "\n");
    struct stat st {};
    if (const int checked = entryToShred(parentFd, parentStat, name, path, options, true, st); checked != 1)
        return checked;
    // A folder that is kept still counts as done, as CountShredUnits counted it.
    const auto finished = [&](int result) {
        if (result != 0 && options.onItemDone)
            options.onItemDone(path);
        return result;
    };
    if (depth >= kMaxFolderDepth)
        return finished(problem(options, path, 0, "folders nested too deep"));
    Fd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!folder.valid() || ::fstat(folder.get(), &opened) != 0 || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev)
        return finished(problem(options, path, errno, "cannot be opened"));

    // A folder that cannot be listed keeps its name: renaming it would only hide what it still holds.
    std::vector<std::string> names;
    if (!listFolderNames(folder.get(), names))
        return finished(problem(options, path, errno, "cannot be listed"));

    bool skipped = false;
    for (const std::string& entryName : names) {
        if (stopRequested(options))
            return 0;
        const std::string entryPath = joinPath(path, entryName);
        struct stat entry {};
        int result = -1;
        if (::fstatat(folder.get(), entryName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            result = problem(options, entryPath, errno, "not found");
        else if (S_ISDIR(entry.st_mode))
            result = secureDeleteFolderAt(folder.get(), opened, entryName, entryPath, options, depth + 1);
        else
            result = secureDeleteFileAt(folder.get(), opened, entryName, entryPath, options);
        if (result == 0)
            return 0;
        skipped = skipped || result != 1;
    }
    folder.reset();
    if (skipped)
        return finished(-1);
    return finished(renameAndDeleteAt(parentFd, name, true, path, options));
}

uint64_t countUnitsAt(int parentFd, const struct stat& parentStat, const std::string& name, int depth) {
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != parentStat.st_dev)
        return 0;
    if (S_ISREG(st.st_mode))
        return 1;
    if (!S_ISDIR(st.st_mode))
        return 0;
    uint64_t units = 1;
    Fd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    struct stat opened {};
    if (depth >= kMaxFolderDepth || !folder.valid() || ::fstat(folder.get(), &opened) != 0 ||
        !listFolderNames(folder.get(), names))
        return units;
    for (const std::string& entryName : names)
        units += countUnitsAt(folder.get(), opened, entryName, depth + 1);
    return units;
}

}  // namespace

int FillShredPatterns(ShredPatterns& patterns) {
    for (auto& buffer : patterns.buffers)
        if (!buffer)
            buffer = std::make_unique<uint8_t[]>(kShredChunkBytes);
    uint8_t* random = patterns.buffers[2].get();
    size_t filled = 0;
    while (filled < kShredChunkBytes) {
        const ssize_t got = ::getrandom(random + filled, kShredChunkBytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        filled += static_cast<size_t>(got);
    }
    uint8_t b = 0;
    while (true) {
        const ssize_t got = ::getrandom(&b, 1, 0);
        if (got == 1)
            break;
        if (got < 0 && errno != EINTR)
            return 0;
    }
    std::memset(patterns.buffers[0].get(), b, kShredChunkBytes);
    std::memset(patterns.buffers[1].get(), static_cast<uint8_t>(~b), kShredChunkBytes);
    return 1;
}

std::string shredRoundName(const std::string& name, int round) {
    const bool shortName = isShortName(name);
    std::string out;
    out.reserve(name.size());
    size_t position = 0;
    for (size_t i = 0; i < name.size(); ++position) {
        size_t length = 1;
        while (i + length < name.size() && (static_cast<unsigned char>(name[i + length]) & 0xC0) == 0x80)
            ++length;
        if (name[i] == '.')
            out += '.';
        else if (shortName)
            out += static_cast<char>('0' + round);
        else
            out += static_cast<char>((position % 2 == 0 ? 'A' : 'a') + round);
        i += length;
    }
    return out;
}

namespace {

// Shreds path's last component inside its opened parent folder; -1 when that folder does not open.
template <typename ShredAt>
int shredInParent(const std::string& path, const ShredOptions& options, ShredAt shredAt) {
    std::string name;
    struct stat parentStat {};
    const Fd parent = openParent(path, name, parentStat);
    if (!parent.valid())
        return problem(options, path, errno, "folder cannot be opened");
    return shredAt(parent.get(), parentStat, name);
}

}  // namespace

int SecureDeleteFile(const std::string& path, const ShredOptions& options) {
    if (stopRequested(options))
        return 0;
    return shredInParent(path, options, [&](int parentFd, const struct stat& parentStat, const std::string& name) {
        return secureDeleteFileAt(parentFd, parentStat, name, path, options);
    });
}

int SecureDeleteFolder(const std::string& path, const ShredOptions& options) {
    if (stopRequested(options))
        return 0;
    return shredInParent(path, options, [&](int parentFd, const struct stat& parentStat, const std::string& name) {
        return secureDeleteFolderAt(parentFd, parentStat, name, path, options, 0);
    });
}

uint64_t CountShredUnits(const std::string& path) {
    std::string name;
    struct stat parentStat {};
    const Fd parent = openParent(path, name, parentStat);
    if (!parent.valid())
        return 1;
    return std::max<uint64_t>(1, countUnitsAt(parent.get(), parentStat, name, 0));
}

int RenameAndDelete(const std::string& path, bool isFolder, std::vector<ShredFailure>* failures) {
    ShredOptions options;
    options.failures = failures;
    std::string name;
    struct stat parentStat {};
    const Fd parent = openParent(path, name, parentStat);
    if (!parent.valid()) {
        problem(options, path, errno, "unable to open");
        return 0;
    }
    return renameAndDeleteAt(parent.get(), name, isFolder, path, options) == 1 ? 1 : 0;
}

}  // namespace kv
