// Save-folder checks on the real file system.
#include "forms/save_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace kv::gui {
namespace {

// stat follows symlinks, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// The deepest part of the path that exists.
std::string nearestExisting(std::string path) {
    // Cuts off the last part until something exists. With only /a present, /a/b/c tries /a/b and
    // then stops at /a. A single-level path falls back to "/", and so does a path with no slash.
    while (path.size() > 1 && !pathExists(path)) {
        const size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return path;
}

bool reportsSize(const std::string& path) {
    struct statvfs info{};
    if (::statvfs(path.c_str(), &info) != 0) return false;
    // A file system that statvfs cannot read, or that reports a total size of zero, is refused.
    return static_cast<unsigned long long>(info.f_blocks) * info.f_frsize != 0;
}

bool makeFolders(const std::string& path) {
    // Calls mkdir on each prefix that ends before a slash, then on the whole path, so /a/b makes
    // /a and then /a/b. Starting at 1 skips the bare root. Levels that already exist give EEXIST
    // and pass.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    // Catches a last level that exists but is not a folder.
    return isFolder(path);
}

}  // namespace

SaveFolderCheck checkSaveFolderPath(const std::string& folder) {
    if (folder.empty()) return SaveFolderCheck::Empty;
    // A trailing slash is allowed, since "/a/" holds no "//".
    if (folder.front() != '/' || folder.find("//") != std::string::npos) return SaveFolderCheck::Invalid;
    // The folder may not exist yet, so the nearest part of it that exists is asked.
    if (!reportsSize(nearestExisting(folder))) return SaveFolderCheck::Invalid;
    if (pathExists(folder) && !isFolder(folder)) return SaveFolderCheck::Invalid;
    return SaveFolderCheck::Ok;
}

SaveFolderCheck prepareSaveFolder(const std::string& folder) {
    // An existing folder is used as it is, and nothing is made.
    if (pathExists(folder)) return isFolder(folder) ? SaveFolderCheck::Ok : SaveFolderCheck::Invalid;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // Trailing slashes are trimmed so that mkdir and rmdir name the same last level. After that
    // level is removed again, only its parents stay.
    if (!makeFolders(trimmed)) return SaveFolderCheck::Invalid;
    ::rmdir(trimmed.c_str());
    return SaveFolderCheck::Ok;
}

SaveFolderCheck checkSaveFolder(const std::string& folder, const std::function<bool()>& mayWriteThere) {
    if (const SaveFolderCheck path = checkSaveFolderPath(folder); path != SaveFolderCheck::Ok) return path;
    // An empty callback skips the question.
    if (mayWriteThere && !mayWriteThere()) return SaveFolderCheck::Declined;
    return prepareSaveFolder(folder);
}

}  // namespace kv::gui
