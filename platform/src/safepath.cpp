// Names from a medium made into paths below a target folder: sanitised components, created one step at
// a time with openat/mkdirat and O_NOFOLLOW so that no planted link or ".." leads outside.
#include "platform/safepath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "internal.h"
#include "platform/rawio.h"

namespace kv::platform {
namespace {

using namespace detail;

constexpr size_t kMaxComponentBytes = 255;  // NAME_MAX on every file system we write to
constexpr size_t kMaxComponents = 512;      // deeper than any real folder tree; bounds the work

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string sanitise(std::string_view raw) {
    std::string name(raw);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') c = '_';
    if (name.size() > kMaxComponentBytes) {
        size_t cut = kMaxComponentBytes;
        // Back up to the start of a UTF-8 sequence (at most three continuation bytes).
        for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++step) --cut;
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut = kMaxComponentBytes;  // not UTF-8 anyway
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..") return "_";
    return name;
}

// The components of a medium path; empty for a bare root ("", "E:", "\\"). Separators that enclose no
// name (a leading root, doubled or trailing ones) are skipped, as the medium's own system does.
std::vector<std::string> splitComponents(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < path.size() && parts.size() < kMaxComponents) {
        size_t end = pos;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        if (end > pos) parts.push_back(sanitise(path.substr(pos, end - pos)));
        pos = end + 1;
    }
    return parts;
}

// Opens (creating when missing) the folder `name` inside dirFd without following a link.
detail::UniqueFd openChildFolder(int dirFd, const std::string& name, int& error) {
    if (::mkdirat(dirFd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        error = winErrorFromErrno(errno);
        return {};
    }
    detail::UniqueFd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid()) error = errno == ELOOP || errno == ENOTDIR ? kErrorAccessDenied : winErrorFromErrno(errno);
    return child;
}

// Walks and creates `folders` below targetFolder; returns the last folder's descriptor.
detail::UniqueFd openFolders(const std::string& targetFolder, const std::vector<std::string>& folders, int& error) {
    detail::UniqueFd dir(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        error = winErrorFromErrno(errno, targetFolder);
        return {};
    }
    for (const std::string& name : folders) {
        dir = openChildFolder(dir.get(), name, error);
        if (!dir.valid()) return {};
    }
    return dir;
}

std::string joinBelow(const std::string& targetFolder, const std::vector<std::string>& parts) {
    std::string path = targetFolder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const std::string& part : parts) {
        if (path != "/") path += '/';
        path += part;
    }
    return path;
}

// The real path of an open descriptor lies below the real target folder.
bool staysBelow(const std::string& targetFolder, int fd) {
    char realTarget[PATH_MAX];
    char realResult[PATH_MAX];
    if (::realpath(targetFolder.c_str(), realTarget) == nullptr) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), realResult, sizeof realResult - 1);
    // Without /proc the step-by-step O_NOFOLLOW walk is the whole guarantee; it already holds.
    if (length < 0 && errno == ENOENT && ::access("/proc/self", F_OK) != 0) return true;
    if (length <= 0) return false;
    const std::string result(realResult, static_cast<size_t>(length));
    std::string prefix = realTarget;
    if (prefix.back() != '/') prefix += '/';
    return result.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<std::string> safeComponents(std::string_view mediumPath) {
    std::vector<std::string> parts = splitComponents(mediumPath);
    if (parts.empty()) parts.push_back("_");
    return parts;
}

SafeCreateResult createFileBelow(const std::string& targetFolder, std::string_view mediumPath, bool exclusive) {
    SafeCreateResult result;
    if (targetFolder.empty()) {
        result.error = kErrorInvalidParameter;
        return result;
    }
    const std::vector<std::string> parts = safeComponents(mediumPath);
    const std::vector<std::string> folders(parts.begin(), parts.end() - 1);
    detail::UniqueFd dir = openFolders(targetFolder, folders, result.error);
    if (!dir.valid()) return result;

    // O_NONBLOCK so that a planted FIFO cannot hang us; O_NOFOLLOW so that a planted link is refused.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (exclusive) flags |= O_EXCL;
    detail::UniqueFd file(::openat(dir.get(), parts.back().c_str(), flags, 0644));
    if (!file.valid()) {
        // ELOOP: a planted link; ENXIO: a planted FIFO nobody reads; EISDIR: a folder of that name.
        result.error = errno == EEXIST                                        ? kErrorFileExists
                     : errno == ELOOP || errno == ENXIO || errno == EISDIR ? kErrorAccessDenied
                                                                            : winErrorFromErrno(errno);
        return result;
    }
    struct stat st {};
    // A file with other names may be one planted to reach outside the target: never truncate it.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        result.error = kErrorAccessDenied;
        return result;
    }
    // Truncate only once we know it is a plain file of our own making or choosing.
    if ((!exclusive && ::ftruncate(file.get(), 0) != 0) ||
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        result.error = winErrorFromErrno(errno);
        return result;
    }
    if (!staysBelow(targetFolder, file.get())) {
        result.error = kErrorAccessDenied;
        return result;
    }
    result.path = joinBelow(targetFolder, parts);
    result.fd = file.release();
    return result;
}

std::string createFolderBelow(const std::string& targetFolder, std::string_view mediumPath, int& error) {
    error = 0;
    if (targetFolder.empty()) {
        error = kErrorInvalidParameter;
        return {};
    }
    const std::vector<std::string> parts = splitComponents(mediumPath);
    detail::UniqueFd dir = openFolders(targetFolder, parts, error);
    if (!dir.valid()) return {};
    if (!parts.empty() && !staysBelow(targetFolder, dir.get())) {
        error = kErrorAccessDenied;
        return {};
    }
    return joinBelow(targetFolder, parts);
}

}  // namespace kv::platform
