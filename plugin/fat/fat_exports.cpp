// The exports only a FAT module has: the quick scan, the recoverability check, the lookup by path and the
// in-place undelete; each forwards to the application's FAT volume.
#include <type_traits>

#include "fat/fat_app.h"
#include "fat/undelete.h"
#include "kelvane/export.h"
#include "platform/text.h"

using kv::fat::theFatFileSystem;
using kv::frame::guardedExport;

// Returns kInvalidParameter before the drive is touched when there is no callback; otherwise the
// drive's quick scan runs inside guardedExport, which is given kReadError.
KV_EXPORT int QuickScan(int driveLetter, kv::QuickScanCallback report) {
    if (report == nullptr) return kv::kInvalidParameter;  // every result goes through the callback
    return guardedExport(kv::kReadError, [&] { return theFatFileSystem().QuickScan(driveLetter, report); });
}

// The unnamed text argument is ignored. The start cluster, size, folder flag and all three output
// pointers go on to the volume without any check here.
KV_EXPORT int CheckCrossLinks(uint64_t startCluster, const char*, uint64_t sizeBytes, uint16_t folderFlag,
                              uint16_t* percentOut, std::string* chainTextOut, uint64_t* sectorsOut) {
    return guardedExport(kv::kReadError, [&] {
        return theFatFileSystem().CheckCrossLinks(startCluster, sizeBytes, folderFlag, percentOut, chainTextOut,
                                                     sectorsOut);
    });
}

// All four pointers are refused when null because the volume's GetClusterChain writes through
// them. Once the drive opens, it zeroes both positions and clears the text before searching.
KV_EXPORT int GetClusterChain(int driveLetter, const char* path, uint64_t* entrySectorOut, uint32_t* entryOffsetOut,
                              std::string* chainTextOut) {
    if (path == nullptr || entrySectorOut == nullptr || entryOffsetOut == nullptr || chainTextOut == nullptr)
        return kv::kInvalidParameter;
    return guardedExport(kv::kReadError, [&] {
        return theFatFileSystem().GetClusterChain(driveLetter, path, entrySectorOut, entryOffsetOut, chainTextOut);
    });
}

// The four unnamed arguments are ignored. The rest fill an UndeleteRequest, and a null short name
// becomes an empty one.
KV_EXPORT int RecoverFile(const char* shortName, const char* longName, uint32_t folderFlag, uint32_t, uint32_t,
                          const char*, const char*, uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                          uint64_t startCluster, const char16_t* longNameUtf16) {
    return guardedExport(kv::kReadError, [&] {
        kv::fat::UndeleteRequest request;
        request.shortName = shortName ? shortName : "";
        // The 8-bit long name says whether there is one; the UTF-16 form (the display name when there is
        // none) is its exact spelling.
        if (longName != nullptr && longName[0] != '\0') {
            // Without a UTF-16 form, the 8-bit name is read as UTF-8. A null or empty 8-bit name
            // leaves the long name empty even when a UTF-16 form is given.
            request.longName = longNameUtf16 != nullptr ? std::u16string(longNameUtf16) : kv::platform::utf8ToUtf16(longName);
        }
        // Only the low byte counts: 0x10 reads as a folder, 0x100 does not.
        request.folder = (folderFlag & 0xFF) != 0;
        request.entrySector = entrySector;
        request.entryOffset = entryOffset;
        request.sectorCount = sectorCount;
        request.startCluster = startCluster;
        return kv::fat::WriteDataToCluster(theFatFileSystem(), request);
    });
}

KV_EXPORT int CheckFileInFAT(int, int, const char*, int, int) { return 0; }

KV_EXPORT int SectorScan(int driveLetter, kv::SectorScanCallback report) {
    return guardedExport(kv::kReadError, [&] { return theFatFileSystem().SectorScan(driveLetter, report); });
}

// Each export must have exactly the function type the plugin API declares for it, so a changed
// parameter list fails the build.
static_assert(std::is_same_v<decltype(&QuickScan), kv::plugin::QuickScan>);
static_assert(std::is_same_v<decltype(&CheckCrossLinks), kv::plugin::CheckCrossLinks>);
static_assert(std::is_same_v<decltype(&GetClusterChain), kv::plugin::GetClusterChain>);
static_assert(std::is_same_v<decltype(&RecoverFile), kv::plugin::RecoverFile>);
static_assert(std::is_same_v<decltype(&CheckFileInFAT), kv::plugin::CheckFileInFAT>);
static_assert(std::is_same_v<decltype(&SectorScan), kv::plugin::SectorScan>);
