// The program folder and libraries loaded by name from it.
#include "platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "internal.h"
#include "platform/system.h"

namespace kv::platform {

// A non-empty KELVANE_PROGRAM_DIR wins. Otherwise the folder of the running executable is used,
// and "." when its link cannot be read.
std::string programDir() {
    if (const char* dir = detail::envOrNull("KELVANE_PROGRAM_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    // readlink does not add a terminating NUL, so the string is built from the returned length.
    const std::string exe(buffer, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    // "/opt/kv/bin/kv" gives "/opt/kv/bin", and an executable directly under the root, such as
    // "/kv", gives "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::unique_ptr<Library> Library::load(const std::string& name) {
    // A library name is a plain name in the program folder, never a path of its own.
    if (name.empty() || name.find('/') != std::string::npos) {
        debugOutput("Library::load: refused name \"" + name + "\"");
        return nullptr;
    }
    // For example, "codec" loads programDir() + "/codec.so".
    return loadPath(programDir() + "/" + name + ".so");
}

std::unique_ptr<Library> Library::loadPath(const std::string& path) {
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at its
    // first call. RTLD_LOCAL keeps this library's symbols out of later lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        debugOutput("Library::load: " + path + ": " + (reason != nullptr ? reason : "unknown error"));
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

void* Library::symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

}  // namespace kv::platform
