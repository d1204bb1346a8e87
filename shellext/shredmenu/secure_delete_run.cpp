// The interactive secure delete: the invoking thread confirms, shows the progress dialog and serves it
// while a worker thread counts and shreds with the engine's own routines, asking the user at every problem.
#include "secure_delete_run.h"

#include <cctype>
#include <sys/stat.h>
#include <thread>

#include "platform/system.h"
#include "sd_settings.h"
#include "shellext/path_list.h"
#include "shred.h"

namespace kv::shredmenu {
namespace {

// lstat does not follow links. A path that cannot be examined at all counts as a file here, so it
// gets one progress unit and is handed to ShredFile.
bool isFolder(const std::string& path) {
    // A selected link is not followed: it is handed to ShredFile, which refuses it and says so.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Builds the engine's callbacks for one item. Every lambda holds run by reference and dereferences
// run.dialog, so run and its dialog must outlive the options; they are used only inside ShredFile
// and ShredFolder.
ShredOptions optionsFor(ShredRun& run) {
    ShredOptions options;
    options.passes = run.passes;
    options.onFile = [&run](const std::string& path, uint64_t sizeBytes) {
        run.dialog->showPath(path);
        // A ceiling division: a file of 2.5 chunks gives 3, and an empty file gives 0. With 3
        // passes, the bar then expects 3 × 3 × 3 = 27 onWrite calls.
        const uint64_t chunks = sizeBytes / kShredChunkBytes + (sizeBytes % kShredChunkBytes ? 1 : 0);
        run.fileDone = 0;
        // A negative pass count is clamped to 0 before the unsigned cast, so the product cannot
        // wrap into a huge total.
        run.fileTotal = static_cast<uint64_t>(run.passes > 0 ? run.passes : 0) * chunks * 3;
        run.dialog->setFile(0, run.fileTotal);
    };
    options.onPass = [&run](int pass) { run.dialog->showPass(pass); };
    options.onWrite = [&run](uint64_t, size_t, int) { run.dialog->setFile(++run.fileDone, run.fileTotal); };
    // Each finished item advances the overall bar by one of the units counted up front by
    // CountShredItems.
    options.onItemDone = [&run](const std::string&) { run.dialog->setOverall(++run.overallDone, run.overallTotal); };
    // Only Abort stops the engine. After the "don't show again" box, AskShredError answers
    // Continue without asking.
    options.onProblem = [&run](const ShredFailure& failure) {
        const int answer = AskShredError(run, failure.path, shredProblemText(failure.reason, failure.error));
        return answer == kShredStop ? ShredAnswer::Stop : ShredAnswer::Continue;
    };
    // The engine polls this; the Cancel button sets it on the invoking thread.
    options.stopRequested = [&run] { return run.cancelled.load(); };
    return options;
}

// A cancel overrides even a result of 1. Result 0 stops, 1 goes on, and any other value becomes
// kShredSkipped (-1), which lets the worker go on.
int finish(const ShredRun& run, int result) {
    if (run.cancelled.load() || result == 0)
        return kShredStop;
    return result == 1 ? kShredGoOn : kShredSkipped;
}

}  // namespace

// windowsError 0 means no code. For example, reason "cannot be opened" with error 5 skips the
// special cases, is capitalised and becomes "Cannot be opened (access denied)"; an unlisted 87
// would add " (error 87)".
std::string shredProblemText(const std::string& reason, int windowsError) {
    // The three problems the dialog has always named keep their words; the others say what happened.
    if (reason == "read-only")
        return "Read-only file";
    if (reason == "compressed or encrypted" || reason == "sparse")
        return "Compressed/sparse/encrypted file";
    if (reason == "cannot be opened" && (windowsError == 32 || windowsError == 0))
        return "File may be in use by another application.";
    std::string text = reason;
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    switch (windowsError) {
    case 0: break;
    case 2: text += " (not found)"; break;
    case 5: text += " (access denied)"; break;
    case 23: text += " (read or write error on the medium)"; break;
    case 32: text += " (in use by another application)"; break;
    case 112: text += " (the disk is full)"; break;
    case 1006: text += " (the drive went away)"; break;
    default: text += " (error " + std::to_string(windowsError) + ")"; break;
    }
    return text;
}

// The low nibble drops the check-box bit: Abort with the box ticked is 1|16 = 17, and 17 & 0xF =
// 1, so the flag is stored and the run still stops. Any other answer goes on.
int AskShredError(ShredRun& run, const std::string& path, const std::string& reason) {
    if (run.dontShowAgain.load())
        return kShredGoOn;
    const int result = run.dialog->askError(path, reason);
    if (result & kErrorDontShowAgain)
        run.dontShowAgain.store(true);
    return (result & 0xF) == kErrorAbort ? kShredStop : kShredGoOn;
}

uint64_t CountShredItems(const std::string& folder) {
    platform::debugOutput("recursing " + folder + "\n");
    return CountShredUnits(folder);
}

// The path is shown before the engine starts; onFile shows it again once the size is known.
int ShredFile(ShredRun& run, const std::string& file) {
    run.dialog->showPath(file);
    return finish(run, SecureDeleteFile(file, optionsFor(run)));
}

int ShredFolder(ShredRun& run, const std::string& folder) {
    return finish(run, SecureDeleteFolder(folder, optionsFor(run)));
}

// Counting first gives the overall bar its total before anything is shredded. For example, a file
// plus a folder whose tree counts 4 gives 5.
int ShredWorker(ShredRun& run) {
    uint64_t total = 0;
    for (const std::string& path : run.paths) {
        platform::debugOutput(path + "\n");
        total += isFolder(path) ? CountShredItems(path) : 1;
    }
    platform::debugOutput("total count: " + std::to_string(total) + "\n");
    run.overallDone = 0;
    run.overallTotal = total;
    run.dialog->setOverall(0, total);

    int previous = kShredGoOn;
    for (const std::string& path : run.paths) {
        platform::debugOutput(path + "\n");
        // Checked before each item, so a Cancel pressed during counting stops the run before the
        // first item. kShredSkipped does not stop the run.
        if (run.cancelled.load() || previous == kShredStop)
            break;
        previous = isFolder(path) ? ShredFolder(run, path) : ShredFile(run, path);
    }
    // This is reached on every way out of the loop. Without it, waitUntilFinished on the invoking
    // thread would never return.
    run.dialog->finished();
    return 0;
}

// An empty selection or a No answer returns before any dialog opens or any thread starts. The pass
// count is read only after confirmation.
int RunSecureDelete(ShredRun& run, shellext::IDataObject* data, ShredDialog& dialog) {
    run.paths = shellext::droppedFiles(data);
    if (run.paths.empty())
        return 0;
    if (!dialog.confirm())
        return 0;
    run.passes = readSecureDeletePasses();
    // This must be set before the worker starts, since each callback and ShredWorker dereference
    // it.
    run.dialog = &dialog;
    dialog.open([&run] { run.cancelled.store(true); });
    std::thread worker;
    try {
        worker = std::thread([&run] { ShredWorker(run); });
    } catch (const std::system_error&) {
        platform::debugOutput("secure delete: no worker thread could be started\n");
        dialog.close();
        run.dialog = nullptr;
        return 0;
    }
    // The dialogs stay served until the worker has ended, so nothing it reports reaches a dialog
    // that is gone; only then is the thread joined, which no longer waits.
    dialog.waitUntilFinished();
    worker.join();
    dialog.close();
    // The dialog belongs to the caller and goes after this returns, so the pointer is cleared
    // rather than left dangling.
    run.dialog = nullptr;
    return 0;
}

}  // namespace kv::shredmenu
