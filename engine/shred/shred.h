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

// What the caller of a shredding run answers to a problem with one path.
enum class ShredAnswer { Continue, Stop };

// Every hook may be empty. The hooks run on the shredding thread.
struct ShredOptions {
    int passes = 3;  // 0 or less: no overwriting, only renaming and removal
    // A file is about to be overwritten: its path and its size in bytes.
    std::function<void(const std::string& path, uint64_t sizeBytes)> onFile;
    // Overwrite pass 1, 2, ... of the file in hand begins.
    std::function<void(int pass)> onPass;
    // Called after each checked write with the byte offset, the length and the pattern (0, 1 or 2).
    std::function<void(uint64_t offset, size_t length, int pattern)> onWrite;
    // One unit of CountShredUnits is done: a file overwritten and removed, or a folder finished (removed,
    // or kept because something in it stayed or it could not be listed).
    std::function<void(const std::string& path)> onItemDone;
    // Something could not be done to a path (refused, or a write, flush, rename or removal failed); the
    // path is kept. Continue goes on with the next item, Stop ends the run (answer 0). Without the hook the
    // run goes on.
    std::function<ShredAnswer(const ShredFailure& failure)> onProblem;
    // Asked before each file or folder is begun; true ends the run there (answer 0). A file once begun is
    // finished.
    std::function<bool()> stopRequested;
    // Collects every path that was skipped or failed; may be null.
    std::vector<ShredFailure>* failures = nullptr;
};

// Both shredding routines answer 1 when the whole item is gone, -1 when something was kept (and reported),
// and 0 only when onProblem answered Stop or stopRequested said so (what was kept is left as it was).

// Overwrites a regular file passes times (every chunk three times in place, each pass flushed to the
// medium), renames it ten times and deletes it. Answers 1 when all of that was done, -1 otherwise: a file
// that does not exist, is read-only, compressed, encrypted or sparse, is not a regular file (a symbolic link
// is never followed), has other hard links (overwriting would destroy the data under names nobody chose)
// or cannot be opened is left untouched; after a failed write, flush, rename or removal the file stays.
int SecureDeleteFile(const std::string& path, const ShredOptions& options);

// Shreds every file below a folder and removes the folders. Symbolic links are not followed and other file
// systems mounted inside are not entered. Answers 1 when the whole tree is gone, -1 when something stayed
// (the folders on the way to it stay as well).
int SecureDeleteFolder(const std::string& path, const ShredOptions& options);

// The progress units of a selected path: 1 for a file, and for a folder 1 plus the units of what it holds
// (regular files and folders on the same file system; links are not followed). Folders that cannot be
// listed count 1.
uint64_t CountShredUnits(const std::string& path);

// Renames the last component of path ten times (A/a alternating for a long name, digits for an 8.3 name;
// dots stay) without ever replacing an existing entry, then removes it. A round whose name is taken, or
// that needs room the file system has not got, is left out. Answers 1 when all rounds that could run ran and the entry is gone, 0 when the path is not
// found or a rename or the removal failed.
int RenameAndDelete(const std::string& path, bool isFolder, std::vector<ShredFailure>* failures = nullptr);

// The name of rename round 0 to 9 for a component (exposed for tests and the shell extension).
std::string shredRoundName(const std::string& name, int round);

}  // namespace kv
