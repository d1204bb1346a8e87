// Fuzzes the KVSettings.dat reader, then checks that a complete load stores back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "scan_filter.h"
#include "scan_settings.h"

namespace {

void loadAndCheck(std::span<const uint8_t> bytes) {
    kv::CScanPreserveSettings settings;
    if (kv::loadScanSettings(bytes, settings) == kv::ArchiveLoad::Loaded) {
        // What a load yields stores to a canonical form that loads and stores to the same bytes again.
        const auto stored = kv::storeScanSettings(settings);
        kv::CScanPreserveSettings again;
        if (kv::loadScanSettings(stored, again) != kv::ArchiveLoad::Loaded ||
            kv::storeScanSettings(again) != stored)
            std::abort();
    }
    kv::PassesScanFilter(settings, {}, "SOME~1.JPG", 1'200'000'000, -1, 1ull << 33);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadAndCheck(std::span<const uint8_t>(data, size));
    // The same bytes behind a valid header, so the body is reached without the fuzzer finding it first.
    std::vector<uint8_t> withHeader = {5, 'K', 'V', 'V', 'e', 'r', 1, '1'};
    withHeader.insert(withHeader.end(), data, data + size);
    loadAndCheck(withHeader);
    return 0;
}
