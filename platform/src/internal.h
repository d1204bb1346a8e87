// Helpers shared by the platform layer's sources: Windows error codes, the environment and the folders we use.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/unique_fd.h"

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

// The sources of this layer name the owned descriptor without the namespace.
using kv::platform::UniqueFd;

// mediumGone for a descriptor whose fstat the caller holds already (the sector reads stat once).
bool heldMediumGone(const struct stat& held, const std::string& path);
// Whether two looks saw the same medium: a block device by its device number, a file by its inode.
bool sameNode(const struct stat& first, const struct stat& second);

// The value of an environment variable, or nullptr when unset. Empty counts as set.
const char* envOrNull(const char* name);

// $XDG_CONFIG_HOME, else $HOME/.config (the password database when HOME is unset).
std::string configHome();

// Creates path and its parents with the given mode for new folders; true when it is a folder after.
bool makeFolders(const std::string& path, unsigned mode);

// Reads a small text file whole (up to maxBytes); false when it cannot be opened.
bool readSmallFile(const std::string& path, std::string& out, size_t maxBytes = 1 << 20);

}  // namespace kv::platform::detail
