// Found files saved below a folder through the recovery exports, as the window's save does it.
#include "salvor/save_found.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/safepath.h"
#include "salvor/salvor.h"

namespace kv::engine {

namespace {

std::string oneComponent(const std::string& name) {
    std::string joined;
    for (const std::string& part : platform::safeComponents(name)) {
        if (!joined.empty()) joined += '_';
        joined += part;
    }
    return joined.empty() ? std::string("_") : joined;
}

void setTarget(std::string* out, const std::string& path) {
    if (out) *out = path;
}

// The save folder's real path: the user chose it, so its own links count; below it none is followed.
std::string realFolder(const std::string& saveFolder) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(saveFolder, ec), ec);
    return ec ? saveFolder : real.string();
}

// What a target that could not be made answers.
int createFailure(const platform::SafeCreateResult& made) {
    return made.error == kDeviceRemoved ? int{kDeviceRemoved} : int{kTargetNotOpened};
}

// Reserves the target (the next free name), then lets the recovery export fill it. The export opens the
// same path the same safe way; the reservation is removed again when the export wrote nothing into it.
// A replace reserves nothing: the file the user chose to replace is emptied only when the export opens it.
// An item of no bytes has nothing to copy, and the plug-ins answer so (a FAT plug-in refuses it, NTFS
// answers 0 without touching the target): its empty file is made here by the same walk and the same rule
// for a taken name, and counts as saved.
template <typename Export>
int saveThrough(const std::string& path, uint64_t sizeBytes, platform::WhenTaken whenTaken, std::string* target,
                Export recover) {
    // The reservation, the export's folders and its open walk the same folders.
    const platform::FolderWalkCache walks;
    setTarget(target, path);
    if (sizeBytes == 0) {
        const platform::SafeCreateResult made = platform::createFileAt(path, whenTaken);
        if (made.error != 0) return createFailure(made);
        setTarget(target, made.path);
        return ::close(made.fd) == 0 ? int{kOk} : int{kTargetWriteFailed};
    }
    if (whenTaken == platform::WhenTaken::Replace) {
        platform::createFoldersAt(path, false);  // a folder that cannot be made fails the export's open
        return recover(path.c_str());
    }
    platform::SafeCreateResult reserved = platform::createFileAt(path, whenTaken);
    if (reserved.error != 0) return createFailure(reserved);
    setTarget(target, reserved.path);
    int rc = kOk;
    {
        // The export's open of the reserved file takes the descriptor the reservation holds.
        const platform::HandedOnTarget handedOn(reserved);
        rc = recover(reserved.path.c_str());
    }
    if (rc != kOk) platform::removeEmptyFileAt(reserved.path);
    return rc;
}

}  // namespace

std::string SaveTargetPath(const std::string& saveFolder, const std::string& mediumFolder, const std::string& name,
                           const std::string& prefix) {
    std::string path = saveFolder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string_view folder = mediumFolder;
    if (folder.size() >= 2 && folder[1] == ':') folder.remove_prefix(2);
    if (folder.find_first_not_of("\\/") != std::string_view::npos)
        for (const std::string& part : platform::safeComponents(folder)) path += "/" + part;
    return path + "/" + oneComponent(prefix + name);
}

std::string SaveFolderPath(const std::string& saveFolder) { return realFolder(saveFolder); }

std::string CarvedTargetPath(const CarvedFile& file, const std::string& saveFolder, const std::string& prefix,
                             const std::string& name) {
    // A carved name is "<folder>\<number>.<type>": the folder part becomes a folder below the save folder.
    const size_t slash = file.name.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : file.name.substr(0, slash);
    const std::string own = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    return SaveTargetPath(saveFolder, folder.empty() ? folder : "\\" + folder, name.empty() ? own : name, prefix);
}

int SaveDeletedFileTo(const FindFileStruct& file, int fsType, const std::string& targetPath,
                      platform::WhenTaken whenTaken, std::string* target) {
    if (file.bTypeOfFile != 0) return kOk;
    return saveThrough(targetPath, file.ulFileSize, whenTaken, target, [&](const char* path) {
        return KV_RecoverDeletedFiles(file.ulStartClustNo, path, file.ulTotSecOfFile, fsType, file.cDriveLetter,
                                      file.csImagePath.c_str(), file.ulFileSize);
    });
}

int SaveQuickEntryTo(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& targetPath,
                     platform::WhenTaken whenTaken, std::string* target) {
    if (entry.folderFlag != 0) return kOk;
    return saveThrough(targetPath, entry.size, whenTaken, target, [&](const char* path) {
        // An NTFS item is copied by its sectors (its folder is already made), or by the runs of its FILE
        // record when it is not one plain run.
        if (fsType == kFsNtfs && entry.recordSector != 0)
            return KV_RecoverFileFromSector(driveLetter, path, kStartIsFileRecord, 0, 0, entry.recordSector, 0,
                                            entry.size);
        if (fsType == kFsNtfs) return KV_RecoverFileFromSector(driveLetter, path, 0, 0, 0, entry.start, 0, entry.size);
        return KV_RecoverDeletedFiles(entry.start, path, entry.sectorCount, fsType, driveLetter, "", entry.size);
    });
}

int SaveCarvedFileTo(const CarvedFile& file, char driveLetter, const std::string& targetPath,
                     platform::WhenTaken whenTaken, std::string* target) {
    return saveThrough(targetPath, file.byteCount, whenTaken, target, [&](const char* path) {
        return KV_RecoverFileFromSector(driveLetter, path, 0, 0, 0, file.startSector, 0, file.byteCount);
    });
}

int SavePhysicalCarvedFileTo(const CarvedFile& file, int disk, const std::string& targetPath,
                             platform::WhenTaken whenTaken, std::string* target) {
    return saveThrough(targetPath, file.byteCount, whenTaken, target, [&](const char* path) {
        return KV_RecoverDeletedPhysicalFiles('*', 0, disk, kRawSectorSize, path, 0, 0, file.startSector,
                                              file.sectorCount, file.byteCount);
    });
}

int SaveDeletedFile(const FindFileStruct& file, int fsType, const std::string& saveFolder, std::string* target,
                    platform::WhenTaken whenTaken) {
    if (file.bTypeOfFile != 0) return kOk;
    return SaveDeletedFileTo(file, fsType, SaveTargetPath(realFolder(saveFolder), file.csFilePath, file.csFileName),
                             whenTaken, target);
}

int SaveQuickEntry(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& saveFolder,
                   std::string* target, platform::WhenTaken whenTaken) {
    if (entry.folderFlag != 0) return kOk;
    return SaveQuickEntryTo(entry, fsType, driveLetter,
                            SaveTargetPath(realFolder(saveFolder), entry.folderPath, entry.name), whenTaken, target);
}

int SaveCarvedFile(const CarvedFile& file, char driveLetter, const std::string& saveFolder, std::string* target,
                   platform::WhenTaken whenTaken) {
    return SaveCarvedFileTo(file, driveLetter, CarvedTargetPath(file, realFolder(saveFolder)), whenTaken, target);
}

}  // namespace kv::engine
