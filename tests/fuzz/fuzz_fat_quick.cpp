// Fuzzes the quick scan: the "." recogniser over the input as a block of clusters of any size, then the
// whole scan and a lookup by path on a FAT32 volume of 65,600 one-sector clusters whose first data
// clusters and first FAT sectors come from the input.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/quick_scan.h"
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

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = v >> (8 * i); }

void ignoreReport(const kv::QuickScanReport&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The recogniser: the first byte chooses the cluster size, the rest is the block.
    if (size > 0) {
        std::vector<uint64_t> indexes;
        const uint32_t bytesPerCluster = data[0] == 0 ? 0 : (data[0] % 64) + 1;
        kv::fat::findDotClusters(std::span<const uint8_t>(data + 1, size - 1), bytesPerCluster, indexes);
        for (uint64_t index : indexes) {
            if (index * bytesPerCluster >= size - 1) __builtin_trap();
            kv::fat::startsWithDotEntry(std::span<const uint8_t>(data + 1 + index * bytesPerCluster, size - 1 - index * bytesPerCluster));
        }
    }

    std::vector<uint8_t> boot(512, 0);
    put16(boot, 11, 512);
    boot[13] = 1;
    put16(boot, 14, kReserved);
    boot[16] = 2;
    boot[21] = 0xF8;
    put32(boot, 32, kFirstData + kClusters);
    put32(boot, 36, kFatSectors);
    put32(boot, 44, 2);
    // The first 4 KiB of input are the first data clusters (short inputs reach the folders), the rest the
    // start of the FAT.
    const size_t dataBytes = std::min<size_t>(size, 4096);
    std::vector<uint8_t> clusters(data, data + dataBytes);
    std::vector<uint8_t> fat(data + dataBytes, data + size);
    kv::fat::CFAT32FileSystem fs;
    fs.AttachSource(std::make_shared<SparseSource>(std::move(boot), std::move(fat), std::move(clusters)));
    if (fs.ReadBootSector() != 0) return 0;
    fs.RunQuickScan(&ignoreReport);
    // The lookup walks the same hostile folders by name.
    uint64_t sector = 0;
    uint32_t offset = 0;
    std::string chain;
    fs.FindFileByPath("A\\B\\C", &sector, &offset, &chain);
    return 0;
}
