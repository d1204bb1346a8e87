// Fuzzes the boot-sector checks and the layout computed from an accepted boot sector.
#include <cstdlib>
#include <span>

#include "fat/fat_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::fat;
    BootSector boot;
    if (!loadBootSector(std::span(data, size), boot)) return 0;
    for (const FatVariant* variant : {&kFat12Variant, &kFat16Variant, &kFat32Variant}) {
        VolumeLayout layout;
        if (computeLayout(boot, *variant, layout) != 0) continue;
        // What an accepted layout promises every walk.
        if (layout.bytesPerSector == 0 || layout.sectorsPerCluster == 0) std::abort();
        if (layout.firstDataSector >= layout.totalSectors) std::abort();
        if (layout.clusterCount > variant->maxClusters) std::abort();
        if (layout.clusterCount * layout.sectorsPerCluster > layout.totalSectors - layout.firstDataSector) std::abort();
    }
    return 0;
}
