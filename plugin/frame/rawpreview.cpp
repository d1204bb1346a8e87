// The raw-photo preview: a copy of the file in the private temporary folder, picconv for the photo's
// details, the raw decoder (kvdcraw, a child process) for what picconv declines.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "frame/copyout.h"
#include "frame/preview_copy.h"
#include "frame/plugin_app.h"
#include "frame/scope_exit.h"
#include "kelvane/bytes.h"
#include "kelvane/export.h"
#include "kelvane/sectors.h"
#include "picconv/rawdecoder.h"
#include "platform/devices.h"
#include "platform/library.h"
#include "platform/safepath.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::ScopeExit;
using kv::frame::theApp;

namespace {

bool startIsCluster(int startKind) { return (startKind & 0xFFFF) == kv::kPreviewStartIsCluster; }

// Attaches the plug-in to the file's medium and finds the file's first sector; 0 or the error.
int attach(kv::frame::CFileSystem& fs, int driveLetter, int diskNumber, uint64_t start, int startKind,
           uint64_t& firstSector, uint32_t& bytesPerSector) {
    if (static_cast<char>(driveLetter & 0xFF) == '*' && fs.PreviewsDiskCarvings()) {
        fs.AttachSource(std::make_shared<kv::frame::CDiskSource>(diskNumber, uint64_t{0}));
        // A disk's carved files count raw 512-byte sectors from the disk's sector 0.
        fs.SectorBuffer().SetSectorSize(kv::kRawSectorSize);
        if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
        firstSector = start;
        bytesPerSector = kv::kRawSectorSize;
        return 0;
    }
    fs.AttachSource(std::make_shared<kv::frame::CDiskSource>(static_cast<char>(driveLetter & 0xFF)));
    if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
    firstSector = start;
    const int boot = fs.ReadBootSector();
    if (kv::driveRead(kv::volumeStateOf(boot), !startIsCluster(startKind)).raw) {
        // The drive was carved whole from its raw sectors: a carved file's start counts them from sector 0.
        fs.SectorBuffer().SetSectorSize(kv::kRawSectorSize);
        bytesPerSector = kv::kRawSectorSize;
        return 0;
    }
    if (boot != 0) return boot;
    bytesPerSector = fs.BytesPerSector();
    if (startIsCluster(startKind)) {
        if (!fs.ClusterFirstSector(start, firstSector)) return kv::kInvalidParameter;
    }
    return 0;
}

}  // namespace

KV_EXPORT int RawFilePreview(uint64_t start, const char* tempPath, uint32_t, int startKind, int driveLetter, uint32_t,
                             uint64_t sizeBytes, int diskNumber, kv::PreviewCallback callback) {
    return guardedExport(kv::kReadError, [&] {
        kv::frame::previewResult() = kv::PreviewResult{};   // nothing of an earlier preview is reported for this one
        if (sizeBytes == 0) return 0;

        // The copy is made fresh in our private folder and removed on every path below.
        const auto created = kv::frame::createPreviewCopy(tempPath);
        if (created.error != 0 || created.fd < 0) return 0;
        const std::string copyPath = created.path;
        ScopeExit removeCopy([&copyPath] { unlink(copyPath.c_str()); });
        kv::frame::TargetFile copy(created.fd);

        kv::frame::CFileSystem& fs = theApp().FileSystem();
        ScopeExit detach([&fs] { fs.DeInitialise(); });
        uint64_t firstSector = 0;
        uint32_t bytesPerSector = 0;
        if (const int result = attach(fs, driveLetter, diskNumber, start, startKind, firstSector, bytesPerSector);
            result != 0)
            return result;

        // A found file is copied from where it lies (a deleted one past the clusters other files hold now),
        // a carved one from its first sector on.
        std::vector<kv::frame::SectorRun> runs;
        const bool diskCarving = static_cast<char>(driveLetter & 0xFF) == '*' && fs.PreviewsDiskCarvings();
        if (startIsCluster(startKind) && !diskCarving) {
            if (const int result = fs.FoundFileRuns(start, sizeBytes, runs); result != 0) return result;
        } else {
            runs.push_back({firstSector, kv::sectorsFor(sizeBytes, bytesPerSector)});
        }
        kv::frame::CopyOptions options;
        options.retryDataError = true;
        const CopyOutcome outcome =
            kv::frame::copyRunsToFile(fs.SectorBuffer(), runs, sizeBytes, bytesPerSector, copy.Get(), options);
        if (outcome.failure == CopyOutcome::Failure::Read) return outcome.code;
        if (outcome.failure == CopyOutcome::Failure::Write) return kv::frame::targetWriteResult(outcome.code, copyPath);
        if (const int error = copy.Close(); error != 0) return kv::frame::targetWriteResult(error, copyPath);

        const int result = kv::frame::convertPreview(copyPath);
        unlink(copyPath.c_str());
        if (callback != nullptr) callback(&kv::frame::previewResult());
        return result;
    });
}

static_assert(std::is_same_v<decltype(&RawFilePreview), kv::plugin::RawFilePreview>);
