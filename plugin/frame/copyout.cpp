// The shared copy-out loop and the result codes of its failures.
#include "frame/copyout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/rawio.h"
#include "platform/safepath.h"

namespace kv::frame {

namespace {

constexpr uint32_t kRunSectors = 2048;

bool legacySystem() {
    const char* value = getenv("KELVANE_LEGACY_SYSTEM");
    return value != nullptr && std::string_view(value) == "1";
}

// Writes all of bytes; 0 or errno.
int writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

uint32_t runLengthSectors(uint32_t bytesPerSector) {
    if (legacySystem()) return 1;
    const uint32_t fitting = CSectorBuffer::kMaxBufferSize / std::max<uint32_t>(bytesPerSector, 1);
    return std::clamp<uint32_t>(fitting, 1, kRunSectors);
}

CopyOutcome copySectorsToFile(CSectorBuffer& cache, uint64_t firstSector, uint64_t sizeBytes, uint32_t bytesPerSector,
                              int targetFd, const CopyOptions& options) {
    CopyOutcome outcome;
    if (bytesPerSector == 0 || sizeBytes == 0) return outcome;
    const uint64_t sectors = sectorsFor(sizeBytes, bytesPerSector);
    const uint32_t runLength = runLengthSectors(bytesPerSector);
    uint64_t sector = firstSector;
    uint64_t remainingBytes = sizeBytes;
    uint64_t remainingSectors = sectors;
    uint32_t bufferSectors = 0;
    while (remainingSectors > 0) {
        if (options.cancelled && options.cancelled()) {
            outcome = {CopyOutcome::Failure::Cancelled, kCancelled};
            break;
        }
        const uint32_t runSectors = static_cast<uint32_t>(std::min<uint64_t>(runLength, remainingSectors));
        if (runSectors != bufferSectors) {
            cache.SetBufferSize(runSectors * bytesPerSector);
            bufferSectors = runSectors;
        }
        int result = cache.Read(sector);
        if (result == kErrorCrc && options.retryDataError) result = cache.Read(sector);
        if (result != 0) {
            outcome = {CopyOutcome::Failure::Read, result};
            break;
        }
        const uint64_t runBytes = uint64_t{runSectors} * bytesPerSector;
        const size_t toWrite = static_cast<size_t>(std::min(runBytes, remainingBytes));
        if (const int error = writeAll(targetFd, cache.Data().data(), toWrite); error != 0) {
            outcome = {CopyOutcome::Failure::Write, error};
            break;
        }
        remainingBytes -= toWrite;
        remainingSectors -= runSectors;
        sector += runSectors;
    }
    // The cache goes back to one sector, and holds nothing that a later reader could take as current.
    cache.SetBufferSize(bytesPerSector);
    return outcome;
}

CopyOutcome copyRunsToFile(CSectorBuffer& cache, std::span<const SectorRun> runs, uint64_t sizeBytes,
                           uint32_t bytesPerSector, int targetFd, const CopyOptions& options) {
    if (bytesPerSector == 0 || sizeBytes == 0) return {};
    uint64_t remaining = sizeBytes;
    for (const SectorRun& run : runs) {
        if (remaining == 0) break;
        const uint64_t runBytes =
            run.sectorCount <= remaining / bytesPerSector ? run.sectorCount * bytesPerSector : remaining;
        const CopyOutcome outcome = copySectorsToFile(cache, run.firstSector, runBytes, bytesPerSector, targetFd, options);
        if (outcome.failure != CopyOutcome::Failure::None) return outcome;
        remaining -= runBytes;
    }
    if (remaining != 0) return {CopyOutcome::Failure::Read, kReadError};
    return {};
}

bool runOnMedium(std::optional<uint64_t> mediumSectors, uint64_t firstSector, uint64_t sizeBytes,
                 uint32_t bytesPerSector) {
    if (!mediumSectors) return true;
    if (bytesPerSector == 0) return false;
    const uint64_t sectors = sectorsFor(sizeBytes, bytesPerSector);
    return firstSector < *mediumSectors && sectors <= *mediumSectors - firstSector;
}

int openTargetFile(const std::string& path, int& error) {
    // The engine made the folders and reserved the target (or the user chose to replace it): it is opened
    // again as the plain file with one link it must be, reached one folder at a time, so a link or FIFO
    // put in its place since is refused and a path deeper than PATH_MAX is reached. Nothing is made on the
    // way: a folder that is missing now went away with its drive.
    const platform::SafeCreateResult created =
        platform::createFileAt(path, platform::WhenTaken::Replace, platform::Folders::MustExist);
    error = created.error;
    return created.fd;
}

int targetWriteResult(int error, const std::string& targetPath) {
    // A full disk or a hard I/O error on a present device is the file's failure (7); only a device that
    // went away (ENODEV, ENXIO, EIO with its node gone) is the device's (1006).
    return platform::winErrorFromErrno(error, targetPath) == kDeviceRemoved ? kDeviceRemoved : kTargetWriteFailed;
}

int targetOpenResult(int error) { return error == kDeviceRemoved ? kDeviceRemoved : kTargetNotOpened; }

int sourceReadResult(int code, char sourceLetter) {
    if (platform::deviceGone(code) && sourceLetter != 0 && !platform::isDrivePresent(sourceLetter))
        return code;
    return kReadError;
}

int TargetFile::Close() {
    if (m_fd < 0) return 0;
    const int result = close(m_fd);
    m_fd = -1;
    return result != 0 && errno != EINTR ? errno : 0;
}

}  // namespace kv::frame
