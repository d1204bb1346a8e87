// JPEG frame and EXIF parsing for picconv: bounded walks over a span, no casts, no recursion.
#include "photoinfo.h"

#include <algorithm>

#include "kelvane/bytes.h"
#include "kelvane/tiff.h"

namespace kv::raw {
namespace {

constexpr size_t kMaxSegments = 4096;      // a JPEG header never has more marker segments than this
constexpr size_t kMaxIfdEntries = 1024;    // IFD0 and the EXIF IFD of a photo hold a few dozen
constexpr size_t kMaxText = 256;           // longer EXIF texts are cut

struct TiffReader {
    std::span<const uint8_t> bytes;
    bool bigEndian = false;

    bool has(size_t offset, size_t length) const { return offset <= bytes.size() && length <= bytes.size() - offset; }
    uint16_t u16(size_t at) const { return load16(bytes, at, bigEndian); }
    uint32_t u32(size_t at) const { return load32(bytes, at, bigEndian); }
    // An ASCII value: inline when it fits in 4 bytes, else at the offset the entry names.
    std::string text(size_t entry, uint32_t count) const {
        size_t at = entry + 8;
        if (count > 4) {
            at = u32(entry + 8);
        }
        const size_t length = std::min<size_t>(count, kMaxText);
        if (!has(at, length)) {
            return {};
        }
        std::string out;
        for (size_t i = 0; i < length && bytes[at + i] != 0; ++i) {
            out.push_back(char(bytes[at + i]));
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    }
};

constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagModel = 0x0110;
constexpr uint16_t kTagDateTime = 0x0132;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeLong = 4;

// Visits the entries of the IFD at offset, as many as lie inside the bytes (at most kMaxIfdEntries).
template <typename Visit>
void walkIfd(tiff::Walker& walker, uint32_t offset, Visit visit) {
    walker.walkIfd(
        offset,
        [&](const tiff::Entry& entry) {
            visit(static_cast<size_t>(entry.at), entry.tag, entry.type, entry.count);
            return true;
        },
        kMaxIfdEntries);
}

}  // namespace

bool parseExifTiff(std::span<const uint8_t> bytes, PhotoInfo& info) {
    tiff::Walker walker(tiff::spanSource(bytes));
    if (!walker.readHeader() || walker.magic() != 42) {
        return false;
    }
    const TiffReader tiff{bytes, walker.bigEndian()};
    std::string dateTime;
    uint32_t exifIfd = 0;
    walkIfd(walker, walker.firstIfd(), [&](size_t entry, uint16_t tag, uint16_t type, uint32_t count) {
        if (type == kTypeAscii && tag == kTagMake) {
            info.maker = tiff.text(entry, count);
        } else if (type == kTypeAscii && tag == kTagModel) {
            info.model = tiff.text(entry, count);
        } else if (type == kTypeAscii && tag == kTagDateTime) {
            dateTime = tiff.text(entry, count);
        } else if (tag == kTagExifIfd && type == kTypeLong && count == 1) {
            exifIfd = tiff.u32(entry + 8);
        }
    });
    if (exifIfd != 0) {
        walkIfd(walker, exifIfd, [&](size_t entry, uint16_t tag, uint16_t type, uint32_t count) {
            if (type == kTypeAscii && tag == kTagDateTimeOriginal) {
                info.dateTaken = tiff.text(entry, count);
            }
        });
    }
    if (info.dateTaken.empty()) {
        info.dateTaken = dateTime;
    }
    return true;
}

std::optional<PhotoInfo> parseJpegInfo(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        return std::nullopt;
    }
    PhotoInfo info;
    bool haveFrame = false;
    bool haveExif = false;
    size_t pos = 2;
    for (size_t segments = 0; segments < kMaxSegments; ++segments) {
        while (pos < bytes.size() && bytes[pos] == 0xFF && pos + 1 < bytes.size() && bytes[pos + 1] == 0xFF) {
            ++pos;   // fill bytes before a marker
        }
        if (pos >= bytes.size() || bytes.size() - pos < 2 || bytes[pos] != 0xFF) {
            break;
        }
        const uint8_t marker = bytes[pos + 1];
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;   // no length follows these
        }
        if (marker == 0xD9 || marker == 0xDA || bytes.size() - pos < 2) {
            break;      // end of image, start of scan, or cut short
        }
        const size_t length = be16(bytes, pos);
        if (length < 2 || length > bytes.size() - pos) {
            break;
        }
        const auto segment = bytes.subspan(pos + 2, length - 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !haveFrame && segment.size() >= 5) {
            info.height = be16(segment, 1);
            info.width = be16(segment, 3);
            haveFrame = true;
        } else if (marker == 0xE1 && !haveExif && segment.size() >= 6 &&
                   std::equal(segment.begin(), segment.begin() + 6, "Exif\0\0")) {
            haveExif = parseExifTiff(segment.subspan(6), info);
        }
        pos += length;
    }
    if (!haveFrame || info.width <= 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace kv::raw
