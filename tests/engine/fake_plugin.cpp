// A scripted stand-in for a file-system plug-in. Built into several program folders, some of which hide
// one export (tests/engine/CMakeLists.txt); FAKE_NTFS leaves out the FAT-only ones.
// The test reaches the same module instance the engine loaded (dlopen of the same file) through the Fake*
// exports to script a scan and to read the calls made.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "kelvane/codes.h"
#include "kelvane/export.h"
#include "kelvane/plugin_api.h"
#include "platform/events.h"

namespace {

std::mutex gMutex;
std::string gLog;
int gScanMode = 0;
kv::ReportCallback gReport = nullptr;

void log(const std::string& call) {
    std::lock_guard lock(gMutex);
    gLog += call + ";";
}

void report(const char* kind, uint32_t value) {
    if (!gReport) return;
    kv::ScanReport r;
    r.kind = kind;
    r.value = value;
    gReport(r);
}

bool cancelSignalled() {
    auto event = kv::platform::Event::open(kv::kCancelEventName);
    return event && event->isSet();
}

}  // namespace

// ---- Scripting ----

// 0: report "started" and return 0. 1: report "started", then wait for the cancel event (a bound of two
// minutes only guards against a hang) and answer 102 when it came. 2: report "probe" with 1 when the cancel event is signalled, else 0.
KV_EXPORT void FakeConfigure(int scanMode) {
    std::lock_guard lock(gMutex);
    gScanMode = scanMode;
}

KV_EXPORT const char* FakeLog() {
    thread_local std::string copy;
    std::lock_guard lock(gMutex);
    copy = gLog;
    return copy.c_str();
}

KV_EXPORT void FakeReset() {
    std::lock_guard lock(gMutex);
    gLog.clear();
    gScanMode = 0;
}

// ---- The plug-in interface ----

KV_EXPORT int InitialisePlugInD(int driveLetter, kv::ReportCallback callback) {
    log(std::string("InitialisePlugInD(") + static_cast<char>(driveLetter) + ")");
    gReport = callback;
    return 0;
}

#ifdef FAKE_NTFS
KV_EXPORT int InitialisePlugInDU(int, kv::NtfsReportCallback) { return 0; }
#endif

KV_EXPORT int InitialisePlugInI(const char*, kv::ReportCallback callback) {
    gReport = callback;
    return 0;
}

KV_EXPORT int DeInitializePlugIn() {
    log("DeInitializePlugIn");
    gReport = nullptr;
    return 0;
}

KV_EXPORT int ScanDrive() {
    int mode = 0;
    {
        std::lock_guard lock(gMutex);
        mode = gScanMode;
    }
    log("ScanDrive");
    if (mode == 2) {
        report("probe", cancelSignalled() ? 1 : 0);
        return 0;
    }
    report("started", 0);
    if (mode != 1) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // only against a hang
    while (std::chrono::steady_clock::now() < deadline) {
        if (cancelSignalled()) return kv::kCancelled;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

KV_EXPORT int CallPauseScan(int pause) {
    log("CallPauseScan(" + std::to_string(pause) + ")");
    return 0;
}

KV_EXPORT int PauseQuickScan(int state) {
    log("PauseQuickScan(" + std::to_string(state) + ")");
    return 0;
}

KV_EXPORT int QuickScan(int, kv::QuickScanCallback) { return 0; }

#ifndef FAKE_NTFS
KV_EXPORT int CheckFileInFAT(int, int, const char*, int, int) { return 0; }
KV_EXPORT int CheckCrossLinks(uint64_t, const char*, uint64_t, uint16_t, uint16_t*, std::string*, uint64_t*) {
    return 0;
}
KV_EXPORT int RecoverFile(const char*, const char*, uint32_t, uint32_t, uint32_t, const char*, const char*, uint64_t,
                          uint32_t, uint64_t, uint64_t, const char16_t*) {
    return 0;
}
KV_EXPORT int SectorScan(int, kv::SectorScanCallback) { return 0; }
KV_EXPORT int RecoverFromKnownCluster(const char*, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t, uint64_t) {
    return 0;
}
#endif
