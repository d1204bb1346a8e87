// Fuzzes the KVData.dat reader and the type filter over what it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "scan_filter.h"
#include "scan_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = kv::loadTypeList(std::span<const uint8_t>(data, size));
    if (list.size() > size / kv::FileTypeRecord::kSize)
        std::abort();
    kv::CScanPreserveSettings settings;
    settings.iFilterKind = 1;
    kv::PassesScanFilter(settings, list, "IMG_0001.JPG", 0, 0, 0);
    return 0;
}
