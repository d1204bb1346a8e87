// The exports only a module that reads whole disks has (fsfat32): attaching to and leaving a physical disk,
// the root folder's entry count, recovery of a file carved from a disk, and the raw preview's set-up and
// test copy. fsfat16 and fsfat12 do not link these, so their code is not in those modules at all.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/copyout.h"
#include "frame/embedded_preview.h"
#include "frame/plugin_app.h"
#include "frame/scope_exit.h"
#include "kelvane/export.h"
#include "kelvane/sectors.h"
#include "platform/devices.h"
#include "platform/drive_holds.h"
#include "platform/safepath.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::ScopeExit;
using kv::frame::theApp;

namespace {

constexpr int kErrorNotReady = 55;   // ERROR_DEV_NOT_EXIST: the disk answers no more

// Is the medium that the plug-in is attached to still there?
bool attachedMediumPresent(kv::frame::CDiskSource& source) {
    if (source.Mode() == kv::kAccessDrive) return kv::platform::isDrivePresent(source.DriveLetter());
    return kv::frame::IsPhysicalDiskPresent(source.DiskNumber());
}

// The embedded preview of the file at `startSector`, read in 512-byte sectors; offsets from `limit` (the
// file's size) on lie outside it.
kv::frame::EmbeddedPreview embeddedPreviewAt(kv::frame::CDiskSource& source, uint64_t startSector, uint64_t limit) {
    std::vector<uint8_t> sector(kv::kRawSectorSize);
    uint64_t heldSector = UINT64_MAX;
    return kv::frame::findEmbeddedPreview([&](uint64_t offset, uint8_t& out) {
        if (offset >= limit) return false;
        const uint64_t wanted = startSector + offset / kv::kRawSectorSize;
        if (wanted != heldSector) {
            if (source.ReadRun(wanted, sector) != 0) return false;
            heldSector = wanted;
        }
        out = sector[offset % kv::kRawSectorSize];
        return true;
    });
}


// Where the drive's own file system is mounted whole (the drive itself mounted, not a part of it nor a
// folder of it), as the mount table says; empty when it is not mounted so, or that cannot be told.
std::string mountPointOf(const std::string& drive) {
    const kv::platform::DriveUse use = kv::platform::driveUse(drive);
    for (const kv::platform::UsedMount& used : use.mounts)
        if (used.driveItself && used.mount.root == "/") return used.mount.mountPoint;
    return {};
}

}  // namespace

KV_EXPORT int InitialisePlugInPhy(int driveLetter, int flag, int diskNumber, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] {
        return theApp().FileSystem().InitialisePhysical(driveLetter, flag, diskNumber, report);
    });
}

KV_EXPORT int DeInitialisePlugInPhy() {
    return guardedExport(kv::kReadError, [] { return theApp().FileSystem().DeInitialise(); });
}

KV_EXPORT uint32_t GetNumRootDirEntries() {
    return guardedExport(0, [] { return theApp().FileSystem().GetNumRootDirEntries(); });
}

KV_EXPORT int PhysicalDriveRecover(int, int modeFlag, int, int, const char* targetPath, uint64_t embeddedOffset,
                                   uint32_t embeddedFlag, uint64_t startSector, uint64_t, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        const std::string target = targetPath ? targetPath : "";
        kv::platform::debugOutput("\nCFATFileSystem::RecoverFromKnownCluster, File name: " + target + "\n");
        kv::frame::CFileSystem& fs = theApp().FileSystem();
        if (!fs.HasSource() || !fs.SectorBuffer().Source().IsOpen()) return int{kv::kTargetNotOpened};
        kv::frame::CDiskSource& source = fs.SectorBuffer().Source();
        fs.SectorBuffer().SetSectorSize(kv::kRawSectorSize);

        uint64_t firstSector = startSector;
        if (modeFlag != 0) {
            uint64_t offset = embeddedOffset;
            if (embeddedOffset == 0 && embeddedFlag == 0) {
                const auto preview = embeddedPreviewAt(source, startSector, sizeBytes);
                if (preview.offset == 0 && preview.length == 0) return int{kv::kOk};   // nothing embedded
                offset = preview.offset;
            }
            firstSector = startSector + offset / kv::kRawSectorSize;
        }
        // A run that leaves the medium names no file of it: refused before a target exists.
        if (firstSector < startSector ||
            !kv::frame::runOnMedium(source.MediumSectors(), firstSector, sizeBytes, kv::kRawSectorSize))
            return int{kv::kReadError};

        int error = 0;
        kv::frame::TargetFile file(kv::frame::openTargetFile(target, error));
        if (file.Get() < 0) {
            const bool present = attachedMediumPresent(source);
            fs.DeInitialise();
            return present ? kv::frame::targetOpenResult(error) : int{kv::kDeviceRemoved};
        }
        const CopyOutcome outcome =
            kv::frame::copySectorsToFile(fs.SectorBuffer(), firstSector, sizeBytes, kv::kRawSectorSize, file.Get());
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

KV_EXPORT int InitRawPreview(uint32_t, uint32_t, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] {
        theApp().FileSystem().PrepareRawPreview(report);
        if (report != nullptr) {
            kv::ScanReport message;
            message.kind = kv::report::kProgress;
            message.subKind = kv::report::kBootSector;
            report(message);
        }
        return 0;
    });
}

// A fixed test routine: 1496 sectors and 6 bytes from 256 sectors past `startSector` of drive P: into
// abc.jpg at the root of the mounted drive G:. Both letters must be in the device table.
KV_EXPORT int RawPreviewRecovers(uint32_t, uint32_t, uint32_t, const char* fileName, uint32_t, uint32_t, uint32_t,
                                 uint64_t startSector, uint32_t, uint32_t) {
    return guardedExport(kv::kReadError, [&] {
        constexpr uint64_t kSkipSectors = 256;
        constexpr uint64_t kWholeSectors = 1496;
        constexpr size_t kTailBytes = 6;
        const auto source = kv::platform::resolveDrive('P');
        const auto target = kv::platform::resolveDrive('G');
        if (!source || !target) return int{kv::kDeviceGone};
        const std::string mountPoint = mountPointOf(target->path);
        if (mountPoint.empty()) return int{kv::kTargetNotOpened};
        // The copy never lands on the drive it reads (G: and P: the same card, or G: on a part of P:).
        if (kv::platform::driveHoldsFolder(source->path, mountPoint) != kv::platform::Holds::No)
            return int{kv::kTargetNotOpened};

        kv::frame::CFileSystem& fs = theApp().FileSystem();
        ScopeExit detach([&fs] { fs.DeInitialise(); });
        fs.AttachSource(std::make_shared<kv::frame::CDiskSource>('P'));
        fs.SectorBuffer().SetSectorSize(kv::kRawSectorSize);
        if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
        kv::platform::debugOutput(std::string("\nCFATFileSystem::RecoverFromKnownCluster, File name: ") +
                                  (fileName ? fileName : "") + "\n");
        const auto created = kv::platform::createFileBelow(mountPoint, "abc.jpg", kv::platform::WhenTaken::Replace);
        if (created.error != 0 || created.fd < 0) return int{kv::kTargetNotOpened};
        kv::frame::TargetFile file(created.fd);

        kv::frame::CSectorBuffer& cache = fs.SectorBuffer();
        for (uint64_t i = 0; i <= kWholeSectors; ++i) {
            const uint64_t sector = startSector + kSkipSectors + i;
            int result = cache.Read(sector);
            if (result == kv::kErrorCrc) result = cache.Read(sector);
            if (result == kv::kErrorCrc) continue;   // a bad sector is left out
            if (result != 0) return result;
            const size_t bytes = i < kWholeSectors ? kv::kRawSectorSize : kTailBytes;
            if (write(file.Get(), cache.Data().data(), bytes) != static_cast<ssize_t>(bytes))
                return kv::frame::targetWriteResult(errno, created.path);
        }
        if (const int error = file.Close(); error != 0) return kv::frame::targetWriteResult(error, created.path);
        return 0;
    });
}

static_assert(std::is_same_v<decltype(&InitialisePlugInPhy), kv::plugin::InitialisePlugInPhy>);
static_assert(std::is_same_v<decltype(&DeInitialisePlugInPhy), kv::plugin::DeInitialisePlugInPhy>);
static_assert(std::is_same_v<decltype(&GetNumRootDirEntries), kv::plugin::GetNumRootDirEntries>);
static_assert(std::is_same_v<decltype(&PhysicalDriveRecover), kv::plugin::PhysicalDriveRecover>);
static_assert(std::is_same_v<decltype(&InitRawPreview), kv::plugin::InitRawPreview>);
static_assert(std::is_same_v<decltype(&RawPreviewRecovers), kv::plugin::RawPreviewRecovers>);
