// What a test process sees of the machine it runs on. No test's verdict may hang on the drives and disks
// attached to the machine or on the user's configuration folder (its drives file, key store and settings):
// every test binary's main holds a HostIsolation, so each test starts with an empty drive table and a
// configuration folder of its own. A test that means drives names them (DriveTable, or KELVANE_DRIVES set
// itself) and leaves no drives behind it (noDrives()); a test that must read the machine's own devices
// unsets KELVANE_DRIVES itself, says so, and passes whatever else is attached.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace kv::test {

// KELVANE_DRIVES set and empty is the whole table: no drive, no disk, neither the drives file nor the
// machine's block devices read.
inline void noDrives() { ::setenv("KELVANE_DRIVES", "", 1); }

// KELVANE_DRIVES for the life of the object ("E=/a.img;PhysicalDrive0=/b.img"), then no drives again.
class DriveTable {
public:
    explicit DriveTable(const std::string& entries) { ::setenv("KELVANE_DRIVES", entries.c_str(), 1); }
    ~DriveTable() { noDrives(); }
    DriveTable(const DriveTable&) = delete;
    DriveTable& operator=(const DriveTable&) = delete;
};

// What CTest gives every test process, for a binary run by hand without it: KELVANE_PROGRAM_DIR (so the
// engine loads the build's plug-ins), KV_SOURCE_DIR and KV_SAMPLES_DIR, each where it is not set. Without the
// build's program folder the process stops and says so (test_host.cpp).
void useTheBuildsFolders();

// For the life of the test process: the build's folders, no drives, and $XDG_CONFIG_HOME a fresh temporary
// folder, removed at the end. Without that folder no test can be trusted, so the process stops. A test binary
// that a test process runs again (a death test's child, which ends by exit() and never returns from main)
// keeps the folder of the process that started it, and leaves its removal to that process.
class HostIsolation {
public:
    HostIsolation() {
        useTheBuildsFolders();
        noDrives();
        const char* made = ::getenv(kMadeBy);
        const char* config = ::getenv("XDG_CONFIG_HOME");
        if (made != nullptr && config != nullptr && std::string(made) == config) return;
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kv_test_config.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("a configuration folder for the tests");
            std::exit(1);
        }
        config_ = pattern;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::setenv(kMadeBy, config_.c_str(), 1);
    }
    ~HostIsolation() {
        if (config_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(config_, ignored);
    }
    HostIsolation(const HostIsolation&) = delete;
    HostIsolation& operator=(const HostIsolation&) = delete;

private:
    static constexpr const char* kMadeBy = "KV_TEST_CONFIG_HOME";  // the folder a test process made
    std::string config_;                                           // empty: the folder is another's
};

}  // namespace kv::test
