// The engine calls the main window makes, behind one interface: the engine library in the program, a fake
// that records the calls in tests. Only bridge/ knows the engine's own header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kelvane/records.h"
#include "platform/safepath.h"
#include "platform/window_registry.h"

namespace kv::gui {

using Hwnd = platform::Hwnd;

class EngineApi {
public:
    virtual ~EngineApi() = default;

    // Jobs: each answers at once and ends with the done message to `window`.
    virtual int scanForDeletedFiles(Hwnd window, char driveLetter) = 0;
    virtual int scanSector(char driveLetter, Hwnd window) = 0;
    virtual int quickScan(char driveLetter, Hwnd window) = 0;
    virtual int physicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, Hwnd window,
                                      const char* partitionName, uint64_t startSector) = 0;

    virtual int pauseEvent(char driveLetter, int disk, uint64_t startSector, int pause) = 0;
    virtual int pausePhysicalEvent(int pause) = 0;
    virtual int pauseQuickScan(char driveLetter, int state) = 0;
    virtual int cancelEvent() = 0;

    virtual int freeMemory() = 0;  // one array a call: 1 freed, 0 nothing left
    virtual int freeNtfsMemory() = 0;
    virtual int freeQuickMemory() = 0;

    virtual int secureDelete(int enable, int passes) = 0;
    virtual int readFromRegistry() = 0;
    virtual int writeToRegistry(int value) = 0;
    virtual int readNoPasses() = 0;
    virtual int writeNoPasses(int passes, int which) = 0;

    // One found item copied out to a target the window has settled (below the save folder's real path),
    // on the calling thread; the recovery export's answer. `written` receives the file written.
    virtual int saveDeletedFile(const FindFileStruct& file, int fsType, const std::string& target,
                                platform::WhenTaken whenTaken, std::string* written) = 0;
    virtual int saveQuickEntry(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& target,
                               platform::WhenTaken whenTaken, std::string* written) = 0;
    virtual int saveCarvedFile(const CarvedFile& file, char driveLetter, const std::string& target,
                               platform::WhenTaken whenTaken, std::string* written) = 0;
    virtual int savePhysicalCarvedFile(const CarvedFile& file, int disk, const std::string& target,
                                       platform::WhenTaken whenTaken, std::string* written) = 0;

    // Tools: the wipe is a job; the format asks the registered format dialog and answers its outcome
    // (0xFFFF done, -1 failed, -2 cancelled, -3 cannot be formatted).
    virtual int wipeDrive(Hwnd window, char driveLetter) = 0;
    virtual int callFormatDrive(Hwnd window, unsigned drive, unsigned formatId, unsigned options) = 0;

    // The raw-photo preview of one found file (start: a cluster with startKind 1, else a sector; drive '*'
    // for a file carved from physical disk `disk`): the thumbnail's kind (1111 ... 5555) or another answer.
    // The photo details come as the preview message while it runs.
    virtual int rawFilePreview(uint64_t start, const std::string& tempPath, int startKind, char driveLetter,
                               uint64_t sizeBytes, int disk, Hwnd window) = 0;
};

// The engine library (libsalvor.so).
std::unique_ptr<EngineApi> makeSalvorEngine();

}  // namespace kv::gui
