// Plug-in bindings: a file-system plug-in loaded by name from the program folder and its exports.
//
// A plug-in once loaded stays loaded for the process: its binding is made once per library path and never
// released, so a save does not pay for loading and unloading the module for every file, and no slot ever
// outlives its module. Each operation still starts from a reset state: the plug-in's initialisations
// reset what the previous operation left.
#pragma once

#include <memory>
#include <string>

#include "kelvane/export.h"
#include "kelvane/plugin_api.h"
#include "kelvane/sectors.h"
#include "platform/library.h"

namespace kv::engine {

struct KV_API PlugIn {
    std::unique_ptr<platform::Library> library;
    std::string name;  // "fsfat32" ...
    int fsType = 0;    // the type its name stands for (plugInName); 0 for a name of no type

    // One slot per row of the export list; an export the library lacks stays null.
#define KV_PLUGIN_SLOT(name, slot, result, parameters) plugin::name slot = nullptr;
    KV_PLUGIN_EXPORTS(KV_PLUGIN_SLOT)
#undef KV_PLUGIN_SLOT
};

using PlugInHandle = std::shared_ptr<PlugIn>;

// The library name of a file-system type ("fsfat12", "fsfat16", "fsfat32", "fsntfs", "fsexfat"); empty
// outside 1 to 5.
KV_API std::string plugInName(int fsType);

// Loads "<program folder>/<name>.so" and binds every known export by name (a missing one stays null), once
// per process; later calls answer the same binding. Null when the library does not load (looked for again
// next time).
KV_API PlugInHandle loadPlugInLibrary(const std::string& name);

// The plug-in of a file-system type with its full export set: 0, or kPluginMissing (100) when the library
// does not load or lacks an export the scans and recoveries need (for NTFS: the initialisations,
// DeInitializePlugIn and ScanDrive; for the FAT types also CheckFileInFAT, CheckCrossLinks, RecoverFile,
// SectorScan and RecoverFromKnownCluster). `out` is set only on 0.
KV_API int LoadPlugIn(int fsType, PlugInHandle& out);
// What detection knows of a drive's volume before any plug-in is asked: a FAT boot sector without sizes
// (`noFatData`) is refused by every FAT plug-in.
KV_API VolumeState detectedVolumeState(int fsType, bool noFatData);
// The plug-in that carves a drive of type `fsType` (1 to 5), or reads a file carved from it, by the one rule
// (kv::driveRead): the volume's own plug-in with its full export set, or fsfat32 on the raw drive when
// detection found a FAT boot sector without sizes (`noFatData`) or no plug-in of the type loads. A null
// plug-in: none could be had (100).
struct DriveReader {
    PlugInHandle plugIn;
    bool raw = false;  // the drive is read whole in raw 512-byte sectors from its sector 0
};
KV_API DriveReader driveReaderFor(int fsType, bool noFatData, bool startIsSector);
// The plug-in of a type for a quick scan: 100 only when the library does not load; the caller tests the
// QuickScan and PauseQuickScan slots.
KV_API int LoadQuickScanPlugIn(int fsType, PlugInHandle& out);

}  // namespace kv::engine
