// The mount table: which file systems are mounted where, and from which device.
#pragma once

#include <optional>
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
    std::string superOptions;  // the file system's own options, as the kernel writes them (values escaped)
    unsigned id = 0;           // the mount's id, as /proc/PID/fdinfo's mnt_id names it
};

// Parses the text of /proc/self/mountinfo (the octal escapes of blanks and backslashes undone); lines
// that do not have the form are skipped.
KV_API std::vector<MountEntry> parseMountInfo(std::string_view text);

// The value of one of a mount's file-system options ("upperdir" of "rw,lowerdir=/a,upperdir=/b"), its
// escapes undone; nothing when the option is not there or has no value.
KV_API std::optional<std::string> mountOption(const MountEntry& mount, std::string_view name);

// Reads a mount table in the form of /proc/self/mountinfo (this process's by default); false when it
// cannot be read (then nothing can be said of any device, and callers that are about to write refuse:
// platform/drive_holds.h is the rule they ask).
KV_API bool readMountTable(std::vector<MountEntry>& mounts, const std::string& path = "/proc/self/mountinfo");

}  // namespace kv::platform
