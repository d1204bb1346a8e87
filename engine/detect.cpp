// File-system detection: reading sector 0 of a drive or image through blockrw, loaded for the one read.
#include "detect.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "kelvane/blockrw.h"
#include "kelvane/codes.h"
#include "platform/library.h"
#include "platform/system.h"

namespace kv::engine {

Detection detectFileSystem(char driveLetter, std::string_view imagePath) {
    using namespace std::chrono_literals;
    Detection result;
    const bool useImage = driveLetter == 0 || driveLetter == ' ';
    // The path is handed on as a C string: a longer one than the platform opens is refused, not cut.
    if (useImage && !pathFits(imagePath)) {
        result.lastError = kPathTooLong;
        return result;
    }

    std::unique_ptr<platform::Library> blockrw = platform::Library::load("blockrw");
    if (!blockrw) {
        platform::debugOutput("LoadLibrary failed. Last error 2\n");
        result.lastError = 1;
        return result;
    }
    auto openDrive = blockrw->get<decltype(&OpenDriveRaw)>("OpenDriveRaw");
    auto openImage = blockrw->get<decltype(&OpenImage)>("OpenImage");
    auto closeDrive = blockrw->get<decltype(&CloseDriveRaw)>("CloseDriveRaw");
    auto closeImage = blockrw->get<decltype(&CloseImage)>("CloseImage");
    auto readDrive = blockrw->get<decltype(&ReadSector)>("ReadSector");
    auto readImage = blockrw->get<decltype(&ReadSectorImage)>("ReadSectorImage");
    auto getSectorSize = blockrw->get<decltype(&GetSectorSize)>("GetSectorSize");
    const bool bound = useImage ? (openImage && closeImage && readImage) : (openDrive && closeDrive && readDrive);
    if (!bound) {
        platform::debugOutput("GetProcAddress failed. Last error 127\n");
        result.lastError = 1;
        return result;
    }

    const std::string path(imagePath);
    KvHandle handle = 0;
    auto open = [&] { return useImage ? openImage(path.c_str(), &handle) : openDrive(driveLetter, &handle); };
    if (!useImage) platform::debugOutput(std::string("Salvor::GetFileSystem Drive= ") + driveLetter + "\n");
    int openResult = open();
    // Another process may hold the drive for a moment (a sharing violation): try three more times.
    for (int retry = 0; retry < 3 && openResult == kErrorSharingViolation; ++retry) {
        std::this_thread::sleep_for(50ms);
        openResult = open();
    }
    if (openResult != 0) {
        platform::debugOutput("fnProcOpenImage/fnProcOpen failed. Last error " + std::to_string(openResult) + "\n");
        result.lastError = static_cast<uint32_t>(openResult);
        return result;
    }

    // One sector of blockrw's current size (a running plug-in may have set it), never less than a boot sector.
    int sectorSize = getSectorSize ? getSectorSize() : 512;
    if (sectorSize < static_cast<int>(kBootSectorSize) || sectorSize > 4096) sectorSize = kBootSectorSize;
    std::vector<uint8_t> buffer(static_cast<size_t>(sectorSize), 0);
    const int readResult = useImage ? readImage(handle, 0, buffer.data(), buffer.size())
                                    : readDrive(handle, 0, buffer.data(), buffer.size());
    if (readResult != 0) {
        platform::debugOutput("fnProcReadSector failed. Last error " + std::to_string(readResult) + "\n");
    } else {
        result.boot = parseBootSector(buffer);
        result.fsType = result.boot.fsType;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    if (useImage) closeImage(handle);
    else closeDrive(handle);
    result.lastError = static_cast<uint32_t>(result.fsType);
    return result;
}

}  // namespace kv::engine
