// The platform layer's shared helpers: environment, configuration folder, folder creation, small reads.
#include "internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kv::platform::detail {

const char* envOrNull(const char* name) { return std::getenv(name); }

std::string configHome() {
    // A relative XDG_CONFIG_HOME is ignored; HOME is used only when non-empty, then the passwd
    // entry's home folder, and "/tmp" when none of them answers.
    if (const char* xdg = envOrNull("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = envOrNull("HOME"); home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string(found->pw_dir) + "/.config";
    return "/tmp";
}

// Makes every prefix that ends before a '/', then the whole path: "/a/b" makes "/a", then "/a/b".
// Starting at 1 skips the root of an absolute path.
bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what a file in the way gives, so the final stat is what proves the path is a
    // folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readSmallFile(const std::string& path, std::string& out, size_t maxBytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    out.clear();
    char chunk[4096];
    // A read error part-way still returns true with what was read so far. Only a failed open
    // leaves `out` untouched.
    while (out.size() < maxBytes) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(chunk, static_cast<size_t>(got));
    }
    // The last 4096-byte chunk can overshoot maxBytes.
    if (out.size() > maxBytes) out.resize(maxBytes);
    return true;
}

}  // namespace kv::platform::detail
