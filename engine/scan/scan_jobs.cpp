// The scan bodies: the deleted-file scan, the carving of a drive or a physical disk and the quick scan, each
// choosing its plug-in, driving it with the engine's report callbacks and holding it for the pause exports.
#include "scan_jobs.h"

#include <string>

#include "app.h"
#include "messages.h"
#include "plugins.h"
#include "platform/system.h"
#include "report_callbacks.h"
#include "salvor/salvor.h"
#include "scan_session.h"
#include "settings/scan_filters.h"

namespace kv::engine {

namespace {

// The answer of a scan whose detection found no file system: the detection's error, or, when sector 0 was
// opened but could not be read (which leaves no error), a read error. Never 0: nothing was scanned.
int notDetected() {
    const uint32_t lastError = CSalvorApp::instance().GetLastErrorCode();
    return lastError != 0 ? static_cast<int>(lastError) : kReadError;
}

const char* typeLine(int fsType) {
    switch (fsType) {
    case kFsFat12: return "\nScanDrive Module : FS FAT12\n";
    case kFsFat16: return "ScanDrive Module : FS FAT16\n";
    case kFsFat32: return "ScanDrive Module : FS FAT32\n";
    case kFsNtfs: return "ScanDrive Module : FS NTFS\n";
    case kFsExfat: return "ScanDrive Module : FS FS_EXFAT\n";
    default: return "";
    }
}

// The scan of an initialised plug-in: range, walk, de-initialisation. A failed walk (a cancel, a drive that
// went away) is the result; a walk that finished answers what the de-initialisation answers.
int walkInitialised(PlugIn& plugIn, RangeKind rangeKind, uint64_t range) {
    flushProgress();
    reportRange(rangeKind, range);
    const int scanned = plugIn.scanDrive();
    const int closed = plugIn.deInitializePlugIn();
    return scanned != 0 ? scanned : closed;
}

int scanFatVolume(int fsType, char driveLetter, const std::string& imagePath, const VolumeGeometry& geometry,
                  ScanSession& session) {
    // Without FAT data there is no directory tree to list, and no FAT plug-in reads the volume: the scan
    // cannot run, as a quick scan of it cannot (the deep scan carves such a drive whole).
    if (scanReach(detectedVolumeState(fsType, geometry.noFatData), false) == ScanReach::NotRun)
        return kWrongFileSystem;
    PlugInHandle plugIn;
    if (const int loaded = LoadPlugIn(fsType, plugIn); loaded != 0) return loaded;
    session.bind(plugIn);
    const int opened = imagePath.empty() ? plugIn->initialisePlugInD(driveLetter, &ReportCallback)
                                         : plugIn->initialisePlugInI(imagePath.c_str(), &ReportCallback);
    if (opened != 0) return opened;
    uint64_t rootEntries = geometry.rootDirEntries;
    if ((fsType == kFsFat32 || fsType == kFsExfat) && plugIn->getNumRootDirEntries)
        rootEntries = plugIn->getNumRootDirEntries();
    return walkInitialised(*plugIn, kRangeFat, rootEntries);
}

int scanNtfsVolume(char driveLetter, const std::string& imagePath, ScanSession& session) {
    PlugInHandle plugIn;
    if (const int loaded = LoadPlugIn(kFsNtfs, plugIn); loaded != 0) return loaded;
    session.bind(plugIn);
    const int opened = imagePath.empty() ? plugIn->initialisePlugInDU(driveLetter, &NtfsReportCallback)
                                         : plugIn->initialisePlugInI(imagePath.c_str(), &ReportCallback);
    if (opened != 0) return opened;
    const uint64_t records = plugIn->ntfsGetNumMftRecords ? plugIn->ntfsGetNumMftRecords() : 0;
    return walkInitialised(*plugIn, kRangeNtfs, records);
}

int ScanDriveBody(char driveLetter, const std::string& imagePath) {
    CSalvorApp& app = CSalvorApp::instance();
    LoadScanSettings();
    app.SetLastErrorCode(0);
    app.settleReportWindow();
    const int fsType = app.GetFileSystem(driveLetter, imagePath);
    app.setFsType(static_cast<uint32_t>(fsType));
    const VolumeGeometry geometry = app.geometry();
    LoadTypeList();
    platform::debugOutput(typeLine(fsType));

    ScanSession session;
    switch (fsType) {
    case kFsFat12:
    case kFsFat16:
    case kFsFat32:
    case kFsExfat:
        return scanFatVolume(fsType, driveLetter, imagePath, geometry, session);
    case kFsNtfs:
        return scanNtfsVolume(driveLetter, imagePath, session);
    default:
        platform::debugOutput("\nGetFileSystem failed. Last error " + std::to_string(app.GetLastErrorCode()) + "\n");
        return notDetected();
    }
}

// The start of a carving or a quick scan of a drive: settings, the report window, detection with one retry.
// The type is announced once the caller's session exists.
int detectDriveToScan(char driveLetter, platform::Hwnd window) {
    CSalvorApp& app = CSalvorApp::instance();
    LoadScanSettings();
    app.SetLastErrorCode(0);
    app.setReportWindow(window);
    app.settleReportWindow();
    const int fsType = app.GetFileSystemWithRetry(driveLetter, "");
    app.setFsType(static_cast<uint32_t>(fsType));
    return fsType;
}

int SectorScanBody(char driveLetter, platform::Hwnd window) {
    const int fsType = detectDriveToScan(driveLetter, window);
    ScanSession session;
    reportFsType(fsType);
    if (fsType < kFsFat12 || fsType > kFsExfat) return notDetected();
    // A drive whose file system no plug-in reads (exFAT) is carved whole from its raw sectors, as one whose
    // boot sector its plug-in refuses.
    const DriveReader reader = driveReaderFor(fsType, CSalvorApp::instance().geometry().noFatData, true);
    const PlugInHandle& plugIn = reader.plugIn;
    if (!plugIn || !plugIn->sectorScan) return kPluginMissing;
    session.bind(plugIn);
    return plugIn->sectorScan(driveLetter, &SectorScanCallback);
}

}  // namespace

int PhysicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, platform::Hwnd window,
                          const std::string& partitionName, uint64_t startSector) {
    CSalvorApp::instance().setReportWindow(window);
    // A physical disk is always carved by fsfat32; without it nothing was scanned, which is no success.
    PlugInHandle plugIn = loadPlugInLibrary(plugInName(kFsFat32));
    if (!plugIn || !plugIn->physicalSectorScan) return kPluginMissing;
    ScanSession session;
    session.bind(plugIn);
    return plugIn->physicalSectorScan(disk, bytesPerSector, totalSectors, partitionName.c_str(), startSector,
                                      &SectorScanCallback);
}

int QuickScanDrive(char driveLetter, platform::Hwnd window) {
    const int fsType = detectDriveToScan(driveLetter, window);
    ScanSession session;
    reportFsType(fsType);
    if (fsType < kFsFat12 || fsType > kFsExfat) return notDetected();
    // No plug-in reads exFAT: its library does not load, and the scan that could not run answers 100, never
    // the detection's type (5 would read as access denied). A plug-in without QuickScan ran nothing either.
    PlugInHandle plugIn;
    if (const int loaded = LoadQuickScanPlugIn(fsType, plugIn); loaded != 0) return loaded;
    if (!plugIn->quickScan) return kPluginMissing;
    session.bind(plugIn);
    return plugIn->quickScan(driveLetter, &QuickScanCallback);
}

}  // namespace kv::engine

KV_EXPORT int ScanDrive(char driveLetter, const char* imagePath) {
    const std::string image = imagePath ? imagePath : "";
    if (!kv::engine::pathFits(image)) return kv::kPathTooLong;
    return kv::engine::ScanDriveBody(driveLetter, image);
}

KV_EXPORT int SectorScan(char driveLetter, KvHwnd window) { return kv::engine::SectorScanBody(driveLetter, window); }
