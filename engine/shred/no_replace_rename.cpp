// The secure delete's rename that never replaces: renameat2 with RENAME_NOREPLACE, and where the file
// system refuses that flag, a hard link and an unlink, else a rename to a name just seen to be free.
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

    // The last way: look the new name up in the folder, and rename only when nothing answers to it. On a
    // case-blind file system the look-up is case-blind too, so a name differing only in case counts as
    // taken.
    struct stat existing {};
    if (::fstatat(dirFd, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(dirFd, from.c_str(), dirFd, to.c_str());
}

}  // namespace kv::shredio
