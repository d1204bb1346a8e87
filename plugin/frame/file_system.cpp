// Attaching a plug-in to its medium, the pause flags and the cancel event every operation looks at.
#include "frame/file_system.h"

#include <chrono>
#include <thread>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"

namespace kv::frame {

CFileSystem::~CFileSystem() = default;

// The runs are cleared first, so a failure leaves them empty. A bytes-per-sector of 0 means no
// boot sector has been parsed yet; that case answers kInvalidParameter before any cluster lookup,
// as does a cluster the volume lacks.
int CFileSystem::FoundFileRuns(uint64_t startCluster, uint64_t sizeBytes, std::vector<SectorRun>& runs) {
    runs.clear();
    uint64_t firstSector = 0;
    const uint32_t bytesPerSector = BytesPerSector();
    if (bytesPerSector == 0 || !ClusterFirstSector(startCluster, firstSector)) return kInvalidParameter;
    runs.push_back({firstSector, sectorsFor(sizeBytes, bytesPerSector)});
    return 0;
}

void CFileSystem::AttachSource(std::shared_ptr<CDiskSource> source) {
    // The earlier medium is closed here: a later initialisation must not leave its handle open.
    if (m_SectorBuffer) m_SectorBuffer->Source().Close();
    // The new cache starts empty with a one-sector 512-byte buffer. The old buffer, and its share
    // of the old source, goes away here.
    m_SectorBuffer = std::make_unique<CSectorBuffer>(std::move(source), 512);
}

int CFileSystem::InitialiseDrive(int driveLetter, ReportCallback report) {
    m_nAccessMode = kAccessDrive;
    // Only the low byte of the argument is kept as the letter.
    m_cDriveLetter = static_cast<char>(driveLetter & 0xFF);
    m_csImagePath.clear();
    m_pfnReport = report;
    AttachSource(std::make_shared<CDiskSource>(m_cDriveLetter));
    // When Open fails, the source stays attached but unopened, and the boot sector is never read.
    if (const int result = m_SectorBuffer->Source().Open(); result != 0) return result;
    // Only the drive path announces the boot-sector step before reading it.
    if (m_pfnReport) ReportEvent(report::kProgress, report::kBootSector);
    return ReadBootSector();
}

int CFileSystem::InitialiseImage(const std::string& imagePath, ReportCallback report) {
    m_nAccessMode = kAccessImage;
    m_cDriveLetter = 0;
    m_csImagePath = imagePath;
    m_pfnReport = report;
    AttachSource(std::make_shared<CDiskSource>(imagePath));
    if (const int result = m_SectorBuffer->Source().Open(); result != 0) return result;
    return ReadBootSector();
}

// The callback goes to m_pfnPartitionReport, and m_pfnReport keeps whatever an earlier
// initialisation set, so ReportEvent still uses that older slot.
int CFileSystem::InitialisePartition(int diskNumber, uint64_t startSector, PartitionScanCallback report) {
    m_nAccessMode = kAccessPhysical;
    m_cDriveLetter = 0;
    m_csImagePath.clear();
    m_pfnPartitionReport = report;
    AttachSource(std::make_shared<CDiskSource>(diskNumber, startSector));
    if (const int result = m_SectorBuffer->Source().Open(); result != 0) return result;
    return ReadBootSector();
}

// Unlike the other initialisers, this one sets neither the access mode nor the drive letter, and
// it reads no boot sector. It only opens the medium.
int CFileSystem::InitialisePhysical(int driveLetter, int flag, int diskNumber, ReportCallback report) {
    m_csImagePath.clear();
    m_pfnReport = report;
    // Carved files of a disk name absolute disk sectors, so the whole-disk source starts at sector 0.
    if (flag != 0 && driveLetter != '*')
        AttachSource(std::make_shared<CDiskSource>(static_cast<char>(driveLetter & 0xFF)));
    else
        AttachSource(std::make_shared<CDiskSource>(diskNumber, uint64_t{0}));
    return m_SectorBuffer->Source().Open();
}

int CFileSystem::DeInitialise() {
    // Called before any attach, it answers 0. Afterwards the closed source and its cache stay
    // attached until the next AttachSource.
    if (!m_SectorBuffer) return 0;
    return m_SectorBuffer->Source().Close();
}

int CFileSystem::CallPauseScan(int pause) {
    std::this_thread::yield();
    // The flag is atomic because the scan thread reads it in WaitWhilePaused while the engine's
    // thread writes it here.
    m_bScanPaused.store(pause != 0);
    return 0;
}

int CFileSystem::PauseQuickScan(int state) {
    std::this_thread::yield();
    m_nQuickScanState.store(state);
    return 0;
}

// The event lives only as long as this scope. The destructor resets it, so CancelRequested is
// false between operations.
CFileSystem::CancelScope::CancelScope(CFileSystem& fs) : m_Fs(fs) {
    m_Fs.m_hCancelEvent = platform::Event::open(kCancelEventName);
}

CFileSystem::CancelScope::~CancelScope() { m_Fs.m_hCancelEvent.reset(); }

// With no event open, whether outside a scope or because open failed, no cancel is ever seen.
bool CFileSystem::CancelRequested() const { return m_hCancelEvent && m_hCancelEvent->isSet(); }

void CFileSystem::WaitWhilePaused() const {
    // The flag and the cancel are polled every 20 ms, so a resume or cancel takes effect within
    // about that long.
    while (m_bScanPaused.load() && !CancelRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void CFileSystem::ReportEvent(const char* kind, const char* subKind, const std::string& path, uint32_t value,
                              uint64_t sector) {
    if (!m_pfnReport) return;
    ScanReport report;
    report.kind = kind;
    report.subKind = subKind;
    report.path = path;
    report.value = value;
    report.sector = sector;
    m_pfnReport(report);
}

}  // namespace kv::frame
