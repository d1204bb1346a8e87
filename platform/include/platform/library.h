// The program folder and libraries loaded by name from it.
#pragma once

#include <memory>
#include <string>

#include "kelvane/export.h"

namespace kv::platform {

// The folder of /proc/self/exe, or KELVANE_PROGRAM_DIR when set.
KV_API std::string programDir();

// A library loaded with RTLD_NOW | RTLD_LOCAL; unloaded (dlclose) on destruction.
class KV_API Library {
public:
    // Loads "<programDir>/<name>.so"; null when missing or unloadable (the reason goes to debug output).
    static std::unique_ptr<Library> load(const std::string& name);
    static std::unique_ptr<Library> loadPath(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const;
    template <typename Fn>
    Fn get(const char* name) const { return reinterpret_cast<Fn>(symbol(name)); }

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace kv::platform
