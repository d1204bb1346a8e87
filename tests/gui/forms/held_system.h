// A made-up system whose mount table does not answer until the test lets it, as the drive rule waits on a
// FUSE driver that stopped; and the threads of this process, by which a test knows that a check it let go
// has ended and posted its answer, without a timer.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fake_system.h"
#include "platform/drive_holds.h"

namespace kv::gui::test {

// The made-up system of `system` with its mount table a FIFO: a read of it waits until the test lets the
// system answer. Let go, the reads waiting get the table, and later reads find the table itself in the
// FIFO's place; held again, the next reads wait anew.
class HeldSystem {
public:
    explicit HeldSystem(const kv::test::FakeSystem& system) : roots_(system.roots()), table_(roots_.mountTable) {
        fifo_ = table_ + ".held";
        roots_.mountTable = fifo_;
        hold();
    }
    ~HeldSystem() {
        if (!let_) letGo();  // a reader still waiting is let go, so its thread ends
        ::unlink(fifo_.c_str());
    }
    HeldSystem(const HeldSystem&) = delete;
    HeldSystem& operator=(const HeldSystem&) = delete;

    const platform::SystemRoots& roots() const { return roots_; }
    void hold() {
        let_ = false;
        ::unlink(fifo_.c_str());
        if (::mkfifo(fifo_.c_str(), 0600) != 0) ADD_FAILURE() << "the held mount table could not be made";
    }
    void letGo() {
        let_ = true;
        std::ifstream in(table_);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Opened for reading and writing, the FIFO opens at once and lets every reader waiting in open() go on.
        const int fd = ::open(fifo_.c_str(), O_RDWR);
        const std::string copy = fifo_ + ".table";
        std::filesystem::copy_file(table_, copy, std::filesystem::copy_options::overwrite_existing);
        ::rename(copy.c_str(), fifo_.c_str());
        if (fd >= 0) {
            if (::write(fd, text.data(), text.size()) < 0) ADD_FAILURE() << "the held mount table was not written";
            ::close(fd);
        }
    }

private:
    platform::SystemRoots roots_;
    std::string table_;
    std::string fifo_;
    bool let_ = false;
};

// The ids of this process's threads now.
inline std::set<pid_t> liveThreads() {
    std::set<pid_t> ids;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return ids;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
    ::closedir(tasks);
    return ids;
}

// The threads started since `before` was taken that still run.
inline std::set<pid_t> threadsSince(const std::set<pid_t>& before) {
    std::set<pid_t> started;
    for (pid_t id : liveThreads())
        if (before.count(id) == 0) started.insert(id);
    return started;
}

// Whether none of `threads` runs any more (their ids are not handed out again while the test lasts).
inline bool allEnded(const std::set<pid_t>& threads) {
    const std::set<pid_t> now = liveThreads();
    for (pid_t id : threads)
        if (now.count(id) != 0) return false;
    return true;
}

}  // namespace kv::gui::test
