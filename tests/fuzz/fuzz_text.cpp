// Fuzzes the medium-text conversions: UTF-16 names, code page 437 short names and FAT time stamps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::platform;
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // UTF-8 made from anything converts back to UTF-16 and again to the same UTF-8.
    const std::string utf8 = utf16ToUtf8(units);
    if (utf16ToUtf8(utf8ToUtf16(utf8)) != utf8) std::abort();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (utf8ToCp437(cp437ToUtf8(bytes)) != bytes) std::abort();
    (void)utf8ToUtf16(bytes);  // arbitrary bytes as UTF-8

    if (size >= 4) {
        const int64_t t = fatTimeToTime(static_cast<uint16_t>(data[0] | (data[1] << 8)),
                                        static_cast<uint16_t>(data[2] | (data[3] << 8)));
        if (t != 0 && (t < 315532800 || t > 4354819198)) std::abort();
    }
    return 0;
}
