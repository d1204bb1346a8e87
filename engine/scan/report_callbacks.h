// The callbacks the plug-ins report through during a scan, and the conversions they make: found files into
// FindFileStruct, carved files into the carving array, kept entries into QuickScanEntry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane/plugin_api.h"
#include "kelvane/records.h"

namespace kv::engine {

// Deleted-file scans of FAT volumes and of every image.
void ReportCallback(const ScanReport& report);
// Deleted-file scans of NTFS drives.
void NtfsReportCallback(const NtfsScanReport& report);
// Carving of a drive or of a physical disk.
void SectorScanCallback(const SectorScanReport& report);
// Quick scans.
void QuickScanCallback(const QuickScanReport& report);
// Photo details of a raw preview, sent to the report window while the preview runs.
void PreviewCallback(PreviewResult* result);

// The extension a validator's type number gives a carved name ("JPEG" for 9); empty for a number that has
// none.
std::string_view carvedTypeExtension(uint64_t typeNumber);

// The target name of a found file made unique in the current folder: the name itself when no file of that
// name exists, else the first free of name1, name2 ... name2000 (the number goes before the last '.');
// the name itself again when all of them exist.
std::string uniqueTargetName(const std::string& name);

// A UTF-16 text of a report as the 260-unit fields of FindFileStruct hold it: at most 259 units, never
// ending inside a surrogate pair. A null text is empty.
std::u16string boundedUtf16(const char16_t* text);

// One kept FAT entry of a quick scan as a QuickScanEntry. The high cluster word counts on FAT32 only.
QuickScanEntry quickEntryFromFat(const FoundEntry& entry, uint64_t bytesPerSector, bool fat32);

}  // namespace kv::engine
