// Found files saved below a folder through the recovery exports, as the window's save does it.
#include "salvor/save_found.h"

#include <string_view>

#include "kelvane/codes.h"
#include "platform/safepath.h"
#include "salvor/salvor.h"
#include "create_path.h"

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

int SaveDeletedFile(const FindFileStruct& file, int fsType, const std::string& saveFolder, std::string* target) {
    if (file.bTypeOfFile != 0) return kOk;
    const std::string path = SaveTargetPath(saveFolder, file.csFilePath, file.csFileName);
    setTarget(target, path);
    return KV_RecoverDeletedFiles(file.ulStartClustNo, path.c_str(), file.ulTotSecOfFile, fsType, file.cDriveLetter,
                                  file.csImagePath.c_str(), file.ulFileSize);
}

int SaveQuickEntry(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& saveFolder,
                   std::string* target) {
    if (entry.folderFlag != 0) return kOk;
    const std::string path = SaveTargetPath(saveFolder, entry.folderPath, entry.name);
    setTarget(target, path);
    if (fsType == kFsNtfs) {
        // An NTFS item is copied by its sectors; its folder is made here, as the window makes it.
        CreatePath(path);
        return KV_RecoverFileFromSector(driveLetter, path.c_str(), 0, 0, 0, entry.start, 0, entry.size);
    }
    return KV_RecoverDeletedFiles(entry.start, path.c_str(), entry.sectorCount, fsType, driveLetter, "", entry.size);
}

int SaveCarvedFile(const CarvedFile& file, char driveLetter, const std::string& saveFolder, std::string* target) {
    // A carved name is "<folder>\<number>.<type>": the folder part becomes a folder below the save folder.
    const size_t slash = file.name.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : file.name.substr(0, slash);
    const std::string name = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    const std::string path = SaveTargetPath(saveFolder, folder.empty() ? folder : "\\" + folder, name);
    setTarget(target, path);
    CreatePath(path);
    return KV_RecoverFileFromSector(driveLetter, path.c_str(), 0, 0, 0, file.startSector, 0, file.byteCount);
}

}  // namespace kv::engine
