// A private key store, data home and scratch folder for the tests of the secure-delete and wipe parts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kv::test {

class ScratchEnvironment {
public:
    // Each object makes its own folder with config, data and work inside and points
    // XDG_CONFIG_HOME and XDG_DATA_HOME at the first two for its lifetime.
    ScratchEnvironment() {
        std::string templ = (std::filesystem::temp_directory_path() / "kv-shredenv-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so templ then names the made folder; on failure
        // the test is marked failed but goes on with the template as root.
        if (::mkdtemp(templ.data()) == nullptr)
            ADD_FAILURE() << "no scratch folder";
        root_ = templ;
        std::filesystem::create_directories(root_ + "/config");
        std::filesystem::create_directories(root_ + "/data");
        std::filesystem::create_directories(root_ + "/work");
        keep("XDG_CONFIG_HOME", root_ + "/config");
        keep("XDG_DATA_HOME", root_ + "/data");
    }
    ~ScratchEnvironment() {
        // Each variable goes back to what it was before the first keep: set again when it existed,
        // unset when it did not.
        for (const auto& [name, value] : saved_) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        // Owner rights are added to every entry first so an entry whose rights were taken away can
        // still be emptied and removed; symlinks are skipped so nothing outside the root has its
        // rights changed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
            if (!entry.is_symlink())
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchEnvironment(const ScratchEnvironment&) = delete;
    ScratchEnvironment& operator=(const ScratchEnvironment&) = delete;

    // Sets a variable for the life of the object.
    void keep(const std::string& name, const std::string& value) {
        // Only the first keep of a name saves the old value, so a second keep cannot lose the
        // original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = {old ? old : "", old != nullptr};
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::string dataHome() const { return root_ + "/data"; }
    // With no argument the path ends in a slash (root/work/); a caller wanting the bare folder
    // drops it.
    std::string work(const std::string& relative = "") const { return root_ + "/work/" + relative; }
    void write(const std::string& relative, const std::string& content) const {
        // Parent folders are made first, so "tree/sub/b.txt" is written in one call.
        std::filesystem::create_directories(std::filesystem::path(work(relative)).parent_path());
        std::ofstream(work(relative), std::ios::binary) << content;
    }

private:
    std::string root_;
    // Name to the value before the first keep and whether the variable existed then.
    std::map<std::string, std::pair<std::string, bool>> saved_;
};

// The whole file, byte for byte; a file that cannot be opened gives an empty string.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kv::test
