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
// Exit status: 0 the scan ran and handed over its results, 1 it ended without results (the volume was not
// recognised, the plug-in cannot do that scan, the drive went away), 2 wrong arguments or no such image.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "kelvane/codes.h"
#include "platform/devices.h"
#include "platform/windows.h"
#include "salvor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kBenchLetter = 'K';

enum class Mode { Scan, Quick, Deep };

struct Outcome {
    bool done = false;
    bool results = false;       // the job's results message arrived
    bool disconnected = false;
    uint64_t found = 0;
};

struct SaveOutcome {
    uint64_t saved = 0;
    uint64_t failed = 0;
    uint64_t bytes = 0;
};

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

// Saving the found files to OUTDIR: this build has no recovery exports yet, so nothing is saved. The save
// goes here, file by file through the same exports the window's save uses, once they exist.
SaveOutcome saveFound(Mode /*mode*/, const std::string& /*outDir*/) { return {}; }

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
        [&outcome](unsigned message, kv::platform::WParam wParam, kv::platform::LParam) -> kv::platform::LResult {
            switch (message) {
            case kv::WM_FOUND_ITEM: ++outcome.found; break;  // files an image scan sends one by one
            case kv::WM_SCAN_RESULTS:
            case kv::WM_CARVE_RESULTS:
            case kv::WM_QUICK_RESULTS:
                outcome.found += wParam;
                outcome.results = true;
                break;
            case kv::WM_DRIVE_DISCONNECTED: outcome.disconnected = true; break;
            case kv::WM_JOB_DONE: outcome.done = true; break;
            default: break;
            }
            return 0;
        });

    // What the window does at the press of Start.
    KV_FreeMemory();
    KV_CancelEvent();
    KV_FreeNTFSMemory();
    KV_FreeQuickMemory();
    const auto scanStart = Clock::now();
    switch (mode) {
    case Mode::Scan: KV_ScanForDeletedFiles(window, "", letter, ""); break;
    case Mode::Quick: KV_QuickScan(letter, window); break;
    case Mode::Deep: KV_ScanSector(letter, window); break;
    }
    while (!outcome.done) kv::platform::pumpMessages(std::chrono::milliseconds(100));
    const double scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();

    const auto saveStart = Clock::now();
    const SaveOutcome saved = outDir.empty() ? SaveOutcome{} : saveFound(mode, outDir);
    const double saveSeconds = std::chrono::duration<double>(Clock::now() - saveStart).count();

    std::printf("found %llu saved %llu failed %llu bytes %llu scan_s %.3f save_s %.3f\n",
                static_cast<unsigned long long>(outcome.found), static_cast<unsigned long long>(saved.saved),
                static_cast<unsigned long long>(saved.failed), static_cast<unsigned long long>(saved.bytes),
                scanSeconds, saveSeconds);
    std::fflush(stdout);

    KV_FreeMemory();
    KV_FreeNTFSMemory();
    KV_FreeQuickMemory();
    kv::platform::unregisterWindow(window);
    if (outcome.disconnected) std::fprintf(stderr, "kvbench: the drive went away during the scan\n");
    else if (!outcome.results) std::fprintf(stderr, "kvbench: the scan ended without results\n");
    return outcome.results ? 0 : 1;
}
