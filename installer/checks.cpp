// Whether Kelvane runs, by its single-instance lock and, for root, by the program each process runs.
#include "checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "earlier_installation.h"
#include "kelvane/program.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace kv::setup {
namespace {

constexpr char kCaption[] = "Kelvane";

// True when some process's executable (/proc/PID/exe) is one of the files.
bool anyProcessRuns(const std::vector<struct stat>& programs) {
    // Opening /proc fails only where it is absent or unreadable; then no process is taken to run.
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        // Only all-digit names are process entries; "self" and other names are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat exe {};
        if (::stat(("/proc/" + name + "/exe").c_str(), &exe) != 0) continue;  // a kernel thread, or gone
        // Matching by device and inode finds a process that started the same file under another
        // path or through a link.
        for (const struct stat& program : programs)
            found = found || (exe.st_dev == program.st_dev && exe.st_ino == program.st_ino);
        if (found) break;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

void showMessage(const char* text) { platform::messageBox(text, kCaption, platform::kMbOk); }

std::optional<std::string> readApplicationPath() {
    return platform::regReadString(platform::Hive::LocalMachine, kProductKey, kApplicationPathValue);
}

bool programRunning(const std::optional<std::string>& applicationPath) {
    if (platform::singleInstanceHeld(kSingleInstanceLock)) return true;
    // Only root looks further, since the lock check above sees only its own user's processes.
    if (::geteuid() != 0 || !applicationPath || applicationPath->empty()) return false;
    const EarlierInstallation earlier = locateEarlierInstallation(*applicationPath);
    std::vector<struct stat> programs;
    std::vector<std::string> candidates = {earlier.programFile};
    // The folder gets a '/' only when it lacks one: "/opt/Kelvane/" and "/opt/Kelvane" both give
    // "/opt/Kelvane/kelvane".
    if (!earlier.folder.empty()) candidates.push_back(earlier.folder + (earlier.folder.back() == '/' ? "" : "/") + "kelvane");
    for (const std::string& candidate : candidates) {
        struct stat st {};
        // Candidates that are missing or not regular files drop out; with none left, /proc is
        // never scanned.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) programs.push_back(st);
    }
    return !programs.empty() && anyProcessRuns(programs);
}

}  // namespace kv::setup
