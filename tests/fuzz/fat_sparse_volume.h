// A FAT32 volume of 65,600 one-sector clusters held in memory for the fuzzers: a fixed boot sector, the
// first FAT sectors and the first data clusters from the input, zeros everywhere else.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fat32/fat32_filesystem.h"

namespace kv::fuzz {

constexpr uint32_t kReserved = 32;
constexpr uint32_t kFatSectors = 520;  // 65,600 + 2 entries of 4 bytes
constexpr uint32_t kClusters = 65600;
constexpr uint32_t kFirstData = kReserved + 2 * kFatSectors;

class SparseSource : public kv::frame::CDiskSource {
public:
    SparseSource(std::vector<uint8_t> boot, std::vector<uint8_t> fat, std::vector<uint8_t> data)
        : m_Boot(std::move(boot)), m_Fat(std::move(fat)), m_Data(std::move(data)) {}
    int Open() override { return 0; }
    int Close() override { return 0; }
    bool IsOpen() const override { return true; }
    int ReadRun(uint64_t sector, std::span<uint8_t> out) override {
        std::memset(out.data(), 0, out.size());  // std::fill is a byte loop in an instrumented build
        for (size_t done = 0; done < out.size(); done += 512, ++sector) {
            const std::vector<uint8_t>* region = nullptr;
            uint64_t index = 0;
            if (sector == 0) region = &m_Boot;
            else if (sector >= kReserved && sector < kReserved + kFatSectors) region = &m_Fat, index = sector - kReserved;
            else if (sector >= kFirstData) region = &m_Data, index = sector - kFirstData;
            if (!region || index * 512 >= region->size()) continue;
            const size_t length = std::min<size_t>({512, region->size() - index * 512, out.size() - done});
            std::memcpy(out.data() + done, region->data() + index * 512, length);
        }
        return 0;
    }
    int WriteSector(uint64_t, std::span<const uint8_t>, uint16_t) override { return 0; }

private:
    std::vector<uint8_t> m_Boot, m_Fat, m_Data;
};

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Attaches the volume to fs and reads its boot sector; false when the volume was refused.
inline bool attachSparseVolume(kv::fat::CFAT32FileSystem& fs, std::vector<uint8_t> fat, std::vector<uint8_t> clusters) {
    std::vector<uint8_t> boot(512, 0);
    put16(boot, 11, 512);
    boot[13] = 1;
    put16(boot, 14, kReserved);
    boot[16] = 2;
    boot[21] = 0xF8;
    put32(boot, 32, kFirstData + kClusters);
    put32(boot, 36, kFatSectors);
    put32(boot, 44, 2);
    fs.AttachSource(std::make_shared<SparseSource>(std::move(boot), std::move(fat), std::move(clusters)));
    return fs.ReadBootSector() == 0;
}

}  // namespace kv::fuzz
