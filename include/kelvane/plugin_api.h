// The file-system plug-ins' exported interface and the engine callbacks they report through.
//
// Every plug-in (fsfat32.so, fsfat16.so, fsfat12.so, fsntfs.so) exports these names as extern "C";
// the engine binds them with dlsym by name and these types. Texts are UTF-8 C strings (never null:
// an empty text is ""). 64-bit sectors, clusters and sizes are one argument.
#pragma once

#include <cstdint>
#include <string>

#include "kelvane/records.h"

namespace kv {

// Engine callbacks. A report passed by reference is valid only during the call.
using ReportCallback = void (*)(const ScanReport& report);
using NtfsReportCallback = void (*)(const NtfsScanReport& report);
using QuickScanCallback = void (*)(const QuickScanReport& report);
using SectorScanCallback = void (*)(const SectorScanReport& report);
using PartitionScanCallback = void (*)(const PartitionFileRecord& record, uint32_t reserved);
using PreviewCallback = void (*)(PreviewResult* result);

// The export list, written once: X(Name, slot, return type, (parameters)). It makes the function types
// below, the engine's slots and the names it binds (engine/plugins.h) and the modules' version scripts
// (plugin/frame/CMakeLists.txt reads the X( rows), so a name cannot be spelt two ways. A row's comment names
// the only plug-in that has it; a row without one is every plug-in's (fsfat16 and fsfat12 have exactly those).
#define KV_PLUGIN_EXPORTS(X)                                                                                      \
    /* Attaching and detaching. */                                                                              \
    X(InitialisePlugInD, initialisePlugInD, int, (int driveLetter, ReportCallback report))                       \
    X(InitialisePlugInDU, initialisePlugInDU, int, (int driveLetter, NtfsReportCallback report)) /* fsntfs */    \
    X(InitialisePlugInI, initialisePlugInI, int, (const char* imagePath, ReportCallback report))                 \
    X(InitialisePlugInP, initialisePlugInP, int, (int diskNumber, uint64_t startSector, PartitionScanCallback report)) \
    X(InitialisePlugInPhy, initialisePlugInPhy, int, (int driveLetter, int flag, int diskNumber, ReportCallback report)) /* fsfat32 */ \
    X(DeInitializePlugIn, deInitializePlugIn, int, ())                                                         \
    X(DeInitialisePlugInPhy, deInitialisePlugInPhy, int, ()) /* fsfat32 */                                     \
    /* Scans. */                                                                                                \
    X(ScanDrive, scanDrive, int, ())                                                                           \
    X(ScanDisk, scanDisk, int, ())                                                                             \
    X(GetNumRootDirEntries, getNumRootDirEntries, uint32_t, ()) /* fsfat32 */                                  \
    X(NTFSGetNumMFTRecords, ntfsGetNumMftRecords, uint64_t, ()) /* fsntfs */                                   \
    X(QuickScan, quickScan, int, (int driveLetter, QuickScanCallback report))                                  \
    X(SectorScan, sectorScan, int, (int driveLetter, SectorScanCallback report))                               \
    X(PhysicalSectorScan, physicalSectorScan, int, /* fsfat32 */                                               \
      (int diskNumber, int bytesPerSector, uint64_t totalSectors, const char* partitionName,                   \
       uint64_t startSector, SectorScanCallback report))                                                        \
    X(CallPauseScan, callPauseScan, int, (int pause))                                                          \
    X(PauseQuickScan, pauseQuickScan, int, (int state))                                                        \
    /* Recoverability and chains. */                                                                            \
    X(CheckCrossLinks, checkCrossLinks, int,                                                                   \
      (uint64_t startCluster, const char* unused, uint64_t sizeBytes, uint16_t folderFlag, uint16_t* percentOut, \
       std::string* chainTextOut, uint64_t* sectorsOut))                                                        \
    X(CheckFileInFAT, checkFileInFAT, int, (int, int, const char*, int, int))                                  \
    X(GetClusterChain, getClusterChain, int,                                                                   \
      (int driveLetter, const char* path, uint64_t* entrySectorOut, uint32_t* entryOffsetOut,                   \
       std::string* chainTextOut))                                                                              \
    /* Recovery. */                                                                                             \
    X(RecoverFile, recoverFile, int,                                                                           \
      (const char* shortName, const char* longName, uint32_t folderFlag, uint32_t unused1, uint32_t unused2,    \
       const char* unused3, const char* unused4, uint64_t entrySector, uint32_t entryOffset,                    \
       uint64_t sectorCount, uint64_t startCluster, const char16_t* longNameUtf16))                            \
    X(RecoverForPreview, recoverForPreview, int,                                                               \
      (uint64_t startCluster, const char* targetPath, uint64_t sectorCount, int driveLetter,                    \
       const char* imagePath, uint64_t sizeBytes))                                                              \
    X(RecoverFromKnownCluster, recoverFromKnownCluster, int,                                                   \
      (const char* targetPath, uint32_t startKind, uint32_t unread1, uint32_t unread2, uint64_t startSector,    \
       uint32_t unread3, uint64_t sizeBytes))                                                                   \
    X(RecoverFilePhysical, recoverFilePhysical, int, (const char* targetPath, const PartitionFileRecord* record)) \
    X(PhysicalDriveRecover, physicalDriveRecover, int, /* fsfat32 */                                           \
      (int driveLetter, int modeFlag, int diskNumber, int sectorSize, const char* targetPath,                   \
       uint64_t embeddedOffset, uint32_t embeddedFlag, uint64_t startSector, uint64_t sectorCount,              \
       uint64_t sizeBytes))                                                                                     \
    X(RecoverUnicodeForPreview, recoverUnicodeForPreview, int, /* fsntfs */                                    \
      (uint64_t mftReference, const char16_t* targetPath, uint64_t sectorCount, int driveLetter,                \
       const char* imagePath, uint64_t sizeBytes))                                                              \
    /* Previews. */                                                                                             \
    X(RawFilePreview, rawFilePreview, int,                                                                     \
      (uint64_t start, const char* tempPath, uint32_t unused1, int startKind, int driveLetter, uint32_t unused2, \
       uint64_t sizeBytes, int diskNumber, PreviewCallback callback))                                           \
    X(InitRawPreview, initRawPreview, int, (uint32_t unused1, uint32_t unused2, ReportCallback report)) /* fsfat32 */ \
    X(RawPreviewRecovers, rawPreviewRecovers, int, /* fsfat32 */                                               \
      (uint32_t, uint32_t, uint32_t, const char* name, uint32_t, uint32_t, uint32_t, uint64_t startSector,      \
       uint32_t, uint32_t))

namespace plugin {

#define KV_PLUGIN_FUNCTION_TYPE(name, slot, result, parameters) using name = result(*) parameters;
KV_PLUGIN_EXPORTS(KV_PLUGIN_FUNCTION_TYPE)
#undef KV_PLUGIN_FUNCTION_TYPE

using RecoverForPreviewNTFS = RecoverUnicodeForPreview;  // fsntfs

// The names, in the table's order.
#define KV_PLUGIN_EXPORT_NAME(name, slot, result, parameters) #name,
inline constexpr const char* kExportNames[] = {KV_PLUGIN_EXPORTS(KV_PLUGIN_EXPORT_NAME)};
#undef KV_PLUGIN_EXPORT_NAME

}  // namespace plugin

// picconv's entry: fills a kImageInfoSize-byte buffer; 0 nothing done, 5555 declined, else the code.
using PicconvSampleFunction = int (*)(const char* path, uint8_t* imageInfo);

}  // namespace kv
