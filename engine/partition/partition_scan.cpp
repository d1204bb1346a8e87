// The partition scan: the deleted-file scan of one partition of a physical disk, each file the plug-in
// reports filtered and forwarded to the window as a PartitionFileRecord.
#include "partition_scan.h"

#include <chrono>
#include <thread>
#include <vector>

#include "app.h"
#include "messages.h"
#include "blockrw_session.h"
#include "detect.h"
#include "kelvane/codes.h"
#include "platform/system.h"
#include "plugins.h"
#include "salvor/salvor.h"
#include "scan/report_callbacks.h"
#include "settings/scan_filters.h"

namespace kv::engine {

namespace {

using namespace std::chrono_literals;

// The plug-in of the partition scan running on this thread: its callback asks it about each file.
thread_local PlugIn* tScanPlugIn = nullptr;
// What the detection learnt of the partition's boot sector, for the progress range of FAT12 and FAT16.
thread_local uint32_t tRootDirEntries = 0;

bool isProgressReport(const FindFileStruct& f) {
    const std::string_view step = report::kStepUp;
    return f.csFileName == step && f.csBitString == step && f.csFilePath == step && f.csLongFileName == step &&
           f.csImagePath == step;
}

int scanPartition(int disk, uint64_t startSector) {
    CSalvorApp& app = CSalvorApp::instance();
    app.SetLastErrorCode(0);
    app.settleReportWindow();

    int fsType = 0;
    app.SetLastErrorCode(static_cast<uint32_t>(GetFileSystemPhysical(disk, startSector, fsType)));
    app.setFsType(static_cast<uint32_t>(fsType));
    LoadScanSettings();
    LoadTypeList();
    if (fsType < kFsFat12 || fsType > kFsExfat) {
        platform::debugOutput("GetFileSystem failed. Last error " + std::to_string(app.GetLastErrorCode()) + "\n");
        return static_cast<int>(app.GetLastErrorCode());
    }

    PlugInHandle plugIn;
    if (const int rc = LoadPlugIn(fsType, plugIn); rc != 0) return rc;
    if (!plugIn->initialisePlugInP || !plugIn->scanDisk) return kPluginMissing;
    if (Job* job = currentJob()) job->setPlugIn(plugIn);

    const int init = plugIn->initialisePlugInP(disk, startSector, &PartitionScanCallback);
    if (init != 0) {
        // fsntfs keeps its source open after a failed parse; it is closed, but the failure is the answer.
        if (fsType == kFsNtfs) plugIn->deInitializePlugIn();
        return init;
    }

    tScanPlugIn = plugIn.get();
    int scanResult = 0;
    try {
        switch (fsType) {
        case kFsFat12:
        case kFsFat16:
            reportRange(kRangeFat, tRootDirEntries);
            break;
        case kFsNtfs:
            if (plugIn->ntfsGetNumMftRecords)
                reportRange(kRangeNtfs, static_cast<uint32_t>(plugIn->ntfsGetNumMftRecords()));
            break;
        default:
            if (plugIn->getNumRootDirEntries)
                reportRange(kRangeFat, plugIn->getNumRootDirEntries());
            break;
        }
        scanResult = plugIn->scanDisk();
    } catch (...) {
        platform::debugOutput("salvor: the partition scan's plug-in failed\n");
    }
    tScanPlugIn = nullptr;
    platform::debugOutput("salvor: the partition scan answered " + std::to_string(scanResult) + "\n");
    const int deinit = plugIn->deInitializePlugIn();
    return scanResult != 0 ? scanResult : deinit;
}

void forwardFile(const PartitionFileRecord& report) {
    const FindFileStruct& in = report.file;
    if (isProgressReport(in)) {
        if (in.ulOffset > 1) reportRange(kRangeSteps, in.ulOffset);
        else reportStep(in.ulOffset);
        return;
    }

    PartitionFileRecord record;
    record.header.diskNumber = report.header.diskNumber;
    record.header.lba = report.header.lba;
    record.header.totalSectors = report.header.totalSectors;
    record.header.index = report.header.index;
    record.file = in;
    record.file.unicodeFileName = boundedUtf16(in.unicodeFileName.c_str());
    record.file.unicodeFilePath = boundedUtf16(in.unicodeFilePath.c_str());

    if (record.file.bTypeOfFile == 0 && !PassesScanFilter(record.file)) return;

    FindFileStruct& out = record.file;
    out.csFATList.clear();
    out.iCondition = kTargetNotOpened;
    out.csTempFilePath.clear();
    out.ulTotSecOfFile = 0;
    const std::string& name = out.csLongFileName.empty() ? out.csFileName : out.csLongFileName;

    if (out.ulStartClustNo != 0 && tScanPlugIn != nullptr && tScanPlugIn->checkCrossLinks != nullptr) {
        const std::string target = uniqueTargetName(name);
        uint16_t percent = 0;
        std::string chain;
        uint64_t sectors = 0;
        if (tScanPlugIn->checkCrossLinks(out.ulStartClustNo, target.c_str(), out.ulFileSize,
                                         static_cast<uint16_t>(out.bTypeOfFile), &percent, &chain, &sectors) == 0) {
            out.iCondition = static_cast<int16_t>(percent);
            out.csFATList = std::move(chain);
            out.csTempFilePath = target;
            out.ulTotSecOfFile = sectors;
        }
    }

    reportPartitionFile(std::move(record));
}

}  // namespace

int GetFileSystemPhysical(int disk, uint64_t startSector, int& fsType) {
    fsType = 0;
    tRootDirEntries = 0;
    if (disk < 0 || disk > 255) return kInvalidParameter;
    BlockRwSession blockrw;
    if (!blockrw.load()) {
        platform::debugOutput("LoadLibrary failed. Last error 2\n");
        return 1;
    }
    if (!blockrw.openDisc || !blockrw.closeDisc || !blockrw.readPhysical) {
        platform::debugOutput("GetProcAddress failed. Last error 127\n");
        return 1;
    }
    BlockRwHandle handle(blockrw.closeDisc);
    int rc = blockrw.openDisc(static_cast<uint8_t>(disk), handle.out());
    // Another process may hold the disk for a moment (a sharing violation): try three more times.
    for (int retry = 0; retry < 3 && rc == kErrorSharingViolation; ++retry) {
        std::this_thread::sleep_for(50ms);
        rc = blockrw.openDisc(static_cast<uint8_t>(disk), handle.out());
    }
    if (rc != 0) {
        platform::debugOutput("fnProcOpenImage/fnProcOpen failed. Last error " + std::to_string(rc) + "\n");
        return rc;
    }
    // One sector of the size blockrw transfers now; never less than a boot sector.
    std::vector<uint8_t> sector(blockrw.sectorSize(), 0);
    rc = blockrw.readPhysical(handle.get(), startSector, sector.data(), 1, sector.size());
    if (rc != 0) {
        // An unreadable start sector is a failure, not a partition of no type: its code is the answer.
        platform::debugOutput("fnProcReadSector failed. Last error " + std::to_string(rc) + "\n");
        return rc;
    }
    const BootSectorInfo boot = parseBootSector(sector);
    fsType = boot.fsType;
    tRootDirEntries = boot.rootDirEntries;
    std::fill(sector.begin(), sector.end(), 0);
    return 0;
}

void PartitionScanCallback(const PartitionFileRecord& record, uint32_t /*reserved*/) {
    // Nothing may unwind into the plug-in that called us.
    try {
        forwardFile(record);
    } catch (...) {
        platform::debugOutput("salvor: a partition-scan report was dropped\n");
    }
}

}  // namespace kv::engine

KV_EXPORT int ScanDisk(int disk, uint64_t startSector, int /*extra1*/, int /*extra2*/) {
    return kv::engine::scanPartition(disk, startSector);
}
