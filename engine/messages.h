// The window messages the engine sends, one function each, with their parameters and ownership.
//
// Every function sends synchronously (platform::sendMessage) to the window of the job running on the calling
// thread, or else to the report window, and returns when the window has handled the message. Records passed
// by pointer are the engine's: arrays until their release export, single found records until the next scan
// starts, the folder record and the carved name for the send only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/codes.h"
#include "kelvane/records.h"
#include "platform/window_registry.h"

namespace kv::engine {

// WM_FOUND_ITEM: the record is kept by the engine and its address sent (wParam 0, 2 or 3).
void reportFoundFile(FindFileStruct record);
void reportLostPartition(LostPartitionRecord record);
void reportPartitionFile(PartitionFileRecord record);

// WM_SCAN_RANGE: the total of a progress range.
void reportRange(RangeKind kind, uint64_t total);

// WM_SCAN_PROGRESS events.
void reportFsType(int fsType);         // (type, 191), at the start of a carving or quick scan
void reportBootSectorRead(int fsType); // (type, 1)
void reportDirTable();                 // (0, 2)
// (address of a temporary FindFileStruct, 3): the folder in csFilePath, or in csFileName for a quick scan.
void reportFolder(const std::string& folder, bool quickScan);
void reportNtfsPassEnd();              // (0, 4)
// A step of a deleted-file scan, a carving, the lost-partition search or the wipe: (step, 0).
void reportStep(uint64_t step);
// A quick-scan step: (kQuickStepTag, step); see CSalvorApp::reportQuickStep.
void reportQuickStep(uint64_t step);

// Result arrays: each replaces (and frees) the array of its kind, then sends (count, first element).
void publishFatResults(std::vector<FindFileStruct> results);   // WM_SCAN_RESULTS
void publishNtfsResults(std::vector<FindFileStruct> results);  // WM_SCAN_RESULTS
void publishCarvedResults(std::vector<CarvedFile> results);    // WM_CARVE_RESULTS
void publishQuickResults(std::vector<QuickScanEntry> results); // WM_QUICK_RESULTS

void reportFileCount(uint64_t count);  // WM_FILE_COUNT (count, 0)
void reportDisconnected();             // WM_DRIVE_DISCONNECTED (0, 0)
// WM_CARVED_FILE_NAME (0, address of the engine's std::string), valid for the send.
void reportCarvedName(std::string name);
// WM_PREVIEW_INFO (0, the plug-in's record): the one send whose answer goes back (to the plug-in).
platform::LResult reportPreviewInfo(PreviewResult* result);

}  // namespace kv::engine
