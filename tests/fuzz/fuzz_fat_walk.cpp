// Fuzzes the deleted-file walk: a FAT32 volume of 65,600 one-sector clusters whose first FAT sectors and
// first data clusters come from the input; everything else reads as zeros.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fat32/fat32_filesystem.h"

namespace {

constexpr uint32_t kReserved = 32;
constexpr uint32_t kFatSectors = 520;  // 65,600 + 2 entries of 4 bytes
constexpr uint32_t kClusters = 65600;
constexpr uint32_t kFirstData = kReserved + 2 * kFatSectors;

class SparseSource : public kv::fat::CDiskSource {
public:
    SparseSource(std::vector<uint8_t> boot, std::vector<uint8_t> fat, std::vector<uint8_t> data)
        : m_Boot(std::move(boot)), m_Fat(std::move(fat)), m_Data(std::move(data)) {}
    int Open() override { return 0; }
    int Close() override { return 0; }
    bool IsOpen() const override { return true; }
    int ReadRun(uint64_t sector, std::span<uint8_t> out) override {
        std::fill(out.begin(), out.end(), 0);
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

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = v >> (8 * i); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> boot(512, 0);
    put16(boot, 11, 512);
    boot[13] = 1;
    put16(boot, 14, kReserved);
    boot[16] = 2;
    boot[21] = 0xF8;
    put32(boot, 32, kFirstData + kClusters);
    put32(boot, 36, kFatSectors);
    put32(boot, 44, 2);
    // The first 2 KiB of input are the start of the FAT, the rest the first data clusters.
    const size_t fatBytes = std::min<size_t>(size, 2048);
    std::vector<uint8_t> fat(data, data + fatBytes);
    std::vector<uint8_t> clusters(data + fatBytes, data + size);
    kv::fat::CFAT32FileSystem fs;
    fs.AttachSource(std::make_shared<SparseSource>(std::move(boot), std::move(fat), std::move(clusters)));
    if (fs.ReadBootSector() != 0) return 0;
    fs.ScanDrive();
    return 0;
}
