// An in-memory disk source that counts its transfers and fails on demand, for cache and walk tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "frame/disk_source.h"

namespace kv::test {

class FakeSource : public frame::CDiskSource {
public:
    explicit FakeSource(std::vector<uint8_t> medium, uint32_t sectorSize = 512)
        : m_Medium(std::move(medium)), m_SectorBytes(sectorSize) {}

    int Open() override { m_bOpen = true; ++opens; return 0; }
    int Close() override { if (m_bOpen) ++closes; m_bOpen = false; return 0; }
    bool IsOpen() const override { return m_bOpen; }
    int ReadRun(uint64_t sector, std::span<uint8_t> out) override {
        ++reads;
        lastReadBytes = out.size();
        if (failSectors.count(sector) != 0) return failCode;
        const uint64_t offset = sector * m_SectorBytes;
        std::fill(out.begin(), out.end(), 0);
        if (offset >= m_Medium.size()) return zerosBeyondEnd ? 0 : 23;
        const size_t length = std::min<uint64_t>(out.size(), m_Medium.size() - offset);
        std::memcpy(out.data(), m_Medium.data() + offset, length);
        return 0;
    }
    int WriteSector(uint64_t sector, std::span<const uint8_t> data, uint16_t) override {
        ++writes;
        const uint64_t offset = sector * m_SectorBytes;
        if (offset + m_SectorBytes > m_Medium.size()) return 6;
        std::memcpy(m_Medium.data() + offset, data.data(), m_SectorBytes);
        return 0;
    }

    std::vector<uint8_t>& medium() { return m_Medium; }
    int reads = 0, writes = 0, opens = 0, closes = 0;
    size_t lastReadBytes = 0;
    std::set<uint64_t> failSectors;
    int failCode = 23;
    bool zerosBeyondEnd = false;  // a large volume of which only the start is held

private:
    std::vector<uint8_t> m_Medium;
    uint32_t m_SectorBytes;
    bool m_bOpen = false;
};

// A medium of `count` sectors, each filled with its own number.
inline std::vector<uint8_t> numberedSectors(size_t count, uint32_t sectorSize = 512) {
    std::vector<uint8_t> medium(count * sectorSize);
    for (size_t s = 0; s < count; ++s) std::fill_n(medium.begin() + s * sectorSize, sectorSize, static_cast<uint8_t>(s));
    return medium;
}

}  // namespace kv::test
