// The window messages the engine sends: parameters, and the records they point to kept alive long enough.
#include "messages.h"

#include "app.h"

namespace kv::engine {

namespace {

// Every report goes through the app's report, which picks the window; the answer is passed back,
// though only reportPreviewInfo uses it.
platform::LResult send(unsigned message, platform::WParam wParam, platform::LParam lParam) {
    return CSalvorApp::instance().report(message, wParam, lParam);
}

// Turns a record's address into the integer message parameter through uintptr_t, so the window can
// cast it back to the same type.
template <typename T>
platform::LParam address(const T* record) {
    return static_cast<platform::LParam>(reinterpret_cast<uintptr_t>(record));
}

// Sends an array's count and first element, holding the array for the send: a release from the window's
// thread while the message waits in its queue cannot free it under the handler.
template <typename Array>
void sendArray(unsigned message, const Array& array) {
    // wParam is the element count; with an empty array it is 0, and the handler must then read
    // nothing at the address.
    send(message, array->size(), address(array->data()));
}

}  // namespace

void reportFoundFile(FindFileStruct record) {
    // keepFound moves the record into the engine's store before the send, so the address stays
    // valid after this call returns, until the next scan clears found records.
    send(WM_FOUND_ITEM, kFoundFile, address(CSalvorApp::instance().results().keepFound(std::move(record))));
}

void reportLostPartition(LostPartitionRecord record) {
    send(WM_FOUND_ITEM, kFoundLostPartition, address(CSalvorApp::instance().results().keepFound(std::move(record))));
}

void reportPartitionFile(PartitionFileRecord record) {
    send(WM_FOUND_ITEM, kFoundPartitionFile, address(CSalvorApp::instance().results().keepFound(std::move(record))));
}

void reportRange(RangeKind kind, uint64_t total) { send(WM_SCAN_RANGE, kind, static_cast<platform::LParam>(total)); }

void reportFsType(int fsType) { send(WM_SCAN_PROGRESS, static_cast<platform::WParam>(fsType), kProgressFsType); }

void reportBootSectorRead(int fsType) {
    send(WM_SCAN_PROGRESS, static_cast<platform::WParam>(fsType), kProgressBootSector);
}

void reportDirTable() { send(WM_SCAN_PROGRESS, 0, kProgressDirTable); }

void reportFolder(const std::string& folder, bool quickScan) {
    // A stack record is enough only because the send is synchronous; the window must copy the
    // folder before returning.
    FindFileStruct progress;  // lives for the send only
    (quickScan ? progress.csFileName : progress.csFilePath) = folder;
    // Here the address rides in wParam and the event tag in lParam, the reverse of the found-item
    // messages.
    send(WM_SCAN_PROGRESS, static_cast<platform::WParam>(address(&progress)), kProgressFolder);
}

void reportNtfsPassEnd() { send(WM_SCAN_PROGRESS, 0, kProgressNtfsPassEnd); }

// lParam 0 marks a plain step, apart from the nonzero event tags above.
void reportStep(uint64_t step) { send(WM_SCAN_PROGRESS, static_cast<platform::WParam>(step), 0); }

void reportQuickStep(uint64_t step) { CSalvorApp::instance().reportQuickStep(step); }

void publishFatResults(std::vector<FindFileStruct> results) {
    // setFat frees the previous FAT array and answers the new one, which is what the window is
    // sent.
    sendArray(WM_SCAN_RESULTS, CSalvorApp::instance().results().setFat(std::move(results)));
}

void publishNtfsResults(std::vector<FindFileStruct> results) {
    sendArray(WM_SCAN_RESULTS, CSalvorApp::instance().results().setNtfs(std::move(results)));
}

void publishCarvedResults(std::vector<CarvedFile> results) {
    sendArray(WM_CARVE_RESULTS, CSalvorApp::instance().results().setCarved(std::move(results)));
}

void publishQuickResults(std::vector<QuickScanEntry> results) {
    sendArray(WM_QUICK_RESULTS, CSalvorApp::instance().results().setQuick(std::move(results)));
}

void reportFileCount(uint64_t count) { send(WM_FILE_COUNT, static_cast<platform::WParam>(count), 0); }

void reportDisconnected() { send(WM_DRIVE_DISCONNECTED, 0, 0); }

void reportCarvedName(std::string name) {
    send(WM_CARVED_FILE_NAME, 0, address(CSalvorApp::instance().results().setCarvedName(std::move(name))));
}

// The window's answer is returned to the calling plug-in.
platform::LResult reportPreviewInfo(PreviewResult* result) { return send(WM_PREVIEW_INFO, 0, address(result)); }

}  // namespace kv::engine
