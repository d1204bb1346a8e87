// The file-system plug-ins' exported interface and the engine callbacks they report through.
//
// Every plug-in (fsfat32.so, fsfat16.so, fsfat12.so, fsntfs.so) exports these names as extern "C";
// the engine binds them with dlsym by name and these types. Texts are UTF-8 C strings (never null:
// an empty text is ""). 64-bit sectors, clusters and sizes are one argument.
#pragma once

#include <cstdint>

#include "kelvane/records.h"

namespace kv {

// Engine callbacks. A report passed by reference is valid only during the call.
using ReportCallback = void (*)(const ScanReport& report);
using NtfsReportCallback = void (*)(const NtfsScanReport& report);
using QuickScanCallback = void (*)(const QuickScanReport& report);
using SectorScanCallback = void (*)(const SectorScanReport& report);
using PartitionScanCallback = void (*)(const PartitionFileRecord& record, uint32_t reserved);
using PreviewCallback = void (*)(PreviewResult* result);

namespace plugin {

// Attaching and detaching.
using InitialisePlugInD = int (*)(int driveLetter, ReportCallback report);
using InitialisePlugInDU = int (*)(int driveLetter, NtfsReportCallback report);  // fsntfs
using InitialisePlugInI = int (*)(const char* imagePath, ReportCallback report);
using InitialisePlugInP = int (*)(int diskNumber, uint64_t startSector, PartitionScanCallback report);
using InitialisePlugInPhy = int (*)(int driveLetter, int flag, int diskNumber, ReportCallback report);
using DeInitializePlugIn = int (*)();
using DeInitialisePlugInPhy = int (*)();

// Scans.
using ScanDrive = int (*)();
using ScanDisk = int (*)();
using GetNumRootDirEntries = uint32_t (*)();
using NTFSGetNumMFTRecords = uint64_t (*)();  // fsntfs
using QuickScan = int (*)(int driveLetter, QuickScanCallback report);
using SectorScan = int (*)(int driveLetter, SectorScanCallback report);
using PhysicalSectorScan = int (*)(int diskNumber, int bytesPerSector, uint64_t totalSectors,
                                   const char* partitionName, uint64_t startSector,
                                   SectorScanCallback report);
using CallPauseScan = int (*)(int pause);
using PauseQuickScan = int (*)(int state);

// Recoverability and chains.
using CheckCrossLinks = int (*)(uint64_t startCluster, const char* unused, uint64_t sizeBytes,
                                uint16_t folderFlag, uint16_t* percentOut, std::string* chainTextOut,
                                uint64_t* sectorsOut);
using CheckFileInFAT = int (*)(int, int, const char*, int, int);
using GetClusterChain = int (*)(int driveLetter, const char* path, uint64_t* entrySectorOut,
                                uint32_t* entryOffsetOut, std::string* chainTextOut);

// Recovery.
using RecoverFile = int (*)(const char* shortName, const char* longName, uint32_t folderFlag,
                            uint32_t unused1, uint32_t unused2, const char* unused3, const char* unused4,
                            uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                            uint64_t startCluster, const char16_t* longNameUtf16);
using RecoverForPreview = int (*)(uint64_t startCluster, const char* targetPath, uint64_t sectorCount,
                                  int driveLetter, const char* imagePath, uint64_t sizeBytes);
using RecoverFromKnownCluster = int (*)(const char* targetPath, uint32_t unused1, uint32_t unused2,
                                        uint32_t unused3, uint64_t startSector, uint32_t unused4,
                                        uint64_t sizeBytes);
using RecoverFilePhysical = int (*)(const char* targetPath, const PartitionFileRecord* record);
using PhysicalDriveRecover = int (*)(int driveLetter, int modeFlag, int diskNumber, int sectorSize,
                                     const char* targetPath, uint64_t embeddedOffset, uint32_t embeddedFlag,
                                     uint64_t startSector, uint64_t sectorCount, uint64_t sizeBytes);
using RecoverUnicodeForPreview = int (*)(uint64_t mftReference, const char16_t* targetPath,
                                         uint64_t sectorCount, int driveLetter, const char* imagePath,
                                         uint64_t sizeBytes);  // fsntfs
using RecoverForPreviewNTFS = RecoverUnicodeForPreview;            // fsntfs

// Previews.
using RawFilePreview = int (*)(uint64_t start, const char* tempPath, uint32_t unused1, int startKind,
                               int driveLetter, uint32_t unused2, uint64_t sizeBytes, int diskNumber,
                               PreviewCallback callback);
using InitRawPreview = int (*)(uint32_t unused1, uint32_t unused2, ReportCallback report);
using RawPreviewRecovers = int (*)(uint32_t, uint32_t, uint32_t, const char* name, uint32_t, uint32_t,
                                   uint32_t, uint64_t startSector, uint32_t, uint32_t);

}  // namespace plugin

// picconv's entry: fills a kImageInfoSize-byte buffer; 0 nothing done, 5555 declined, else the code.
using PicconvSampleFunction = int (*)(const char* path, uint8_t* imageInfo);

}  // namespace kv
