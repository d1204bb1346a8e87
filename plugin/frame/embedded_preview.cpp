// The IFD walk that finds a camera file's embedded JPEG preview.
#include "frame/embedded_preview.h"

#include <unordered_set>

namespace kv::frame {

namespace {
constexpr int kMaxIfds = 1000;
constexpr uint32_t kTagJpegOffset = 513;
constexpr uint32_t kTagJpegLength = 514;
}  // namespace

EmbeddedPreview findEmbeddedPreview(const ByteReader& byteAt) {
    EmbeddedPreview found;
    bool bigEndian = false;
    auto load = [&](uint64_t offset, int width, uint32_t& value) {
        value = 0;
        for (int i = 0; i < width; ++i) {
            uint8_t b = 0;
            if (!byteAt(offset + static_cast<uint64_t>(i), b)) return false;
            value = bigEndian ? (value << 8) | b : value | (uint32_t{b} << (8 * i));
        }
        return true;
    };
    uint32_t order = 0;
    if (!load(0, 2, order)) return found;
    if (order == 0x4D4D) {
        bigEndian = true;
    } else if (order != 0x4949) {
        return found;
    }
    uint32_t ifd = 0;
    if (!load(4, 4, ifd)) return found;
    std::unordered_set<uint32_t> visited;
    for (int walked = 0; walked < kMaxIfds && ifd != 0 && visited.insert(ifd).second; ++walked) {
        uint32_t count = 0;
        if (!load(ifd, 2, count)) break;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = uint64_t{ifd} + 2 + uint64_t{i} * 12;
            uint32_t tag = 0;
            uint32_t value = 0;
            if (!load(entry, 2, tag) || !load(entry + 8, 4, value)) return found;
            if (tag == kTagJpegOffset) found.offset = value;
            if (tag == kTagJpegLength) found.length = value;
        }
        if (!load(uint64_t{ifd} + 2 + uint64_t{count} * 12, 4, ifd)) break;
    }
    return found;
}

}  // namespace kv::frame
