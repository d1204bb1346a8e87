// The exports of the quick scan, the recoverability check and the lookup by path; each forwards to the
// application's file-system object.
#include <type_traits>

#include "common/plugin_app.h"
#include "kelvane/export.h"

using kv::fat::guardedExport;
using kv::fat::theApp;

KV_EXPORT int QuickScan(int driveLetter, kv::QuickScanCallback report) {
    if (report == nullptr) return kv::kInvalidParameter;  // every result goes through the callback
    // The query is forwarded inside guardedExport, which is handed kv::kReadError together with
    // the lambda.
    return guardedExport(kv::kReadError, [&] { return theApp().FileSystem().QuickScan(driveLetter, report); });
}

// The path argument is unnamed and ignored. The output pointers reach the file system unchecked,
// unlike GetClusterChain's.
KV_EXPORT int CheckCrossLinks(uint64_t startCluster, const char*, uint64_t sizeBytes, uint16_t folderFlag,
                              uint16_t* percentOut, std::string* chainTextOut, uint64_t* sectorsOut) {
    return guardedExport(kv::kReadError, [&] {
        return theApp().FileSystem().CheckCrossLinks(startCluster, sizeBytes, folderFlag, percentOut, chainTextOut,
                                                     sectorsOut);
    });
}

KV_EXPORT int GetClusterChain(int driveLetter, const char* path, uint64_t* entrySectorOut, uint32_t* entryOffsetOut,
                              std::string* chainTextOut) {
    // All four pointers are required; any null one answers kInvalidParameter before the file
    // system is touched.
    if (path == nullptr || entrySectorOut == nullptr || entryOffsetOut == nullptr || chainTextOut == nullptr)
        return kv::kInvalidParameter;
    return guardedExport(kv::kReadError, [&] {
        return theApp().FileSystem().GetClusterChain(driveLetter, path, entrySectorOut, entryOffsetOut, chainTextOut);
    });
}

// Each assertion fails the build when an export's signature stops matching the function type the
// plugin API declares for it.
static_assert(std::is_same_v<decltype(&QuickScan), kv::plugin::QuickScan>);
static_assert(std::is_same_v<decltype(&CheckCrossLinks), kv::plugin::CheckCrossLinks>);
static_assert(std::is_same_v<decltype(&GetClusterChain), kv::plugin::GetClusterChain>);
