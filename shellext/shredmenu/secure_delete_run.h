// The interactive secure delete of the file manager's "Secure Delete" item: confirmation, progress dialog,
// and a worker thread that counts and shreds the chosen items, putting every problem to the user.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "shellext/com.h"
#include "shred_dialog.h"

namespace kv::shredmenu {

// The state of one run, held by the context-menu object; each object serves one run.
struct ShredRun {
    int passes = 3;
    std::vector<std::string> paths;  // the chosen items, in the file manager's order
    ShredDialog* dialog = nullptr;
    // Set from the invoking thread (Cancel) or the worker (the error dialog's check box), read by the worker.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> dontShowAgain{false};
    // Progress in 64 bits: units of the whole run, writes of the file in hand.
    uint64_t overallDone = 0;
    uint64_t overallTotal = 0;
    uint64_t fileDone = 0;
    uint64_t fileTotal = 0;
};

// Routine answers: 1 go on, 0 stop (Abort or Cancel), -1 go on but something was kept.
inline constexpr int kShredGoOn = 1;
inline constexpr int kShredStop = 0;
inline constexpr int kShredSkipped = -1;

// Asks for confirmation, shows the progress dialog, runs ShredWorker on its own thread and serves the
// dialogs until it has ended. Answers 0 always.
int RunSecureDelete(ShredRun& run, shellext::IDataObject* data, ShredDialog& dialog);
// The worker's body: counts the units, then shreds item by item until the list ends or the run stops.
int ShredWorker(ShredRun& run);
// Progress units of a folder tree (the folder, its files and folders).
uint64_t CountShredItems(const std::string& folder);
int ShredFolder(ShredRun& run, const std::string& folder);
int ShredFile(ShredRun& run, const std::string& file);
// 1 continue with the next item, 0 stop; after "Don't show this message again" 1 without asking.
int AskShredError(ShredRun& run, const std::string& path, const std::string& reason);

// The words the error dialog shows for a problem the shredding reported.
std::string shredProblemText(const std::string& reason, int windowsError);

}  // namespace kv::shredmenu
