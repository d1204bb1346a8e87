// The application object, the engine's result arrays and the sending of window messages.
#include "app.h"

#include <chrono>
#include <thread>

#include "platform/system.h"
#include "platform/window_registry.h"

namespace kv::engine {

// ---- ResultStore ----

ResultStore::FatArray ResultStore::setFat(std::vector<FindFileStruct> results) {
    auto array = std::make_shared<const std::vector<FindFileStruct>>(std::move(results));
    std::lock_guard lock(mutex_);
    fat_ = array;  // an array the window did not release is freed here, not lost
    return array;
}

ResultStore::FatArray ResultStore::setNtfs(std::vector<FindFileStruct> results) {
    auto array = std::make_shared<const std::vector<FindFileStruct>>(std::move(results));
    std::lock_guard lock(mutex_);
    ntfs_ = array;
    return array;
}

ResultStore::CarvedArray ResultStore::setCarved(std::vector<CarvedFile> results) {
    auto array = std::make_shared<const std::vector<CarvedFile>>(std::move(results));
    std::lock_guard lock(mutex_);
    carved_ = array;
    return array;
}

ResultStore::QuickArray ResultStore::setQuick(std::vector<QuickScanEntry> results) {
    auto array = std::make_shared<const std::vector<QuickScanEntry>>(std::move(results));
    std::lock_guard lock(mutex_);
    quick_ = array;
    return array;
}

ResultStore::FatArray ResultStore::fat() const {
    std::lock_guard lock(mutex_);
    return fat_;
}

ResultStore::FatArray ResultStore::ntfs() const {
    std::lock_guard lock(mutex_);
    return ntfs_;
}

ResultStore::CarvedArray ResultStore::carved() const {
    std::lock_guard lock(mutex_);
    return carved_;
}

ResultStore::QuickArray ResultStore::quick() const {
    std::lock_guard lock(mutex_);
    return quick_;
}

int ResultStore::freeCarvedOrFat() {
    // Released outside the lock: the last reference may be a large array.
    CarvedArray carved;
    FatArray fat;
    std::lock_guard lock(mutex_);
    if (carved_) {
        carved = std::move(carved_);
        return 1;
    }
    if (fat_) {
        fat = std::move(fat_);
        return 1;
    }
    return 0;
}

int ResultStore::freeNtfs() {
    FatArray ntfs;
    std::lock_guard lock(mutex_);
    if (!ntfs_) return 0;
    ntfs = std::move(ntfs_);
    return 1;
}

void ResultStore::freeQuick() {
    QuickArray quick;
    std::lock_guard lock(mutex_);
    quick = std::move(quick_);
}

FindFileStruct* ResultStore::keepFound(FindFileStruct record) {
    std::lock_guard lock(mutex_);
    return &foundFiles_.emplace_back(std::move(record));
}

LostPartitionRecord* ResultStore::keepFound(LostPartitionRecord record) {
    std::lock_guard lock(mutex_);
    return &foundPartitions_.emplace_back(std::move(record));
}

PartitionFileRecord* ResultStore::keepFound(PartitionFileRecord record) {
    std::lock_guard lock(mutex_);
    return &foundPartitionFiles_.emplace_back(std::move(record));
}

void ResultStore::clearFound() {
    std::list<FindFileStruct> files;
    std::list<LostPartitionRecord> partitions;
    std::list<PartitionFileRecord> partitionFiles;
    std::lock_guard lock(mutex_);
    files.swap(foundFiles_);
    partitions.swap(foundPartitions_);
    partitionFiles.swap(foundPartitionFiles_);
}

size_t ResultStore::foundCount() const {
    std::lock_guard lock(mutex_);
    return foundFiles_.size() + foundPartitions_.size() + foundPartitionFiles_.size();
}

const std::string* ResultStore::setCarvedName(std::string name) {
    // Sends are synchronous: the window has copied the previous name before the worker sets the next.
    std::lock_guard lock(mutex_);
    carvedName_ = std::move(name);
    return &carvedName_;
}

// ---- CSalvorApp ----

namespace {

// At unload a running worker is stopped and given a moment to end. One that does not end in time (a plug-in
// stuck in a slow read) still reaches the application object, so that object is never destroyed.
struct StopWorkersAtUnload {
    ~StopWorkersAtUnload() {
        cancelRunningJob();
        waitIdle(std::chrono::seconds(2));
    }
};

}  // namespace

CSalvorApp& CSalvorApp::instance() {
    static CSalvorApp* const app = new CSalvorApp;
    static const StopWorkersAtUnload stopWorkers;
    return *app;
}

void CSalvorApp::Initialise(platform::Hwnd window, std::string_view /*text*/) { setReportWindow(window); }

int CSalvorApp::GetFileSystem(char driveLetter, std::string_view imagePath) {
    const Detection detection = detectFileSystem(driveLetter, imagePath);
    if (detection.fsType != kFsNone) {
        std::lock_guard lock(geometryMutex_);
        geometry_.clusterCount = detection.boot.clusterCount;
        geometry_.bytesPerSector = detection.boot.bytesPerSector;
        geometry_.totalSectors = detection.boot.totalSectors;
        geometry_.rootDirEntries = detection.boot.rootDirEntries;
        geometry_.noFatData = detection.boot.noFatData;
    }
    SetLastErrorCode(detection.lastError);
    return detection.fsType;
}

void CSalvorApp::settleReportWindow() const {
    if (!platform::isHeadless(reportWindow())) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int CSalvorApp::GetFileSystemWithRetry(char driveLetter, std::string_view imagePath) {
    const int type = GetFileSystem(driveLetter, imagePath);
    if (type != kFsNone) return type;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return GetFileSystem(driveLetter, imagePath);
}

VolumeGeometry CSalvorApp::geometry() const {
    std::lock_guard lock(geometryMutex_);
    return geometry_;
}

platform::LResult CSalvorApp::sendTo(platform::Hwnd window, unsigned message, platform::WParam wParam,
                                     platform::LParam lParam) {
    // A window that is gone answers 0 and the send has no effect; no send's answer matters but the preview's.
    return platform::sendMessage(window, message, wParam, lParam);
}

platform::LResult CSalvorApp::report(unsigned message, platform::WParam wParam, platform::LParam lParam) {
    const Job* job = currentJob();
    const platform::Hwnd window = job ? job->context().hReportWnd : reportWindow();
    return sendTo(window, message, wParam, lParam);
}

void CSalvorApp::reportQuickStep(uint64_t step) {
    report(WM_SCAN_PROGRESS, kQuickStepTag, static_cast<platform::LParam>(step));
}

}  // namespace kv::engine
