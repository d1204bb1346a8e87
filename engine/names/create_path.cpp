// CreatePath: the missing parent folders of a path, made by the platform's safe walk (no link followed,
// ".." refused before anything is made).
#include "create_path.h"

#include "platform/safepath.h"

namespace kv {

bool CreatePath(const std::string& path) {
    const bool lastIsFolder = !path.empty() && path.back() == '/';
    return platform::createFoldersAt(path, lastIsFolder) == 0;
}

}  // namespace kv
