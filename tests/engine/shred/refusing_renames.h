// Rename calls that refuse as the file systems without no-replace renames do, for the secure-delete tests.
#pragma once

#include <cerrno>

#include "no_replace_rename.h"

namespace kv::test {

inline int refuseNoReplace(int, const char*, const char*) {
    errno = EINVAL;  // what FUSE, CIFS and NFS answer for RENAME_NOREPLACE
    return -1;
}

inline int refuseLinks(int, const char*, const char*) {
    errno = EPERM;  // what FAT and exFAT answer for a hard link
    return -1;
}

// exfat-fuse: no RENAME_NOREPLACE and no hard links.
inline shredio::RenameCalls likeExfatFuse() { return {refuseNoReplace, refuseLinks}; }

}  // namespace kv::test
