// PENDING: exports whose bodies are still to be written. Each answers kNotDone (50) until its operation
// lands; replace one here by moving it, with its body, to the file of that operation.
#include <type_traits>

#include "kelvane/codes.h"
#include "kelvane/export.h"
#include "kelvane/plugin_api.h"

// Signature carving.
KV_EXPORT int SectorScan(int, kv::SectorScanCallback) { return kv::kNotDone; }
KV_EXPORT int PhysicalSectorScan(int, int, uint64_t, const char*, uint64_t, kv::SectorScanCallback) {
    return kv::kNotDone;
}

static_assert(std::is_same_v<decltype(&SectorScan), kv::plugin::SectorScan>);
static_assert(std::is_same_v<decltype(&PhysicalSectorScan), kv::plugin::PhysicalSectorScan>);
