// The recovery exports: one found file handed to its file system's plug-in, which copies it out (or
// brings it back in place, or answers its chain or recoverability). Each binds the plug-in for the one
// call on the caller's thread and frees it before it returns.
//
// A failed recovery is never answered 0: a missing library or export answers 100, a failed
// initialisation its own code, otherwise the recovery's own error, else the de-initialisation's.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app.h"
#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/system.h"
#include "plugins.h"
#include "salvor/salvor.h"
#include "scan/report_callbacks.h"
#include "names/create_path.h"

namespace kv::engine {

namespace {

using namespace std::chrono_literals;

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// The first failure of the steps of a recovery, in their order.
int firstFailure(int init, int recovery, int deinit) {
    if (init != 0) return init;
    return recovery != 0 ? recovery : deinit;
}

// The plug-in of a type that the caller passes (its low 16 bits), with the one export a body needs.
template <typename Slot>
int bindByType(int fsType, Slot PlugIn::*slot, PlugInHandle& out) {
    const std::string name = plugInName(fsType & 0xFFFF);
    if (name.empty()) return kPluginMissing;
    PlugInHandle p = loadPlugInLibrary(name);
    if (!p || !((*p).*slot)) return kPluginMissing;
    out = std::move(p);
    return kOk;
}

// Detection of the drive (or image), with one retry. A detection that finds nothing answers its own error,
// or a read error when it has none to give. Recoveries run on the window's thread while a scan may run on
// a worker, so the detection is the recovery's own: it never touches the running scan's type, last error
// or geometry.
int detectDrive(char driveLetter, const std::string& imagePath, Detection& detection) {
    std::this_thread::sleep_for(100ms);
    const char detectLetter = imagePath.empty() ? driveLetter : 0;
    detection = detectFileSystem(detectLetter, imagePath);
    if (detection.fsType == kFsNone) {
        std::this_thread::sleep_for(50ms);
        detection = detectFileSystem(detectLetter, imagePath);
    }
    const int type = detection.fsType;
    if (type < kFsFat12 || type > kFsExfat) {
        platform::debugOutput("GetFileSystem failed. Last error " + std::to_string(detection.lastError) + "\n");
        return detection.lastError != 0 ? static_cast<int>(detection.lastError) : kReadError;
    }
    return kOk;
}

// The detection and the plug-in of the type found.
int detectAndLoad(char driveLetter, const std::string& imagePath, PlugInHandle& out) {
    Detection detection;
    if (const int rc = detectDrive(driveLetter, imagePath, detection); rc != 0) return rc;
    return LoadPlugIn(detection.fsType, out);
}

// A destination that does not climb out of its folder ("..", which no name on a medium becomes once it has
// passed through safepath): 0, or the code that refuses it. Its length is no limit: the plug-ins reach it
// one folder at a time, so a save below folders deeper than PATH_MAX works.
int checkDestination(const std::string& destination) {
    for (size_t start = 0; start <= destination.size();) {
        const size_t end = std::min(destination.find('/', start), destination.size());
        if (destination.compare(start, end - start, "..") == 0) return kInvalidParameter;
        start = end + 1;
    }
    return kOk;
}

// The destination's folders, after the destination itself passed its checks.
int prepareDestination(const std::string& destination) {
    if (const int rc = checkDestination(destination); rc != 0) return rc;
    CreatePath(destination);  // a folder that cannot be made shows up as the plug-in's failure to create the file
    return kOk;
}

int RecoverForPreviewBody(uint64_t startCluster, const std::string& destination, uint64_t sectorCount, int fsType,
                          char driveLetter, const std::string& imagePath, uint64_t sizeBytes) {
    PlugInHandle p;
    if (const int rc = bindByType(fsType, &PlugIn::recoverForPreview, p); rc != 0) return rc;
    if (const int rc = prepareDestination(destination); rc != 0) return rc;
    return p->recoverForPreview(startCluster, destination.c_str(), sectorCount, driveLetter, imagePath.c_str(),
                                sizeBytes);
}

// A run of the drive by its raw 512-byte sectors from the drive's sector 0, whatever its boot sector says,
// copied by the raw reader (fsfat32, which reads whole media) attached to the drive itself (a non-zero flag
// with a drive letter). Its copy answers as any copy-out does: the drive gone, a run past the medium, a
// failed write.
int RecoverRawDriveRun(const PlugInHandle& reader, char driveLetter, const std::string& destination,
                       uint64_t startSector, uint64_t sizeBytes) {
    if (!reader || !reader->initialisePlugInPhy || !reader->physicalDriveRecover || !reader->deInitialisePlugInPhy)
        return kPluginMissing;
    const int init = reader->initialisePlugInPhy(static_cast<unsigned char>(driveLetter), 1, 0, nullptr);
    if (init != 0) {
        reader->deInitialisePlugInPhy();
        return init;
    }
    // Mode 0: the run itself, not a picture embedded in it.
    const int recovery = reader->physicalDriveRecover(static_cast<unsigned char>(driveLetter), 0, 0, kRawSectorSize,
                                                      destination.c_str(), 0, 0, startSector,
                                                      sectorsFor(sizeBytes, kRawSectorSize), sizeBytes);
    const int deinit = reader->deInitialisePlugInPhy();
    return firstFailure(0, recovery, deinit);
}

// `startKind` kStartIsFileRecord: the start sector holds an NTFS file's FILE record, whose runs the copy
// follows; any other value: the file is the run from the start sector. The plug-in reads none of the
// `unread` values.
int RecoverFromKnownClusterBody(char driveLetter, const std::string& destination, uint32_t startKind,
                                uint32_t unread1, uint32_t unread2, uint64_t startSector, uint32_t unread3,
                                uint64_t sizeBytes) {
    if (const int rc = checkDestination(destination); rc != 0) return rc;
    Detection detection;
    if (const int rc = detectDrive(driveLetter, {}, detection); rc != 0) return rc;
    // A carved file of a drive whose volume cannot be read (no plug-in for its file system, a FAT boot sector
    // without sizes, a boot sector its plug-in refuses) was carved from the raw drive, and is copied from
    // there. A FAT boot sector without sizes is known to be refused before the plug-in is asked, which would
    // tell the user it is corrupted once more for every file. (A FILE record's sector names no run.)
    const bool startIsSector = startKind != kStartIsFileRecord;
    DriveReader reader = driveReaderFor(detection.fsType, detection.boot.noFatData, startIsSector);
    if (!reader.plugIn) return kPluginMissing;
    if (reader.raw) return RecoverRawDriveRun(reader.plugIn, driveLetter, destination, startSector, sizeBytes);
    PlugIn& p = *reader.plugIn;
    // The caller creates the destination's folder; the plug-in reports nothing during the copy.
    const int init = p.initialisePlugInD(driveLetter, nullptr);
    if (const DriveRead read = driveRead(volumeStateOf(init), startIsSector); read.raw) {
        p.deInitializePlugIn();
        return RecoverRawDriveRun(loadPlugInLibrary(plugInName(read.rawReaderFsType)), driveLetter, destination,
                                  startSector, sizeBytes);
    }
    if (init != 0) return init;
    const int recovery = p.recoverFromKnownCluster(destination.c_str(), startKind, unread1, unread2, startSector,
                                                   unread3, sizeBytes);
    const int deinit = p.deInitializePlugIn();
    return firstFailure(0, recovery, deinit);
}

int RecoverFilePhysicalBody(short fsType, const std::string& destination, const PartitionFileRecord* record) {
    if (record == nullptr) return kInvalidParameter;
    PlugInHandle p;
    if (const int rc = bindByType(static_cast<uint16_t>(fsType), &PlugIn::recoverFilePhysical, p); rc != 0) return rc;
    if (const int rc = prepareDestination(destination); rc != 0) return rc;
    return p->recoverFilePhysical(destination.c_str(), record);
}

int UndeleteFileBody(char driveLetter, const std::string& imagePath, const char* shortName, const char* longName,
                     uint32_t folderFlag, uint32_t unused1, uint32_t unused2, const char* unused3, const char* unused4,
                     uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount, uint64_t startCluster,
                     const char16_t* longNameUtf16) {
    if (!pathFits(imagePath)) return kPathTooLong;
    PlugInHandle p;
    if (const int rc = detectAndLoad(driveLetter, imagePath, p); rc != 0) return rc;
    const bool ntfs = p->fsType == kFsNtfs;
    int init = 0;
    if (!imagePath.empty()) init = p->initialisePlugInI(imagePath.c_str(), &ReportCallback);
    else if (ntfs) init = p->initialisePlugInDU(driveLetter, &NtfsReportCallback);
    else init = p->initialisePlugInD(driveLetter, &ReportCallback);
    if (init != 0) return init;

    if (!p->recoverFile) {
        // fsntfs brings nothing back in place.
        p->deInitializePlugIn();
        return kPluginMissing;
    }
    static const char16_t kNoName[] = u"";
    const int recovery = p->recoverFile(shortName ? shortName : "", longName ? longName : "", folderFlag, unused1,
                                        unused2, unused3 ? unused3 : "", unused4 ? unused4 : "", entrySector,
                                        entryOffset, sectorCount, startCluster,
                                        longNameUtf16 ? longNameUtf16 : kNoName);
    if (p->fsType == kFsFat16) platform::debugOutput("fnProcRecoverFile " + std::to_string(recovery) + "\n");
    const int deinit = p->deInitializePlugIn();
    if (p->fsType == kFsFat16) platform::debugOutput("fnProcDeInitialize " + std::to_string(deinit) + "\n");
    return firstFailure(0, recovery, deinit);
}

int GetClusterChainBody(char driveLetter, const char* path, uint64_t* entrySector, uint32_t* entryOffset,
                        const char** chainText) {
    thread_local std::string chain;
    chain.clear();
    if (chainText) *chainText = chain.c_str();
    std::this_thread::sleep_for(100ms);
    // Asked once and not kept: a chain lookup leaves the engine's state as it was.
    const int type = detectFileSystem(driveLetter, {}).fsType;
    if (type < kFsFat12 || type > kFsExfat) return kPluginMissing;
    PlugInHandle p;
    if (const int rc = bindByType(type, &PlugIn::getClusterChain, p); rc != 0) return rc;
    uint64_t sector = 0;
    uint32_t offset = 0;
    const int rc = p->getClusterChain(driveLetter, path ? path : "", entrySector ? entrySector : &sector,
                                      entryOffset ? entryOffset : &offset, &chain);
    if (chainText) *chainText = chain.c_str();
    return rc;
}

int RecoverabilityBody(uint64_t startCluster, uint64_t sizeBytes, int folderFlag, const std::string& longName,
                       const std::string& shortName) {
    // Nothing estimated: a folder stays a folder (101), a file claims nothing recoverable (0).
    const int notEstimated = folderFlag != 0 ? kTargetNotOpened : 0;
    PlugInHandle p = loadPlugInLibrary(plugInName(kFsFat16));
    if (!p || !p->checkCrossLinks) return notEstimated;
    if (startCluster == 0) return notEstimated;
    const std::string& target = longName.empty() ? shortName : longName;
    uint16_t percent = 0;
    std::string chain;
    uint64_t sectors = 0;
    if (p->checkCrossLinks(startCluster, target.c_str(), sizeBytes, static_cast<uint16_t>(folderFlag), &percent,
                           &chain, &sectors) != 0)
        return notEstimated;
    const int value = static_cast<int16_t>(percent);
    return value >= 0 && value <= kTargetNotOpened ? value : notEstimated;
}

int RecoverDeletedPhysicalFilesBody(int driveLetter, int modeFlag, int disk, int bytesPerSector,
                                    const std::string& destination, uint64_t embeddedOffset, uint32_t embeddedFlag,
                                    uint64_t startSector, uint64_t sectorCount, uint64_t sizeBytes) {
    if (const int rc = checkDestination(destination); rc != 0) return rc;
    // A physical disk is always copied by fsfat32.
    PlugInHandle p = loadPlugInLibrary(plugInName(kFsFat32));
    if (!p || !p->initialisePlugInPhy || !p->physicalDriveRecover || !p->deInitialisePlugInPhy) return kPluginMissing;
    const int init = p->initialisePlugInPhy(driveLetter, modeFlag, disk, &ReportCallback);
    if (init != 0) return init;
    const int recovery = p->physicalDriveRecover(driveLetter, modeFlag, disk, bytesPerSector, destination.c_str(),
                                                 embeddedOffset, embeddedFlag, startSector, sectorCount, sizeBytes);
    const int deinit = p->deInitialisePlugInPhy();
    return firstFailure(0, recovery, deinit);
}

int RawPreviewBody(uint32_t value1, uint32_t value2, uint32_t value3, const std::string& name, uint32_t value5,
                   uint32_t value6, uint32_t value7, uint64_t startSector, uint32_t value10, uint32_t value11) {
    PlugInHandle p = loadPlugInLibrary(plugInName(kFsFat32));
    if (!p || !p->initRawPreview || !p->rawPreviewRecovers) return kPluginMissing;
    if (const int init = p->initRawPreview(value1, value2, &ReportCallback); init != 0) return init;
    return p->rawPreviewRecovers(value1, value2, value3, name.c_str(), value5, value6, value7, startSector, value10,
                                 value11);
}

}  // namespace
}  // namespace kv::engine

using namespace kv::engine;

KV_EXPORT int RecoverForPreview(uint64_t startCluster, const char* destination, uint64_t sectorCount, int fsType,
                                char driveLetter, const char* imagePath, uint64_t sizeBytes) {
    return RecoverForPreviewBody(startCluster, text(destination), sectorCount, fsType, driveLetter, text(imagePath),
                                 sizeBytes);
}

KV_EXPORT int KV_RecoverDeletedFiles(uint64_t startCluster, const char* destination, uint64_t sectorCount,
                                     int fsType, char driveLetter, const char* imagePath, uint64_t sizeBytes) {
    return RecoverForPreview(startCluster, destination, sectorCount, fsType, driveLetter, imagePath, sizeBytes);
}

KV_EXPORT int RecoverFromKnownCluster(char driveLetter, const char* destination, uint32_t startKind, uint32_t unread1,
                                      uint32_t unread2, uint64_t startSector, uint32_t unread3, uint64_t sizeBytes) {
    return RecoverFromKnownClusterBody(driveLetter, text(destination), startKind, unread1, unread2, startSector,
                                       unread3, sizeBytes);
}

KV_EXPORT int KV_RecoverFileFromSector(char driveLetter, const char* destination, uint32_t startKind,
                                       uint32_t unread1, uint32_t unread2, uint64_t startSector,
                                       uint32_t unread3, uint64_t sizeBytes) {
    return RecoverFromKnownCluster(driveLetter, destination, startKind, unread1, unread2, startSector, unread3,
                                   sizeBytes);
}

KV_EXPORT int RecoverFilePhysical(short fsType, const char* destination, const kv::PartitionFileRecord* record) {
    return RecoverFilePhysicalBody(fsType, text(destination), record);
}

KV_EXPORT int KV_RecoverFileFromPhysical(short fsType, const char* destination,
                                         const kv::PartitionFileRecord* record) {
    return RecoverFilePhysical(fsType, destination, record);
}

KV_EXPORT int UndeleteFile(char driveLetter, const char* imagePath, const char* shortName, const char* longName,
                           uint32_t folderFlag, uint32_t unused1, uint32_t unused2, const char* unused3,
                           const char* unused4, uint64_t entrySector, uint32_t entryOffset, uint64_t sectorCount,
                           uint64_t startCluster, const char16_t* longNameUtf16) {
    return UndeleteFileBody(driveLetter, text(imagePath), shortName, longName, folderFlag, unused1, unused2, unused3,
                            unused4, entrySector, entryOffset, sectorCount, startCluster, longNameUtf16);
}

KV_EXPORT int KV_RecoverFileInplace(char driveLetter, const char* imagePath, const char* shortName,
                                    const char* longName, uint32_t folderFlag, uint32_t unused1, uint32_t unused2,
                                    const char* unused3, const char* unused4, uint64_t entrySector,
                                    uint32_t entryOffset, uint64_t sectorCount, uint64_t startCluster,
                                    const char16_t* longNameUtf16) {
    return UndeleteFile(driveLetter, imagePath, shortName, longName, folderFlag, unused1, unused2, unused3, unused4,
                        entrySector, entryOffset, sectorCount, startCluster, longNameUtf16);
}

KV_EXPORT int GetClusterChain(char driveLetter, const char* path, uint64_t* entrySector, uint32_t* entryOffset,
                              const char** chainText) {
    return GetClusterChainBody(driveLetter, path, entrySector, entryOffset, chainText);
}

KV_EXPORT int KV_Recoverability(uint64_t startCluster, uint64_t sizeBytes, int folderFlag, const char* longName,
                                const char* shortName) {
    return RecoverabilityBody(startCluster, sizeBytes, folderFlag, text(longName), text(shortName));
}

KV_EXPORT int KV_RecoverDeletedPhysicalFiles(int driveLetter, int modeFlag, int disk, int bytesPerSector,
                                             const char* destination, uint64_t embeddedOffset,
                                             uint32_t embeddedFlag, uint64_t startSector, uint64_t sectorCount,
                                             uint64_t sizeBytes) {
    return RecoverDeletedPhysicalFilesBody(driveLetter, modeFlag, disk, bytesPerSector, text(destination),
                                           embeddedOffset, embeddedFlag, startSector, sectorCount, sizeBytes);
}

KV_EXPORT int KV_RawPreview(uint32_t value1, uint32_t value2, uint32_t value3, const char* name, uint32_t value5,
                            uint32_t value6, uint32_t value7, uint64_t startSector, uint32_t value10,
                            uint32_t value11) {
    return RawPreviewBody(value1, value2, value3, text(name), value5, value6, value7, startSector, value10, value11);
}
