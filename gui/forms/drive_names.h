// How the window names a drive or disk wherever it lists one: the caption the desktop would give it, the
// device or image behind it with its size, and the rights reading it needs. Qt-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/udisks.h"

namespace kv::gui {

// The words of the language of the run that the names are made of.
struct DriveWords {
    std::u16string localDisk;           // "Local Disk"
    std::u16string removableDisk;       // "Removable Disk"
    std::u16string rightsAsked;         // the list's short note when the desktop will ask for rights
    std::u16string rightsNoService;     // ... and when nobody can be asked
    std::u16string rightsAskedLong;     // the sentence, "%1" standing for the device
    std::u16string rightsNoServiceLong;
};

struct DriveNaming {
    std::u16string caption;   // "KVCARD (E:)", "Removable Disk (E:)", "PhysicalDrive1"
    std::u16string device;    // "/dev/sdb1, 3.73 GB"; the path alone when the size is unknown
    std::u16string rights;    // empty, or the short note
    std::u16string rightsSentence;  // empty, or which device needs rights and who will ask for them

    // One line for a drop-down list: caption, device and the note.
    std::u16string line() const;
    // The hint of a row: caption, device and the sentence, one to a line (plain text).
    std::u16string hint() const;
};

// "/dev/sdb1, 3.73 GB".
std::u16string deviceText(const platform::DeviceEntry& entry);

// A drive letter's caption: the label with the letter, or the kind of drive with the letter.
DriveNaming nameDrive(char letter, const platform::DeviceEntry& entry, std::string_view label,
                      platform::DeviceAccess access, const DriveWords& words);
// The number of a disk's name, "PhysicalDrive12" -> 12 (every digit counts); empty for any other name.
std::optional<int> diskNumberOf(std::string_view name);

// A whole disk: its "PhysicalDriveN" name.
DriveNaming nameDisk(const platform::DeviceEntry& entry, platform::DeviceAccess access, const DriveWords& words);

}  // namespace kv::gui
