// Fuzzes safeComponents: every component it gives must be a safe single name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/safepath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = kv::platform::safeComponents(input);
    // Even an empty input, or one made only of separators, must give at least one component, so an
    // empty list aborts.
    if (parts.empty()) std::abort();
    for (const std::string& part : parts) {
        if (part.empty() || part.size() > 255 || part == "." || part == "..") std::abort();
        // No slash or backslash, C0 control or DEL may be left inside a component.
        for (const char c : part)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
