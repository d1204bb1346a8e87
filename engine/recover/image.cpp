// Drive images: a logical drive copied sector by sector into an image file through blockrw, unreadable
// sectors stored as zeros, so that a failing medium can be scanned from the copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app.h"
#include "detect.h"
#include "kelvane/codes.h"
#include "partition/blockrw_session.h"
#include "platform/devices.h"
#include "platform/drive_holds.h"
#include "platform/safepath.h"
#include "platform/system.h"
#include "platform/unique_fd.h"
#include "salvor/salvor.h"

namespace kv::engine {

namespace {

// Sectors read and written at once when the run reads well; a failing run is read again sector by sector.
constexpr uint32_t kRunSectors = 128;

// The folder that will hold the image (the image path's parent; the working folder for a bare name).
std::string imageFolder(const std::string& imagePath) {
    const std::filesystem::path parent = std::filesystem::path(imagePath).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The path the kernel gives a folder held open: its place now, reached through no link.
std::string heldFolderPath(int folderFd) {
    std::error_code error;
    const std::filesystem::path place = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folderFd), error);
    return !error && place.is_absolute() ? place.string() : std::string();
}

// True when writing the image `name` into the folder held open (folderFd, as the user named it
// `folderName`) could write onto the medium being copied: the same image file, or a folder that the drive
// holds however it is reached (a partition, its disk, a loop device, a FUSE driver on its image). The rule is
// asked about that very folder, by its place now, and that place must still be the folder held (its device
// and inode) once it has answered. Where that cannot be told, it counts as held.
bool writesOntoSource(const std::string& sourcePath, int folderFd, const std::string& folderName, const std::string& name) {
    struct stat source {};
    struct stat target {};
    struct stat folder {};
    if (::stat(sourcePath.c_str(), &source) == 0 && S_ISREG(source.st_mode) &&
        ::fstatat(folderFd, name.c_str(), &target, 0) == 0 && target.st_dev == source.st_dev &&
        target.st_ino == source.st_ino)
        return true;
    if (::fstat(folderFd, &folder) != 0) return true;
    const std::string held = heldFolderPath(folderFd);
    const std::string judged = held.empty() ? folderName : held;
    if (platform::driveHoldsFolder(sourcePath, judged) != platform::Holds::No) return true;
    struct stat now {};
    return ::stat(judged.c_str(), &now) != 0 || now.st_dev != folder.st_dev || now.st_ino != folder.st_ino;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Puts blockrw's process-wide sector size back as it was when the copy ends.
class SectorSizeRestore {
public:
    SectorSizeRestore(decltype(&SetSectorSize) set, int previous) : set_(set), previous_(previous) {}
    ~SectorSizeRestore() { set_(previous_); }
    SectorSizeRestore(const SectorSizeRestore&) = delete;
    SectorSizeRestore& operator=(const SectorSizeRestore&) = delete;

private:
    decltype(&SetSectorSize) set_;
    int previous_;
};

int createImage(char driveLetter, const std::string& imagePath) {
    if (imagePath.empty()) return kTargetNotOpened;
    if (!pathFits(imagePath)) return kPathTooLong;
    BlockRwSession blockrw;
    if (!blockrw.load() || !blockrw.openDrive || !blockrw.closeDrive || !blockrw.readSector || !blockrw.setSectorSize)
        return 1;
    BlockRwHandle handle(blockrw.closeDrive);
    if (const int rc = blockrw.openDrive(driveLetter, handle.out()); rc != 0) return rc;

    const uint32_t sizeInUse = blockrw.sectorSize();
    std::vector<uint8_t> sector(sizeInUse, 0);
    if (blockrw.readSector(handle.get(), 0, sector.data(), sector.size()) != 0) return kTargetNotOpened;
    const BootSectorInfo boot = parseBootSector(sector);

    // blockrw must transfer the volume's own sectors, or every sector of the image would be the wrong size.
    uint32_t bytesPerSector = isSupportedSectorSize(boot.bytesPerSector) ? boot.bytesPerSector : sizeInUse;
    SectorSizeRestore restore(blockrw.setSectorSize, static_cast<int>(sizeInUse));
    if (blockrw.setSectorSize(static_cast<int>(bytesPerSector)) != static_cast<int>(bytesPerSector))
        bytesPerSector = sizeInUse;

    // A boot sector claims the volume's size; the medium's own size bounds it.
    uint64_t total = boot.totalSectors;
    const uint64_t mediumSectors = blockrw.mediumSectors(handle.get(), bytesPerSector);
    if (mediumSectors != 0 && (total == 0 || total > mediumSectors)) total = mediumSectors;

    // The user chose the image's folder (its own links count): it is opened once, and the rule's verdict,
    // the free space and the file's creation all go through that descriptor.
    const std::string folderName = imageFolder(imagePath);
    const std::string fileName = std::filesystem::path(imagePath).filename().string();
    const platform::UniqueFd folder(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return kTargetNotOpened;
    if (const auto source = platform::resolveDrive(driveLetter);
        source && writesOntoSource(source->path, folder.get(), folderName, fileName)) {
        platform::debugOutput("salvor: an image is never written onto the volume it copies\n");
        return kTargetNotOpened;
    }

    // The user chose the image's folder and name, so an image of that name is replaced; but only a plain
    // file with one link is: a link, a FIFO or a second name of another file in its place is refused.
    const platform::SafeCreateResult created = platform::createFileIn(folder.get(), fileName, platform::WhenTaken::Replace);
    if (created.error != 0) return kTargetNotOpened;
    platform::UniqueFd image(created.fd);

    const uint64_t imageBytes = total * bytesPerSector;
    // The image needs strictly more room than its own size; when the free space cannot be learnt the copy
    // goes ahead and a write that fails ends it.
    struct statvfs space {};
    if (::fstatvfs(folder.get(), &space) == 0 && uint64_t{space.f_bavail} * space.f_frsize <= imageBytes)
        return kTargetNotOpened;
    if (total == 0) return kTargetNotOpened;  // nothing to copy

    std::vector<uint8_t> run(size_t{kRunSectors} * bytesPerSector);
    int lastRead = 0;
    for (uint64_t s = 0; s < total;) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kRunSectors, total - s));
        const size_t bytes = size_t{count} * bytesPerSector;
        bool runRead = false;
        if (blockrw.readSectorRun && count > 1)
            runRead = blockrw.readSectorRun(handle.get(), s, run.data(), static_cast<uint32_t>(bytes)) == 0;
        if (runRead) {
            lastRead = 0;
        } else {
            for (uint32_t k = 0; k < count; ++k) {
                uint8_t* at = run.data() + size_t{k} * bytesPerSector;
                lastRead = blockrw.readSector(handle.get(), s + k, at, bytesPerSector);
                if (lastRead != 0) std::fill(at, at + bytesPerSector, 0);  // an unreadable sector is zeros
            }
        }
        if (!writeAll(image.get(), run.data(), bytes)) return kTargetNotOpened;
        s += count;
    }
    if (image.close() != 0) return kTargetNotOpened;
    return lastRead;
}

}  // namespace
}  // namespace kv::engine

KV_EXPORT int CreateImage(char driveLetter, const char* imagePath) {
    return kv::engine::createImage(driveLetter, imagePath ? imagePath : "");
}

KV_EXPORT int KV_CreateImage(char driveLetter, const char* imagePath) { return CreateImage(driveLetter, imagePath); }
