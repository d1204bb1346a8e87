// The one way a name from a medium becomes a path: below a target folder, never outside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/export.h"

namespace kv::platform {

// Splits a medium path on '\' (and '/'), drops a leading drive ("E:"), and makes each component safe:
// '/', NUL and control characters become '_', "", "." and ".." become "_", each is cut to 255 bytes
// (on a UTF-8 boundary). Never returns an empty list for a non-empty input.
KV_API std::vector<std::string> safeComponents(std::string_view mediumPath);

struct SafeCreateResult {
    int error = 0;        // 0, or a Windows code
    int fd = -1;          // the created file, open for writing (caller closes)
    std::string path;     // its POSIX path
};

// Creates the folders of mediumPath's parent components below targetFolder (mkdirat, O_NOFOLLOW at each
// step) and opens the last component as a file for writing with O_NOFOLLOW; with `exclusive` an
// existing file is an error (80, ERROR_FILE_EXISTS), else it is truncated. The result stays below
// targetFolder.
KV_API SafeCreateResult createFileBelow(const std::string& targetFolder, std::string_view mediumPath,
                                        bool exclusive);
// Creates the folders of mediumPath (every component) below targetFolder; returns the POSIX path or
// an empty string with error set.
KV_API std::string createFolderBelow(const std::string& targetFolder, std::string_view mediumPath, int& error);

}  // namespace kv::platform
