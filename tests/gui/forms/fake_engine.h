// A fake engine for the window's tests: records every call, answers the registry from its fields, and
// runs a scripted message sequence on a worker thread for each job, as the engine's workers send them.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bridge/engine_api.h"
#include "kelvane/codes.h"
#include "platform/system.h"
#include "platform/window_registry.h"

namespace kv::gui::test {

class FakeEngine final : public EngineApi {
public:
    using Script = std::function<void(Hwnd window)>;

    ~FakeEngine() override { joinWorker(); }

    // The registry values start-up reads.
    int storedSwitch = 0;
    int storedPasses = 1;
    int arraysHeld = 0;  // freeMemory answers 1 while any is held
    Script script;       // what the next job sends; by default the done message alone

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    int count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& c : calls_) n += c == call;
        return n;
    }
    // A step of the test's own, recorded among the calls.
    void mark(const std::string& step) { record(step); }
    void joinWorker() {
        if (worker_.joinable()) worker_.join();
    }
    bool workerDone() const { return workerDone_; }

    int scanForDeletedFiles(Hwnd window, char drive) override { return job("scanForDeletedFiles " + std::string(1, drive), window); }
    int scanSector(char drive, Hwnd window) override { return job("scanSector " + std::string(1, drive), window); }
    int quickScan(char drive, Hwnd window) override { return job("quickScan " + std::string(1, drive), window); }
    int physicalDriveRecovery(int disk, int bytesPerSector, uint64_t totalSectors, Hwnd window, const char* name,
                              uint64_t startSector) override {
        return job("physicalDriveRecovery " + std::to_string(disk) + " " + std::to_string(bytesPerSector) + " " +
                       std::to_string(totalSectors) + " " + name + " " + std::to_string(startSector), window);
    }
    int pauseEvent(char drive, int disk, uint64_t start, int pause) override {
        return record("pauseEvent " + std::string(1, drive) + " " + std::to_string(disk) + " " + std::to_string(start) + " " + std::to_string(pause));
    }
    int pausePhysicalEvent(int pause) override { return record("pausePhysicalEvent " + std::to_string(pause)); }
    int pauseQuickScan(char drive, int state) override { return record("pauseQuickScan " + std::string(1, drive) + " " + std::to_string(state)); }
    int cancelEvent() override { return record("cancelEvent"); }
    int freeMemory() override {
        record("freeMemory");
        if (arraysHeld == 0) return 0;
        --arraysHeld;
        return 1;
    }
    int freeNtfsMemory() override { return record("freeNtfsMemory"); }
    int freeQuickMemory() override { return record("freeQuickMemory"); }
    int secureDelete(int enable, int passes) override { return record("secureDelete " + std::to_string(enable) + " " + std::to_string(passes)); }
    int readFromRegistry() override {
        record("readFromRegistry");
        return storedSwitch;
    }
    int writeToRegistry(int value) override { return record("writeToRegistry " + std::to_string(value)); }
    int readNoPasses() override {
        record("readNoPasses");
        return storedPasses;
    }
    int writeNoPasses(int passes, int which) override { return record("writeNoPasses " + std::to_string(passes) + " " + std::to_string(which)); }
    int wipeDrive(Hwnd window, char drive) override { return job("wipeDrive " + std::string(1, drive), window); }
    // The format asks the registered dialog as the engine does; `formatAnswer` is what a yes gives.
    // `beforeAsking` runs where the engine checks the drive before it asks, `whileFormatting` where the
    // formatter writes after a yes (on the thread the format was called on).
    int formatAnswer = 0xFFFF;
    std::vector<platform::FormatRequest> formatsConfirmed;
    std::function<void()> beforeAsking;
    std::function<void()> whileFormatting;
    int callFormatDrive(Hwnd, unsigned drive, unsigned formatId, unsigned options) override {
        record("callFormatDrive " + std::to_string(drive) + " " + std::to_string(formatId) + " " + std::to_string(options));
        if (beforeAsking) beforeAsking();
        platform::FormatRequest request;
        request.driveLetter = static_cast<char>('A' + drive);
        request.fileSystem = "FAT32";
        request.quick = (options & 1) == 0;
        if (!platform::confirmFormat(request)) return -2;
        if (whileFormatting) whileFormatting();
        formatsConfirmed.push_back(request);
        return formatAnswer;
    }

    // The raw preview: writes `rawPicture` (when set) as the thumbnail of `rawAnswer`'s kind beside the
    // copy's name, sends `rawInfo` as the preview message, and answers `rawAnswer`.
    int rawAnswer = 1111;
    std::string rawPicture;
    PreviewResult rawInfo;
    int rawFilePreview(uint64_t start, const std::string& tempPath, int startKind, char drive, uint64_t size, int disk,
                       Hwnd window) override {
        record("rawFilePreview " + std::to_string(start) + " " + std::to_string(startKind) + " " + std::string(1, drive) +
               " " + std::to_string(size) + " " + std::to_string(disk));
        rawPaths.push_back(tempPath);
        static const std::pair<int, const char*> kinds[] = {{1111, "jpg"}, {2222, "psd"}, {3333, "pgm"}, {4444, "ppm"}, {5555, "pam"}};
        for (const auto& [code, kind] : kinds) {
            if (code != rawAnswer || rawPicture.empty()) continue;
            const size_t dot = tempPath.rfind('.');
            const std::string thumb = tempPath.substr(0, dot) + ".thumb." + kind;
            std::ifstream in(rawPicture, std::ios::binary);
            std::ofstream(thumb, std::ios::binary) << in.rdbuf();
        }
        platform::sendMessage(window, WM_PREVIEW_INFO, 0, static_cast<platform::LParam>(reinterpret_cast<uintptr_t>(&rawInfo)));
        return rawAnswer;
    }
    std::vector<std::string> rawPaths;

    // What a save of one item does: by default it writes the item's name into the target and answers 0.
    using SaveScript = std::function<int(const std::string& name, const std::string& target, platform::WhenTaken,
                                         std::string* written)>;
    SaveScript saveScript;
    std::vector<std::string> savedTargets() const {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    int saveDeletedFile(const FindFileStruct& file, int, const std::string& target, platform::WhenTaken when,
                        std::string* written) override {
        return save(file.csFileName, target, when, written);
    }
    int saveQuickEntry(const QuickScanEntry& entry, int, char, const std::string& target, platform::WhenTaken when,
                       std::string* written) override {
        return save(entry.name, target, when, written);
    }
    int saveCarvedFile(const CarvedFile& file, char, const std::string& target, platform::WhenTaken when,
                       std::string* written) override {
        return save(file.name, target, when, written);
    }
    int savePhysicalCarvedFile(const CarvedFile& file, int disk, const std::string& target, platform::WhenTaken when,
                               std::string* written) override {
        return save("disk " + std::to_string(disk) + " " + file.name, target, when, written);
    }

private:
    int save(const std::string& name, const std::string& target, platform::WhenTaken when, std::string* written) {
        {
            std::lock_guard lock(mutex_);
            saved_.push_back(target);
        }
        if (written) *written = target;
        if (saveScript) return saveScript(name, target, when, written);
        platform::createFoldersAt(target, false);
        const platform::SafeCreateResult made = platform::createFileAt(target, when);
        if (made.error != 0) return made.error;
        if (::write(made.fd, name.data(), name.size()) < 0) {}
        ::close(made.fd);
        if (written) *written = made.path;
        return 0;
    }

    int record(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        return 0;
    }
    int job(const std::string& call, Hwnd window) {
        record(call);
        joinWorker();
        workerDone_ = false;
        Script body = script ? script : Script([](Hwnd w) { platform::sendMessage(w, WM_JOB_DONE, 0, 0); });
        worker_ = std::thread([this, body, window] {
            body(window);
            workerDone_ = true;
        });
        return 0;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> saved_;
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
};

// Runs the event loop until `done` holds. The default limit only ends a wait that would never end: under the
// sanitizers and parallel tests a step of milliseconds may take seconds.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits for the answer of the drive rule that the window's last click asked for (it asks off its own thread:
// a wipe, a format, Next on the save-folder page or a save acts once the answer has come).
template <typename Window>
void settle(Window& window) {
    waitFor([&] { return !window.driveChecking(); });
}

// Four deleted files of E:\DCIM\ as a scan lists them: sizes past 2^31 and 2^32, made on `day` or days
// apart from it (the time zone decides its calendar day) and modified a hundred days after they were made.
inline std::vector<FindFileStruct> dcimFiles(int64_t day) {
    const auto file = [](const char* name, uint64_t size, int64_t time) {
        FindFileStruct f;
        f.csFilePath = "E:\\DCIM\\";
        f.csFileName = name;
        f.ulFileSize = size;
        f.tCreationTime = time;
        f.tModificationTime = time + 86400 * 100;
        f.cDriveLetter = 'E';
        f.iAttr = 2;
        return f;
    };
    return {file("IMG_0001.JPG", 70000, day), file("PIMG.BMP", (uint64_t(1) << 31) + 5, day - 86400 * 3),
            file("photo.jpeg", (uint64_t(1) << 32) + 7, day), file("notes.txt", 12, day + 86400 * 40)};
}

// Whether the tools that make the end-to-end tests' cards are there (dosfstools and mtools).
inline bool haveTools() {
    const char* check = "command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null";
    return std::system(check) == 0;
}

}  // namespace kv::gui::test
