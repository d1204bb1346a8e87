// Recovery from physical disks: a deleted file of a partition scan, and a file carved from a whole disk.
#include <string>
#include <type_traits>
#include <vector>

#include "frame/copyout.h"
#include "frame/embedded_preview.h"
#include "frame/plugin_app.h"
#include "kelvane/export.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/rawio.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::theApp;

namespace {

constexpr uint32_t kPhysicalSectorSize = 512;
constexpr int kErrorNotReady = 55;   // ERROR_DEV_NOT_EXIST: the disk answers no more

// Is the medium that the plug-in is attached to still there?
bool attachedMediumPresent(kv::frame::CDiskSource& source) {
    if (source.Mode() == kv::kAccessDrive) return kv::platform::isDrivePresent(source.DriveLetter());
    return kv::frame::IsPhysicalDiskPresent(source.DiskNumber());
}

// The embedded preview of the file at `startSector`, read in 512-byte sectors; offsets from `limit` (the
// file's size) on lie outside it.
kv::frame::EmbeddedPreview embeddedPreviewAt(kv::frame::CDiskSource& source, uint64_t startSector, uint64_t limit) {
    std::vector<uint8_t> sector(kPhysicalSectorSize);
    uint64_t heldSector = UINT64_MAX;
    return kv::frame::findEmbeddedPreview([&](uint64_t offset, uint8_t& out) {
        if (offset >= limit) return false;
        const uint64_t wanted = startSector + offset / kPhysicalSectorSize;
        if (wanted != heldSector) {
            if (source.ReadRun(wanted, sector) != 0) return false;
            heldSector = wanted;
        }
        out = sector[offset % kPhysicalSectorSize];
        return true;
    });
}

}  // namespace

KV_EXPORT int RecoverFilePhysical(const char* targetPath, const kv::PartitionFileRecord* record) {
    return guardedExport(kv::kReadError, [&] {
        if (record == nullptr) return int{kv::kTargetNotOpened};
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        // The source counts sectors from the partition's start, so the volume's sector 0 is its boot sector.
        if (fs.InitialisePartition(record->header.diskNumber, record->header.lba, nullptr) != 0) {
            fs.DeInitialise();
            return int{kv::kTargetNotOpened};
        }
        uint64_t firstSector = 0;
        if (!fs.ClusterFirstSector(record->file.ulStartClustNo, firstSector)) {
            fs.DeInitialise();
            return int{kv::kInvalidParameter};
        }
        const std::string target = targetPath ? targetPath : "";
        int error = 0;
        kv::frame::TargetFile file(kv::frame::openTargetFile(target, error));
        if (file.Get() < 0) {
            fs.DeInitialise();
            return int{kv::kTargetNotOpened};
        }
        // The sectors the scan counted, but never more bytes than the file has.
        const uint64_t bytesPerSector = fs.BytesPerSector();
        const uint64_t sectorBytes = record->file.ulTotSecOfFile <= UINT64_MAX / bytesPerSector
                                         ? record->file.ulTotSecOfFile * bytesPerSector
                                         : UINT64_MAX;
        const uint64_t bytes = std::min<uint64_t>(record->file.ulFileSize, sectorBytes);
        const auto cancel = kv::platform::Event::open(kv::kCancelEventName);
        kv::frame::CopyOptions options;
        options.cancelled = [&cancel] { return cancel && cancel->isSet(); };
        const CopyOutcome outcome = kv::frame::copySectorsToFile(fs.SectorBuffer(), firstSector, bytes,
                                                               fs.BytesPerSector(), file.Get(), options);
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

KV_EXPORT int PhysicalDriveRecover(int, int modeFlag, int, int, const char* targetPath, uint64_t embeddedOffset,
                                   uint32_t embeddedFlag, uint64_t startSector, uint64_t, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        const std::string target = targetPath ? targetPath : "";
        kv::platform::debugOutput("\nCFATFileSystem::RecoverFromKnownCluster, File name: " + target + "\n");
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        if (!fs.HasSource() || !fs.SectorBuffer().Source().IsOpen()) return int{kv::kTargetNotOpened};
        kv::frame::CDiskSource& source = fs.SectorBuffer().Source();
        fs.SectorBuffer().SetSectorSize(kPhysicalSectorSize);

        uint64_t firstSector = startSector;
        if (modeFlag != 0) {
            uint64_t offset = embeddedOffset;
            if (embeddedOffset == 0 && embeddedFlag == 0) {
                const auto preview = embeddedPreviewAt(source, startSector, sizeBytes);
                if (preview.offset == 0 && preview.length == 0) return int{kv::kOk};   // nothing embedded
                offset = preview.offset;
            }
            firstSector = startSector + offset / kPhysicalSectorSize;
        }

        int error = 0;
        kv::frame::TargetFile file(kv::frame::openTargetFile(target, error));
        if (file.Get() < 0) {
            const bool present = attachedMediumPresent(source);
            fs.DeInitialise();
            return present ? kv::frame::targetOpenResult(error) : int{kv::kDeviceRemoved};
        }
        const CopyOutcome outcome =
            kv::frame::copySectorsToFile(fs.SectorBuffer(), firstSector, sizeBytes, kPhysicalSectorSize, file.Get());
        if (outcome.failure == CopyOutcome::Failure::Read) {
            const int code = outcome.code;
            const bool deviceCode = code == kv::kDeviceGone || code == kv::kReadError || code == kErrorNotReady ||
                                    code == kv::kDeviceRemoved;
            return deviceCode && !attachedMediumPresent(source) ? code : int{kv::kReadError};
        }
        if (outcome.failure == CopyOutcome::Failure::Write) return kv::frame::targetWriteResult(outcome.code, target);
        if (const int closeError = file.Close(); closeError != 0) return kv::frame::targetWriteResult(closeError, target);
        fs.DeInitialise();
        return int{kv::kOk};
    });
}

static_assert(std::is_same_v<decltype(&RecoverFilePhysical), kv::plugin::RecoverFilePhysical>);
static_assert(std::is_same_v<decltype(&PhysicalDriveRecover), kv::plugin::PhysicalDriveRecover>);
