// Secure delete of files and folder trees: overwrite passes, ten renames, removal. Shared with the shell
// extension, which shreds with the same routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

inline constexpr size_t kShredChunkBytes = 65536;

// The three overwrite patterns of one pass: 0 one random byte repeated, 1 its complement, 2 random bytes.
struct ShredPatterns {
    std::array<std::unique_ptr<uint8_t[]>, 3> buffers;
};

// Makes new patterns (allocating the buffers once) from the system's random source. Returns 1, or 0 when
// no random bytes could be had (the buffers are then not to be used).
int FillShredPatterns(ShredPatterns& patterns);

// What could not be done to one path, for the caller's report.
struct ShredFailure {
    std::string path;
    int error = 0;          // Windows code where one applies, else 0
    std::string reason;     // what was refused or failed, in a few words
};

struct ShredOptions {
    int passes = 3;  // 0 or less: no overwriting, only renaming and removal
    // Called after each checked write with the byte offset, the length and the pattern (0, 1 or 2).
    std::function<void(uint64_t offset, size_t length, int pattern)> onWrite;
    // Collects every path that was skipped or failed; may be null.
    std::vector<ShredFailure>* failures = nullptr;
};

// Overwrites a regular file passes times (every chunk three times in place, each pass flushed to the
// medium), renames it ten times and deletes it. Answers 1 when all of that was done, -1 otherwise: a file
// that does not exist, is read-only, compressed, encrypted or sparse, is not a regular file (a symbolic link
// is never followed) or cannot be opened is left untouched; a failed write leaves the file in place; a
// failed rename or removal is a failure too.
int SecureDeleteFile(const std::string& path, const ShredOptions& options);

// Shreds every file below a folder and removes the folders. Symbolic links are not followed and other file
// systems mounted inside are not entered. Answers 1 when the whole tree is gone, -1 when something stayed
// (the folders on the way to it stay as well).
int SecureDeleteFolder(const std::string& path, const ShredOptions& options);

// Renames the last component of path ten times (A/a alternating for a long name, digits for an 8.3 name;
// dots stay) without ever replacing an existing entry, then removes it. A round whose name is taken is
// left out. Answers 1 when all rounds that could run ran and the entry is gone, 0 when the path is not
// found or a rename or the removal failed.
int RenameAndDelete(const std::string& path, bool isFolder, std::vector<ShredFailure>* failures = nullptr);

// The name of rename round 0 to 9 for a component (exposed for tests and the shell extension).
std::string shredRoundName(const std::string& name, int round);

}  // namespace kv
