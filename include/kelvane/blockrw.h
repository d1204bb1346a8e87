// blockrw.so: raw sector access to logical drives, physical disks and image files.
//
// Handles are opaque. Every export answers 0 or a Windows error code (CloseImage answers nonzero on
// success). One process-wide sector size (512 until set) is the transfer size of the single-sector
// calls and the factor from a sector number to a byte offset. Every transfer is bounded by the
// caller's buffer size. Opens are read-only; a write takes the volume lock for its duration and never
// goes ahead without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvane/export.h"

using KvHandle = intptr_t;  // 0 is no handle

// Which file-system area a write touches (handed on by the old-system path).
enum KvWriteKind : uint16_t { kWriteFatData = 0x2000, kWriteDirData = 0x4000 };

KV_EXPORT int OpenDriveRaw(char driveLetter, KvHandle* handle);
KV_EXPORT int OpenDiscRaw(uint8_t diskNumber, KvHandle* handle);
KV_EXPORT int OpenImage(const char* path, KvHandle* handle);
KV_EXPORT int CloseDriveRaw(KvHandle handle);
KV_EXPORT int CloseDiscRaw(KvHandle handle);
KV_EXPORT int CloseImage(KvHandle handle);

KV_EXPORT int ReadSector(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize);
KV_EXPORT int ReadSector_Ext(KvHandle handle, uint64_t sector, void* buffer, uint32_t byteCount);
KV_EXPORT int ReadSectorImage(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize);
KV_EXPORT int ReadPhysicalSector(KvHandle handle, uint64_t sector, void* buffer, uint32_t sectorCount,
                                 size_t bufferSize);
KV_EXPORT int WriteSector(KvHandle handle, uint64_t sector, const void* buffer, size_t bufferSize,
                          uint16_t writeKind);
KV_EXPORT int WriteSectorImage(KvHandle handle, uint64_t sector, const void* buffer, size_t bufferSize);

// Accepts 512, 1024, 2048 and 4096 and answers the size now in force (unchanged for any other value).
KV_EXPORT int SetSectorSize(int size);
KV_EXPORT int GetSectorSize();
// 0 on success, 1 on any failure.
KV_EXPORT int ReadDiskGeometry(KvHandle handle, int64_t* cylinders, uint32_t* tracksPerCylinder,
                               uint32_t* sectorsPerTrack, uint32_t* bytesPerSector);
// The size of what the handle designates, in bytes (0 when unknown); the partition listing, the
// lost-partition search and the carving end there rather than at a made-up geometry.
KV_EXPORT uint64_t GetMediumSize(KvHandle handle);
