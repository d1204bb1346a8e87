// EngineApi over the engine library's exports: the one file of the window that includes the engine header.
#include "salvor/salvor.h"
#include "salvor/save_found.h"
#include "bridge/engine_api.h"

namespace kv::gui {
namespace {

// Each override hands its arguments to one engine export or save step and answers that call's
// result unchanged; the class holds no state of its own, so its whole behaviour is that of the
// calls it forwards to.
class SalvorEngine final : public EngineApi {
public:
    int scanForDeletedFiles(Hwnd window, char driveLetter) override {
        // Only the window and the drive letter come from the caller; the export's two text
        // parameters are always passed as empty strings here.
        return KV_ScanForDeletedFiles(window, "", driveLetter, "");
    }
    int scanSector(char driveLetter, Hwnd window) override { return KV_ScanSector(driveLetter, window); }
    int quickScan(char driveLetter, Hwnd window) override { return KV_QuickScan(driveLetter, window); }
    int physicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, Hwnd window,
                              const char* partitionName, uint64_t startSector) override {
        // The arguments go through in the interface's own order, so the partition name pointer is
        // only read for the length of this call.
        return KV_PhysicalDriveRecovery(disk, bytesPerSector, totalSectors, window, partitionName, startSector);
    }
    int pauseEvent(char driveLetter, int disk, uint64_t startSector, int pause) override {
        // The drive letter, disk and start sector are forwarded as given alongside the pause flag;
        // which of them the export uses is left to it.
        return KV_PauseEvent(driveLetter, disk, startSector, pause);
    }
    int pausePhysicalEvent(int pause) override { return KV_PausePhysicalEvent(pause); }
    int pauseQuickScan(char driveLetter, int state) override { return KV_PauseQuickScan(driveLetter, state); }
    int cancelEvent() override { return KV_CancelEvent(); }
    int freeMemory() override { return KV_FreeMemory(); }
    int freeNtfsMemory() override { return KV_FreeNTFSMemory(); }
    int freeQuickMemory() override { return KV_FreeQuickMemory(); }
    int secureDelete(int enable, int passes) override { return KV_SecureDelete(enable, passes); }
    int readFromRegistry() override { return KV_ReadFromRegistry(); }
    int writeToRegistry(int value) override { return KV_WriteToRegistry(value); }
    int readNoPasses() override { return KV_ReadNoPasses(); }
    int writeNoPasses(int passes, int which) override { return KV_WriteNoPasses(passes, which); }
    // The headless save's own steps, so the window and kvbench save alike.
    int saveDeletedFile(const FindFileStruct& file, int fsType, const std::string& target,
                        platform::WhenTaken whenTaken, std::string* written) override {
        // The four save methods run the headless save steps on the calling thread and return their
        // code; `written` is filled by those steps, not here.
        return engine::SaveDeletedFileTo(file, fsType, target, whenTaken, written);
    }
    int saveQuickEntry(const QuickScanEntry& entry, int fsType, char driveLetter, const std::string& target,
                       platform::WhenTaken whenTaken, std::string* written) override {
        return engine::SaveQuickEntryTo(entry, fsType, driveLetter, target, whenTaken, written);
    }
    int saveCarvedFile(const CarvedFile& file, char driveLetter, const std::string& target,
                       platform::WhenTaken whenTaken, std::string* written) override {
        return engine::SaveCarvedFileTo(file, driveLetter, target, whenTaken, written);
    }
    int savePhysicalCarvedFile(const CarvedFile& file, int disk, const std::string& target,
                               platform::WhenTaken whenTaken, std::string* written) override {
        return engine::SavePhysicalCarvedFileTo(file, disk, target, whenTaken, written);
    }
    int wipeDrive(Hwnd window, char driveLetter) override { return KV_WipeDrive(window, driveLetter); }
    int callFormatDrive(Hwnd window, unsigned drive, unsigned formatId, unsigned options) override {
        // The answer is the format outcome listed in EngineApi (0xFFFF, -1, -2 or -3), passed
        // through without change.
        return KV_CallFormatDrive(window, drive, formatId, options);
    }
    int rawFilePreview(uint64_t start, const std::string& tempPath, int startKind, char driveLetter,
                       uint64_t sizeBytes, int disk, Hwnd window) override {
        // The export takes more parameters than the interface: the third is always 0 and the sixth
        // always an empty string; tempPath is passed as c_str(), so it stays valid only while this
        // call runs.
        return KV_RawFilePreview(start, tempPath.c_str(), 0, startKind, driveLetter, "", sizeBytes, disk, window);
    }
};

}  // namespace

// Callers receive the engine only as an owned EngineApi, which lets tests put their recording fake
// in its place.
std::unique_ptr<EngineApi> makeSalvorEngine() { return std::make_unique<SalvorEngine>(); }

}  // namespace kv::gui
