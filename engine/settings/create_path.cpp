// CreatePath: mkdir of each missing parent folder, refusing paths that climb with "..".
#include "create_path.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>

namespace kv {

bool CreatePath(const std::string& path) {
    const size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos)
        return true;  // a bare file name: nothing in front of it to create

    // Refuse the whole path before creating anything: a target path must not climb out of its folder.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (std::string_view(path).substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }

    bool allThere = true;
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= lastSlash;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/')
            continue;  // "a//b": the empty component adds nothing
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) == 0)
            continue;
        struct stat st {};
        if (errno != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            allThere = false;
    }
    return allThere;
}

}  // namespace kv
