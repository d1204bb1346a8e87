// Fuzzes the deleted-file walk: a FAT32 volume of 65,600 one-sector clusters whose first FAT sectors and
// first data clusters come from the input; everything else reads as zeros.
#include "fat_sparse_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first 2 KiB of input are the start of the FAT, the rest the first data clusters.
    const size_t fatBytes = std::min<size_t>(size, 2048);
    kv::fat::CFAT32FileSystem fs;
    if (!kv::fuzz::attachSparseVolume(fs, std::vector<uint8_t>(data, data + fatBytes),
                                      std::vector<uint8_t>(data + fatBytes, data + size)))
        return 0;
    fs.ScanDrive();
    return 0;
}
