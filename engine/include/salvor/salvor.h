// libsalvor.so's exported interface: the 48 flat C entry points the main window and other hosts call.
//
// Window handles are the platform's opaque Hwnd values. Texts are UTF-8 C strings; a null text counts as
// empty. Sectors, clusters and sizes are one 64-bit argument each. Job exports answer 0 at once and report
// through window messages (kelvane/codes.h); every other export answers its result code synchronously.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvane/export.h"
#include "kelvane/records.h"
#include "platform/window_registry.h"

using KvHwnd = kv::platform::Hwnd;

// Jobs: each starts a worker and answers 0; the worker ends with WM_JOB_DONE to the given window.
KV_EXPORT int KV_ScanForDeletedFiles(KvHwnd window, const char* text, char driveLetter, const char* imagePath);
KV_EXPORT int KV_ScanSector(char driveLetter, KvHwnd window);
KV_EXPORT int KV_PhysicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, KvHwnd window,
                                       const char* partitionName, uint64_t startSector);
KV_EXPORT int KV_QuickScan(char driveLetter, KvHwnd window);
KV_EXPORT int KV_EnumeratePartitions(int disk, KvHwnd window, const char* text);
KV_EXPORT int KV_ScanPartition(KvHwnd window, int disk, uint64_t startSector, int extra1, int extra2);
// Cancels a running job first; the wipe itself cannot be cancelled.
KV_EXPORT int KV_WipeDrive(KvHwnd window, char driveLetter);

// The partition table arrives as WM_PARTITION_TABLE while the call runs.
KV_EXPORT int GetPartitions(KvHwnd window);

// Pause and resume act on the running job's own plug-in; without a running job they do nothing.
KV_EXPORT int KV_PauseEvent(char driveLetter, int disk, uint64_t startSector, int pause);
KV_EXPORT int KV_PausePhysicalEvent(int pause);
KV_EXPORT int KV_PauseQuickScan(char driveLetter, int state);  // kv::RunState
KV_EXPORT int KV_CancelEvent();

// Release of the engine-owned result arrays: 1 freed, 0 nothing to free (KV_FreeQuickMemory answers 0).
KV_EXPORT int KV_FreeMemory();  // the carving array, else the FAT array: one a call
KV_EXPORT int KV_FreeNTFSMemory();
KV_EXPORT int KV_FreeQuickMemory();

// Recovery of one found file.
KV_EXPORT int KV_RecoverDeletedFiles(uint64_t startCluster, const char* destination, uint64_t sectorCount,
                                     int fsType, char driveLetter, const char* imagePath, uint64_t sizeBytes);
// startKind kv::kStartIsFileRecord: the start sector holds an NTFS file's FILE record; any other value: the
// file is the run from the start sector. The plug-in reads none of the `unread` values.
KV_EXPORT int KV_RecoverFileFromSector(char driveLetter, const char* destination, uint32_t startKind,
                                       uint32_t unread1, uint32_t unread2, uint64_t startSector,
                                       uint32_t unread3, uint64_t sizeBytes);
KV_EXPORT int KV_RecoverDeletedPhysicalFiles(int driveLetter, int modeFlag, int disk, int bytesPerSector,
                                             const char* destination, uint64_t embeddedOffset,
                                             uint32_t embeddedFlag, uint64_t startSector, uint64_t sectorCount,
                                             uint64_t sizeBytes);
KV_EXPORT int KV_RawFilePreview(uint64_t start, const char* tempPath, uint32_t unused, int startKind,
                                char driveLetter, const char* text, uint64_t sizeBytes, int disk, KvHwnd window);

// Formats a time (seconds since 1970) in local time with strftime codes. The text stays valid until the
// calling thread's next call; the caller copies it.
KV_EXPORT const char* KV_CTimeToStr(const char* format, int64_t time);

// Tools: format, secure delete and its settings.
KV_EXPORT int KV_CallFormatDrive(KvHwnd window, unsigned drive, unsigned formatId, unsigned options);
KV_EXPORT int KV_SecureDelete(int enable, int passes);
KV_EXPORT int KV_ReadFromRegistry();
KV_EXPORT int KV_WriteToRegistry(int value);
KV_EXPORT int KV_ReadNoPasses();
KV_EXPORT int KV_WriteNoPasses(int passes, int which);
KV_EXPORT int KV_CreateImage(char driveLetter, const char* imagePath);
KV_EXPORT int KV_RawPreview(uint32_t value1, uint32_t value2, uint32_t value3, const char* name, uint32_t value5,
                            uint32_t value6, uint32_t value7, uint64_t startSector, uint32_t value10,
                            uint32_t value11);
KV_EXPORT int KV_RecoverFileFromPhysical(short fsType, const char* destination,
                                         const kv::PartitionFileRecord* record);
KV_EXPORT int KV_RecoverFileInplace(char driveLetter, const char* imagePath, const char* shortName,
                                    const char* longName, uint32_t folderFlag, uint32_t unused1, uint32_t unused2,
                                    const char* unused3, const char* unused4, uint64_t entrySector,
                                    uint32_t entryOffset, uint64_t sectorCount, uint64_t startCluster,
                                    const char16_t* longNameUtf16);
KV_EXPORT int KV_Recoverability(uint64_t startCluster, uint64_t sizeBytes, int folderFlag, const char* longName,
                                const char* shortName);
KV_EXPORT int KV_SecureDeleteFile(const char* path);
KV_EXPORT int KV_SecureDeleteFolder(const char* path);

// The synchronous forms the job workers run; the text arguments are copies.
KV_EXPORT int Initialise(KvHwnd window, const char* text);
KV_EXPORT int ScanDrive(char driveLetter, const char* imagePath);
KV_EXPORT int SectorScan(char driveLetter, KvHwnd window);
KV_EXPORT int ScanDiskForPartitions(int disk, KvHwnd window);
KV_EXPORT int ScanDisk(int disk, uint64_t startSector, int extra1, int extra2);
KV_EXPORT int CreateImage(char driveLetter, const char* imagePath);
// The chain text is the engine's; it stays valid until the calling thread's next call.
KV_EXPORT int GetClusterChain(char driveLetter, const char* path, uint64_t* entrySector, uint32_t* entryOffset,
                              const char** chainText);
KV_EXPORT int RecoverForPreview(uint64_t startCluster, const char* destination, uint64_t sectorCount, int fsType,
                                char driveLetter, const char* imagePath, uint64_t sizeBytes);
KV_EXPORT int RecoverFromKnownCluster(char driveLetter, const char* destination, uint32_t startKind, uint32_t unread1,
                                      uint32_t unread2, uint64_t startSector, uint32_t unread3, uint64_t sizeBytes);
KV_EXPORT int RecoverFilePhysical(short fsType, const char* destination, const kv::PartitionFileRecord* record);
KV_EXPORT int UndeleteFile(char driveLetter, const char* imagePath, const char* shortName, const char* longName,
                           uint32_t folderFlag, uint32_t unused1, uint32_t unused2, const char* unused3,
                           const char* unused4, uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                           uint64_t startCluster, const char16_t* longNameUtf16);

// Diagnostics without a caller in the program: first lines of small text files.
KV_EXPORT int testC(char* buffer);              // buffer of at least 256 bytes
KV_EXPORT int testW(char16_t* buffer);          // buffer of at least 256 UTF-16 units
KV_EXPORT int readCfileStream(const char* path, char* buffer);  // buffer of at least 256 bytes
KV_EXPORT int readWfileStream(const char16_t* path);
