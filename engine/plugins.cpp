// Loading the file-system plug-ins by name from the program folder and binding their exports.
#include "plugins.h"

#include "kelvane/codes.h"
#include "platform/system.h"

namespace kv::engine {

namespace {

template <typename Fn>
void bind(const platform::Library& library, Fn& slot, const char* name) {
    slot = library.get<Fn>(name);
}

void bindAll(PlugIn& p) {
    const platform::Library& lib = *p.library;
    bind(lib, p.recoverFilePhysical, "RecoverFilePhysical");
    bind(lib, p.recoverFromKnownCluster, "RecoverFromKnownCluster");
    bind(lib, p.sectorScan, "SectorScan");
    bind(lib, p.quickScan, "QuickScan");
    bind(lib, p.physicalSectorScan, "PhysicalSectorScan");
    bind(lib, p.physicalDriveRecover, "PhysicalDriveRecover");
    bind(lib, p.initialisePlugInPhy, "InitialisePlugInPhy");
    bind(lib, p.deInitialisePlugInPhy, "DeInitialisePlugInPhy");
    bind(lib, p.initRawPreview, "InitRawPreview");
    bind(lib, p.rawPreviewRecovers, "RawPreviewRecovers");
    bind(lib, p.callPauseScan, "CallPauseScan");
    bind(lib, p.pauseQuickScan, "PauseQuickScan");
    bind(lib, p.scanDisk, "ScanDisk");
    bind(lib, p.initialisePlugInP, "InitialisePlugInP");
    bind(lib, p.recoverForPreview, "RecoverForPreview");
    bind(lib, p.recoverFile, "RecoverFile");
    bind(lib, p.checkCrossLinks, "CheckCrossLinks");
    bind(lib, p.checkFileInFAT, "CheckFileInFAT");
    bind(lib, p.scanDrive, "ScanDrive");
    bind(lib, p.deInitializePlugIn, "DeInitializePlugIn");
    bind(lib, p.initialisePlugInD, "InitialisePlugInD");
    bind(lib, p.initialisePlugInDU, "InitialisePlugInDU");
    bind(lib, p.initialisePlugInI, "InitialisePlugInI");
    bind(lib, p.getNumRootDirEntries, "GetNumRootDirEntries");
    bind(lib, p.ntfsGetNumMftRecords, "NTFSGetNumMFTRecords");
    bind(lib, p.rawFilePreview, "RawFilePreview");
    bind(lib, p.recoverUnicodeForPreview, "RecoverUnicodeForPreview");
    bind(lib, p.getClusterChain, "GetClusterChain");
}

// The exports without which a scan or recovery of that type cannot go ahead.
bool hasRequiredExports(const PlugIn& p) {
    if (!p.initialisePlugInD || !p.initialisePlugInI || !p.deInitializePlugIn || !p.scanDrive) return false;
    if (p.fsType == kFsNtfs) return p.initialisePlugInDU != nullptr;
    return p.checkFileInFAT && p.checkCrossLinks && p.recoverFile && p.sectorScan && p.recoverFromKnownCluster;
}

}  // namespace

std::string plugInName(int fsType) {
    switch (fsType) {
    case kFsFat12: return "fsfat12";
    case kFsFat16: return "fsfat16";
    case kFsFat32: return "fsfat32";
    case kFsNtfs: return "fsntfs";
    case kFsExfat: return "fsexfat";  // not part of the system: exFAT volumes end as a failed load
    default: return {};
    }
}

PlugInHandle loadPlugInLibrary(const std::string& name) {
    if (name.empty()) return nullptr;
    auto library = platform::Library::load(name);
    if (!library) return nullptr;
    auto p = std::make_shared<PlugIn>();
    p->library = std::move(library);
    p->name = name;
    bindAll(*p);
    return p;
}

int LoadPlugIn(int fsType, PlugInHandle& out) {
    PlugInHandle p = loadPlugInLibrary(plugInName(fsType));
    if (!p) return kPluginMissing;
    p->fsType = fsType;
    if (!hasRequiredExports(*p)) {
        platform::debugOutput("salvor: " + p->name + " lacks a required export\n");
        return kPluginMissing;
    }
    out = std::move(p);
    return kOk;
}

int LoadQuickScanPlugIn(int fsType, PlugInHandle& out) {
    PlugInHandle p = loadPlugInLibrary(plugInName(fsType));
    if (!p) return kPluginMissing;
    p->fsType = fsType;
    out = std::move(p);
    return kOk;
}

}  // namespace kv::engine
