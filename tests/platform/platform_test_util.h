// Test helpers for the platform layer: a temporary folder removed afterwards and scoped variables.
#pragma once

#include <ftw.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (getenv("TMPDIR") ? std::string(getenv("TMPDIR")) : std::string("/tmp")) + "/kvptest-XXXXXX";
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        if (!path_.empty())
            nftw(path_.c_str(), [](const char* p, const struct stat*, int type, FTW*) {
                return type == FTW_DP ? rmdir(p) : unlink(p);
            }, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or unsets, with nullopt) a variable for the scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The output of a command run through the shell, its last newline taken off ("" when it failed).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (::pclose(pipe) != 0) out.clear();
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Moves this test's process (and what it starts) into a mount namespace of its own whose mounts do not
// propagate, so the mounts it makes are seen by no other test running beside it: a FUSE driver this test
// stops, for one, would leave every other test's drive rule unable to tell, and anything that looks below
// its mount point waiting. Root only; false where the namespace cannot be had.
inline bool ownMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Shell commands that undo what a test set up (mounts, loop devices), run last first when the scope ends,
// also after a failed expectation.
struct UndoCommands {
    std::vector<std::string> commands;
    UndoCommands() = default;
    UndoCommands(const UndoCommands&) = delete;
    UndoCommands& operator=(const UndoCommands&) = delete;
    ~UndoCommands() {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) (void)std::system(it->c_str());
    }
};

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ at every offset, so a read from the wrong place shows.
inline std::vector<uint8_t> patternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace kv::platform::test
