// Fuzzes the boot-sector classifier with any bytes: it must never read outside the span and always answer a
// type with the invariants detection relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "detect.h"
#include "kelvane/codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::engine::BootSectorInfo info = kv::engine::parseBootSector(std::span<const uint8_t>(data, size));
    if (size < kv::engine::kBootSectorSize) {
        if (info.fsType != kv::kFsNone) std::abort();
        return 0;
    }
    if (info.fsType < kv::kFsFat12 || info.fsType > kv::kFsExfat) std::abort();
    // A FAT type follows from the cluster count, and no data area means no clusters.
    if (info.fsType == kv::kFsFat12 && info.clusterCount >= 4085) std::abort();
    if (info.fsType == kv::kFsFat32 && info.clusterCount < 65525) std::abort();
    if (info.sectorsPerCluster == 0 && info.fsType <= kv::kFsFat32 && info.clusterCount != 0) std::abort();
    if (info.label.back() != '\0' || info.fileSystem.back() != '\0') std::abort();
    return 0;
}
