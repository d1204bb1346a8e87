// Feeds the embedded-preview IFD walk arbitrary file bytes.
#include <cstddef>
#include <cstdint>

#include "frame/embedded_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kv::frame::findEmbeddedPreview([&](uint64_t offset, uint8_t& out) {
        if (offset >= size) return false;
        out = data[offset];
        return true;
    });
    return 0;
}
