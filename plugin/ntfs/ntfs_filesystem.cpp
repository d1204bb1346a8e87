// fsntfs's file-system object: attaching, the deleted-file scan with its reports, and the save of a file.
#include "ntfs/ntfs_filesystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "frame/copyout.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"
#include "platform/registry.h"
#include "platform/safepath.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kv::ntfs {

namespace {

NtfsScanReport ntfsReport(const char* kind, const char* subKind = "", std::string path = {}) {
    NtfsScanReport r;
    r.kind = kind;
    r.subKind = subKind;
    r.path = std::move(path);
    return r;
}

// The first sector of a found file's data: its record's for data kept in the record (or with no run).
uint64_t firstDataSector(const FoundFile& f, const BootSector& boot) {
    return f.resident || f.firstLcn == 0 ? f.record : f.firstLcn * boot.sectorsPerCluster;
}

// The fields of a found file that a partition's record and an image scan's result share.
FindFileStruct foundFileStruct(const FoundFile& f, const BootSector& boot) {
    FindFileStruct r;
    r.csFileName = f.nameUtf8;
    r.unicodeFileName = f.name;
    r.csFilePath = f.folder + "\\";
    r.ulStartClustNo = makeReference(f.record, f.sequence);
    r.tCreationTime = f.created;
    r.tModificationTime = f.modified;
    r.uliSectorNo = firstDataSector(f, boot);
    r.ulFileSize = f.size;
    r.ulTotSecOfFile = sectorsFor(f.size, boot.bytesPerSector);
    return r;
}

// A failed write to a target: 6, unless the target's device went away (1006).
int writeFailure(int error, const std::string& targetPath) {
    const int result = frame::targetWriteResult(error, targetPath);
    return result == kTargetWriteFailed ? int{kWriteError} : result;
}

}  // namespace

CNTFSFileSystem::CNTFSFileSystem() : frame::CFileSystem(kFsNtfs) {}

void CNTFSFileSystem::Reset() {
    // Nothing of an earlier volume, scan or caller may reach this one.
    m_pVolume.reset();
    m_Results.clear();
    m_QuickEntries.clear();
    m_nLayoutResult = 0;
    m_bMapAdopted = false;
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
    const int result = InitialiseDrive(driveLetter, report);
    // A copy by sectors (a carved file, a quick-scan file) needs no MFT: one the quick scan went round
    // because it is damaged must not refuse its saves.
    return result == 0 || !m_pVolume ? result : 0;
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

int CNTFSFileSystem::ReadBootSector() { return OpenVolume(true); }

int CNTFSFileSystem::OpenVolume(bool withLayout) {
    m_pVolume.reset();
    m_nLayoutResult = 0;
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
    m_bMapAdopted = false;
    if (withLayout) {
        // A map kept from the scan is taken when the volume reads the same: the MFT's extension records
        // are not read again for each save.
        if (const int rc = volume->LoadLayout(m_pProvenMap.get(), MediumName()); rc != 0)
            m_nLayoutResult = rc == kWrongFileSystem ? kReadError : rc;
        else m_bMapAdopted = volume->MapProven();
    }
    m_pVolume = std::move(volume);
    return m_nLayoutResult;
}

std::string CNTFSFileSystem::MediumName() {
    if (!HasSource()) return {};
    const frame::CDiskSource& source = SectorBuffer().Source();
    const std::optional<uint64_t> bytes = source.MediumBytes();
    return std::to_string(source.Mode()) + '|' + std::string(1, source.DriveLetter()) + '|' + source.ImagePath() +
           '|' + std::to_string(source.DiskNumber()) + '|' + std::to_string(source.StartSector()) + '|' +
           (bytes ? std::to_string(*bytes) : std::string("-")) + '|';
}

int CNTFSFileSystem::ProveMftMap() {
    if (!m_pVolume) return kTargetNotOpened;
    if (const int rc = m_pVolume->ProveMftMap(); rc != 0) return rc;
    if (!m_bMapAdopted) {
        m_pProvenMap = m_pVolume->ProvenMap(MediumName());
        m_bMapAdopted = m_pProvenMap != nullptr;
    }
    return 0;
}

uint32_t CNTFSFileSystem::BytesPerSector() const { return m_pVolume ? m_pVolume->Boot().bytesPerSector : 0; }

bool CNTFSFileSystem::ClusterFirstSector(uint64_t cluster, uint64_t& sector) const {
    if (!m_pVolume || cluster >= m_pVolume->Boot().clusterCount) return false;
    sector = cluster * m_pVolume->Boot().sectorsPerCluster;
    return true;
}

uint64_t CNTFSFileSystem::GetMftRecordCount() const {
    return m_pVolume && m_nLayoutResult == 0 ? m_pVolume->MftRecordCount() : 0;
}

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
    if (m_nLayoutResult != 0) return m_nLayoutResult;  // no MFT to walk
    m_Results.clear();
    // The scan proves the MFT's map before it walks it, and keeps it for the saves that follow; a map
    // without its system records leaves the volume unreadable, as an MFT that cannot be read at all.
    if (const int rc = ProveMftMap(); rc != 0)
        return rc == kWrongFileSystem ? int{kReadError} : rc;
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
    // A partition of a disk reports its steps to the partition-scan callback, one a record as well.
    PartitionFileRecord partitionStep;
    FindFileStruct& stepFile = partitionStep.file;
    stepFile.csFileName = stepFile.csBitString = stepFile.csFilePath = stepFile.csLongFileName =
        stepFile.csImagePath = report::kStepUp;
    stepFile.ulOffset = 1;
    stepFile.iCondition = kTargetNotOpened;
    hooks.progress = [&](uint64_t records) {
        for (uint64_t i = 0; i < records; ++i) {
            if (m_pfnNtfsReport) m_pfnNtfsReport(step);
            else if (m_pfnReport) m_pfnReport(imageStep);
            else if (m_pfnPartitionReport) m_pfnPartitionReport(partitionStep, 0);
        }
    };
    hooks.folder = [&](const std::string& path) {
        if (!m_pfnNtfsReport) return;
        NtfsScanReport folder = ntfsReport(report::kProgress, report::kFolder, path);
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

    ScanOutcome outcome = scanDeletedFiles(*m_pVolume, RootName(), hooks);
    if (platform::deviceGone(outcome.result)) {
        if (m_pfnNtfsReport) {
            NtfsScanReport gone = ntfsReport(report::kDisconnected);
            m_pfnNtfsReport(gone);
        } else if (m_pfnReport) {
            ReportEvent(report::kDisconnected);
        }
        return outcome.result;
    }
    // What each listed record said, for the saves that follow: the scan's own list, taken over whole.
    auto listing = std::make_shared<ScanListing>();
    for (const FoundFile& f : outcome.files)
        if (f.recordsDisagree) listing->disagreeing.insert(makeReference(f.record, f.sequence));
    listing->medium = MediumName();
    listing->byReference = std::move(outcome.listed);
    m_pListing = std::move(listing);
    // The map with the places the scan chose for records standing in two, for the saves that follow.
    if (auto proven = m_pVolume->ProvenMap(MediumName())) m_pProvenMap = std::move(proven);
    PostResults(std::move(outcome.files));
    return outcome.result;
}

const RecordDigest* CNTFSFileSystem::ListedAs(uint64_t reference) {
    if (!m_pListing || m_pListing->medium != MediumName()) return nullptr;
    return m_pListing->byReference.find(reference);
}

SameFile CNTFSFileSystem::CheckListedFile(uint64_t reference, uint64_t sizeBytes, FileRecord& file) {
    const bool disagreeing = ListedAs(reference) != nullptr && m_pListing->disagreeing.count(reference) != 0;
    const SameFile answer = disagreeing ? SameFile::RecordsDisagree
                                        : checkDeletedFile(*m_pVolume, reference, sizeBytes, ListedAs(reference), file);
    if (answer != SameFile::Same)
        platform::debugOutput("fsntfs: record " + std::to_string(recordOf(reference)) + " not saved: " +
                              sameFileReason(answer) + "\n");
    return answer;
}

void CNTFSFileSystem::PostResults(std::vector<FoundFile> files) {
    const BootSector& boot = m_pVolume->Boot();
    const std::string root = RootName();
    if (m_pfnPartitionReport && !m_pfnNtfsReport && !m_pfnReport) {
        // A partition of a disk: each file goes to the partition-scan callback, which asks CheckCrossLinks
        // about it and saves it later through RecoverFilePhysical by its MFT reference.
        const frame::CDiskSource& source = SectorBuffer().Source();
        for (const FoundFile& f : files) {
            PartitionFileRecord record;
            record.header.diskNumber = static_cast<uint8_t>(source.DiskNumber());
            record.header.lba = source.StartSector();
            record.header.totalSectors = boot.totalSectors;
            record.header.bytesPerSector = boot.bytesPerSector;
            record.header.sectorsPerCluster = static_cast<uint8_t>(std::min<uint32_t>(boot.sectorsPerCluster, 255));
            std::copy_n("NTFS", 5, record.header.fileSystem.begin());
            FindFileStruct& r = record.file;
            r = foundFileStruct(f, boot);
            r.unicodeFilePath = platform::utf8ToUtf16(r.csFilePath);
            r.iCondition = kTargetNotOpened;
            m_pfnPartitionReport(record, 0);
        }
        return;
    }
    if (m_pfnNtfsReport || !m_pfnReport) {
        m_Results.reserve(files.size());
        for (FoundFile& f : files) {
            NtfsScanEntry& e = m_Results.emplace_back();
            e.name = std::move(f.nameUtf8);
            e.unicodeName = std::move(f.name);
            e.folderPath = std::move(f.folder) + "\\";
            e.mftReference = makeReference(f.record, f.sequence);
            e.creationTime = f.created;
            e.modificationTime = f.modified;
            e.firstDataSector = firstDataSector(f, boot);
            e.size = f.size;
            e.driveLetter = m_cDriveLetter;
        }
        files = std::vector<FoundFile>();  // its room too, not only its elements
        NtfsScanReport finished = ntfsReport(report::kFinishedScan, report::kPassEnd);
        finished.results = &m_Results;
        ReportNtfs(finished);
        return;
    }
    // An image scan hands its files over as the FAT image scan does.
    std::vector<FindFileStruct> results(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        FindFileStruct& r = results[i];
        r = foundFileStruct(files[i], boot);
        r.cDriveLetter = m_cDriveLetter;
        r.csImagePath = m_csImagePath;
    }
    files = std::vector<FoundFile>();
    ScanReport finished;
    finished.kind = report::kFinishedScan;
    finished.value = static_cast<uint32_t>(results.size());
    finished.results = &results;
    m_pfnReport(finished);
}

int CNTFSFileSystem::OpenDriveBootSector(int driveLetter) {
    m_nAccessMode = kAccessDrive;
    m_cDriveLetter = static_cast<char>(driveLetter & 0xFF);
    m_csImagePath.clear();
    AttachSource(std::make_shared<frame::CDiskSource>(m_cDriveLetter));
    if (const int rc = SectorBuffer().Source().Open(); rc != 0) return rc;
    return OpenVolume(false);
}

int CNTFSFileSystem::QuickScan(int driveLetter, QuickScanCallback report) {
    if (report == nullptr) return kInvalidParameter;
    // Nothing of an earlier scan, and no pause or stop left behind, reaches this one.
    Reset();
    m_pfnQuickScanReport = report;
    // The drive is closed on every path out.
    DetachOnExit detach{*this};
    // The search needs the boot sector only: the MFT it goes round may be gone.
    if (const int rc = OpenDriveBootSector(driveLetter); rc != 0) return rc;
    const BootSector& boot = m_pVolume->Boot();
    CancelScope cancelScope(*this);
    // The MFT's map, where it can be proven, tells which records stand in two places: each is listed once.
    if (m_pVolume->LoadLayout() == 0) m_pVolume->ProveMftMap();

    const auto quickReport = [&](const char* kind, uint64_t value) {
        QuickScanReport r;
        r.kind = kind;
        r.value = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
        report(r);
    };
    quickReport(report::kSetRange, boot.totalSectors / boot.sectorsPerCluster);

    bool cancelled = false;
    QuickHooks hooks;
    hooks.progress = [&](uint64_t clusters) { quickReport(report::kSetStep, clusters); };
    hooks.fileCount = [&](uint64_t files) { quickReport(report::kFileCount, files); };
    hooks.shouldStop = [&] {
        // The window pauses and stops through the run state; the engine's cancel event ends the scan too,
        // so a job that replaces this one is never kept waiting.
        while (QuickScanState() == kPause && !CancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancelled = CancelRequested();
        return cancelled || QuickScanState() == kStop;
    };
    std::optional<uint64_t> mediumBytes;
    if (const auto sectors = SectorBuffer().Source().MediumSectors()) mediumBytes = *sectors * boot.bytesPerSector;
    QuickOutcome outcome = quickScanVolume(*m_pVolume, mediumBytes, hooks);
    if (platform::deviceGone(outcome.result)) {
        quickReport(report::kDisconnected, 0);
        return outcome.result;
    }

    const std::string root = std::string(1, m_cDriveLetter) + "\\";
    auto disagreeing = std::make_shared<QuickDisagreeing>();
    disagreeing->medium = MediumName();
    m_QuickEntries.clear();
    m_QuickEntries.reserve(outcome.files.size());
    for (const QuickFile& f : outcome.files) {
        NtfsQuickEntry& e = m_QuickEntries.emplace_back();
        e.name = f.nameUtf8;
        e.folderPath = root + quickFolderName(f.parentRecord) + "\\";
        e.size = f.data.dataSize;
        const uint64_t recordSector = f.recordOffset / boot.bytesPerSector;
        e.firstSector = f.data.resident ? recordSector : f.firstLcn * boot.sectorsPerCluster;
        // One plain run is copied as one stretch; anything else by its record's runs, and a file whose two
        // records disagree by its record, whose save is refused.
        e.recordSector = f.plainRun && !f.recordsDisagree ? 0 : recordSector;
        if (f.recordsDisagree) disagreeing->recordSectors.insert(recordSector);
    }
    m_pQuickDisagreeing = std::move(disagreeing);
    QuickScanReport finished;
    finished.kind = report::kFinishedQuickNtfs;
    finished.ntfsEntries = &m_QuickEntries;
    report(finished);
    return cancelled ? int{kCancelled} : outcome.result;
}

int CNTFSFileSystem::RecoverForPreview(uint64_t reference, const std::string& targetPath, int driveLetter,
                                       const std::string& imagePath, uint64_t sizeBytes) {
    if (sizeBytes == 0) return 0;  // an empty file: nothing to copy
    const int attached = imagePath.empty() ? AttachDrive(driveLetter, nullptr) : AttachImage(imagePath, nullptr);
    DetachOnExit detach{*this};
    // A source that went away says so, and the window ends the save there.
    if (attached != 0) return platform::deviceGone(attached) ? attached : int{kTargetNotOpened};

    // The record must still be the deleted file the scan listed before anything is created, read where the
    // scan found it: through the map the scan proved, or one proven now.
    if (const int rc = ProveMftMap(); platform::deviceGone(rc)) return rc;
    // A record rewritten since the scan listed it fails with that reason: never another file's bytes.
    FileRecord file;
    if (CheckListedFile(reference, sizeBytes, file) != SameFile::Same) return kTargetNotOpened;
    if (file.data.compressed || file.data.encrypted) return kNotDone;

    return SaveToTarget(targetPath, imagePath.empty() ? static_cast<char>(driveLetter) : 0, FailedTarget::Keep,
                        [&](int fd) { return CopyFileToTarget(file.data, sizeBytes, fd); });
}

int CNTFSFileSystem::SaveToTarget(const std::string& targetPath, char sourceLetter, FailedTarget failed,
                                  const std::function<frame::CopyOutcome(int targetFd)>& copy) {
    using Failure = frame::CopyOutcome::Failure;
    int openError = 0;
    const int fd = frame::openTargetFile(targetPath, openError);
    if (fd < 0) return frame::targetOpenResult(openError);
    frame::TargetFile target(fd);
    frame::CopyOutcome outcome = copy(fd);
    // Emptied through its own descriptor, then removed by its name while that is still this plain file.
    if (outcome.failure != Failure::None && failed == FailedTarget::Remove && ::ftruncate(fd, 0) == 0)
        platform::removeEmptyFileAt(targetPath);
    if (const int closed = target.Close(); closed != 0 && outcome.failure == Failure::None)
        outcome = {Failure::Write, closed};
    switch (outcome.failure) {
        case Failure::None: return 0;
        case Failure::Read: return frame::sourceReadResult(outcome.code, sourceLetter);
        case Failure::Write: return writeFailure(outcome.code, targetPath);
        case Failure::Cancelled: return kCancelled;
    }
    return kReadError;
}

frame::CopyOutcome CNTFSFileSystem::CopyFileToTarget(const FileData& data, uint64_t sizeBytes, int targetFd) {
    using Failure = frame::CopyOutcome::Failure;
    constexpr int kWriteFailed = -2;
    int writeError = 0;
    const int copied = CopyFileData(*m_pVolume, data, sizeBytes, [&](std::span<const uint8_t> bytes, uint64_t hole) {
        if (hole != 0) {
            // A hole stays a hole in the saved file; its length is set at the end.
            if (::lseek(targetFd, static_cast<off_t>(hole), SEEK_CUR) < 0) return writeError = errno, kWriteFailed;
            return 0;
        }
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(targetFd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return writeError = n < 0 ? errno : EIO, kWriteFailed;
            done += static_cast<size_t>(n);
        }
        return 0;
    });
    if (copied == kWriteFailed) return {Failure::Write, writeError};
    // A run that leaves the volume (kLostRun) is a failed read like any other.
    if (copied != 0) return {Failure::Read, copied};
    if (::ftruncate(targetFd, static_cast<off_t>(sizeBytes)) != 0) return {Failure::Write, errno};
    return {};
}

int CNTFSFileSystem::RecoverFromKnownCluster(const std::string& targetPath, uint32_t startKind, uint64_t startSector,
                                             uint64_t sizeBytes) {
    if (sizeBytes == 0) return kTargetNotOpened;
    if (!m_pVolume || !HasSource() || !SectorBuffer().Source().IsOpen()) return kTargetNotOpened;
    const BootSector& boot = m_pVolume->Boot();
    const char sourceLetter = SectorBuffer().Source().DriveLetter();

    if (startKind == kStartIsFileRecord) {
        // The record must still describe a file of this size before anything is created.
        if (startSector >= boot.totalSectors) return kInvalidParameter;
        if (m_pQuickDisagreeing && m_pQuickDisagreeing->medium == MediumName() &&
            m_pQuickDisagreeing->recordSectors.count(startSector) != 0) {
            platform::debugOutput("fsntfs: the record at sector " + std::to_string(startSector) +
                                  " not saved: " + sameFileReason(SameFile::RecordsDisagree) + "\n");
            return kTargetNotOpened;
        }
        // Read at the size the record states itself, as the quick scan found it.
        QuickFile file;
        bool kept = false;
        if (const int rc = readQuickRecordAt(*m_pVolume, startSector * boot.bytesPerSector, file, kept); rc != 0)
            return frame::sourceReadResult(rc, sourceLetter);
        if (!kept || sizeBytes > file.data.dataSize) return kTargetNotOpened;
        if (file.data.compressed || file.data.encrypted) return kNotDone;
        return SaveToTarget(targetPath, sourceLetter, FailedTarget::Keep,
                            [&](int fd) { return CopyFileToTarget(file.data, sizeBytes, fd); });
    }

    // A run that leaves the volume names no file of it: refused before a target exists.
    if (!runOnVolume(boot, startSector, sizeBytes)) return kInvalidParameter;
    return SaveToTarget(targetPath, sourceLetter, FailedTarget::Keep, [&](int fd) {
        return frame::copySectorsToFile(SectorBuffer(), startSector, sizeBytes, boot.bytesPerSector, fd);
    });
}

}  // namespace kv::ntfs
