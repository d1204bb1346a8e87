// The one way a save target is made: below a folder, one component at a time, never through a link.
//
// Every file a save, a preview or an image writes, and every folder in front of it, is made by createFile
// and createFolders here. The walk opens the starting folder as the caller names it (the caller chose it,
// so its own links count), then each component below it with openat/mkdirat, O_NOFOLLOW and O_DIRECTORY,
// so a folder link planted below it is refused, and no path longer than one component ever reaches the
// kernel (paths longer than PATH_MAX work). The target itself must be a plain file with one link: it is
// opened O_NONBLOCK, so that a FIFO cannot hang the save, and made blocking once it is known to be one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/export.h"

namespace kv::platform {

// While one lives, the walks of its thread keep the last few folders they reached open and start there
// when they are asked for the same folder again, after checking that its path still leads to that very
// folder (a link planted since leads elsewhere, and the full walk that follows refuses it). A save of
// many files into one tree walks each folder once instead of several times per file. Nothing is kept
// past its end, so no folder of a save stays busy afterwards; one made while another lives on the same
// thread changes nothing.
class KV_API FolderWalkCache {
public:
    FolderWalkCache();
    ~FolderWalkCache();
    FolderWalkCache(const FolderWalkCache&) = delete;
    FolderWalkCache& operator=(const FolderWalkCache&) = delete;

private:
    bool owner_;
};

// Splits a medium path on '\' (and '/'), drops a leading drive ("E:"), and makes each component safe:
// '/', NUL and control characters become '_', "", "." and ".." become "_", each is cut to 255 bytes
// (on a UTF-8 boundary). Never returns an empty list for a non-empty input.
KV_API std::vector<std::string> safeComponents(std::string_view mediumPath);

// What happens when the target's name is taken.
enum class WhenTaken {
    // The first free name of "name.ext", "name (2).ext", "name (3).ext" ..., created exclusively, so two
    // saves never pick the same one and nothing that is there is touched. A folder name taken by anything
    // but a plain folder moves on the same way ("DCIM (2)"). The headless save's rule.
    NextFreeName,
    // A plain file with one link of that name is emptied and written (the user chose to replace it);
    // a link, a FIFO, a device, a folder or a file with other names is refused.
    Replace,
    // Any file of that name is refused with 80 (ERROR_FILE_EXISTS).
    Fail,
};

// Whether the walk makes the target's missing folders. A copy whose caller made them already must not:
// a save folder on a drive that went away is an empty mount point, and folders made there would put the
// file on the disk below it.
enum class Folders { Make, MustExist };

struct SafeCreateResult {
    int error = 0;     // 0, or a Windows code: 5 a link, special file or shared file in the way, 80 taken
    int fd = -1;       // the file, open for writing and blocking (the caller closes it)
    std::string path;  // its path: the folder, then the components as they were made
};

// A target a save has just made, handed on to the recovery that fills it on this thread. While one lives,
// createFileAt of that very path with WhenTaken::Replace answers with the descriptor the save opened
// (once) instead of walking to the file and opening it again: the same file, still empty, so nothing put
// in its place meanwhile is opened. Its end closes the descriptor when nobody took it.
class KV_API HandedOnTarget {
public:
    explicit HandedOnTarget(SafeCreateResult& made);  // takes made.fd
    ~HandedOnTarget();
    HandedOnTarget(const HandedOnTarget&) = delete;
    HandedOnTarget& operator=(const HandedOnTarget&) = delete;
};

// The walk: the folders of `below` (all but its last component) are opened, or made, below `folder`,
// and the last component is created as `when` says. Components must be single names ("..", "." and
// names with '/' are refused with 87); a folder in the way that is not a plain folder is refused with 5
// (NextFreeName takes the next free folder name instead).
KV_API SafeCreateResult createFile(const std::string& folder, const std::vector<std::string>& below, WhenTaken when,
                                   Folders folders = Folders::Make);

// createFile of one name in a folder the caller holds open (a folder it has checked and must not reach by
// name again).
KV_API SafeCreateResult createFileIn(int folderFd, const std::string& name, WhenTaken when);

// createFile below `folder` with the components of a medium path (safeComponents).
KV_API SafeCreateResult createFileBelow(const std::string& folder, std::string_view mediumPath, WhenTaken when);

// createFile for a POSIX path as a whole: an absolute path is walked from "/", a relative one from the
// working folder, no link followed anywhere, so the path's folders must be real ones (the headless save
// passes its save folder's real path). How the recovery exports and the plug-ins open their targets.
KV_API SafeCreateResult createFileAt(const std::string& path, WhenTaken when, Folders folders = Folders::Make);

// Makes the folders `below` below `folder` (each a real folder, never through a link); the path made, or
// an empty string with `error` set.
KV_API std::string createFolders(const std::string& folder, const std::vector<std::string>& below, int& error);

// createFolders with the components of a medium path.
KV_API std::string createFolderBelow(const std::string& folder, std::string_view mediumPath, int& error);

// createFolders for the folders of a POSIX path walked as createFileAt walks it; `lastIsFolder` false
// leaves the last component (a file name) alone. 0, or the Windows code of the first failure.
KV_API int createFoldersAt(const std::string& path, bool lastIsFolder);

// The size of the plain file at a POSIX path, reached as createFileAt reaches it; false when there is
// none (or a link is in the way).
KV_API bool fileSizeAt(const std::string& path, uint64_t& size);

// Removes the plain file at a POSIX path when it is still empty: the name a save reserved and then could
// not fill. True when it was removed.
KV_API bool removeEmptyFileAt(const std::string& path);

}  // namespace kv::platform
