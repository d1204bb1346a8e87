// Feeds picconv's JPEG frame and EXIF parsers arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "photoinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)kv::raw::parseJpegInfo(bytes);
    kv::raw::PhotoInfo info;
    (void)kv::raw::parseExifTiff(bytes, info);
    return 0;
}
