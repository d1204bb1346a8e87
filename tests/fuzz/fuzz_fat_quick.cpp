// Fuzzes the quick scan: the "." recogniser over the input as a block of clusters of any size, then the
// whole scan and a lookup by path on a FAT32 volume of 65,600 one-sector clusters whose first data
// clusters and first FAT sectors come from the input.
#include "fat/quick_scan.h"
#include "fat_sparse_volume.h"

namespace {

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
        // FAT16's four rules over every cluster of the block.
        for (uint64_t at = 0; bytesPerCluster != 0 && at + bytesPerCluster <= size - 1; at += bytesPerCluster)
            (void)kv::fat::recogniseLostFolder(std::span<const uint8_t>(data + 1 + at, bytesPerCluster));
        (void)kv::fat::recogniseLostFolder(std::span<const uint8_t>(data, size));
    }

    // The first 4 KiB of input are the first data clusters (short inputs reach the folders), the rest the
    // start of the FAT.
    const size_t dataBytes = std::min<size_t>(size, 4096);
    kv::fat::CFAT32FileSystem fs;
    if (!kv::fuzz::attachSparseVolume(fs, std::vector<uint8_t>(data + dataBytes, data + size),
                                      std::vector<uint8_t>(data, data + dataBytes)))
        return 0;
    fs.RunQuickScan(&ignoreReport);
    // The lookup walks the same hostile folders by name.
    uint64_t sector = 0;
    uint32_t offset = 0;
    std::string chain;
    fs.FindFileByPath("A\\B\\C", &sector, &offset, &chain);
    return 0;
}
