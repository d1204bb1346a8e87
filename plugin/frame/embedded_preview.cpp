// The JPEG preview a camera file embeds, found by the TIFF structure walk.
#include "frame/embedded_preview.h"

#include "kelvane/tiff.h"

namespace kv::frame {

EmbeddedPreview findEmbeddedPreview(const ByteReader& byteAt) {
    const auto found = tiff::walkStructure(tiff::Walker(byteAt), tiff::Mode::EmbeddedJpeg);
    if (!found) return {};
    return {found->jpegOffset, found->jpegLength};
}

}  // namespace kv::frame
