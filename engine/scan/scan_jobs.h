// The scan bodies that have no export of their own; the job exports run them on their workers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_registry.h"

namespace kv::engine {

// Quick scan of a drive: detection, the plug-in's QuickScan with the engine's callback.
int QuickScanDrive(char driveLetter, platform::Hwnd window);
// Carving of a physical disk or one of its partitions through fsfat32's PhysicalSectorScan.
int PhysicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, platform::Hwnd window,
                          const std::string& partitionName, uint64_t startSector);

}  // namespace kv::engine
