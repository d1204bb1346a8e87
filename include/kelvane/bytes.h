// Little- and big-endian loads from byte spans, the one reader every parser of on-medium data uses.
//
// The plain forms never read outside the span: a byte past its end loads as zero, so a parser that
// checked its bounds gets the value and one that did not gets zeros, never another object's memory. The
// checked forms (`checkedLe32` ...) answer nothing when the field does not lie wholly inside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kv {

// True when `width` bytes at `offset` lie inside `bytes` (offset compared first, nothing added before).
inline bool fits(std::span<const uint8_t> bytes, size_t offset, size_t width) {
    return offset <= bytes.size() && width <= bytes.size() - offset;
}

namespace detail {
template <typename T, bool BigEndian>
T load(std::span<const uint8_t> bytes, size_t offset) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t at = BigEndian ? i : sizeof(T) - 1 - i;   // most significant byte first
        const T byte = offset <= bytes.size() && at < bytes.size() - offset ? bytes[offset + at] : 0;
        value = static_cast<T>((value << 8) | byte);
    }
    return value;
}
template <typename T, bool BigEndian>
std::optional<T> checkedLoad(std::span<const uint8_t> bytes, size_t offset) {
    if (!fits(bytes, offset, sizeof(T))) return std::nullopt;
    return load<T, BigEndian>(bytes, offset);
}
}  // namespace detail

inline uint16_t le16(std::span<const uint8_t> b, size_t offset) { return detail::load<uint16_t, false>(b, offset); }
inline uint32_t le32(std::span<const uint8_t> b, size_t offset) { return detail::load<uint32_t, false>(b, offset); }
inline uint64_t le64(std::span<const uint8_t> b, size_t offset) { return detail::load<uint64_t, false>(b, offset); }
inline uint16_t be16(std::span<const uint8_t> b, size_t offset) { return detail::load<uint16_t, true>(b, offset); }
inline uint32_t be32(std::span<const uint8_t> b, size_t offset) { return detail::load<uint32_t, true>(b, offset); }
inline uint64_t be64(std::span<const uint8_t> b, size_t offset) { return detail::load<uint64_t, true>(b, offset); }

inline std::optional<uint16_t> checkedLe16(std::span<const uint8_t> b, size_t offset) {
    return detail::checkedLoad<uint16_t, false>(b, offset);
}
inline std::optional<uint32_t> checkedLe32(std::span<const uint8_t> b, size_t offset) {
    return detail::checkedLoad<uint32_t, false>(b, offset);
}
inline std::optional<uint64_t> checkedLe64(std::span<const uint8_t> b, size_t offset) {
    return detail::checkedLoad<uint64_t, false>(b, offset);
}
inline std::optional<uint16_t> checkedBe16(std::span<const uint8_t> b, size_t offset) {
    return detail::checkedLoad<uint16_t, true>(b, offset);
}
inline std::optional<uint32_t> checkedBe32(std::span<const uint8_t> b, size_t offset) {
    return detail::checkedLoad<uint32_t, true>(b, offset);
}

// Loads in an order chosen at run time (TIFF's "II" or "MM").
inline uint16_t load16(std::span<const uint8_t> b, size_t offset, bool bigEndian) {
    return bigEndian ? be16(b, offset) : le16(b, offset);
}
inline uint32_t load32(std::span<const uint8_t> b, size_t offset, bool bigEndian) {
    return bigEndian ? be32(b, offset) : le32(b, offset);
}

// Stores for the few places that write a field back (FAT entries, test fixtures).
inline void storeLe16(std::span<uint8_t> b, size_t offset, uint16_t value) {
    for (size_t i = 0; i < 2 && offset + i < b.size(); ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void storeLe32(std::span<uint8_t> b, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4 && offset + i < b.size(); ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace kv
