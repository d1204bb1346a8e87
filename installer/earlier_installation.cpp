// Locating and cleaning an earlier installation: every removal is unlinkat on an opened folder.
#include "earlier_installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "installation_names.h"
#include "platform/unique_fd.h"

namespace kv::setup {
namespace {

using platform::UniqueFd;

constexpr char kProgramName[] = "kelvane";
constexpr char kVersionFile[] = "kelvane.version";
constexpr size_t kMaxVersionCharacters = 99;

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder `relative` below top, opened one level at a time and never through a link.
UniqueFd openRelative(int top, std::string_view relative) {
    UniqueFd current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    while (current.valid() && start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        current = UniqueFd(::openat(current.get(), std::string(relative.substr(start, end - start)).c_str(), kOpenFolder));
        start = end + 1;
    }
    return current;
}

}  // namespace

EarlierInstallation locateEarlierInstallation(const std::string& applicationPath) {
    EarlierInstallation earlier;
    earlier.programFile = lastComponent(applicationPath) == kProgramName ? applicationPath
                                                                         : applicationPath + "Kelvane/" + kProgramName;
    earlier.version = readVersionText(earlier.programFile);
    const size_t slash = applicationPath.rfind('/');
    // A value without any '/' would name the current folder: it cleans nothing.
    if (slash == std::string::npos) return earlier;
    if (!earlier.version)
        earlier.folder = applicationPath;
    else if (*earlier.version == kFolderLayoutVersion)
        earlier.folder = applicationPath + "Kelvane/";
    else
        earlier.folder = applicationPath.substr(0, slash + 1);
    return earlier;
}

std::optional<std::string> readVersionText(const std::string& programFile) {
    const size_t slash = programFile.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string path = programFile.substr(0, slash + 1) + kVersionFile;
    // Non-blocking: a FIFO planted in its place must not hang the installation.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    char buffer[kMaxVersionCharacters + 1];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {}
    }
    ::close(fd);
    if (got < 0) return std::nullopt;
    text.assign(buffer, static_cast<size_t>(got));
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kMaxVersionCharacters) text.resize(kMaxVersionCharacters);
    return text;
}

bool cleanEarlierInstallation(const std::string& folderPath) {
    if (folderPath.empty() || folderPath[0] != '/') return false;
    // Without its trailing '/', so that a link in the last place is refused rather than followed.
    std::string path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const UniqueFd top(::open(path.c_str(), kOpenFolder));
    struct stat topStat {};
    struct stat program {};
    if (!top.valid() || ::fstat(top.get(), &topStat) != 0 ||
        ::fstatat(top.get(), kProgramName, &program, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(program.st_mode))
        return false;

    std::vector<std::string> subFolders;
    for (const char* listed : kInstallationNames) {
        const std::string_view relative(listed);
        const size_t slash = relative.rfind('/');
        const std::string_view parent = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
        // Every folder on the way: "html" as well as "html/images".
        for (size_t end = parent.find('/'); !parent.empty(); end = parent.find('/', end + 1)) {
            const std::string folder(parent.substr(0, end));
            if (std::find(subFolders.begin(), subFolders.end(), folder) == subFolders.end()) subFolders.push_back(folder);
            if (end == std::string_view::npos) break;
        }
        const UniqueFd folder = openRelative(top.get(), parent);
        // unlinkat without AT_REMOVEDIR: a file, or a link itself (never what it points to); never a folder.
        if (folder.valid()) ::unlinkat(folder.get(), std::string(relative.substr(slash + 1)).c_str(), 0);
    }

    // The emptied sub-folders, deepest first, then the folder itself. A folder that still holds
    // something is left with it, as a link in a folder's place is (unlinkat refuses both).
    std::stable_sort(subFolders.begin(), subFolders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& relative : subFolders) {
        const size_t slash = relative.rfind('/');
        const UniqueFd parent = openRelative(top.get(), slash == std::string::npos ? std::string_view() : std::string_view(relative).substr(0, slash));
        if (parent.valid()) ::unlinkat(parent.get(), std::string(lastComponent(relative)).c_str(), AT_REMOVEDIR);
    }
    const size_t slash = path.rfind('/');
    if (path.size() > 1) {
        const UniqueFd parent(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat now {};
        const std::string name = path.substr(slash + 1);
        // Only the folder we cleaned, should another have taken its name meanwhile.
        if (parent.valid() && ::fstatat(parent.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == topStat.st_dev && now.st_ino == topStat.st_ino)
            ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
    }
    return true;
}

}  // namespace kv::setup
