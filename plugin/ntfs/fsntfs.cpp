// fsntfs.so: the NTFS plug-in's exports, each forwarding to the one CNTFSFileSystem. The exports of work
// this plug-in does not do yet answer 50 (not supported).
#include <string>
#include <type_traits>

#include "frame/plugin_app.h"
#include "kelvane/export.h"
#include "ntfs/ntfs_filesystem.h"

namespace kv::frame {
// The one application object, built on the first call with an NTFS file system, so every export
// below reaches the same file system and the state it keeps between calls; a function-local static
// is constructed once even when first calls come from several threads.
CPlugInApp& theApp() {
    static CPlugInApp app(std::make_unique<ntfs::CNTFSFileSystem>());
    return app;
}
}  // namespace kv::frame

namespace {

using kv::frame::guardedExport;

// The downcast rests on theApp above building the application with a CNTFSFileSystem.
kv::ntfs::CNTFSFileSystem& ntfs() { return static_cast<kv::ntfs::CNTFSFileSystem&>(kv::frame::theApp().FileSystem()); }

// Turns a null C string into an empty std::string, since building a std::string from null is
// undefined; an empty image path then makes RecoverForPreview attach the drive rather than an
// image.
std::string text(const char* value) { return value ? value : ""; }

}  // namespace

// Each Initialise export resets the file system before it attaches, so the callbacks, results and
// volume of an earlier attach never reach this one.
KV_EXPORT int InitialisePlugInD(int driveLetter, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().AttachDrive(driveLetter, report); });
}

// Reports go to the NTFS callback, and one boot-sector progress report is sent before the drive is
// opened; ScanDrive prefers this callback over the others when more than one is set.
KV_EXPORT int InitialisePlugInDU(int driveLetter, kv::NtfsReportCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().AttachDriveForScan(driveLetter, report); });
}

KV_EXPORT int InitialisePlugInI(const char* imagePath, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().AttachImage(text(imagePath), report); });
}

// With only the partition callback set, ScanDrive hands each found file out as a
// PartitionFileRecord that is later saved through RecoverFilePhysical.
KV_EXPORT int InitialisePlugInP(int diskNumber, uint64_t startSector, kv::PartitionScanCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().AttachPartition(diskNumber, startSector, report); });
}

KV_EXPORT int DeInitializePlugIn() {
    return guardedExport(kv::kReadError, [] { return ntfs().DeInitialise(); });
}

// Needs an attach first: with no volume it answers kTargetNotOpened, and with an MFT layout that
// failed to load it answers that failure.
KV_EXPORT int ScanDrive() {
    return guardedExport(kv::kReadError, [] { return ntfs().ScanDrive(); });
}

// The same scan as ScanDrive, under the same preconditions.
KV_EXPORT int ScanDisk() { return ScanDrive(); }

// Answers 0 when no volume is attached or its layout failed to load, so 0 also means the count
// could not be read.
KV_EXPORT uint64_t NTFSGetNumMFTRecords() {
    return guardedExport(0, [] { return ntfs().GetMftRecordCount(); });
}

KV_EXPORT int CallPauseScan(int pause) { return ntfs().CallPauseScan(pause); }

KV_EXPORT int PauseQuickScan(int state) { return ntfs().PauseQuickScan(state); }

// The sector count is not used: the record named by the MFT reference is read again and saved only
// while it still matches what the last scan listed; a size of 0 answers 0 and creates nothing.
KV_EXPORT int RecoverForPreview(uint64_t reference, const char* targetPath, uint64_t /*sectorCount*/, int driveLetter,
                                const char* imagePath, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        return ntfs().RecoverForPreview(reference, text(targetPath), driveLetter, text(imagePath), sizeBytes);
    });
}

// Attaches the drive itself, so no earlier Initialise is needed; a boot sector it cannot use makes
// it carve the whole raw medium.
KV_EXPORT int SectorScan(int driveLetter, kv::SectorScanCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().SectorScan(driveLetter, report); });
}

// Resets all earlier state and detaches the drive when it returns; a null callback answers
// kInvalidParameter.
KV_EXPORT int QuickScan(int driveLetter, kv::QuickScanCallback report) {
    return guardedExport(kv::kReadError, [&] { return ntfs().QuickScan(driveLetter, report); });
}

// Works on the volume attached earlier; startKind chooses between a record sector from the quick
// scan, read again and checked before copying, and a plain run of sectors that must lie on the
// volume.
KV_EXPORT int RecoverFromKnownCluster(const char* targetPath, uint32_t startKind, uint32_t, uint32_t,
                                      uint64_t startSector, uint32_t, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        return ntfs().RecoverFromKnownCluster(text(targetPath), startKind, startSector, sizeBytes);
    });
}

KV_EXPORT int RawFilePreview(uint64_t start, const char* tempPath, uint32_t, int startKind, int driveLetter, uint32_t,
                             uint64_t sizeBytes, int, kv::PreviewCallback callback) {
    return guardedExport(kv::kReadError, [&] {
        return ntfs().RawFilePreview(start, tempPath, startKind, driveLetter, sizeBytes, callback);
    });
}

// Kept for the callers that bind it: it copies nothing, and says so.
KV_EXPORT int RecoverForPreviewNTFS(uint64_t, const char16_t*, uint64_t, int, const char*, uint64_t) {
    return kv::kNotDone;
}

// The estimate's text argument is not read: the record is found by its number.
KV_EXPORT int CheckCrossLinks(uint64_t reference, const char*, uint64_t sizeBytes, uint16_t, uint16_t* percentOut,
                              std::string* chainTextOut, uint64_t* sectorsOut) {
    return guardedExport(kv::kReadError, [&] {
        return ntfs().CheckCrossLinks(reference, sizeBytes, percentOut, chainTextOut, sectorsOut);
    });
}

// The record is one that the partition scan handed out, whose start-cluster field carries the MFT
// reference.
KV_EXPORT int RecoverFilePhysical(const char* targetPath, const kv::PartitionFileRecord* record) {
    return guardedExport(kv::kReadError, [&] { return ntfs().RecoverFilePhysical(text(targetPath), record); });
}

// As RecoverForPreview, except that the UTF-16 target path goes to the file system as given.
KV_EXPORT int RecoverUnicodeForPreview(uint64_t reference, const char16_t* targetPath, uint64_t, int driveLetter,
                                       const char* imagePath, uint64_t sizeBytes) {
    return guardedExport(kv::kReadError, [&] {
        return ntfs().RecoverUnicodeForPreview(reference, targetPath, driveLetter, text(imagePath), sizeBytes);
    });
}

// The recoverability estimate, the raw preview and the copies from a physical disk come with the
// plug-in's next part.

// The engine binds these by name with the types of plugin_api.h; a drifted signature fails here.
static_assert(std::is_same_v<decltype(&InitialisePlugInD), kv::plugin::InitialisePlugInD>);
static_assert(std::is_same_v<decltype(&InitialisePlugInDU), kv::plugin::InitialisePlugInDU>);
static_assert(std::is_same_v<decltype(&InitialisePlugInI), kv::plugin::InitialisePlugInI>);
static_assert(std::is_same_v<decltype(&InitialisePlugInP), kv::plugin::InitialisePlugInP>);
static_assert(std::is_same_v<decltype(&DeInitializePlugIn), kv::plugin::DeInitializePlugIn>);
static_assert(std::is_same_v<decltype(&ScanDrive), kv::plugin::ScanDrive>);
static_assert(std::is_same_v<decltype(&ScanDisk), kv::plugin::ScanDisk>);
static_assert(std::is_same_v<decltype(&NTFSGetNumMFTRecords), kv::plugin::NTFSGetNumMFTRecords>);
static_assert(std::is_same_v<decltype(&CallPauseScan), kv::plugin::CallPauseScan>);
static_assert(std::is_same_v<decltype(&PauseQuickScan), kv::plugin::PauseQuickScan>);
static_assert(std::is_same_v<decltype(&RecoverForPreview), kv::plugin::RecoverForPreview>);
static_assert(std::is_same_v<decltype(&RecoverForPreviewNTFS), kv::plugin::RecoverForPreviewNTFS>);
static_assert(std::is_same_v<decltype(&QuickScan), kv::plugin::QuickScan>);
static_assert(std::is_same_v<decltype(&SectorScan), kv::plugin::SectorScan>);
static_assert(std::is_same_v<decltype(&CheckCrossLinks), kv::plugin::CheckCrossLinks>);
static_assert(std::is_same_v<decltype(&RecoverFromKnownCluster), kv::plugin::RecoverFromKnownCluster>);
static_assert(std::is_same_v<decltype(&RecoverFilePhysical), kv::plugin::RecoverFilePhysical>);
static_assert(std::is_same_v<decltype(&RecoverUnicodeForPreview), kv::plugin::RecoverUnicodeForPreview>);
static_assert(std::is_same_v<decltype(&RawFilePreview), kv::plugin::RawFilePreview>);
