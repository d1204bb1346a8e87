// The deep scan of an NTFS drive: the volume's sectors carved by the carving library with the NTFS engine's
// settings (from sector 3, runs of 2048 sectors, its own order of built-in tests and rows).
#include "carve/carver.h"
#include "kelvane/sectors.h"
#include "ntfs/ntfs_filesystem.h"
#include "ntfs/ntfs_volume.h"
#include "platform/device_gone.h"
#include "platform/devices.h"

namespace kv::ntfs {

namespace {

// The boot sector, then the backup copies, lie before the first sector worth carving.
constexpr uint64_t kFirstCarvedSector = 3;
constexpr uint64_t kRunSectors = 2048;
// PRM files on NTFS volumes run long; their end is searched this far.
constexpr uint64_t kPrmScanBytes = 26'214'400;

}  // namespace

int CNTFSFileSystem::SectorScan(int driveLetter, SectorScanCallback report) {
    m_nAccessMode = kAccessDrive;
    m_cDriveLetter = static_cast<char>(driveLetter & 0xFF);
    m_csImagePath.clear();
    m_pfnSectorScanReport = report;
    AttachSource(std::make_shared<frame::CDiskSource>(m_cDriveLetter));
    frame::CDiskSource& source = SectorBuffer().Source();
    if (const int opened = source.Open(); opened != 0) return opened;

    // Only the boot sector is needed: a volume whose MFT is damaged is carved all the same.
    NtfsVolume volume([&source](uint64_t byteOffset, std::span<uint8_t> out) {
        return source.ReadRun(byteOffset / source.SectorSize(), out);
    });
    uint64_t first = kFirstCarvedSector, count = 0;
    int boot = volume.ReadBoot();
    // A boot sector whose sector size the source refuses is refused too.
    if (boot == kOk && SectorBuffer().SetSectorSize(volume.Boot().bytesPerSector) != 0) boot = kWrongFileSystem;
    switch (scanReach(volumeStateOf(boot), true)) {
    case ScanReach::Volume: {
        const uint64_t total = volume.Boot().totalSectors;
        count = total > first ? total - first : 0;   // fewer than four sectors: nothing to examine
        break;
    }
    case ScanReach::RawDrive:
        // A boot sector that is refused (wiped, or not NTFS after all) leaves the medium carved whole from
        // its raw sectors.
        SectorBuffer().SetSectorSize(kRawSectorSize);
        first = 0;
        count = source.MediumSectors().value_or(0);
        break;
    case ScanReach::NotRun:
        // Sector 0 could not be read: nothing was carved, which is no completed scan.
        source.Close();
        return boot;
    }
    count = carve::SectorsThere(source.MediumSectors(), first, count);

    auto send = [&](const char* kind, uint64_t value, const std::vector<CarvedFile>* carved) {
        if (!m_pfnSectorScanReport) return;
        SectorScanReport r;
        r.kind = kind;
        r.value = value;
        r.number = static_cast<uint32_t>(value);
        r.carved = carved;
        m_pfnSectorScanReport(r);
    };
    send(report::kSetRange, count, nullptr);
    carve::SignatureList signatures;
    if (carve::LoadSignatureDatabase(signatures) != kOk) {
        source.Close();
        return kSignatureDbInvalid;
    }

    m_nQuickScanState.store(kRun);
    std::vector<CarvedFile> carved;
    int result = 0;
    {
        CancelScope cancel(*this);
        carve::SourceDevice<frame::CDiskSource> device(source);
        carve::CarveParameters parameters;
        parameters.firstSector = first;
        parameters.sectorCount = count;
        parameters.namePrefix = std::string(1, m_cDriveLetter) + "\\";
        parameters.builtinOrder = carve::BuiltinOrder::Ntfs;
        parameters.rows = carve::RowSet::Ntfs;
        parameters.runBytes = static_cast<uint32_t>(kRunSectors * source.SectorSize());
        parameters.prmScanBytes = kPrmScanBytes;
        parameters.paused = [this] { return m_nQuickScanState.load() == kPause; };
        parameters.cancelled = [this] { return CancelRequested(); };
        parameters.mediumPresent = [this] { return platform::isDrivePresent(m_cDriveLetter); };
        parameters.report = [this](const SectorScanReport& r) {
            if (m_pfnSectorScanReport) m_pfnSectorScanReport(r);
        };
        result = carve::CarveSectors(device, signatures, parameters, carved);
    }
    carve::FreeSignatureDatabase(signatures);
    source.Close();
    if (platform::deviceGone(result) && !platform::isDrivePresent(m_cDriveLetter)) {
        send(report::kDisconnected, 0, nullptr);
        return result;
    }
    send(report::kFinishedCarve, 0, &carved);
    return result;
}

}  // namespace kv::ntfs
