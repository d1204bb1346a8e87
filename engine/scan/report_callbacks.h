// The callbacks the plug-ins report through during a scan, and the conversions they make: found files into
// FindFileStruct, carved files into the carving array, kept entries into QuickScanEntry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane/export.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"

namespace kv::engine {

// Deleted-file scans of FAT volumes and of every image.
KV_API void ReportCallback(const ScanReport& report);
// Deleted-file scans of NTFS drives.
KV_API void NtfsReportCallback(const NtfsScanReport& report);
// Carving of a drive or of a physical disk.
KV_API void SectorScanCallback(const SectorScanReport& report);
// Quick scans.
KV_API void QuickScanCallback(const QuickScanReport& report);
// Photo details of a raw preview, sent to the report window while the preview runs.
KV_API void PreviewCallback(PreviewResult* result);

// The extension a validator's type number gives a carved name ("JPEG" for 9); empty for a number that has
// none.
KV_API std::string_view carvedTypeExtension(uint64_t typeNumber);

// The target name of a found file made unique in the current folder: the name itself when no file of that
// name exists, else the first free of name1, name2 ... name2000 (the number goes before the last '.');
// the name itself again when all of them exist.
KV_API std::string uniqueTargetName(const std::string& name);

// A UTF-16 text of a report as the 260-unit fields of FindFileStruct hold it: at most 259 units, never
// ending inside a surrogate pair. A null text is empty.
KV_API std::u16string boundedUtf16(const char16_t* text);

// One kept FAT entry of a quick scan as a QuickScanEntry. The high cluster word counts on FAT32 only.
KV_API QuickScanEntry quickEntryFromFat(const FoundEntry& entry, uint64_t bytesPerSector, bool fat32);

}  // namespace kv::engine
