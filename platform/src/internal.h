// Helpers shared by the platform layer's sources: an owned file descriptor and the folders we use.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

namespace kv::platform::detail {

// The Windows error codes the platform layer answers (winErrorFromErrno holds the errno mapping).
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorNotEnoughMemory = 8;
constexpr int kErrorCrc = 23;
constexpr int kErrorGenFailure = 31;
constexpr int kErrorSharingViolation = 32;
constexpr int kErrorNotSupported = 50;
constexpr int kErrorFileExists = 80;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorDiskFull = 112;
constexpr int kErrorFilenameTooLong = 206;
constexpr int kErrorFileInvalid = 1006;
constexpr int kErrorCantResolveFilename = 1921;

// One owned file descriptor, closed on destruction.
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
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The value of an environment variable, or nullptr when unset. Empty counts as set.
const char* envOrNull(const char* name);

// $XDG_CONFIG_HOME, else $HOME/.config (the password database when HOME is unset).
std::string configHome();

// Creates path and its parents with the given mode for new folders; true when it is a folder after.
bool makeFolders(const std::string& path, unsigned mode);

// Reads a small text file whole (up to maxBytes); false when it cannot be opened.
bool readSmallFile(const std::string& path, std::string& out, size_t maxBytes = 1 << 20);

}  // namespace kv::platform::detail
