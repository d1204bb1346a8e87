// Loading the file-system plug-ins by name from the program folder and binding their exports.
#include "plugins.h"

#include <map>
#include <mutex>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/system.h"

namespace kv::engine {

namespace {

void bindAll(PlugIn& p) {
    const platform::Library& lib = *p.library;
#define KV_PLUGIN_BIND(name, slot, result, parameters) p.slot = lib.get<plugin::name>(#name);
    KV_PLUGIN_EXPORTS(KV_PLUGIN_BIND)
#undef KV_PLUGIN_BIND
}

// The file-system type a library name stands for; 0 for none.
int fsTypeOfName(const std::string& name) {
    for (const int type : {kFsFat12, kFsFat16, kFsFat32, kFsNtfs, kFsExfat})
        if (plugInName(type) == name) return type;
    return 0;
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
    // Never destroyed, so no module is unloaded at exit under a worker that still runs in it.
    static auto* const loaded = new std::map<std::string, PlugInHandle>();
    static std::mutex mutex;
    const std::string key = platform::programDir() + "/" + name;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = loaded->find(key); found != loaded->end()) return found->second;
    auto library = platform::Library::load(name);
    if (!library) return nullptr;
    auto p = std::make_shared<PlugIn>();
    p->library = std::move(library);
    p->name = name;
    p->fsType = fsTypeOfName(name);
    bindAll(*p);
    loaded->emplace(key, p);
    return p;
}

int LoadPlugIn(int fsType, PlugInHandle& out) {
    PlugInHandle p = loadPlugInLibrary(plugInName(fsType));
    if (!p) return kPluginMissing;
    if (!hasRequiredExports(*p)) {
        platform::debugOutput("salvor: " + p->name + " lacks a required export\n");
        return kPluginMissing;
    }
    out = std::move(p);
    return kOk;
}

VolumeState detectedVolumeState(int fsType, bool noFatData) {
    return fsType != kFsNtfs && noFatData ? VolumeState::NoFatData : VolumeState::Readable;
}

DriveReader driveReaderFor(int fsType, bool noFatData, bool startIsSector) {
    VolumeState state = detectedVolumeState(fsType, noFatData);
    PlugInHandle own;
    if (state == VolumeState::Readable && LoadPlugIn(fsType, own) != kOk) state = VolumeState::NoPlugIn;
    const DriveRead read = driveRead(state, startIsSector);
    if (read.raw) return {loadPlugInLibrary(plugInName(read.rawReaderFsType)), true};
    if (!own) LoadPlugIn(fsType, own);
    return {own, false};
}

int LoadQuickScanPlugIn(int fsType, PlugInHandle& out) {
    PlugInHandle p = loadPlugInLibrary(plugInName(fsType));
    if (!p) return kPluginMissing;
    out = std::move(p);
    return kOk;
}

}  // namespace kv::engine
