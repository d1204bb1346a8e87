// The engine's scan filters in force: loaded from the program folder when a scan starts, applied by the
// report callbacks to each file that a plug-in reports on its own.
#pragma once

#include <string_view>
#include <vector>

#include "kelvane/records.h"
#include "scan_settings.h"

namespace kv::engine {

// Reads KVSettings.dat from the program folder; a missing file or a foreign header keeps the settings in
// force, a cut file keeps what was read before the cut.
void LoadScanSettings();
// Reads KVData.dat from the program folder; a missing or foreign file leaves the list empty.
void LoadTypeList();

// The filter with the settings and the type list in force. Folders always pass.
bool PassesScanFilter(const FindFileStruct& file);

// Copies of what is in force (for tests and the scan parts that show them).
CScanPreserveSettings scanSettings();
std::vector<FileTypeRecord> typeList();

}  // namespace kv::engine
