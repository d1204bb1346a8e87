// The IFD walk that finds a camera file's embedded JPEG preview.
#include "frame/embedded_preview.h"

#include "kelvane/tiff.h"

namespace kv::frame {

namespace {
constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;
}  // namespace

EmbeddedPreview findEmbeddedPreview(const ByteReader& byteAt) {
    EmbeddedPreview found;
    tiff::Walker walker(byteAt);
    if (!walker.readHeader()) return found;
    // Later IFDs override earlier values; a walk cut short keeps what was found.
    walker.walkChain([&](const tiff::Entry& entry) {
        if (entry.tag == kTagJpegOffset) found.offset = entry.value;
        if (entry.tag == kTagJpegLength) found.length = entry.value;
        return true;
    });
    return found;
}

}  // namespace kv::frame
