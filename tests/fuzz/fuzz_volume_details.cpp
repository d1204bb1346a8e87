// Boot sectors and FSInfo sectors of any content: the drive page's details never read outside the sector
// and never claim more free clusters than the volume has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "forms/volume_details.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    kv::gui::VolumeDetails details = kv::gui::parseBootSector(bytes.first(std::min<size_t>(size, 4096)));
    if (details.fsType == 0 && !details.fsName.empty()) std::abort();
    if (size > 512) kv::gui::applyFsInfo(details, bytes.subspan(512));
    if (details.freeClusters && *details.freeClusters > details.totalClusters) std::abort();
    return 0;
}
