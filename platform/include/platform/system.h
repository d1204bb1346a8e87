// Message boxes, debug output, the private temporary folder and the single-instance lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvane/export.h"
#include "platform/device_gone.h"
#include "platform/drive_holds.h"
#include "platform/unique_fd.h"

namespace kv::platform {

// Message-box flags and answers, with Windows values. Without kMbDefButton2 the first button (OK, Yes)
// is the one Enter presses; every box that asks before writing onto a drive sets kMbDefButton2, so a
// stray Enter answers No.
enum MessageBoxFlags : unsigned {
    kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNoCancel = 0x3, kMbYesNo = 0x4,
    kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40,
    kMbDefButton2 = 0x100,
};
enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
// The host (the window, or a test) registers where boxes go; without one a box is written to the
// debug output and answers IDOK.
KV_API void setMessageBoxHandler(MessageBoxHandler handler);
KV_API int messageBox(const std::string& text, const std::string& caption, unsigned flags);

// OutputDebugString: to stderr when KELVANE_DEBUG is set.
KV_API void debugOutput(std::string_view text);

// One private folder per process (mode 0700), created on first use, emptied and removed at exit.
KV_API std::string tempFolder();

// The single-instance mutex: a lock file in $XDG_RUNTIME_DIR (or the temp dir). The lock is held until
// the object dies.
class KV_API SingleInstance {
public:
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    bool alreadyRunning() const { return alreadyRunning_; }

private:
    UniqueFd fd_;
    bool alreadyRunning_ = false;
};

// True when some process holds the single-instance lock of that name (in this user's lock folder).
// The probe never creates the lock file and never waits: a missing file means nobody holds it.
KV_API bool singleInstanceHeld(const std::string& name);

// What a format is about to do, put to the user before anything is written.
struct FormatRequest {
    char driveLetter = 0;
    std::string fileSystem;  // "FAT", "FAT32", "exFAT" or "NTFS"
    std::string label;
    bool quick = true;
};
// The handler is the format dialog: it shows the request and may change the file system, the label and
// the quick choice to what the user picked before answering.
using FormatConfirmHandler = std::function<bool(FormatRequest& request)>;
// The window registers where a format's confirmation is asked (an empty handler removes it).
KV_API void setFormatConfirmHandler(FormatConfirmHandler handler);
// True only when a registered handler answered yes: with none, nothing is formatted.
KV_API bool confirmFormat(FormatRequest& request);

// A drive checked for a format, held from the check on: the device or image its name led to, what the drive
// rule judged that to be, and a descriptor of that very node (opened without following a link put in its
// name's place). For an image file that descriptor pins the file: it cannot be removed and another file take
// its inode while the user is asked. For a block device it pins only the device number, never the medium
// behind it (a loop device may be detached and set up again over another image, a card swapped in its
// reader, and the number shows the new one), so a mark of the medium seen at the check is kept as well, the
// kernel's disk sequence number first. The format writes this object and this medium, or nothing.
struct FormatTarget {
    char letter = 0;
    std::string device;  // the full name the drive's name led to when it was checked
    DriveObject object;
    // The medium a block device showed at the check (its disk sequence number, size, partition start, loop
    // file and window): a new medium behind the same device number has another mark. nullopt for an image.
    std::optional<MediumMark> medium;
    UniqueFd held;       // O_PATH, of `object`; invalid when the check refused the drive
};

// What keeps a drive from being formatted now, asked before anyone is asked whether to format it: 0 when
// nothing does, else the code formatDrive would answer for it (1006 no such drive, 5 not removable, 32 in
// use: it, a part of it or what lies in its bytes mounted, a loop device reading it, someone holding it, or
// its use that cannot be told). With `target`, what was checked is held there for formatDrive.
KV_API int formatRefusal(char letter);
KV_API int formatRefusal(char letter, FormatTarget& target);

// Formats the drive a check judged (formatRefusal's target) by running mkfs.fat, mkfs.exfat or mkntfs with
// an argument list (never a shell string). fileSystem: "FAT", "FAT32", "exFAT" or "NTFS". The drive is
// checked again as formatRefusal checks it, and its name must still lead to the very device or image the
// first check judged, and a block device must still show the medium it showed then (the same mark: disk
// sequence number, size, partition start, loop file and window), else nothing is written (1006). The
// formatter is handed that object itself, as the held descriptor (/proc/self/fd/3 in its own process), never
// the name: whatever the name leads to later, it writes what was judged. Nothing else may claim a block device while the formatter writes it: the kernel's
// exclusive claim is held through mkntfs's run (it opens the device without one), and mkfs.fat and
// mkfs.exfat take it themselves as they open it (a mount that comes first makes them fail). A block device
// is also kept open by us through the formatter's run, so a loop device cannot be detached and set up again
// under it, and its medium is looked at once more right before the formatter starts and once it has ended:
// a medium changed by then (a card swapped in its reader) is refused before, or makes the format a failure
// after (1006: what was written is another medium's). A loop device or mount that took the drive while it
// was written makes the format a failure (32), since what it reads was half-written. Returns 0 or a Windows
// code.
KV_API int formatDrive(const FormatTarget& target, const std::string& fileSystem, const std::string& label, bool quick);
// The same for a drive checked now, with nobody asked in between.
KV_API int formatDrive(char letter, const std::string& fileSystem, const std::string& label, bool quick);

}  // namespace kv::platform
