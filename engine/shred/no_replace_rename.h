// The one rename of the secure delete: inside one open folder, never replacing an entry that is not ours,
// also on the file systems that refuse no-replace renames (ntfs-3g, exfat-fuse and other FUSE and network
// file systems answer EINVAL).
#pragma once

#include <string>

namespace kv::shredio {

// Renames `from` to `to` in the open folder dirFd without replacing whatever may be named `to`. Answers 0,
// or -1 with errno set: EEXIST when `to` is taken (nothing was changed), else the refusal that stopped it.
// Where the file system cannot rename without replacing, the entry gets a hard link under `to` and loses
// its old name; where it has no links either (folders, FAT, exFAT), `to` is first taken by an empty
// placeholder made exclusively and the entry is renamed onto that (the .cpp says what that guarantees
// while other programs work in the same folder). A placeholder that could not be made answers that
// refusal (ENOSPC in a full folder); one that was taken over before the rename answers EEXIST.
int renameNoReplace(int dirFd, const std::string& from, const std::string& to);

// The calls renameNoReplace stands on, so that a test can refuse them as such a file system does.
struct RenameCalls {
    int (*renameNoReplace)(int dirFd, const char* from, const char* to);  // renameat2 with RENAME_NOREPLACE
    int (*link)(int dirFd, const char* from, const char* to);             // linkat in the same folder
};

// The system's calls.
RenameCalls systemRenameCalls();

// Puts other calls in place of the system's for the life of the object; set it before any shredding
// thread starts and let it go after that thread has ended.
class ScopedRenameCalls {
public:
    explicit ScopedRenameCalls(const RenameCalls& calls);
    ~ScopedRenameCalls();
    ScopedRenameCalls(const ScopedRenameCalls&) = delete;
    ScopedRenameCalls& operator=(const ScopedRenameCalls&) = delete;

private:
    RenameCalls previous_;
};

}  // namespace kv::shredio
