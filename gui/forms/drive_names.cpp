// The names of drives and disks in the lists: shell captions, devices and the rights they need.
#include "forms/drive_names.h"

#include "forms/scan_math.h"
#include "platform/text.h"
#include "volume/volume_details.h"

namespace kv::gui {
namespace {

// UTF-8 text from devices and labels becomes the UTF-16 the names are built from, through the
// platform's converter.
std::u16string utf16(std::string_view text) { return platform::utf8ToUtf16(text); }

// Every "%1" of the text replaced by the value.
std::u16string withValue(std::u16string text, std::u16string_view value) {
    constexpr std::u16string_view kMark = u"%1";
    // The next search starts after the inserted value, so a device path that itself contains "%1"
    // is not replaced again; "Reading %1 needs rights" with "/dev/sdb" gives "Reading /dev/sdb
    // needs rights".
    for (size_t at = text.find(kMark); at != std::u16string::npos; at = text.find(kMark, at + value.size()))
        text.replace(at, kMark.size(), value);
    return text;
}

void addRights(DriveNaming& naming, const platform::DeviceEntry& entry, platform::DeviceAccess access,
               const DriveWords& words) {
    // Only the udisks and needs-rights cases add a note; any other access leaves both fields
    // empty, and line() and hint() then leave them out.
    if (access == platform::DeviceAccess::ViaUdisks) {
        naming.rights = words.rightsAsked;
        naming.rightsSentence = withValue(words.rightsAskedLong, utf16(entry.path));
    } else if (access == platform::DeviceAccess::NeedsRights) {
        naming.rights = words.rightsNoService;
        naming.rightsSentence = withValue(words.rightsNoServiceLong, utf16(entry.path));
    }
}

}  // namespace

std::u16string DriveNaming::line() const {
    // With rights empty, "KVCARD (E:)" and "/dev/sdb1, 3.73 GB" give "KVCARD (E:)  –  /dev/sdb1,
    // 3.73 GB".
    std::u16string text = caption + u"  \u2013  " + device;
    if (!rights.empty()) text += u"  (" + rights + u")";
    return text;
}

std::u16string DriveNaming::hint() const {
    std::u16string text = caption + u"\n" + device;
    if (!rightsSentence.empty()) text += u"\n" + rightsSentence;
    return text;
}

std::u16string deviceText(const platform::DeviceEntry& entry) {
    std::u16string text = utf16(entry.path);
    // The disk displays' sizes (GB, MB below 1 GB); a tiny image in whole KB rather than "0 MB".
    constexpr uint64_t kMegabyte = 1024 * 1024;
    // A size of 0 adds nothing; below 1 MiB it rounds up to whole KB, so 1500 bytes gives (1500 +
    // 1023) / 1024 = 2 KB.
    if (entry.bytes >= kMegabyte) text += u", " + utf16(diskSizeText(entry.bytes, 1));
    else if (entry.bytes != 0) text += u", " + utf16(std::to_string((entry.bytes + 1023) / 1024)) + u" KB";
    return text;
}

DriveNaming nameDrive(char letter, const platform::DeviceEntry& entry, std::string_view label,
                      platform::DeviceAccess access, const DriveWords& words) {
    DriveNaming naming;
    const std::u16string shownLabel = utf16(volume::cleanLabel(utf16(label)));
    // A label that is empty after cleaning falls back to the removable or local disk word, chosen
    // by the entry's removable flag.
    const std::u16string& name = !shownLabel.empty() ? shownLabel : entry.removable ? words.removableDisk : words.localDisk;
    naming.caption = name + u" (" + static_cast<char16_t>(letter) + u":)";
    naming.device = deviceText(entry);
    addRights(naming, entry, access, words);
    return naming;
}

std::optional<int> diskNumberOf(std::string_view name) {
    constexpr std::string_view prefix = "PhysicalDrive";
    // The bare prefix and any name not starting with it are rejected before the digits are read.
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size()) return std::nullopt;
    int number = 0;
    for (const char c : name.substr(prefix.size())) {
        // Stopping once the number passes 100000 keeps the next step within int (at most 1000009);
        // leading zeros count, so "PhysicalDrive007" gives 7, and "PhysicalDrive1a" gives nothing.
        if (c < '0' || c > '9' || number > 100000) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

DriveNaming nameDisk(const platform::DeviceEntry& entry, platform::DeviceAccess access, const DriveWords& words) {
    DriveNaming naming;
    naming.caption = utf16(entry.name);
    naming.device = deviceText(entry);
    addRights(naming, entry, access, words);
    return naming;
}

}  // namespace kv::gui
