// fsfat32's own FAT export: the deep scan of a physical disk's sectors, which fsfat16 and fsfat12 leave to it.
#include <type_traits>

#include "fat/fat_app.h"
#include "kelvane/export.h"

using kv::fat::theFatFileSystem;
using kv::frame::guardedExport;

KV_EXPORT int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint64_t sectorCount, const char* partitionName,
                                 uint64_t firstSector, kv::SectorScanCallback report) {
    return guardedExport(kv::kReadError, [&] {
        return theFatFileSystem().PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount,
                                                     partitionName ? partitionName : "", firstSector, report);
    });
}

static_assert(std::is_same_v<decltype(&PhysicalSectorScan), kv::plugin::PhysicalSectorScan>);
