// The case of a FAT short name as Windows shows it: byte 12 of a directory entry marks the base name
// and the extension as lower case (names such as "inner.txt" are stored upper case with these marks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

inline constexpr uint8_t kNtLowerBase = 0x08;
inline constexpr uint8_t kNtLowerExtension = 0x10;

// Lowers the marked parts of an 11-byte short name in place. Only ASCII letters have a case here; a
// first byte 0xE5 (deleted) or 0x05 (standing for 0xE5) is left as it is.
template <typename Byte>
void applyNtCase(Byte* name11, uint8_t ntCase) {
    const auto first = static_cast<uint8_t>(name11[0]);
    for (size_t i = (first == 0xE5 || first == 0x05) ? 1 : 0; i < 11; ++i) {
        const uint8_t mark = i < 8 ? kNtLowerBase : kNtLowerExtension;
        const auto c = static_cast<uint8_t>(name11[i]);
        if ((ntCase & mark) != 0 && c >= 'A' && c <= 'Z') name11[i] = static_cast<Byte>(c + 32);
    }
}

}  // namespace kv
