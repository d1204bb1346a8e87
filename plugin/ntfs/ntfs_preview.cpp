// The raw preview of a file of an NTFS drive: copied from its cluster or sector into the private
// temporary folder (or found there already), converted, reported once, and the copy removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/copyout.h"
#include "frame/preview_copy.h"
#include "kelvane/sectors.h"
#include "ntfs/ntfs_filesystem.h"

namespace kv::ntfs {

namespace {


// Removes the preview copy when the preview ends, on every path.
struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Whether the copy at `path` is a plain file of its own (no link, FIFO or device put in its place).
bool isPlainCopy(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    ::close(fd);
    return plain;
}

}  // namespace

int CNTFSFileSystem::RawFilePreview(uint64_t start, const char* tempPath, int startKind, int driveLetter,
                                    uint64_t sizeBytes, PreviewCallback callback) {
    // Nothing of an earlier preview is reported for this one.
    frame::previewResult() = PreviewResult{};
    const auto report = [&] {
        if (callback != nullptr) callback(&frame::previewResult());
    };

    if ((startKind & 0xFFFF) == kPreviewStartIsCopy) {
        // The window copied the file itself; only a copy in our private folder is taken, never a path
        // elsewhere, and it is removed once it is converted.
        RemoveOnExit copy{frame::previewCopyPath(tempPath)};
        if (!isPlainCopy(copy.path)) return 0;
        const int result = frame::convertPreview(copy.path);
        report();
        return result;
    }
    if (sizeBytes == 0) return 0;

    const auto created = frame::createPreviewCopy(tempPath);
    if (created.error != 0 || created.fd < 0) return 0;
    RemoveOnExit copy{created.path};
    frame::TargetFile target(created.fd);

    DetachOnExit detach{*this};
    // The sector size comes from the boot sector. A drive whose boot sector is refused was carved whole from
    // its raw sectors, so a carved file's start counts those from the drive's sector 0.
    const bool startIsCluster = (startKind & 0xFFFF) == kPreviewStartIsCluster;
    uint64_t firstSector = start;
    uint32_t bytesPerSector = kRawSectorSize;
    const int opened = OpenDriveBootSector(driveLetter);
    if (driveRead(volumeStateOf(opened), !startIsCluster).raw) {
        SectorBuffer().SetSectorSize(kRawSectorSize);
        if (!frame::runOnMedium(SectorBuffer().Source().MediumSectors(), start, sizeBytes, kRawSectorSize))
            return kInvalidParameter;
    } else {
        if (opened != 0) return opened;
        const BootSector& boot = m_pVolume->Boot();
        if (startIsCluster && !ClusterFirstSector(start, firstSector)) return kInvalidParameter;
        if (!runOnVolume(boot, firstSector, sizeBytes)) return kInvalidParameter;
        bytesPerSector = boot.bytesPerSector;
    }

    frame::CopyOptions options;
    options.retryDataError = true;
    const frame::CopyOutcome outcome =
        frame::copySectorsToFile(SectorBuffer(), firstSector, sizeBytes, bytesPerSector, target.Get(), options);
    if (outcome.failure == frame::CopyOutcome::Failure::Read) return outcome.code;
    if (outcome.failure == frame::CopyOutcome::Failure::Write) return frame::targetWriteResult(outcome.code, copy.path);
    if (const int error = target.Close(); error != 0) return frame::targetWriteResult(error, copy.path);

    const int result = frame::convertPreview(copy.path);
    report();
    return result;
}

}  // namespace kv::ntfs
