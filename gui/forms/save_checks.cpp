// Free space, the scanned medium and saved files' attributes.
#include "forms/save_checks.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/devices.h"

namespace kv::gui {
namespace fs = std::filesystem;

// Makes the path absolute against the working directory, then walks up it until a folder exists,
// and asks that folder's file system. For example, with only /mnt/usb present, /mnt/usb/new/sub
// asks /mnt/usb.
uint64_t saveFolderFreeBytes(const std::string& saveFolder) {
    std::error_code ec;
    fs::path folder = fs::absolute(saveFolder, ec);
    if (ec) return 0;
    for (;;) {
        if (fs::is_directory(folder, ec)) {
            uint64_t freeBytes = 0;
            uint64_t totalBytes = 0;
            return platform::diskFreeSpace(folder.string(), freeBytes, totalBytes) ? freeBytes : 0;
        }
        // The root was reached without a folder being found, so 0 is returned, as it is when the
        // path cannot be made absolute or the query fails.
        if (!folder.has_relative_path()) return 0;
        folder = folder.parent_path();
    }
}

platform::Holds saveFolderOnMedium(const std::string& saveFolder, const std::string& devicePath,
                                   const platform::SystemRoots& roots) {
    return platform::driveHoldsFolder(devicePath, saveFolder, roots);
}

void applySavedAttributes(const std::string& path, int32_t fatAttribute) {
    // Only the value 1 changes the mode.
    if (fatAttribute != 1) return;
    struct stat info {};
    // lstat does not follow a symlink, and only a regular file is changed. The mask 07555 clears
    // every write bit and keeps the rest, so 0644 becomes 0444.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    ::chmod(path.c_str(), info.st_mode & 07555);
}

}  // namespace kv::gui
