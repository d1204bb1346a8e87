// PENDING: exports whose bodies are still to be written. Each answers kNotDone (50) until its operation
// lands; replace one here by moving it, with its body, to the file of that operation.
#include <type_traits>

#include "kelvane/codes.h"
#include "kelvane/export.h"
#include "kelvane/plugin_api.h"

// Quick scan for lost folders.
KV_EXPORT int QuickScan(int, kv::QuickScanCallback) { return kv::kNotDone; }

// Recoverability estimate.
KV_EXPORT int CheckCrossLinks(uint64_t, const char*, uint64_t, uint16_t, uint16_t*, std::string*, uint64_t*) {
    return kv::kNotDone;
}

// In-place undelete.
KV_EXPORT int RecoverFile(const char*, const char*, uint32_t, uint32_t, uint32_t, const char*, const char*,
                          uint64_t, uint32_t, uint64_t, uint64_t, const char16_t*) {
    return kv::kNotDone;
}

// Copy-out recovery.
KV_EXPORT int RecoverForPreview(uint64_t, const char*, uint64_t, int, const char*, uint64_t) { return kv::kNotDone; }
KV_EXPORT int RecoverFromKnownCluster(const char*, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t, uint64_t) {
    return kv::kNotDone;
}

// Recovery from physical disks.
KV_EXPORT int RecoverFilePhysical(const char*, const kv::PartitionFileRecord*) { return kv::kNotDone; }
KV_EXPORT int PhysicalDriveRecover(int, int, int, int, const char*, uint64_t, uint32_t, uint64_t, uint64_t, uint64_t) {
    return kv::kNotDone;
}

// Cluster chain lookup by path.
KV_EXPORT int GetClusterChain(int, const char*, uint64_t*, uint32_t*, std::string*) { return kv::kNotDone; }

// Raw-photo preview.
KV_EXPORT int RawFilePreview(uint64_t, const char*, uint32_t, int, int, uint32_t, uint64_t, int, kv::PreviewCallback) {
    return kv::kNotDone;
}
KV_EXPORT int InitRawPreview(uint32_t, uint32_t, kv::ReportCallback) { return kv::kNotDone; }
KV_EXPORT int RawPreviewRecovers(uint32_t, uint32_t, uint32_t, const char*, uint32_t, uint32_t, uint32_t, uint64_t,
                                 uint32_t, uint32_t) {
    return kv::kNotDone;
}

// Signature carving.
KV_EXPORT int SectorScan(int, kv::SectorScanCallback) { return kv::kNotDone; }
KV_EXPORT int PhysicalSectorScan(int, int, uint64_t, const char*, uint64_t, kv::SectorScanCallback) {
    return kv::kNotDone;
}

static_assert(std::is_same_v<decltype(&QuickScan), kv::plugin::QuickScan>);
static_assert(std::is_same_v<decltype(&CheckCrossLinks), kv::plugin::CheckCrossLinks>);
static_assert(std::is_same_v<decltype(&RecoverFile), kv::plugin::RecoverFile>);
static_assert(std::is_same_v<decltype(&RecoverForPreview), kv::plugin::RecoverForPreview>);
static_assert(std::is_same_v<decltype(&RecoverFromKnownCluster), kv::plugin::RecoverFromKnownCluster>);
static_assert(std::is_same_v<decltype(&RecoverFilePhysical), kv::plugin::RecoverFilePhysical>);
static_assert(std::is_same_v<decltype(&PhysicalDriveRecover), kv::plugin::PhysicalDriveRecover>);
static_assert(std::is_same_v<decltype(&GetClusterChain), kv::plugin::GetClusterChain>);
static_assert(std::is_same_v<decltype(&RawFilePreview), kv::plugin::RawFilePreview>);
static_assert(std::is_same_v<decltype(&InitRawPreview), kv::plugin::InitRawPreview>);
static_assert(std::is_same_v<decltype(&RawPreviewRecovers), kv::plugin::RawPreviewRecovers>);
static_assert(std::is_same_v<decltype(&SectorScan), kv::plugin::SectorScan>);
static_assert(std::is_same_v<decltype(&PhysicalSectorScan), kv::plugin::PhysicalSectorScan>);
