// A scripted file-system plug-in for the recovery exports and the partition scan: every export logs its call
// and answers what the test set for it (0 by default). FAKE_NTFS builds the NTFS form (no RecoverFile, with
// InitialisePlugInDU and NTFSGetNumMFTRecords). The test reaches the instance the engine loaded through the
// FakeRecover* exports.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kelvane/export.h"
#include "kelvane/plugin_api.h"

namespace {

// Guards the log, the answers and the reports; each export locks it for every access to them.
std::mutex gMutex;
// Every call is appended as name(arguments); and read back through FakeRecoverLog.
std::string gLog;
// Answers by export name, plus the extra key CheckCrossLinksPercent; a name that is not set
// answers 0.
std::map<std::string, int> gAnswers;
// The records ScanDisk replays to the partition callback, kept until FakeRecoverReset.
std::vector<kv::PartitionFileRecord> gReports;
// Set by InitialisePlugInP and used only by ScanDisk; FakeRecoverReset leaves it as it is.
kv::PartitionScanCallback gPartitionCallback = nullptr;

// Logs, then answers. After FakeRecoverAnswer("ScanDrive", 5), ScanDrive adds ScanDrive(); to the
// log and returns 5.
int call(const std::string& name, const std::string& arguments = {}) {
    std::lock_guard lock(gMutex);
    gLog += name + "(" + arguments + ");";
    const auto it = gAnswers.find(name);
    return it == gAnswers.end() ? 0 : it->second;
}

// Null texts are logged as <null>, so a test can tell them from an empty string.
std::string str(const char* text) { return text ? text : "<null>"; }
std::string num(uint64_t value) { return std::to_string(value); }

}  // namespace

// ---- Scripting ----

KV_EXPORT void FakeRecoverReset() {
    // Clears the log, the answers and the reports, but not the partition callback.
    std::lock_guard lock(gMutex);
    gLog.clear();
    gAnswers.clear();
    gReports.clear();
}

// A second answer for the same name replaces the first.
KV_EXPORT void FakeRecoverAnswer(const char* exportName, int answer) {
    std::lock_guard lock(gMutex);
    gAnswers[exportName] = answer;
}

// The thread_local copy keeps the returned pointer valid after the lock is released, until the
// same thread calls again.
KV_EXPORT const char* FakeRecoverLog() {
    thread_local std::string copy;
    std::lock_guard lock(gMutex);
    copy = gLog;
    return copy.c_str();
}

// A report the fake's ScanDisk passes to the partition-scan callback, in the order added.
KV_EXPORT void FakeRecoverAddReport(const kv::PartitionFileRecord* record) {
    // The record is copied, so the caller's may go once this returns.
    std::lock_guard lock(gMutex);
    gReports.push_back(*record);
}

// ---- Attaching ----

KV_EXPORT int InitialisePlugInD(int driveLetter, kv::ReportCallback report) {
    // Logs the letter and whether a callback came, for example InitialisePlugInD(E,cb);.
    return call("InitialisePlugInD", std::string(1, static_cast<char>(driveLetter)) + (report ? ",cb" : ",null"));
}
KV_EXPORT int InitialisePlugInI(const char* imagePath, kv::ReportCallback report) {
    return call("InitialisePlugInI", str(imagePath) + (report ? ",cb" : ",null"));
}
#ifdef FAKE_NTFS
KV_EXPORT int InitialisePlugInDU(int driveLetter, kv::NtfsReportCallback report) {
    return call("InitialisePlugInDU", std::string(1, static_cast<char>(driveLetter)) + (report ? ",cb" : ",null"));
}
// The answer set for this name is the record count it returns; GetNumRootDirEntries below works
// the same way.
KV_EXPORT uint64_t NTFSGetNumMFTRecords() { return static_cast<uint64_t>(call("NTFSGetNumMFTRecords")); }
#else
KV_EXPORT uint32_t GetNumRootDirEntries() { return static_cast<uint32_t>(call("GetNumRootDirEntries")); }
#endif
KV_EXPORT int InitialisePlugInP(int diskNumber, uint64_t startSector, kv::PartitionScanCallback report) {
    // The callback is kept even when the scripted answer is a failure.
    gPartitionCallback = report;
    return call("InitialisePlugInP", num(diskNumber) + "," + num(startSector));
}
KV_EXPORT int InitialisePlugInPhy(int driveLetter, int flag, int diskNumber, kv::ReportCallback report) {
    return call("InitialisePlugInPhy", num(driveLetter) + "," + num(flag) + "," + num(diskNumber) +
                                           (report ? ",cb" : ",null"));
}
KV_EXPORT int DeInitializePlugIn() { return call("DeInitializePlugIn"); }
KV_EXPORT int DeInitialisePlugInPhy() { return call("DeInitialisePlugInPhy"); }

// ---- Scans ----

KV_EXPORT int ScanDrive() { return call("ScanDrive"); }
KV_EXPORT int ScanDisk() {
    // The reports are copied under the lock and replayed outside it, so a callback that calls back
    // into the fake, as FakeRecoverLog does, cannot block on gMutex. Each record is passed with 0
    // as its second argument, before ScanDisk itself is logged.
    std::vector<kv::PartitionFileRecord> reports;
    {
        std::lock_guard lock(gMutex);
        reports = gReports;
    }
    for (const auto& record : reports)
        if (gPartitionCallback) gPartitionCallback(record, 0);
    return call("ScanDisk");
}
KV_EXPORT int SectorScan(int, kv::SectorScanCallback) { return call("SectorScan"); }
KV_EXPORT int CheckFileInFAT(int, int, const char*, int, int) { return call("CheckFileInFAT"); }

// Percentage out = the answer set for "CheckCrossLinksPercent" (40 unless set); chain "- 5 - 6", 3 sectors.
KV_EXPORT int CheckCrossLinks(uint64_t startCluster, const char* target, uint64_t sizeBytes, uint16_t folderFlag,
                              uint16_t* percentOut, std::string* chainTextOut, uint64_t* sectorsOut) {
    // The percent is read under its own lock before call takes the lock again, since std::mutex
    // cannot be locked twice by one thread.
    int percent = 40;
    {
        std::lock_guard lock(gMutex);
        if (auto it = gAnswers.find("CheckCrossLinksPercent"); it != gAnswers.end()) percent = it->second;
    }
    const int rc = call("CheckCrossLinks", num(startCluster) + "," + str(target) + "," + num(sizeBytes) + "," +
                                               num(folderFlag));
    // The out values are written only when the answer is 0; a failure leaves the caller's
    // untouched.
    if (rc == 0) {
        *percentOut = static_cast<uint16_t>(percent);
        *chainTextOut = "- 5 - 6";
        *sectorsOut = 3;
    }
    return rc;
}

// ---- Recovery ----

#ifndef FAKE_NTFS
KV_EXPORT int RecoverFile(const char* shortName, const char* longName, uint32_t folderFlag, uint32_t, uint32_t,
                          const char*, const char*, uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                          uint64_t startCluster, const char16_t*) {
    // Only the names, the folder flag, the entry place, the sector count and the start cluster go
    // into the log.
    return call("RecoverFile", str(shortName) + "," + str(longName) + "," + num(folderFlag) + "," + num(entrySector) +
                                   "," + num(entryOffset) + "," + num(sectorCount) + "," + num(startCluster));
}
// Unlike CheckCrossLinks, the out values are filled before the answer is known, so a caller sees
// 1234, 64 and "7 8 9" even on failure.
KV_EXPORT int GetClusterChain(int driveLetter, const char* path, uint64_t* entrySectorOut, uint32_t* entryOffsetOut,
                              std::string* chainTextOut) {
    *entrySectorOut = 1234;
    *entryOffsetOut = 64;
    *chainTextOut = "7 8 9";
    return call("GetClusterChain", std::string(1, static_cast<char>(driveLetter)) + "," + str(path));
}
#endif
// The letter is logged as a character and every number in decimal.
KV_EXPORT int RecoverForPreview(uint64_t startCluster, const char* targetPath, uint64_t sectorCount, int driveLetter,
                                const char* imagePath, uint64_t sizeBytes) {
    return call("RecoverForPreview", num(startCluster) + "," + str(targetPath) + "," + num(sectorCount) + "," +
                                         std::string(1, static_cast<char>(driveLetter)) + "," + str(imagePath) + "," +
                                         num(sizeBytes));
}
KV_EXPORT int RecoverFromKnownCluster(const char* targetPath, uint32_t, uint32_t, uint32_t, uint64_t startSector,
                                      uint32_t, uint64_t sizeBytes) {
    return call("RecoverFromKnownCluster", str(targetPath) + "," + num(startSector) + "," + num(sizeBytes));
}
KV_EXPORT int RecoverFilePhysical(const char* targetPath, const kv::PartitionFileRecord* record) {
    // Logs only the record's LBA; record must not be null.
    return call("RecoverFilePhysical", str(targetPath) + "," + num(record->header.lba));
}
KV_EXPORT int PhysicalDriveRecover(int driveLetter, int modeFlag, int diskNumber, int sectorSize,
                                   const char* targetPath, uint64_t, uint32_t, uint64_t startSector,
                                   uint64_t sectorCount, uint64_t sizeBytes) {
    return call("PhysicalDriveRecover", num(driveLetter) + "," + num(modeFlag) + "," + num(diskNumber) + "," +
                                            num(sectorSize) + "," + str(targetPath) + "," + num(startSector) + "," +
                                            num(sectorCount) + "," + num(sizeBytes));
}

// ---- Previews ----

KV_EXPORT int InitRawPreview(uint32_t value1, uint32_t value2, kv::ReportCallback report) {
    // Logs whether a callback came; the callback itself is not kept.
    return call("InitRawPreview", num(value1) + "," + num(value2) + (report ? ",cb" : ",null"));
}
KV_EXPORT int RawPreviewRecovers(uint32_t, uint32_t, uint32_t, const char* name, uint32_t, uint32_t, uint32_t,
                                 uint64_t startSector, uint32_t, uint32_t) {
    // Only the name and the start sector are logged.
    return call("RawPreviewRecovers", str(name) + "," + num(startSector));
}
