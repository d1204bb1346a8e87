// Plug-in bindings: a file-system plug-in loaded by name from the program folder and its exports.
//
// A binding owns its library: the library stays loaded while any holder (the job's worker, a pause export
// in progress) keeps the binding, so no slot outlives its module.
#pragma once

#include <memory>
#include <string>

#include "kelvane/export.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"

namespace kv::engine {

struct KV_API PlugIn {
    std::unique_ptr<platform::Library> library;
    std::string name;  // "fsfat32" ...
    int fsType = 0;    // the type it was loaded for; 0 for a fixed choice

    plugin::RecoverFilePhysical recoverFilePhysical = nullptr;
    plugin::RecoverFromKnownCluster recoverFromKnownCluster = nullptr;
    plugin::SectorScan sectorScan = nullptr;
    plugin::QuickScan quickScan = nullptr;
    plugin::PhysicalSectorScan physicalSectorScan = nullptr;
    plugin::PhysicalDriveRecover physicalDriveRecover = nullptr;
    plugin::InitialisePlugInPhy initialisePlugInPhy = nullptr;
    plugin::DeInitialisePlugInPhy deInitialisePlugInPhy = nullptr;
    plugin::InitRawPreview initRawPreview = nullptr;
    plugin::RawPreviewRecovers rawPreviewRecovers = nullptr;
    plugin::CallPauseScan callPauseScan = nullptr;
    plugin::PauseQuickScan pauseQuickScan = nullptr;
    plugin::ScanDisk scanDisk = nullptr;
    plugin::InitialisePlugInP initialisePlugInP = nullptr;
    plugin::RecoverForPreview recoverForPreview = nullptr;
    plugin::RecoverFile recoverFile = nullptr;
    plugin::CheckCrossLinks checkCrossLinks = nullptr;
    plugin::CheckFileInFAT checkFileInFAT = nullptr;
    plugin::ScanDrive scanDrive = nullptr;
    plugin::DeInitializePlugIn deInitializePlugIn = nullptr;
    plugin::InitialisePlugInD initialisePlugInD = nullptr;
    plugin::InitialisePlugInDU initialisePlugInDU = nullptr;
    plugin::InitialisePlugInI initialisePlugInI = nullptr;
    plugin::GetNumRootDirEntries getNumRootDirEntries = nullptr;
    plugin::NTFSGetNumMFTRecords ntfsGetNumMftRecords = nullptr;
    plugin::RawFilePreview rawFilePreview = nullptr;
    plugin::RecoverUnicodeForPreview recoverUnicodeForPreview = nullptr;
    plugin::GetClusterChain getClusterChain = nullptr;
};

using PlugInHandle = std::shared_ptr<PlugIn>;

// The library name of a file-system type ("fsfat12", "fsfat16", "fsfat32", "fsntfs", "fsexfat"); empty
// outside 1 to 5.
KV_API std::string plugInName(int fsType);

// Loads "<program folder>/<name>.so" and binds every known export by name (a missing one stays null);
// null when the library does not load.
KV_API PlugInHandle loadPlugInLibrary(const std::string& name);

// The plug-in of a file-system type with its full export set: 0, or kPluginMissing (100) when the library
// does not load or lacks an export the scans and recoveries need (for NTFS: the initialisations,
// DeInitializePlugIn and ScanDrive; for the FAT types also CheckFileInFAT, CheckCrossLinks, RecoverFile,
// SectorScan and RecoverFromKnownCluster). `out` is set only on 0.
KV_API int LoadPlugIn(int fsType, PlugInHandle& out);
// The plug-in of a type for a quick scan: 100 only when the library does not load; the caller tests the
// QuickScan and PauseQuickScan slots.
KV_API int LoadQuickScanPlugIn(int fsType, PlugInHandle& out);

}  // namespace kv::engine
