// The deep scans of a FAT plug-in: a drive's volume, or a range of a physical disk, carved by the carving
// library over the plug-in's disk source.
#include <algorithm>

#include "carve/carver.h"
#include "kelvane/sectors.h"
#include "fat/fat_filesystem.h"
#include "platform/device_gone.h"
#include "platform/devices.h"

namespace kv::fat {

namespace {

using SourceDevice = carve::SourceDevice<CDiskSource>;

// The sectors of [first, first + count) that the medium really holds.
uint64_t sectorsThere(const CDiskSource& source, uint64_t first, uint64_t count) {
    return carve::SectorsThere(source.MediumSectors(), first, count);
}

}  // namespace

void CFATFileSystem::ReportCarving(const char* kind, uint64_t value) {
    if (!m_pfnSectorScanReport) return;
    SectorScanReport report;
    report.kind = kind;
    report.value = value;
    report.number = static_cast<uint32_t>(value);
    if (kind == std::string_view(report::kFinishedCarve)) report.carved = &m_CarvedFiles;
    m_pfnSectorScanReport(report);
}

int CFATFileSystem::CarveAttached(uint64_t firstSector, uint64_t sectorCount, const std::string& namePrefix,
                                  bool physical) {
    // Each scan starts unpaused; the drive's scan obeys the run state, the disk's the pause flag.
    m_nQuickScanState.store(kRun);
    m_bScanPaused.store(0);
    CancelScope cancel(*this);
    SourceDevice device(m_SectorBuffer->Source());
    carve::CarveParameters parameters;
    parameters.firstSector = firstSector;
    parameters.sectorCount = sectorCount;
    parameters.namePrefix = namePrefix;
    parameters.keepUnknownByGap = !physical;
    parameters.builtinOrder = physical ? carve::BuiltinOrder::PhysicalDisk : carve::BuiltinOrder::Drive;
    if (physical) parameters.paused = [this] { return m_bScanPaused.load() == 1; };
    else parameters.paused = [this] { return m_nQuickScanState.load() == kPause; };
    parameters.cancelled = [this] { return CancelRequested(); };
    parameters.report = [this](const SectorScanReport& report) {
        if (m_pfnSectorScanReport) m_pfnSectorScanReport(report);
    };
    return carve::CarveSectors(device, m_Signatures, parameters, m_CarvedFiles);
}

int CFATFileSystem::SectorScan(int driveLetter, SectorScanCallback report) {
    m_CarvedFiles.clear();
    m_nAccessMode = kAccessDrive;
    m_cDriveLetter = static_cast<char>(driveLetter & 0xFF);
    m_csImagePath.clear();
    m_pfnSectorScanReport = report;
    AttachSource(std::make_shared<CDiskSource>(m_cDriveLetter));
    CDiskSource& source = m_SectorBuffer->Source();
    if (const int opened = source.Open(); opened != 0) return opened;
    uint64_t first = 0, count = 0;
    const int boot = ReadBootSector();
    switch (scanReach(volumeStateOf(boot), true)) {
    case ScanReach::Volume:
        // The data area; sector 0 and the FATs hold no files.
        first = std::max<uint64_t>(m_Layout.firstDataSector, 1);
        count = m_Layout.totalSectors > first ? m_Layout.totalSectors - first : 0;
        break;
    case ScanReach::RawDrive:
        // A volume whose boot sector is refused (a FAT12 card without FAT data, a wiped boot sector, a file
        // system no plug-in reads) is carved whole from its raw sectors.
        m_SectorBuffer->SetSectorSize(kRawSectorSize);
        count = source.MediumSectors().value_or(0);
        break;
    case ScanReach::NotRun:
        source.Close();
        return boot;
    }
    count = sectorsThere(source, first, count);
    ReportCarving(report::kSetRange, count);
    if (carve::LoadSignatureDatabase(m_Signatures) != kOk) {
        source.Close();
        return kSignatureDbInvalid;
    }
    const int result = CarveAttached(first, count, std::string(1, m_cDriveLetter) + "\\", false);
    carve::FreeSignatureDatabase(m_Signatures);
    source.Close();
    if (platform::deviceGone(result) && !platform::isDrivePresent(m_cDriveLetter)) {
        ReportCarving(report::kDisconnected);
        return result;
    }
    ReportCarving(report::kFinishedCarve);
    return result;
}

int CFATFileSystem::PhysicalSectorScan(int diskNumber, int bytesPerSector, uint64_t sectorCount,
                                       const std::string& partitionName, uint64_t firstSector,
                                       SectorScanCallback report) {
    constexpr int kErrorNotReady = 55;
    m_CarvedFiles.clear();
    m_nAccessMode = kAccessPhysical;
    m_cDriveLetter = 0;
    m_csImagePath.clear();
    m_pfnSectorScanReport = report;
    // Sectors are absolute sectors of the disk, so the source starts at the disk's sector 0.
    AttachSource(std::make_shared<CDiskSource>(diskNumber, uint64_t{0}));
    CDiskSource& source = m_SectorBuffer->Source();
    if (source.Open() != 0) return kReadError;
    if (m_SectorBuffer->SetSectorSize(static_cast<uint32_t>(bytesPerSector)) != 0) {
        source.Close();
        return kInvalidParameter;
    }
    ReportCarving(report::kSetRange, sectorCount);
    if (carve::LoadSignatureDatabase(m_Signatures) != kOk) {
        source.Close();
        return kSignatureDbInvalid;
    }
    const uint64_t count = sectorsThere(source, firstSector, sectorCount);
    const int result = CarveAttached(firstSector, count, partitionName + "\\", true);
    carve::FreeSignatureDatabase(m_Signatures);
    source.Close();
    const bool readFailed = result == kDeviceGone || result == kReadError || result == kErrorNotReady ||
                            result == kDeviceRemoved;
    if (readFailed && !frame::IsPhysicalDiskPresent(diskNumber)) {
        ReportCarving(report::kDisconnected);
        return result;
    }
    ReportCarving(report::kFinishedCarve);
    return result;
}

}  // namespace kv::fat
