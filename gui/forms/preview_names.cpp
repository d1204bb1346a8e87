// The preview's name rules.
#include "forms/preview_names.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>

#include "kelvane/codes.h"
#include "platform/safepath.h"

namespace kv::gui {
namespace {

// The comparison ignores ASCII case; the cast to unsigned char keeps toupper defined for bytes
// above 127.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The last three characters, when the fourth from the end is a dot.
bool threeLetterExtensionIn(std::string_view name, std::initializer_list<std::string_view> extensions) {
    // For example, "a.nef" has size 5, character 1 is the dot, and "nef" matches NEF. A name
    // without a dot in that place never matches.
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    const std::string_view last = name.substr(name.size() - 3);
    for (std::string_view extension : extensions)
        if (sameLetters(last, extension)) return true;
    return false;
}

// Both thumbnailPath and removePreviewFiles walk this table, so a code added here is also removed
// afterwards.
constexpr std::array<std::pair<int, const char*>, 5> kThumbnails{{{kPreviewJpeg, ".thumb.jpg"},
                                                                  {kPreviewPsd, ".thumb.psd"},
                                                                  {kPreviewPgm, ".thumb.pgm"},
                                                                  {kPreviewPpm, ".thumb.ppm"},
                                                                  {kPreviewPam, ".thumb.pam"}}};

std::string withoutExtension(std::string_view name) {
    // The cut is at the last dot only: "a.b.cr2" gives "a.b", and a name without a dot stays
    // whole.
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

bool IsRawFile(std::string_view name) {
    return threeLetterExtensionIn(name, {"NEF", "CR2", "ORF", "KDC", "PEF", "DCR", "MRW", "X3F", "RAF", "MOS", "RAW",
                                         "SRF", "CRW", "SR2", "DNG"});
}

bool CanNotShowPreview(std::string_view name) {
    if (name.size() < 5) return true;
    if (threeLetterExtensionIn(name, {"BMP", "WMF", "PNG", "GIF", "JPG", "TIF", "PPM", "PSD", "PAM"})) return false;
    // For example, in "x.tiff" the fifth character from the end is the dot and "iff" matches.
    if (name[name.size() - 5] == '.') {
        const std::string_view last = name.substr(name.size() - 3);
        if (sameLetters(last, "IFF") || sameLetters(last, "PEG")) return false;
    }
    return true;
}

std::string thumbnailPath(const std::string& tempFolder, std::string_view name, int result) {
    for (const auto& [code, suffix] : kThumbnails)
        if (code == result) return tempFolder + withoutExtension(name) + suffix;
    return {};
}

std::string previewCopyName(uint64_t serial, std::string_view foundName) {
    const std::vector<std::string> components = platform::safeComponents(foundName);
    // "preview" is used when safeComponents returns no component.
    std::string last = components.empty() ? std::string("preview") : components.back();
    // The name stays within a file system's 255 bytes: a long name keeps its end (the extension the
    // loader reads), cut where a UTF-8 character starts.
    constexpr size_t kKeptBytes = 200;
    if (last.size() > kKeptBytes) {
        size_t from = last.size() - kKeptBytes;
        while (from < last.size() && (static_cast<unsigned char>(last[from]) & 0xC0) == 0x80) ++from;
        last = last.substr(from);
    }
    return "preview-" + std::to_string(serial) + "-" + last;
}

bool removePreviewFiles(const std::string& tempFolder, const std::string& copyName) {
    bool clean = true;
    const auto remove = [&](const std::string& path) {
        // A file that does not exist counts as removed. Any other unlink error makes the result
        // false, but the remaining paths are still tried.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) clean = false;
    };
    remove(tempFolder + copyName);
    // thumbnailPath strips the copy name's extension just as showPreview did, so these paths match
    // the thumbnails that were looked up.
    for (const auto& [code, suffix] : kThumbnails) remove(thumbnailPath(tempFolder, copyName, code));
    return clean;
}

}  // namespace kv::gui
