// Recovery of a deleted file that a partition scan found on a physical disk. A file carved from a whole disk
// is recovered by fsfat32 alone (disk_exports.cpp).
#include <string>
#include <type_traits>
#include <vector>

#include "frame/copyout.h"
#include "frame/plugin_app.h"
#include "kelvane/export.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/rawio.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::theApp;

KV_EXPORT int RecoverFilePhysical(const char* targetPath, const kv::PartitionFileRecord* record) {
    return guardedExport(kv::kReadError, [&] {
        if (record == nullptr) return int{kv::kTargetNotOpened};
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        // The source counts sectors from the partition's start, so the volume's sector 0 is its boot sector.
        if (fs.InitialisePartition(record->header.diskNumber, record->header.lba, nullptr) != 0) {
            fs.DeInitialise();
            return int{kv::kTargetNotOpened};
        }

        // The sectors the scan counted, but never more bytes than the file has.
        const uint64_t bytesPerSector = fs.BytesPerSector();
        const uint64_t sectorBytes = record->file.ulTotSecOfFile <= UINT64_MAX / bytesPerSector
                                         ? record->file.ulTotSecOfFile * bytesPerSector
                                         : UINT64_MAX;
        const uint64_t bytes = std::min<uint64_t>(record->file.ulFileSize, sectorBytes);
        // Where the file lies: past the clusters another file holds now, as a saved file from a drive.
        std::vector<kv::frame::SectorRun> runs;
        if (const int found = fs.FoundFileRuns(record->file.ulStartClustNo, bytes, runs); found != 0) {
            fs.DeInitialise();
            return found;
        }
        const std::string target = targetPath ? targetPath : "";
        int error = 0;
        kv::frame::TargetFile file(kv::frame::openTargetFile(target, error));
        if (file.Get() < 0) {
            fs.DeInitialise();
            return int{kv::kTargetNotOpened};
        }
        const auto cancel = kv::platform::Event::open(kv::kCancelEventName);
        kv::frame::CopyOptions options;
        options.cancelled = [&cancel] { return cancel && cancel->isSet(); };
        const CopyOutcome outcome =
            kv::frame::copyRunsToFile(fs.SectorBuffer(), runs, bytes, fs.BytesPerSector(), file.Get(), options);
        int result = kv::kOk;
        if (outcome.failure == CopyOutcome::Failure::Cancelled) {
            result = kv::kCancelled;
        } else if (outcome.failure == CopyOutcome::Failure::Read) {
            result = outcome.code;
        } else if (outcome.failure == CopyOutcome::Failure::Write) {
            result = kv::frame::targetWriteResult(outcome.code, target);
        } else if (const int closeError = file.Close(); closeError != 0) {
            result = kv::frame::targetWriteResult(closeError, target);
        }
        fs.DeInitialise();
        return result;
    });
}

static_assert(std::is_same_v<decltype(&RecoverFilePhysical), kv::plugin::RecoverFilePhysical>);
