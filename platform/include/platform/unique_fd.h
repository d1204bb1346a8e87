// One owned file descriptor: closed when its owner lets go, moved but never copied.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kv::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes what is held (its close result is not wanted) and takes fd.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and answers 0 or the errno of close: a write-back that fails only at close (a full
    // or removed medium under NFS or FUSE) is a failed write. EINTR leaves the descriptor closed on
    // Linux, so it counts as done.
    int close() {
        if (fd_ < 0) return 0;
        const int result = ::close(std::exchange(fd_, -1));
        return result != 0 && errno != EINTR ? errno : 0;
    }

private:
    int fd_ = -1;
};

}  // namespace kv::platform
