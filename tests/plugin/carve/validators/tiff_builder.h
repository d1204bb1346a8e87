// Little TIFF files for the tests: a header, directories of chosen entries and blocks where they point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

class TiffBuilder {
public:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;   // the value field (an offset when the values do not fit)
    };

    // "II", 42, the first directory's offset.
    explicit TiffBuilder(uint32_t firstIfd = 8) : m_Bytes{'I', 'I', 42, 0} { put32(firstIfd); }

    // Writes a directory at `at` with `entries` and the link `next`.
    TiffBuilder& Ifd(uint32_t at, const std::vector<Entry>& entries, uint32_t next = 0) {
        Grow(at + 2 + 12 * entries.size() + 4);
        set16(at, static_cast<uint16_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint32_t e = at + 2 + 12 * static_cast<uint32_t>(i);
            set16(e, entries[i].tag);
            set16(e + 2, entries[i].type);
            set32(e + 4, entries[i].count);
            set32(e + 8, entries[i].value);
        }
        set32(at + 2 + 12 * static_cast<uint32_t>(entries.size()), next);
        return *this;
    }
    TiffBuilder& Text(uint32_t at, const std::string& text) {
        Grow(at + text.size() + 1);
        for (size_t i = 0; i < text.size(); ++i) m_Bytes[at + i] = static_cast<uint8_t>(text[i]);
        return *this;
    }
    TiffBuilder& At(uint32_t at, size_t bytes, uint8_t fill = 0x77) {
        Grow(at + bytes);
        for (size_t i = 0; i < bytes; ++i) m_Bytes[at + i] = fill;
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return m_Bytes; }

private:
    void Grow(size_t size) {
        if (m_Bytes.size() < size) m_Bytes.resize(size);
    }
    void put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void set16(size_t at, uint16_t v) {
        m_Bytes[at] = static_cast<uint8_t>(v);
        m_Bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> m_Bytes;
};

}  // namespace kv::test
