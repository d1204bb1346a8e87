// The scan filter that the report callbacks apply to each file a plug-in reports on its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvane/records.h"
#include "scan_settings.h"

namespace kv {

// Keep (true) or drop a file by the saved filters: first by kind (file types or name patterns), then,
// when the date and size filters are switched on, by creation date, modification date and size.
bool PassesScanFilter(const CScanPreserveSettings& settings, const std::vector<FileTypeRecord>& typeList,
                      std::string_view name, int64_t creationTime, int64_t modificationTime, uint64_t sizeBytes);

// The same for a found record: folders are never filtered; a file is judged by its display name.
bool PassesScanFilter(const CScanPreserveSettings& settings, const std::vector<FileTypeRecord>& typeList,
                      const FindFileStruct& file);

}  // namespace kv
