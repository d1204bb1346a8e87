// The mount table of /proc/self/mountinfo.
#include "platform/mounts.h"

#include <algorithm>
#include <cstdlib>

#include "internal.h"

namespace kv::platform {
namespace {

// The kernel writes a blank, tab, newline or backslash in a field as a backslash and three octal digits.
std::string unescapeMountField(std::string_view field) {
    // "\\040" becomes the character 4*8 = 32. A backslash not followed by three octal digits is
    // copied as it stands.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Splits on single blanks and drops the empty fields that runs of blanks would leave.
std::vector<std::string_view> mountInfoFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

// Each line is parsed on its own, and a line of the wrong shape, including an empty one, is
// skipped rather than ending the parse.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string_view> fields = mountInfoFields(text.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The separator sits at index 6 or later because the optional fields may be absent. It
        // must be followed by at least the type and the source.
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3)
            continue;
        MountEntry mount;
        const std::string_view device = fields[2];
        const size_t colon = device.find(':');
        if (colon == std::string_view::npos) continue;
        // A number that strtoul cannot read becomes 0.
        mount.major = static_cast<unsigned>(std::strtoul(std::string(device.substr(0, colon)).c_str(), nullptr, 10));
        mount.minor = static_cast<unsigned>(std::strtoul(std::string(device.substr(colon + 1)).c_str(), nullptr, 10));
        mount.root = unescapeMountField(fields[3]);
        mount.mountPoint = unescapeMountField(fields[4]);
        // The type is kept as read, while the source is unescaped.
        mount.fsType = std::string(separator[1]);
        mount.source = unescapeMountField(separator[2]);
        // The super options are optional; without them superOptions stays empty.
        if (fields.end() - separator > 3) mount.superOptions = std::string(separator[3]);
        mount.id = static_cast<unsigned>(std::strtoul(std::string(fields[0]).c_str(), nullptr, 10));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// With "rw,subvol=/a" and name "subvol", this returns "/a". A bare "rw" never matches because a
// value needs "=". The first match wins, and an empty option list yields nullopt.
std::optional<std::string> mountOption(const MountEntry& mount, std::string_view name) {
    // The kernel escapes a comma inside a value, so a plain comma always ends an option.
    const std::string_view options(mount.superOptions);
    size_t start = 0;
    while (start <= options.size()) {
        const size_t end = std::min(options.find(',', start), options.size());
        const std::string_view option = options.substr(start, end - start);
        if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 && option[name.size()] == '=')
            return unescapeMountField(option.substr(name.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

// mounts is cleared first, so a file that cannot be read leaves it empty. The file is read up to
// 16 MiB.
bool readMountTable(std::vector<MountEntry>& mounts, const std::string& path) {
    mounts.clear();
    std::string text;
    if (!detail::readSmallFile(path, text, 16 << 20)) return false;
    mounts = parseMountInfo(text);
    return true;
}

}  // namespace kv::platform
