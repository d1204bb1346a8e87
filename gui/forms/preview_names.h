// The preview's name rules: which found files are camera raw, which the picture loader shows, where the
// raw preview's thumbnail lies, and the unique name each preview copy gets. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gui {

// A camera-raw photo by its three-letter extension (NEF, CR2, ORF, KDC, PEF, DCR, MRW, X3F, RAF, MOS, RAW,
// SRF, CRW, SR2, DNG), without regard to case.
bool IsRawFile(std::string_view name);

// False when the picture loader shows the file: a three-letter extension BMP, WMF, PNG, GIF, JPG, TIF, PPM,
// PSD or PAM, or a four-letter one ending in IFF or PEG (TIFF, JPEG); true for every other name and for
// names of fewer than five characters.
bool CanNotShowPreview(std::string_view name);

// The raw preview's thumbnail for its result code, in `tempFolder` (which ends in '/'): the name up to its
// last dot followed by ".thumb.jpg" (1111), ".thumb.psd" (2222), ".thumb.pgm" (3333), ".thumb.ppm" (4444) or
// ".thumb.pam" (5555); empty for any other code.
std::string thumbnailPath(const std::string& tempFolder, std::string_view name, int result);

// The name of one preview's copy: "preview-<serial>-" and the last component of the found file's name
// made safe, so two previews never share a file and no name from a medium leaves the folder.
std::string previewCopyName(uint64_t serial, std::string_view foundName);

// Removes the copy and every thumbnail the raw preview may have left for it; true when nothing of them
// is left.
bool removePreviewFiles(const std::string& tempFolder, const std::string& copyName);

}  // namespace kv::gui
