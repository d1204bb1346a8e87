// Fuzzes the NTFS boot-sector checks: what an accepted boot sector promises every later computation.
#include <cstdlib>
#include <span>

#include "ntfs/ntfs_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::ntfs;
    const auto boot = parseBootSector(std::span(data, size));
    if (!boot) return 0;
    if (boot->bytesPerSector == 0 || boot->sectorsPerCluster == 0 || boot->clusterCount == 0) std::abort();
    if (boot->clusterBytes > kMaxClusterBytes || boot->clusterBytes % boot->bytesPerSector != 0) std::abort();
    if (boot->recordBytes < kMinRecordBytes || boot->recordBytes > kMaxRecordBytes) std::abort();
    if (boot->recordBytes % kFixupStride != 0 || boot->mftLcn >= boot->clusterCount) std::abort();
    return 0;
}
