// A stand-in for a file-system plug-in that reports like a real scan: a deleted-file walk with a found file and
// a result array, a carving with carved names and three carved files, a quick scan that runs until it is
// stopped and then hands over three kept entries, and a preview. FAKE_NTFS builds the NTFS form. The test
// reaches the module the engine loaded through the Fake* exports (same file, same instance).
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelvane/codes.h"
#include "kelvane/export.h"
#include "kelvane/plugin_api.h"

namespace {

std::mutex gMutex;
std::string gLog;
std::atomic<int> gRunState{0};
std::atomic<int> gSectorScanResult{0};
kv::ReportCallback gReport = nullptr;
kv::NtfsReportCallback gNtfsReport = nullptr;

void log(const std::string& call) {
    std::lock_guard lock(gMutex);
    gLog += call + ";";
}

void carve(kv::SectorScanCallback callback, const std::string& prefix) {
    callback({kv::report::kSetRange, 0, 100, nullptr});
    for (uint64_t step = 1; step <= 100; ++step) callback({kv::report::kSetStep, 0, step, nullptr});
    callback({kv::report::kCheckFile, 1, 9, nullptr});
    callback({kv::report::kFileCount, 1, 0, nullptr});
    const std::vector<kv::CarvedFile> carved{{prefix + "1.JPEG", 100, 4, 2000},
                                             {prefix + "2.PNG", 200, 1, 300},
                                             {prefix + "3.ZIP", 300, 8, 4096}};
    callback({kv::report::kFinishedCarve, 0, 0, &carved});
}

}  // namespace

// ---- Scripting ----

KV_EXPORT const char* FakeLog() {
    thread_local std::string copy;
    std::lock_guard lock(gMutex);
    copy = gLog;
    return copy.c_str();
}

KV_EXPORT void FakeReset() {
    std::lock_guard lock(gMutex);
    gLog.clear();
    gRunState = 0;
    gSectorScanResult = 0;
}

// What SectorScan answers after carving (50: a plug-in whose carving is not built, which reports nothing).
KV_EXPORT void FakeConfigure(int sectorScanResult) { gSectorScanResult = sectorScanResult; }

// ---- Attaching ----

KV_EXPORT int InitialisePlugInD(int driveLetter, kv::ReportCallback callback) {
    log(std::string("InitialisePlugInD(") + static_cast<char>(driveLetter) + ")");
    gReport = callback;
    kv::ScanReport r;
    r.kind = kv::report::kProgress;
    r.subKind = kv::report::kBootSector;
    callback(r);
    return 0;
}

KV_EXPORT int InitialisePlugInI(const char*, kv::ReportCallback callback) {
    log("InitialisePlugInI");
    gReport = callback;
    return 0;
}

#ifdef FAKE_NTFS
KV_EXPORT int InitialisePlugInDU(int driveLetter, kv::NtfsReportCallback callback) {
    log(std::string("InitialisePlugInDU(") + static_cast<char>(driveLetter) + ")");
    gNtfsReport = callback;
    return 0;
}
KV_EXPORT uint64_t NTFSGetNumMFTRecords() { return 1000; }
#else
KV_EXPORT uint32_t GetNumRootDirEntries() { return 42; }
#endif

KV_EXPORT int DeInitializePlugIn() {
    log("DeInitializePlugIn");
    gReport = nullptr;
    gNtfsReport = nullptr;
    return 0;
}

// ---- Deleted-file scan ----

KV_EXPORT int ScanDrive() {
    log("ScanDrive");
#ifdef FAKE_NTFS
    if (!gNtfsReport) return 0;
    kv::NtfsScanReport r;
    r.kind = kv::report::kFileCount;
    r.sizeOrCount = 2;
    gNtfsReport(r);
    std::vector<kv::NtfsScanEntry> entries(2);
    entries[0].name = "report.doc";
    entries[0].folderPath = "E:\\docs\\";
    entries[0].size = 513;
    entries[0].mftReference = 77;
    entries[1].name = "empty.txt";
    entries[1].size = 0;
    kv::NtfsScanReport finished;
    finished.kind = kv::report::kFinishedScan;
    finished.results = &entries;
    gNtfsReport(finished);
    log("left " + std::to_string(entries.size()));
#else
    if (!gReport) return 0;
    kv::ScanReport step;
    step.kind = step.subKind = step.path = step.longName = step.imagePath = kv::report::kStepUp;
    step.value = 1;
    gReport(step);
    // A deleted file with its clusters, one without, and a folder.
    kv::ScanReport found;
    found.subKind = "1";
    found.path = "E:\\";
    found.kind = "PHOTO.JPG";
    found.startCluster = 9;
    found.fileSize = 1000;
    gReport(found);
    found.kind = "NOTES.TXT";
    found.startCluster = 0;
    gReport(found);
    found.kind = "DOCS";
    found.folderFlag = 1;
    found.fileSize = 0;
    gReport(found);
    std::vector<kv::FindFileStruct> results(2);
    results[0].csFileName = "A.TXT";
    results[1].csFileName = "B.TXT";
    kv::ScanReport finished;
    finished.kind = kv::report::kFinishedScan;
    finished.value = 2;
    finished.results = &results;
    gReport(finished);
#endif
    return 0;
}

KV_EXPORT int CheckCrossLinks(uint64_t startCluster, const char* target, uint64_t, uint16_t, uint16_t* percent,
                              std::string* chain, uint64_t* sectors) {
    log("CheckCrossLinks(" + std::to_string(startCluster) + "," + target + ")");
    *percent = 77;
    *chain = "- 9 - 10 ";
    *sectors = 2;
    return 0;
}

// ---- Carving ----

KV_EXPORT int SectorScan(int driveLetter, kv::SectorScanCallback callback) {
    log(std::string("SectorScan(") + static_cast<char>(driveLetter) + ")");
    if (gSectorScanResult == kv::kNotDone) return kv::kNotDone;
    carve(callback, std::string(1, static_cast<char>(driveLetter)) + "\\");
    return gSectorScanResult;
}

KV_EXPORT int PhysicalSectorScan(int disk, int, uint64_t, const char* partitionName, uint64_t,
                                 kv::SectorScanCallback callback) {
    log("PhysicalSectorScan(" + std::to_string(disk) + ")");
    carve(callback, std::string(partitionName) + "\\");
    return 0;
}

KV_EXPORT int CallPauseScan(int pause) {
    log("CallPauseScan(" + std::to_string(pause) + ")");
    return 0;
}

// ---- Quick scan ----

KV_EXPORT int PauseQuickScan(int state) {
    log("PauseQuickScan(" + std::to_string(state) + ")");
    gRunState = state;
    return 0;
}

// Runs (reporting its range and first step) until the run state says stop (a bound of two minutes only guards
// against a hang), then hands over what it kept, as a real quick scan does when it is stopped.
KV_EXPORT int QuickScan(int driveLetter, kv::QuickScanCallback callback) {
    log(std::string("QuickScan(") + static_cast<char>(driveLetter) + ")");
    kv::QuickScanReport range;
    range.kind = kv::report::kSetRange;
    range.value = 5000;
    callback(range);
    kv::QuickScanReport step;
    step.kind = kv::report::kSetStep;
    step.value = 1;
    callback(step);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // only against a hang
    while (gRunState != kv::kStop && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<kv::FoundEntry> kept(3);
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string shortName = "FILE" + std::to_string(i) + "   TXT";
        std::copy(shortName.begin(), shortName.end(), kept[i].szShortName.begin());
        kept[i].wClusterLow = static_cast<uint16_t>(10 + i);
        kept[i].ulFileSize = 100;
    }
    kv::QuickScanReport finished;
    finished.kind = kv::report::kQuickFat32;
    finished.bytesPerSector = 512;
    finished.fatEntries = &kept;
    callback(finished);
    return 0;
}

// ---- Preview ----

KV_EXPORT int RawFilePreview(uint64_t start, const char*, uint32_t, int, int driveLetter, uint32_t, uint64_t, int,
                             kv::PreviewCallback callback) {
    static kv::PreviewResult result;
    log(std::string("RawFilePreview(") + std::to_string(start) + "," + static_cast<char>(driveLetter) + ")");
    result.width = 640;
    result.height = 480;
    result.code = kv::kPreviewJpeg;
    callback(&result);
    return kv::kPreviewJpeg;
}

// ---- The rest of the set the engine's loader asks for ----

KV_EXPORT int CheckFileInFAT(int, int, const char*, int, int) { return 0; }
KV_EXPORT int RecoverFile(const char*, const char*, uint32_t, uint32_t, uint32_t, const char*, const char*, uint64_t,
                          uint32_t, uint64_t, uint64_t, const char16_t*) {
    return 0;
}
KV_EXPORT int RecoverFromKnownCluster(const char*, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t, uint64_t) {
    return 0;
}
