// Recovery exports that copy a run of the attached volume out: a found file for its preview, and a carved file.
#include <span>
#include <type_traits>
#include <vector>

#include "frame/copyout.h"
#include "frame/plugin_app.h"
#include "kelvane/export.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::theApp;

namespace {

// Copies sizeBytes from the runs of the attached volume into the target and answers the copy-out code.
// The target is closed on every path; a partly written file stays where it is.
int copyOut(kv::frame::CFileSystem& fs, int targetFd, const std::string& targetPath,
            std::span<const kv::frame::SectorRun> runs, uint64_t sizeBytes) {
    kv::frame::TargetFile target(targetFd);
    const CopyOutcome outcome =
        kv::frame::copyRunsToFile(fs.SectorBuffer(), runs, sizeBytes, fs.BytesPerSector(), target.Get());
    if (outcome.failure == CopyOutcome::Failure::Read)
        return kv::frame::sourceReadResult(outcome.code, fs.SectorBuffer().Source().DriveLetter());
    if (outcome.failure == CopyOutcome::Failure::Write) return kv::frame::targetWriteResult(outcome.code, targetPath);
    if (const int error = target.Close(); error != 0) return kv::frame::targetWriteResult(error, targetPath);
    return kv::kOk;
}

}  // namespace

KV_EXPORT int RecoverForPreview(uint64_t startCluster, const char* targetPath, uint64_t, int driveLetter,
                                const char* imagePath, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        if (sizeBytes == 0) return int{kv::kTargetNotOpened};
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        const std::string image = imagePath ? imagePath : "";
        const std::string target = targetPath ? targetPath : "";
        int result = image.empty() ? fs.InitialiseDrive(driveLetter, nullptr) : fs.InitialiseImage(image, nullptr);
        if (result != 0) {
            fs.DeInitialise();
            return kv::platform::deviceGone(result) ? result : int{kv::kTargetNotOpened};
        }
        // Where the file lies: a deleted file's clusters follow its start cluster, past those another file
        // holds now; a start cluster outside the volume names no file here.
        std::vector<kv::frame::SectorRun> runs;
        if (const int found = fs.FoundFileRuns(startCluster, sizeBytes, runs); found != 0) {
            fs.DeInitialise();
            return found == kv::kInvalidParameter
                       ? found
                       : kv::frame::sourceReadResult(found, fs.SectorBuffer().Source().DriveLetter());
        }
        int error = 0;
        const int fd = kv::frame::openTargetFile(target, error);
        if (fd < 0) {
            fs.DeInitialise();
            return kv::frame::targetOpenResult(error);
        }
        result = copyOut(fs, fd, target, runs, sizeBytes);
        fs.DeInitialise();
        return result;
    });
}

KV_EXPORT int RecoverFromKnownCluster(const char* targetPath, uint32_t, uint32_t, uint32_t, uint64_t startSector,
                                      uint32_t, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        if (sizeBytes == 0) return int{kv::kTargetNotOpened};
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        if (!fs.HasSource() || !fs.SectorBuffer().Source().IsOpen() || fs.BytesPerSector() == 0)
            return int{kv::kTargetNotOpened};   // not initialised on a volume
        const std::string target = targetPath ? targetPath : "";
        int error = 0;
        const int fd = kv::frame::openTargetFile(target, error);
        if (fd < 0) {
            fs.DeInitialise();
            return kv::frame::targetOpenResult(error);
        }
        const uint32_t bytesPerSector = fs.BytesPerSector();
        const kv::frame::SectorRun run{startSector, kv::sectorsFor(sizeBytes, bytesPerSector)};
        return copyOut(fs, fd, target, std::span(&run, 1), sizeBytes);
    });
}

static_assert(std::is_same_v<decltype(&RecoverForPreview), kv::plugin::RecoverForPreview>);
static_assert(std::is_same_v<decltype(&RecoverFromKnownCluster), kv::plugin::RecoverFromKnownCluster>);
