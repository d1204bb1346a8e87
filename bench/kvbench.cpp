// kvbench: runs one scan of an image file headless and prints what it found and how long it took.
//
//   kvbench scan|quick|deep IMAGE [OUTDIR]
//
// IMAGE becomes a drive letter through KELVANE_DRIVES (set here unless the caller set it, in which case the
// letter that names IMAGE is used). The scan is started with the exports and receives the messages the window
// receives, on this thread through the platform's window registry, until the done message. The one output
// line is
//
//   found N saved N failed N bytes B scan_s S save_s T
//
// With KVBENCH_READS set, a second line tells how many bytes the process read during the scan (the kernel's
// count of its read calls, /proc/self/io rchar: every byte asked of the image, cached or not, and the few of
// the signature database) against the image's size:
//
//   read_bytes R image_bytes I read_ratio X
//
// Where the kernel does not tell the count (no /proc/self/io) or the image's size is unknown, that line is
// left out and kvbench answers 3: a ratio it cannot measure is never shown as 0.
//
// Exit status (kvbench_status.h): 0 the scan ran, handed over its results and every found file was saved, 1 it
// ended without results (the volume was not recognised, the plug-in cannot do that scan), 2 wrong arguments
// or no such image, 3 KVBENCH_READS is set and the bytes read or the image's size cannot be told, 4 the scan
// handed over its results but could not read part of the drive, 5 a found file could not be saved, 6 the
// drive went away during the scan, 7 the scan read the whole drive but two records of some files disagree
// (nothing on the drive tells which is newer; those files are listed and their saves fail). Each but 0 and 2
// says why on stderr.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/codes.h"
#include "kvbench_status.h"
#include "platform/devices.h"
#include "platform/rawio.h"
#include "platform/safepath.h"
#include "platform/window_registry.h"
#include "salvor/save_found.h"
#include "salvor/salvor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kBenchLetter = 'K';

enum class Mode { Scan, Quick, Deep };

struct Outcome {
    bool done = false;
    bool results = false;       // the job's results message arrived
    bool disconnected = false;
    int result = 0;             // the done message's result code: why a scan could not run
    uint64_t found = 0;
    int fsType = 0;             // announced by the scan, as the window learns it
    // What the window would list, kept by the engine until the release exports after the save.
    std::vector<const kv::FindFileStruct*> files;
    std::vector<const kv::CarvedFile*> carved;
    std::vector<const kv::QuickScanEntry*> quick;
};

struct SaveOutcome {
    uint64_t saved = 0;
    uint64_t failed = 0;
    uint64_t bytes = 0;
};

// Bytes this process has read through read calls so far (all its threads); nothing when the kernel does not
// say (no /proc/self/io, or no rchar line in it).
std::optional<uint64_t> bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// The image's size in bytes: a file's length or a block device's size.
uint64_t imageSize(const std::string& image, const struct stat& info) {
    if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    kv::platform::RawDevice device;
    return device.open(image, kv::platform::RawDevice::Access::Read) == 0 ? device.sizeBytes() : 0;
}

int usage() {
    std::fprintf(stderr, "usage: kvbench scan|quick|deep IMAGE [OUTDIR]\n");
    return 2;
}

// The drive letter IMAGE is scanned as: our own mapping, or the caller's entry for IMAGE.
bool driveLetterFor(const std::string& image, char& letter) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(fs::absolute(image, ec), ec);
    if (std::getenv("KELVANE_DRIVES") == nullptr) {
        // ';' and ',' separate the variable's entries and options: such a path cannot be named in it.
        if (wanted.string().find_first_of(";,") != std::string::npos) {
            std::fprintf(stderr, "kvbench: the image path may not hold ';' or ','\n");
            return false;
        }
        const std::string drives = std::string(1, kBenchLetter) + "=" + wanted.string();
        ::setenv("KELVANE_DRIVES", drives.c_str(), 1);
        letter = kBenchLetter;
        return true;
    }
    for (const kv::platform::DeviceEntry& entry : kv::platform::listDrives()) {
        if (entry.name.size() != 1 || fs::weakly_canonical(entry.path, ec) != wanted) continue;
        letter = entry.name[0];
        return true;
    }
    std::fprintf(stderr, "kvbench: KELVANE_DRIVES is set and names no drive for %s\n", image.c_str());
    return false;
}

template <typename Record>
void keep(std::vector<const Record*>& into, kv::platform::WParam count, kv::platform::LParam first) {
    const auto* records = reinterpret_cast<const Record*>(first);
    for (kv::platform::WParam i = 0; records != nullptr && i < count; ++i) into.push_back(records + i);
}

// Saves every found file below OUTDIR, file by file through the recovery exports the window's save uses. A
// name that is taken (by an earlier file of this save or by a file already there) is never replaced: the
// file goes to the next free name, so each found file is counted once, saved or failed.
SaveOutcome saveFound(const Outcome& outcome, char letter, const std::string& outDir) {
    SaveOutcome result;
    // As the window saves: the save folder settled once, the folders of the batch walked once.
    const std::string saveFolder = kv::engine::SaveFolderPath(outDir);
    const kv::platform::FolderWalkCache walks;
    constexpr auto kNextFree = kv::platform::WhenTaken::NextFreeName;
    const auto count = [&result](int rc, const std::string& target) {
        if (target.empty()) return;  // a folder: nothing to save
        if (rc != 0) {
            ++result.failed;
            return;
        }
        ++result.saved;
        // Reached one folder at a time, as it was written (the batch's folders are kept open): a target
        // may lie deeper than PATH_MAX.
        uint64_t size = 0;
        if (kv::platform::fileSizeAt(target, size)) result.bytes += size;
    };
    for (const kv::FindFileStruct* file : outcome.files) {
        if (file->bTypeOfFile != 0) continue;
        std::string target;
        const std::string path = kv::engine::SaveTargetPath(saveFolder, file->csFilePath, file->csFileName);
        count(kv::engine::SaveDeletedFileTo(*file, outcome.fsType, path, kNextFree, &target), target);
    }
    for (const kv::QuickScanEntry* entry : outcome.quick) {
        if (entry->folderFlag != 0) continue;
        std::string target;
        const std::string path = kv::engine::SaveTargetPath(saveFolder, entry->folderPath, entry->name);
        count(kv::engine::SaveQuickEntryTo(*entry, outcome.fsType, letter, path, kNextFree, &target), target);
    }
    for (const kv::CarvedFile* file : outcome.carved) {
        std::string target;
        const std::string path = kv::engine::CarvedTargetPath(*file, saveFolder);
        count(kv::engine::SaveCarvedFileTo(*file, letter, path, kNextFree, &target), target);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    const std::string_view command = argv[1];
    Mode mode;
    if (command == "scan") mode = Mode::Scan;
    else if (command == "quick") mode = Mode::Quick;
    else if (command == "deep") mode = Mode::Deep;
    else return usage();
    const std::string image = argv[2];
    const std::string outDir = argc == 4 ? argv[3] : "";

    struct stat info{};
    if (::stat(image.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        std::fprintf(stderr, "kvbench: %s is no image file or block device\n", image.c_str());
        return 2;
    }
    char letter = 0;
    if (!driveLetterFor(image, letter)) return 2;

    Outcome outcome;
    const kv::platform::Hwnd window = kv::platform::registerWindow(
        [&outcome](unsigned message, kv::platform::WParam wParam, kv::platform::LParam lParam) -> kv::platform::LResult {
            switch (message) {
            case kv::WM_FOUND_ITEM:  // files an image scan sends one by one
                ++outcome.found;
                if (wParam == kv::kFoundFile) keep(outcome.files, 1, lParam);
                break;
            case kv::WM_SCAN_PROGRESS:
                if ((lParam == kv::kProgressBootSector || lParam == kv::kProgressFsType) && wParam >= kv::kFsFat12 &&
                    wParam <= kv::kFsExfat)
                    outcome.fsType = static_cast<int>(wParam);
                break;
            case kv::WM_SCAN_RESULTS:
                keep(outcome.files, wParam, lParam);
                outcome.found += wParam;
                outcome.results = true;
                break;
            case kv::WM_CARVE_RESULTS:
                keep(outcome.carved, wParam, lParam);
                outcome.found += wParam;
                outcome.results = true;
                break;
            case kv::WM_QUICK_RESULTS:
                keep(outcome.quick, wParam, lParam);
                outcome.found += wParam;
                outcome.results = true;
                break;
            case kv::WM_DRIVE_DISCONNECTED: outcome.disconnected = true; break;
            case kv::WM_JOB_DONE:
                outcome.done = true;
                outcome.result = static_cast<int>(lParam);
                break;
            default: break;
            }
            return 0;
        },
        {}, kv::platform::WindowDisplay::Headless);

    // What the window does at the press of Start.
    KV_FreeMemory();
    KV_CancelEvent();
    KV_FreeNTFSMemory();
    KV_FreeQuickMemory();
    const bool countReads = std::getenv("KVBENCH_READS") != nullptr;
    const std::optional<uint64_t> readBefore = bytesReadSoFar();
    const auto scanStart = Clock::now();
    switch (mode) {
    case Mode::Scan: KV_ScanForDeletedFiles(window, "", letter, ""); break;
    case Mode::Quick: KV_QuickScan(letter, window); break;
    case Mode::Deep: KV_ScanSector(letter, window); break;
    }
    while (!outcome.done) kv::platform::pumpMessages(std::chrono::milliseconds(100));
    const double scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();
    const std::optional<uint64_t> readAfter = bytesReadSoFar();

    const auto saveStart = Clock::now();
    const SaveOutcome saved = outDir.empty() ? SaveOutcome{} : saveFound(outcome, letter, outDir);
    const double saveSeconds = std::chrono::duration<double>(Clock::now() - saveStart).count();

    std::printf("found %llu saved %llu failed %llu bytes %llu scan_s %.3f save_s %.3f\n",
                static_cast<unsigned long long>(outcome.found), static_cast<unsigned long long>(saved.saved),
                static_cast<unsigned long long>(saved.failed), static_cast<unsigned long long>(saved.bytes),
                scanSeconds, saveSeconds);
    kv::bench::Ending ending;
    ending.results = outcome.results;
    ending.driveGone = outcome.disconnected;
    ending.recordsDisagree = outcome.result == kv::kRecordsDisagree;
    ending.incomplete = outcome.result != 0 && outcome.result != kv::kCancelled && !ending.recordsDisagree;
    ending.saveFailed = saved.failed;
    if (countReads) {
        const uint64_t imageBytes = imageSize(image, info);
        if (!readBefore || !readAfter || *readAfter < *readBefore) {
            std::fprintf(stderr, "kvbench: KVBENCH_READS is set, but /proc/self/io tells no count of bytes read\n");
            ending.readCountUnknown = true;
        } else if (imageBytes == 0) {
            std::fprintf(stderr, "kvbench: KVBENCH_READS is set, but the size of %s is unknown\n", image.c_str());
            ending.readCountUnknown = true;
        } else {
            const uint64_t scanReadBytes = *readAfter - *readBefore;
            std::printf("read_bytes %llu image_bytes %llu read_ratio %.3f\n",
                        static_cast<unsigned long long>(scanReadBytes), static_cast<unsigned long long>(imageBytes),
                        static_cast<double>(scanReadBytes) / static_cast<double>(imageBytes));
        }
    }
    std::fflush(stdout);

    KV_FreeMemory();
    KV_FreeNTFSMemory();
    KV_FreeQuickMemory();
    kv::platform::unregisterWindow(window);
    if (outcome.disconnected) std::fprintf(stderr, "kvbench: the drive went away during the scan\n");
    else if (!outcome.results && outcome.result != 0)
        std::fprintf(stderr, "kvbench: the scan could not run (answer %d)\n", outcome.result);
    else if (!outcome.results) std::fprintf(stderr, "kvbench: the scan ended without results\n");
    else if (ending.incomplete)
        std::fprintf(stderr, "kvbench: the scan did not complete: part of the drive could not be read (answer %d)\n",
                     outcome.result);
    else if (ending.recordsDisagree)
        std::fprintf(stderr, "kvbench: the scan read the whole drive, but two records of some files disagree and "
                             "nothing tells which is newer: those files are listed and not saved (answer %d)\n",
                     outcome.result);
    if (saved.failed != 0)
        std::fprintf(stderr, "kvbench: %llu found file(s) could not be saved\n",
                     static_cast<unsigned long long>(saved.failed));
    return kv::bench::exitStatus(ending);
}
