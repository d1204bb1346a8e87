// Builds NTFS boot sectors and FILE records byte by byte, with their update-sequence arrays, so that a
// test can change one field of a known-good structure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv::ntfs::test {

// Writes the low `width` bytes of value little-endian, lowest first, so 512 at width 2 becomes
// 0x00 0x02; the vector must already reach offset + width.
inline void put(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A boot sector of 512-byte sectors, 8 sectors per cluster, 1024-byte records, MFT at cluster 4.
inline std::vector<uint8_t> bootSector(uint16_t bytesPerSector = 512, uint8_t clusterByte = 8,
                                       uint64_t totalSectors = 65536, uint64_t mftLcn = 4,
                                       uint8_t recordByte = 0xF6) {
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    std::memcpy(s.data() + 3, "NTFS    ", 8);
    put(s, 11, bytesPerSector, 2);
    s[13] = clusterByte;
    s[21] = 0xF8;
    put(s, 40, totalSectors, 8);
    put(s, 48, mftLcn, 8);
    // The MFT mirror sits at cluster 2, below the MFT at cluster 4 by default.
    put(s, 56, 2, 8);
    // Read as a signed byte, 0xF6 is -10, which NTFS takes as records of 2^10 = 1024 bytes rather
    // than a cluster count.
    s[64] = recordByte;
    s[68] = 1;
    put(s, 72, 0x1234567890ABCDEFull, 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Writes a record's update-sequence array as a writer does: each 512-byte stride's last two bytes are saved
// in the array and replaced by the sequence number. The header's array offset 0x30 and count are set.
inline void protectRecord(std::vector<uint8_t>& r, uint16_t usn) {
    // A 1024-byte record has 2 strides, so the array holds 3 entries: the sequence number at 0x30,
    // then one saved pair per stride.
    const size_t strides = r.size() / 512;
    put(r, 4, 0x30, 2);
    put(r, 6, strides + 1, 2);
    put(r, 0x30, usn, 2);
    for (size_t i = 0; i < strides; ++i) {
        const size_t tail = (i + 1) * 512 - 2;
        // The saved original tail of stride i goes to 0x32 + 2i before the tail is overwritten, so
        // a reader can restore it.
        r[0x32 + 2 * i] = r[tail];
        r[0x33 + 2 * i] = r[tail + 1];
        put(r, tail, usn, 2);
    }
}

// Attributes are laid out as byte blocks as each call is made, and build() joins them in that
// order.
class RecordBuilder {
public:
    explicit RecordBuilder(uint32_t size = 1024) : size_(size) {}
    RecordBuilder& flags(uint16_t value) { flags_ = value; return *this; }
    RecordBuilder& sequence(uint16_t value) { sequence_ = value; return *this; }
    RecordBuilder& base(uint64_t reference) { base_ = reference; return *this; }

    RecordBuilder& resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = {}) {
        const size_t nameBytes = 2 * name.size();
        // The resident header is 24 bytes, with the name right after it; the value starts at the
        // next multiple of 8. For a one-letter file name the value is 68 bytes at offset 24, so
        // the attribute is 96 bytes.
        const size_t valueOffset = align8(24 + nameBytes);
        std::vector<uint8_t> a(align8(valueOffset + value.size()), 0);
        header(a, type, false, name, 24);
        put(a, 16, value.size(), 4);
        put(a, 20, valueOffset, 2);
        if (!value.empty()) std::memcpy(a.data() + valueOffset, value.data(), value.size());
        attributes_.push_back(std::move(a));
        return *this;
    }

    RecordBuilder& nonResident(uint32_t type, const std::vector<uint8_t>& runs, uint64_t dataSize,
                               uint64_t allocated, uint16_t flags = 0, uint64_t lowestVcn = 0,
                               const std::u16string& name = {}) {
        const size_t nameBytes = 2 * name.size();
        const size_t runOffset = align8(64 + nameBytes);
        // The extra byte is the zero that ends the run list, already present because the vector is
        // zero-filled.
        std::vector<uint8_t> a(align8(runOffset + runs.size() + 1), 0);
        header(a, type, true, name, 64);
        put(a, 12, flags, 2);
        put(a, 16, lowestVcn, 8);
        // The last VCN assumes 4096-byte clusters: 8192 allocated bytes from VCN 0 give a last VCN
        // of 1.
        put(a, 24, allocated == 0 ? 0 : lowestVcn + allocated / 4096 - 1, 8);
        put(a, 32, runOffset, 2);
        put(a, 40, allocated, 8);
        put(a, 48, dataSize, 8);
        put(a, 56, dataSize, 8);
        std::memcpy(a.data() + runOffset, runs.data(), runs.size());
        attributes_.push_back(std::move(a));
        return *this;
    }

    RecordBuilder& fileName(uint64_t parentReference, const std::u16string& name, uint8_t nameSpace = 1,
                            uint64_t modified = 0) {
        // The fixed part is 66 bytes, then the name in UTF-16; byte 64 counts characters, not
        // bytes.
        std::vector<uint8_t> v(66 + 2 * name.size(), 0);
        put(v, 0, parentReference, 8);
        put(v, 8, modified, 8);
        put(v, 16, modified, 8);
        v[64] = static_cast<uint8_t>(name.size());
        v[65] = nameSpace;
        for (size_t i = 0; i < name.size(); ++i) put(v, 66 + 2 * i, name[i], 2);
        return resident(0x30, v);
    }

    // The record as written to the medium: the last two bytes of every 512 carry the sequence number.
    std::vector<uint8_t> build(uint16_t usn = 0x0007) const {
        std::vector<uint8_t> r(size_, 0);
        const size_t strides = size_ / 512;
        std::memcpy(r.data(), "FILE", 4);
        put(r, 4, 0x30, 2);
        put(r, 6, strides + 1, 2);
        put(r, 16, sequence_, 2);
        put(r, 18, 1, 2);
        // The first attribute follows the array, aligned to 8: for 1024 bytes, 0x30 + 6 = 0x36
        // rounds to 0x38.
        const size_t first = align8(0x30 + 2 * (strides + 1));
        put(r, 20, first, 2);
        put(r, 22, flags_, 2);
        put(r, 28, size_, 4);
        put(r, 32, base_, 8);
        size_t pos = first;
        for (const auto& a : attributes_) {
            std::memcpy(r.data() + pos, a.data(), a.size());
            pos += a.size();
        }
        // The end marker is four 0xFF bytes; the used size counts it plus four more bytes.
        put(r, pos, 0xFFFFFFFF, 4);
        put(r, 24, pos + 8, 4);
        // This must come last, after every attribute is copied, because it saves and replaces the
        // final two bytes of each stride, including any attribute bytes there.
        protectRecord(r, usn);
        return r;
    }

private:
    static size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }
    void header(std::vector<uint8_t>& a, uint32_t type, bool nonResident, const std::u16string& name,
                size_t nameOffset) {
        put(a, 0, type, 4);
        put(a, 4, a.size(), 4);
        a[8] = nonResident ? 1 : 0;
        a[9] = static_cast<uint8_t>(name.size());
        put(a, 10, nameOffset, 2);
        // Attribute ids count up from 0 in the order the attributes are added.
        put(a, 14, nextId_++, 2);
        for (size_t i = 0; i < name.size(); ++i) put(a, nameOffset + 2 * i, name[i], 2);
    }

    uint32_t size_;
    // Flag 1 marks the record in use; pass 0 for a deleted record.
    uint16_t flags_ = 1;
    uint16_t sequence_ = 1;
    uint64_t base_ = 0;
    mutable uint16_t nextId_ = 0;
    std::vector<std::vector<uint8_t>> attributes_;
};

}  // namespace kv::ntfs::test
