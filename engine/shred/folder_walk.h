// Small descriptor helpers of the secure delete and the wipe: an owned descriptor and a folder's names.
#pragma once

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/unique_fd.h"

namespace kv::shredio {

using Fd = platform::UniqueFd;

// The names in an open folder but "." and "..", read whole before the caller renames or removes any of them
// (a listing that is still walking would see the folder change). False when it cannot be listed.
inline bool listFolderNames(int folderFd, std::vector<std::string>& names) {
    names.clear();
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    // The copy shares the folder's read position with the caller's descriptor: a folder listed before
    // through it would list nothing more.
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

}  // namespace kv::shredio
