// Another process that holds a single-instance lock for as long as the object lives.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/system.h"

namespace kv::platform::test {

class SingleInstanceHolder {
public:
    explicit SingleInstanceHolder(const std::string& name) {
        int ready[2];
        if (pipe(ready) != 0) return;
        if (pipe(release_) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            SingleInstance held(name);
            const char byte = held.alreadyRunning() ? 'n' : 'y';
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            char wait = 0;
            if (read(release_[0], &wait, 1) < 0) _exit(2);
            _exit(0);
        }
        char byte = 0;
        holding_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    // Lets go of the lock: the process ends.
    ~SingleInstanceHolder() {
        if (pid_ > 0) {
            if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        for (const int fd : release_)
            if (fd >= 0) close(fd);
    }
    SingleInstanceHolder(const SingleInstanceHolder&) = delete;
    SingleInstanceHolder& operator=(const SingleInstanceHolder&) = delete;
    // True once the other process holds the lock (false when someone held it before it).
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool holding_ = false;
};

}  // namespace kv::platform::test
