// The secure delete's rename that never replaces: renameat2 with RENAME_NOREPLACE, and where the file
// system refuses that flag, a hard link and an unlink, else a rename onto a placeholder of our own.
#include "no_replace_rename.h"

#include <cerrno>
#include <cstdio>  // renameat2, RENAME_NOREPLACE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::shredio {
namespace {

int systemRenameNoReplace(int dirFd, const char* from, const char* to) {
    return ::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE);
}

int systemLink(int dirFd, const char* from, const char* to) { return ::linkat(dirFd, from, dirFd, to, 0); }

RenameCalls& activeCalls() {
    static RenameCalls calls = systemRenameCalls();
    return calls;
}

// FUSE answers EINVAL for a flag its driver does not know (ntfs-3g, exfat-fuse), as do CIFS and NFS;
// kernels or filters without the call answer ENOSYS or EOPNOTSUPP.
bool noReplaceUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// No hard links here: folders (EPERM), FAT and exFAT (EPERM), drivers without the call.
bool linksUnsupported(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EMLINK; }

// A rename refused because something else holds the new name: a folder with something in it, a folder
// where a file goes or a file where a folder goes.
bool targetTaken(int err) { return err == EEXIST || err == ENOTEMPTY || err == EISDIR || err == ENOTDIR; }

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// True while `name` is still the empty placeholder `made` (a folder is checked by the rename itself, which
// replaces only an empty one).
bool stillOurPlaceholder(int dirFd, const char* name, const struct stat& made) {
    struct stat now {};
    return ::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameEntry(now, made) &&
           (S_ISDIR(now.st_mode) || now.st_size == 0);
}

// Makes `to` ours, as an empty entry of the kind of `from` (a folder for a folder, else a file): mkdir and
// O_CREAT|O_EXCL take a free name only (EEXIST otherwise, case-blind where the file system is). The
// placeholder is closed before the rename: a FUSE library hides a replaced file that is still open under
// a ".fuse_hidden" name in the same folder instead of removing it.
int makePlaceholder(int dirFd, const char* to, bool folder, struct stat& made) {
    if (folder) {
        if (::mkdirat(dirFd, to, 0700) != 0)
            return -1;
        if (::fstatat(dirFd, to, &made, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(made.st_mode))
            return 0;
        errno = EEXIST;  // no folder there any more: whatever is there is not ours to touch
        return -1;
    }
    const int fd = ::openat(dirFd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Its identity from the descriptor, not from the name, which another program may have taken over
    // already. Should fstat fail, the empty file stays rather than be removed by a name that may no
    // longer be ours.
    const int statted = ::fstat(fd, &made);
    const int err = errno;
    ::close(fd);
    errno = err;
    return statted;
}

// Removes our placeholder again after a rename that did not take its place; an entry that is no longer
// our placeholder stays.
void dropPlaceholder(int dirFd, const char* to, const struct stat& made) {
    if (stillOurPlaceholder(dirFd, to, made))
        ::unlinkat(dirFd, to, S_ISDIR(made.st_mode) ? AT_REMOVEDIR : 0);
}

}  // namespace

RenameCalls systemRenameCalls() { return RenameCalls{systemRenameNoReplace, systemLink}; }

ScopedRenameCalls::ScopedRenameCalls(const RenameCalls& calls) : previous_(activeCalls()) { activeCalls() = calls; }

ScopedRenameCalls::~ScopedRenameCalls() { activeCalls() = previous_; }

int renameNoReplace(int dirFd, const std::string& from, const std::string& to) {
    const RenameCalls& calls = activeCalls();
    if (calls.renameNoReplace(dirFd, from.c_str(), to.c_str()) == 0)
        return 0;
    if (!noReplaceUnsupported(errno))
        return -1;

    // A second name made by link never takes the place of an entry (EEXIST); the old name then goes.
    if (calls.link(dirFd, from.c_str(), to.c_str()) == 0) {
        if (::unlinkat(dirFd, from.c_str(), 0) == 0)
            return 0;
        const int err = errno;
        ::unlinkat(dirFd, to.c_str(), 0);  // the name just made is ours: the entry keeps its old name only
        errno = err;
        return -1;
    }
    if (!linksUnsupported(errno))
        return -1;

    // The last way (exfat-fuse; folders on ntfs-3g): a plain rename, which replaces whatever holds the new
    // name, made to replace only an entry of our own. The new name is first taken by an empty placeholder
    // made exclusively, and the entry is renamed onto it.
    //
    // What this guarantees: the rename replaces our placeholder, or fails. The only way for it to replace
    // anything else is that, in the moment before the rename (from the last look at a file's placeholder,
    // whose identity its descriptor gave; from the making of a folder's, whose identity only its name
    // gives), another program removes or renames away the placeholder, an entry it did not make, and puts
    // an entry of its own under the name. A program that only ever removes, renames or writes into entries
    // it made itself (exclusive creation tells it which) loses nothing. A folder replaces only an empty
    // folder, so there the most such a program could lose is an empty folder it had just made. No call the
    // file system offers here closes that moment (no rename refuses a taken name, none exchanges, there
    // are no links). A program that writes into a name it found taken (open without O_EXCL) can lose its
    // text on any file system: where renames never replace, it would write into the shredded file itself.
    struct stat source {};
    if (::fstatat(dirFd, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    struct stat placeholder {};
    if (makePlaceholder(dirFd, to.c_str(), S_ISDIR(source.st_mode), placeholder) != 0)
        return -1;
    if (!stillOurPlaceholder(dirFd, to.c_str(), placeholder)) {
        errno = EEXIST;  // the name was taken over in the meantime: it stays as it is
        return -1;
    }
    if (::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0)
        return 0;
    const int err = errno;
    dropPlaceholder(dirFd, to.c_str(), placeholder);
    errno = targetTaken(err) ? EEXIST : err;
    return -1;
}

}  // namespace kv::shredio
