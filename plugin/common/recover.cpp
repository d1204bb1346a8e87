// Recovery exports of the FAT plug-ins: the in-place undelete and the copy-out of found and carved files.
#include <type_traits>

#include "common/copyout.h"
#include "common/plugin_app.h"
#include "common/undelete.h"
#include "kelvane/export.h"
#include "platform/text.h"

using kv::fat::CopyOutcome;
using kv::fat::guardedExport;
using kv::fat::theApp;

namespace {

// Copies sizeBytes from firstSector of the attached volume into the target and answers the copy-out code.
// The target is closed on every path; a partly written file stays where it is.
int copyOut(kv::fat::CFATFileSystem& fs, int targetFd, const std::string& targetPath, uint64_t firstSector,
            uint64_t sizeBytes) {
    kv::fat::TargetFile target(targetFd);
    const CopyOutcome outcome = kv::fat::copySectorsToFile(fs.SectorBuffer(), firstSector, sizeBytes,
                                                           fs.Layout().bytesPerSector, target.Get());
    if (outcome.failure == CopyOutcome::Failure::Read)
        return kv::fat::sourceReadResult(outcome.code, fs.SectorBuffer().Source().DriveLetter());
    if (outcome.failure == CopyOutcome::Failure::Write) return kv::fat::targetWriteResult(outcome.code, targetPath);
    if (const int error = target.Close(); error != 0) return kv::fat::targetWriteResult(error, targetPath);
    return kv::kOk;
}

}  // namespace

KV_EXPORT int RecoverFile(const char* shortName, const char* longName, uint32_t folderFlag, uint32_t, uint32_t,
                          const char*, const char*, uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                          uint64_t startCluster, const char16_t* longNameUtf16) {
    return guardedExport(kv::kReadError, [&] {
        kv::fat::UndeleteRequest request;
        request.shortName = shortName ? shortName : "";
        // The 8-bit long name says whether there is one; the UTF-16 form (the display name when there is
        // none) is its exact spelling.
        if (longName != nullptr && longName[0] != '\0') {
            request.longName = longNameUtf16 != nullptr ? std::u16string(longNameUtf16) : kv::platform::utf8ToUtf16(longName);
        }
        request.folder = (folderFlag & 0xFF) != 0;
        request.entrySector = entrySector;
        request.entryOffset = entryOffset;
        request.sectorCount = sectorCount;
        request.startCluster = startCluster;
        return kv::fat::WriteDataToCluster(theApp().FileSystem(), request);
    });
}

KV_EXPORT int RecoverForPreview(uint64_t startCluster, const char* targetPath, uint64_t, int driveLetter,
                                const char* imagePath, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        if (sizeBytes == 0) return int{kv::kTargetNotOpened};
        kv::fat::CFATFileSystem& fs = theApp().FileSystem();
        const std::string image = imagePath ? imagePath : "";
        const std::string target = targetPath ? targetPath : "";
        int result = image.empty() ? fs.InitialiseDrive(driveLetter, nullptr) : fs.InitialiseImage(image, nullptr);
        if (result != 0) {
            fs.DeInitialise();
            return result == kv::kDeviceGone || result == kv::kDeviceRemoved ? result : int{kv::kTargetNotOpened};
        }
        // A deleted file's clusters follow its start cluster; one outside the volume names no file here.
        if (!fs.Layout().isValidCluster(startCluster)) {
            fs.DeInitialise();
            return int{kv::kInvalidParameter};
        }
        int error = 0;
        const int fd = kv::fat::openTargetFile(target, error);
        if (fd < 0) {
            fs.DeInitialise();
            return kv::fat::targetOpenResult(error, target);
        }
        result = copyOut(fs, fd, target, fs.ClusterToSector(startCluster), sizeBytes);
        fs.DeInitialise();
        return result;
    });
}

KV_EXPORT int RecoverFromKnownCluster(const char* targetPath, uint32_t, uint32_t, uint32_t, uint64_t startSector,
                                      uint32_t, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        if (sizeBytes == 0) return int{kv::kTargetNotOpened};
        kv::fat::CFATFileSystem& fs = theApp().FileSystem();
        if (!fs.HasSource() || !fs.SectorBuffer().Source().IsOpen() || fs.Layout().bytesPerSector == 0)
            return int{kv::kTargetNotOpened};   // not initialised on a volume
        const std::string target = targetPath ? targetPath : "";
        int error = 0;
        const int fd = kv::fat::openTargetFile(target, error);
        if (fd < 0) {
            fs.DeInitialise();
            return kv::fat::targetOpenResult(error, target);
        }
        return copyOut(fs, fd, target, startSector, sizeBytes);
    });
}

static_assert(std::is_same_v<decltype(&RecoverFile), kv::plugin::RecoverFile>);
static_assert(std::is_same_v<decltype(&RecoverForPreview), kv::plugin::RecoverForPreview>);
static_assert(std::is_same_v<decltype(&RecoverFromKnownCluster), kv::plugin::RecoverFromKnownCluster>);
