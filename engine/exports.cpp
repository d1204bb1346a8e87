// The engine's own small exports: the job starts, Initialise, cancel, pause, the release exports and
// KV_CTimeToStr.
#include <ctime>
#include <string>

#include "app.h"
#include "scan/scan_jobs.h"
#include "jobs.h"
#include "plugins.h"
#include "salvor/salvor.h"

using kv::engine::CSalvorApp;
using kv::engine::JobContext;
using kv::engine::JobOptions;
using kv::engine::startJob;

namespace {

// A null C string from the caller becomes an empty text, so no job context field is ever built
// from a null pointer.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

}  // namespace

// ---- Jobs ----

KV_EXPORT int KV_ScanForDeletedFiles(KvHwnd window, const char* caption, char driveLetter, const char* imagePath) {
    // The lambda captures nothing and reads only the context handed back to it by startJob, so
    // every value the scan needs must be set in a field here before the context is moved.
    JobContext context;
    context.hReportWnd = window;
    context.csText = text(caption);
    context.cDrive = driveLetter;
    context.csImageFile = text(imagePath);
    return startJob(std::move(context), [](const JobContext& c) {
        // The report window is set from the context on the job's own run, so messages sent to the
        // shared report window also reach this scan's window; the caption is accepted but
        // CSalvorApp::Initialise ignores it.
        CSalvorApp::instance().Initialise(c.hReportWnd, c.csText);
        return ScanDrive(c.cDrive, c.csImageFile.c_str());
    }, JobOptions{kv::kJobScan, true, true});
}

KV_EXPORT int KV_ScanSector(char driveLetter, KvHwnd window) {
    JobContext context;
    context.cDrive = driveLetter;
    context.hReportWnd = window;
    // SectorScan gets the window directly and Initialise is not called, so the shared report
    // window keeps whatever an earlier export set.
    return startJob(std::move(context), [](const JobContext& c) { return SectorScan(c.cDrive, c.hReportWnd); },
                    JobOptions{kv::kJobCarveOrQuick, true, true});
}

KV_EXPORT int KV_PhysicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, KvHwnd window,
                                       const char* partitionName, uint64_t startSector) {
    JobContext context;
    context.nDisk = disk;
    context.nSectorSize = bytesPerSector;
    context.uTotalSectors = totalSectors;
    context.hReportWnd = window;
    context.csPartitionName = text(partitionName);
    context.uStartSector = startSector;
    // Unlike the drive scans, this job never calls Initialise: its messages go to the window kept
    // in its own context.
    return startJob(std::move(context), [](const JobContext& c) {
        return kv::engine::PhysicalDriveRecovery(c.nDisk, c.nSectorSize, c.uTotalSectors, c.hReportWnd,
                                                 c.csPartitionName, c.uStartSector);
    }, JobOptions{kv::kJobCarveOrQuick, true, true});
}

KV_EXPORT int KV_QuickScan(char driveLetter, KvHwnd window) {
    JobContext context;
    context.cDrive = driveLetter;
    context.hReportWnd = window;
    return startJob(std::move(context),
                    [](const JobContext& c) { return kv::engine::QuickScanDrive(c.cDrive, c.hReportWnd); },
                    JobOptions{kv::kJobCarveOrQuick, true, true});
}

KV_EXPORT int KV_EnumeratePartitions(int disk, KvHwnd window, const char* caption) {
    JobContext context;
    context.nDisk = disk;
    context.hReportWnd = window;
    context.csText = text(caption);
    return startJob(std::move(context), [](const JobContext& c) {
        CSalvorApp::instance().Initialise(c.hReportWnd, c.csText);
        return ScanDiskForPartitions(c.nDisk, c.hReportWnd);
    }, JobOptions{kv::kJobLostPartitions, true});
}

KV_EXPORT int KV_ScanPartition(KvHwnd window, int disk, uint64_t startSector, int extra1, int extra2) {
    JobContext context;
    context.hReportWnd = window;
    context.nDisk = disk;
    context.uStart = startSector;
    context.nExtra1 = extra1;
    context.nExtra2 = extra2;
    return startJob(std::move(context), [](const JobContext& c) {
        // csText is never filled for this job, so Initialise receives an empty caption; only the
        // window matters.
        CSalvorApp::instance().Initialise(c.hReportWnd, c.csText);
        return ScanDisk(c.nDisk, c.uStart, c.nExtra1, c.nExtra2);
    }, JobOptions{kv::kJobPartitionScan, true});
}

KV_EXPORT int Initialise(KvHwnd window, const char* caption) {
    // Works outside any job: it only stores the window that synchronous exports report to.
    CSalvorApp::instance().Initialise(window, caption ? caption : "");
    return kv::kOk;
}

// ---- Cancel and pause ----

KV_EXPORT int KV_CancelEvent() {
    // Answers kOk whether or not a job was running.
    kv::engine::cancelRunningJob();
    return kv::kOk;
}

namespace {

// The plug-in of the running job, or null: a pause never loads, detects or binds anything of its own, so it
// cannot disturb the job's state or reach a plug-in the job is not using.
kv::engine::PlugInHandle runningPlugIn() {
    auto job = kv::engine::runningJob();
    return job ? job->plugIn() : nullptr;
}

}  // namespace

KV_EXPORT int KV_PauseEvent(char /*driveLetter*/, int /*disk*/, uint64_t /*startSector*/, int pause) {
    // With no running job, or a plug-in lacking the pause entry point, nothing happens and kOk is
    // still returned; the drive, disk and sector arguments are ignored.
    if (auto p = runningPlugIn(); p && p->callPauseScan) p->callPauseScan(pause);
    return kv::kOk;
}

KV_EXPORT int KV_PausePhysicalEvent(int pause) {
    // A physical-disk carving always runs on fsfat32.
    if (auto p = runningPlugIn(); p && p->name == "fsfat32" && p->callPauseScan) p->callPauseScan(pause);
    return kv::kOk;
}

KV_EXPORT int KV_PauseQuickScan(char /*driveLetter*/, int state) {
    if (auto p = runningPlugIn(); p && p->pauseQuickScan) p->pauseQuickScan(state);
    return kv::kOk;
}

// ---- Release of the result arrays ----

KV_EXPORT int KV_FreeMemory() { return CSalvorApp::instance().results().freeCarvedOrFat(); }

// 1 when a published NTFS array was released, 0 when none was held.
KV_EXPORT int KV_FreeNTFSMemory() { return CSalvorApp::instance().results().freeNtfs(); }

KV_EXPORT int KV_FreeQuickMemory() {
    CSalvorApp::instance().results().freeQuick();
    // freeQuick reports nothing, so this always answers 0, even when no quick-scan array existed.
    return 0;
}

// ---- Time text ----

KV_EXPORT const char* KV_CTimeToStr(const char* format, int64_t time) {
    // Each thread has its own buffer, so the returned pointer stays valid until that same thread
    // calls again.
    thread_local std::string result;
    result.clear();
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // A null format, or a time localtime_r cannot convert, gives an empty string rather than a
    // null pointer.
    if (!format || !localtime_r(&t, &local)) return result.c_str();
    // strftime answers 0 both for an empty result and for a buffer too small: grow a few times, then give up.
    for (size_t size = 128; size <= 16384; size *= 4) {
        result.assign(size, '\0');
        const size_t written = std::strftime(result.data(), size, format, &local);
        // An empty format legitimately writes 0 bytes, so it returns an empty string at once
        // instead of growing.
        if (written != 0 || *format == '\0') {
            result.resize(written);
            return result.c_str();
        }
    }
    // Text needing more than 8192 bytes is given up on and an empty string is returned.
    result.clear();
    return result.c_str();
}
