// fsntfs's file-system object: attaching, the deleted-file scan with its reports, and the save of a file.
#include "ntfs/ntfs_filesystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "frame/copyout.h"
#include "platform/registry.h"

namespace kv::ntfs {

namespace {

bool deviceGone(int rc) { return rc == kDeviceGone || rc == kDeviceRemoved; }

NtfsScanReport ntfsReport(const char* kind, const char* subKind = "", std::string path = {}) {
    NtfsScanReport r;
    r.kind = kind;
    r.subKind = subKind;
    r.path = std::move(path);
    return r;
}

}  // namespace

CNTFSFileSystem::CNTFSFileSystem() : frame::CFileSystem(kFsNtfs) {}

void CNTFSFileSystem::Reset() {
    // Nothing of an earlier volume, scan or caller may reach this one.
    m_pVolume.reset();
    m_Results.clear();
    m_pfnNtfsReport = nullptr;
    m_pfnReport = nullptr;
    m_pfnPartitionReport = nullptr;
    m_pfnQuickScanReport = nullptr;
    m_pfnSectorScanReport = nullptr;
    m_nQuickScanState.store(kRun);
    m_bScanPaused.store(0);
}

int CNTFSFileSystem::AttachDrive(int driveLetter, ReportCallback report) {
    Reset();
    return InitialiseDrive(driveLetter, report);
}

int CNTFSFileSystem::AttachDriveForScan(int driveLetter, NtfsReportCallback report) {
    Reset();
    m_pfnNtfsReport = report;
    NtfsScanReport start = ntfsReport(report::kProgress, report::kBootSector);
    ReportNtfs(start);
    return InitialiseDrive(driveLetter, nullptr);
}

int CNTFSFileSystem::AttachImage(const std::string& imagePath, ReportCallback report) {
    Reset();
    return InitialiseImage(imagePath, report);
}

int CNTFSFileSystem::AttachPartition(int diskNumber, uint64_t startSector, PartitionScanCallback report) {
    Reset();
    return InitialisePartition(diskNumber, startSector, report);
}

int CNTFSFileSystem::ReadBootSector() {
    m_pVolume.reset();
    auto volume = std::make_unique<NtfsVolume>([this](uint64_t byteOffset, std::span<uint8_t> out) {
        frame::CDiskSource& source = SectorBuffer().Source();
        return source.ReadRun(byteOffset / source.SectorSize(), out);
    });
    frame::CSectorBuffer& cache = SectorBuffer();
    if (const int rc = volume->ReadBoot(); rc != 0) return rc == kWrongFileSystem ? rc : kReadError;
    const uint32_t bytesPerSector = volume->Boot().bytesPerSector;
    if (const int rc = cache.SetSectorSize(bytesPerSector); rc != 0) return kWrongFileSystem;
    // The engine converts the scan's sizes to sectors with this value. The key store syncs every write to
    // disk, and a save attaches once per file, so the value this library wrote last is not written again.
    if (m_nBytesPerSecWritten != bytesPerSector &&
        platform::regWriteDword(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec", bytesPerSector))
        m_nBytesPerSecWritten = bytesPerSector;
    if (const int rc = volume->LoadLayout(); rc != 0) return rc == kWrongFileSystem ? kReadError : rc;
    m_pVolume = std::move(volume);
    return 0;
}

uint32_t CNTFSFileSystem::BytesPerSector() const { return m_pVolume ? m_pVolume->Boot().bytesPerSector : 0; }

bool CNTFSFileSystem::ClusterFirstSector(uint64_t cluster, uint64_t& sector) const {
    if (!m_pVolume || cluster >= m_pVolume->Boot().clusterCount) return false;
    sector = cluster * m_pVolume->Boot().sectorsPerCluster;
    return true;
}

uint64_t CNTFSFileSystem::GetMftRecordCount() const { return m_pVolume ? m_pVolume->MftRecordCount() : 0; }

std::string CNTFSFileSystem::RootName() const {
    if (m_nAccessMode == kAccessDrive && m_cDriveLetter != 0) return std::string(1, m_cDriveLetter);
    const size_t slash = m_csImagePath.find_last_of("/\\");
    return slash == std::string::npos ? m_csImagePath : m_csImagePath.substr(slash + 1);
}

void CNTFSFileSystem::ReportNtfs(NtfsScanReport& report) {
    if (m_pfnNtfsReport) m_pfnNtfsReport(report);
}

int CNTFSFileSystem::ScanDrive() {
    if (!m_pVolume) return kTargetNotOpened;
    m_Results.clear();
    CancelScope cancelScope(*this);

    // One step report serves every record: the engine counts them against the record count it announced.
    NtfsScanReport step = ntfsReport(report::kStepUp, report::kStepUp, report::kStepUp);
    step.longName = report::kStepUp;
    step.imagePath = report::kStepUp;
    step.countOrOffset = 1;
    ScanReport imageStep;
    imageStep.kind = imageStep.subKind = imageStep.path = imageStep.longName = imageStep.imagePath = report::kStepUp;
    imageStep.value = 1;

    ScanHooks hooks;
    hooks.progress = [&](uint64_t records) {
        for (uint64_t i = 0; i < records; ++i) {
            if (m_pfnNtfsReport) m_pfnNtfsReport(step);
            else if (m_pfnReport) m_pfnReport(imageStep);
        }
    };
    hooks.folder = [&](const std::string& name) {
        if (!m_pfnNtfsReport) return;
        NtfsScanReport folder = ntfsReport(report::kProgress, report::kFolder, RootName() + "\\" + name);
        m_pfnNtfsReport(folder);
    };
    hooks.fileCount = [&](uint64_t files) {
        if (!m_pfnNtfsReport) return;
        NtfsScanReport count = ntfsReport(report::kFileCount);
        count.sizeOrCount = files;
        m_pfnNtfsReport(count);
    };
    hooks.cancelled = [&] { return CancelRequested(); };
    hooks.waitWhilePaused = [&] {
        // The engine pauses an NTFS scan through the run state; a pause sleeps until it is lifted or cancelled.
        while ((QuickScanState() == kPause || ScanPaused() == 1) && !CancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };

    const ScanOutcome outcome = scanDeletedFiles(*m_pVolume, RootName(), hooks);
    if (deviceGone(outcome.result)) {
        if (m_pfnNtfsReport) {
            NtfsScanReport gone = ntfsReport(report::kDisconnected);
            m_pfnNtfsReport(gone);
        } else if (m_pfnReport) {
            ReportEvent(report::kDisconnected);
        }
        return outcome.result;
    }
    PostResults(outcome);
    return outcome.result;
}

void CNTFSFileSystem::PostResults(const ScanOutcome& outcome) {
    const BootSector& boot = m_pVolume->Boot();
    const std::string root = RootName();
    if (m_pfnNtfsReport || !m_pfnReport) {
        m_Results.reserve(outcome.files.size());
        for (const FoundFile& f : outcome.files) {
            NtfsScanEntry& e = m_Results.emplace_back();
            e.name = f.nameUtf8;
            e.unicodeName = f.name;
            e.folderPath = f.folder + "\\";
            e.mftReference = makeReference(f.record, f.sequence);
            e.creationTime = f.created;
            e.modificationTime = f.modified;
            e.firstDataSector = f.resident || f.firstLcn == 0 ? f.record : f.firstLcn * boot.sectorsPerCluster;
            e.size = f.size;
            e.driveLetter = m_cDriveLetter;
        }
        NtfsScanReport finished = ntfsReport(report::kFinishedScan, report::kPassEnd);
        finished.results = &m_Results;
        ReportNtfs(finished);
        return;
    }
    // An image scan hands its files over as the FAT image scan does.
    std::vector<FindFileStruct> results(outcome.files.size());
    for (size_t i = 0; i < outcome.files.size(); ++i) {
        const FoundFile& f = outcome.files[i];
        FindFileStruct& r = results[i];
        r.csFileName = f.nameUtf8;
        r.unicodeFileName = f.name;
        r.csFilePath = f.folder + "\\";
        r.ulStartClustNo = makeReference(f.record, f.sequence);
        r.tCreationTime = f.created;
        r.tModificationTime = f.modified;
        r.uliSectorNo = f.resident || f.firstLcn == 0 ? f.record : f.firstLcn * boot.sectorsPerCluster;
        r.ulFileSize = f.size;
        r.ulTotSecOfFile = (f.size + boot.bytesPerSector - 1) / boot.bytesPerSector;
        r.cDriveLetter = m_cDriveLetter;
        r.csImagePath = m_csImagePath;
    }
    ScanReport finished;
    finished.kind = report::kFinishedScan;
    finished.value = static_cast<uint32_t>(results.size());
    finished.results = &results;
    m_pfnReport(finished);
}

int CNTFSFileSystem::RecoverForPreview(uint64_t reference, const std::string& targetPath, int driveLetter,
                                       const std::string& imagePath, uint64_t sizeBytes) {
    if (sizeBytes == 0) return kTargetNotOpened;
    const int attached = imagePath.empty() ? AttachDrive(driveLetter, nullptr) : AttachImage(imagePath, nullptr);
    struct Detach {
        CNTFSFileSystem& fs;
        ~Detach() { fs.DeInitialise(); }
    } detach{*this};
    if (attached != 0) return attached;

    // The record must still be the deleted file the scan listed before anything is created.
    FileRecord file;
    if (!isSameDeletedFile(*m_pVolume, reference, sizeBytes, file)) return kTargetNotOpened;
    if (file.data.compressed || file.data.encrypted) return kNotDone;

    int openError = 0;
    const int fd = frame::openTargetFile(targetPath, openError);
    if (fd < 0) return frame::targetOpenResult(openError);
    frame::TargetFile target(fd);
    const char sourceLetter = imagePath.empty() ? static_cast<char>(driveLetter) : 0;

    int writeError = 0;
    const int copied = CopyFileData(*m_pVolume, file.data, sizeBytes, [&](std::span<const uint8_t> bytes, uint64_t hole) {
        if (hole != 0) {
            // A hole stays a hole in the saved file; its length is set at the end.
            if (::lseek(fd, static_cast<off_t>(hole), SEEK_CUR) < 0) return writeError = errno, -2;
            return 0;
        }
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return writeError = n < 0 ? errno : EIO, -2;
            done += static_cast<size_t>(n);
        }
        return 0;
    });
    if (copied == -2) return frame::targetWriteResult(writeError, targetPath);
    if (copied == kLostRun) return kReadError;
    if (copied != 0) return frame::sourceReadResult(copied, sourceLetter);
    if (::ftruncate(fd, static_cast<off_t>(sizeBytes)) != 0) return frame::targetWriteResult(errno, targetPath);
    if (const int closed = target.Close(); closed != 0) return frame::targetWriteResult(closed, targetPath);
    return 0;
}

}  // namespace kv::ntfs
