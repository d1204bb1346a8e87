// The scan filters in force. A job's worker loads them and its callbacks read them on the same thread; the
// lock only keeps a reader on another thread from seeing half a load.
#include "scan_filters.h"

#include <mutex>

#include "platform/library.h"
#include "scan_filter.h"

namespace kv::engine {
namespace {

struct ScanFilterState {
    std::mutex mutex;
    CScanPreserveSettings m_ScanSettings;
    std::vector<FileTypeRecord> m_TypeList;
};

ScanFilterState& state() {
    static ScanFilterState* instance = new ScanFilterState;  // outlives detached workers at unload
    return *instance;
}

}  // namespace

void LoadScanSettings() {
    // Load into a copy, so a cut file changes exactly the members it reached.
    CScanPreserveSettings loaded = scanSettings();
    if (loadScanSettingsFile(platform::programDir() + "/" + kSettingsFileName, loaded) == ArchiveLoad::NotOpened)
        return;
    std::lock_guard lock(state().mutex);
    state().m_ScanSettings = std::move(loaded);
}

void LoadTypeList() {
    std::vector<FileTypeRecord> list = loadTypeListFile(platform::programDir() + "/" + kTypeListFileName);
    std::lock_guard lock(state().mutex);
    state().m_TypeList = std::move(list);
}

bool PassesScanFilter(const FindFileStruct& file) {
    std::lock_guard lock(state().mutex);
    return kv::PassesScanFilter(state().m_ScanSettings, state().m_TypeList, file);
}

CScanPreserveSettings scanSettings() {
    std::lock_guard lock(state().mutex);
    return state().m_ScanSettings;
}

std::vector<FileTypeRecord> typeList() {
    std::lock_guard lock(state().mutex);
    return state().m_TypeList;
}

}  // namespace kv::engine
