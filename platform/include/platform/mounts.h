// The mount table: which file systems are mounted where, and from which device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/export.h"

namespace kv::platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system that is mounted there ("/" for all of it)
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Parses the text of /proc/self/mountinfo (the octal escapes of blanks and backslashes undone); lines
// that do not have the form are skipped.
KV_API std::vector<MountEntry> parseMountInfo(std::string_view text);

// Reads a mount table in the form of /proc/self/mountinfo (this process's by default); false when it
// cannot be read (then nothing can be said of any device, and callers that are about to write refuse:
// platform/drive_holds.h is the rule they ask).
KV_API bool readMountTable(std::vector<MountEntry>& mounts, const std::string& path = "/proc/self/mountinfo");

}  // namespace kv::platform
