// Message boxes, debug output, the private temporary folder, the single-instance lock and formatting.
#include "platform/system.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "internal.h"
#include "platform/devices.h"
#include "platform/drive_holds.h"
#include "platform/rawio.h"

extern char** environ;

namespace kv::platform {
namespace {

using namespace detail;

std::mutex& handlerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
MessageBoxHandler& handlerSlot() {
    static auto* handler = new MessageBoxHandler;
    return *handler;
}

// The shared temporary base ($TMPDIR, else /tmp).
std::string tempBase() {
    const char* dir = detail::envOrNull("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? std::string(dir) : std::string("/tmp");
}

struct TempFolderState {
    std::once_flag once;
    std::string path;
    pid_t owner = 0;
};
TempFolderState& tempState() {
    static auto* state = new TempFolderState;  // read by the exit handler after static destructors
    return *state;
}

int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

void removeTempFolder() {
    TempFolderState& state = tempState();
    // A forked child shares the folder's name but not its ownership.
    if (state.path.empty() || state.owner != ::getpid()) return;
    ::nftw(state.path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// A private per-user folder below base for lock files: ours, a folder, writable by us alone.
std::string privateUserFolder(const std::string& base, bool create) {
    const std::string path = base + "/kelvane-" + std::to_string(::getuid());
    if (create) ::mkdir(path.c_str(), 0700);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return path;
}

std::string lockFolder(bool create) {
    if (const char* runtime = detail::envOrNull("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    }
    return privateUserFolder(tempBase(), create);
}

// The lock file of a single-instance name; empty when there is no safe folder for it (made when asked).
std::string singleInstancePath(const std::string& name, bool create) {
    const std::string folder = lockFolder(create);
    if (folder.empty()) return {};
    std::string safeName;
    for (const char c : name) safeName += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return folder + "/kelvane-" + safeName + ".lock";
}

std::string findTool(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Runs argv[0] with the argument list and waits; its output goes to the debug output's stream only
// when debugging.
int runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (detail::envOrNull("KELVANE_DEBUG") == nullptr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return kErrorGenFailure;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return kErrorGenFailure;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kErrorGenFailure;
}

// The drive a format writes: its device or image by its full name, and what the rule judged that name to be.
struct FormatTarget {
    std::string device;
    DriveObject object;
};

// formatRefusal's checks, which also tell formatDrive what to format.
int checkFormatTarget(char letter, FormatTarget& target) {
    const std::optional<DeviceEntry> drive = resolveDrive(letter);
    if (!drive) return kErrorFileInvalid;
    if (!drive->removable) return kErrorAccessDenied;
    char absolute[PATH_MAX] = {};
    if (::realpath(drive->path.c_str(), absolute) == nullptr) return winErrorFromErrno(errno, drive->path);
    const std::string device = absolute;
    // Nothing may use the drive while it is formatted: no mount of it, of a part of it or of what lies in
    // its bytes, and no loop device reading it; where that cannot be told, nothing is formatted.
    const DriveUse use = driveUse(device);
    if (use.inUse()) return kErrorSharingViolation;
    if (!use.object) return kErrorFileInvalid;
    // Nobody may hold the device while it is formatted (the same lock the writers take), and the name
    // must still lead to what was judged.
    RawDevice probe;
    if (const int error = probe.open(device, RawDevice::Access::ReadWrite, *use.object); error != 0) return error;
    target = {device, *use.object};
    return 0;
}

bool labelAcceptable(const std::string& label) {
    if (!label.empty() && label[0] == '-') return false;  // it would read as an option
    for (const char c : label)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return label.size() <= 32;
}

}  // namespace

void setMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

namespace {
FormatConfirmHandler& formatHandlerSlot() {
    static auto* handler = new FormatConfirmHandler;
    return *handler;
}
}  // namespace

void setFormatConfirmHandler(FormatConfirmHandler handler) {
    std::lock_guard lock(handlerMutex());
    formatHandlerSlot() = std::move(handler);
}

bool confirmFormat(FormatRequest& request) {
    FormatConfirmHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = formatHandlerSlot();
    }
    return handler && handler(request);
}

int messageBox(const std::string& text, const std::string& caption, unsigned flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler) return handler(text, caption, flags);
    debugOutput(caption + ": " + text);
    return kIdOk;
}

void debugOutput(std::string_view text) {
    if (detail::envOrNull("KELVANE_DEBUG") == nullptr) return;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    // One write, so lines from several threads do not interleave.
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

std::string tempFolder() {
    TempFolderState& state = tempState();
    std::call_once(state.once, [&state] {
        std::string pattern = tempBase() + "/kelvane-tmp-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;  // mkdtemp makes it mode 0700
        state.path = pattern;
        state.owner = ::getpid();
        std::atexit(removeTempFolder);
    });
    return state.path;
}

SingleInstance::SingleInstance(const std::string& name) {
    const std::string path = singleInstancePath(name, true);
    if (path.empty()) return;
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_.valid()) return;
    // flock belongs to the open file description, so a second object in this process also sees the lock.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        alreadyRunning_ = errno == EWOULDBLOCK;
        fd_.reset();
    }
}

SingleInstance::~SingleInstance() = default;

bool singleInstanceHeld(const std::string& name) {
    const std::string path = singleInstancePath(name, false);
    if (path.empty()) return false;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return false;
    // A shared lock is refused only by a holder's exclusive one, so two probes never see each other.
    // Our own lock goes when the descriptor closes.
    int result = 0;
    while ((result = ::flock(fd.get(), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {}
    return result != 0 && errno == EWOULDBLOCK;
}

int formatRefusal(char letter) {
    FormatTarget target;
    return checkFormatTarget(letter, target);
}

int formatDrive(char letter, const std::string& fileSystem, const std::string& label, bool quick) {
    if (!labelAcceptable(label)) return kErrorInvalidParameter;
    FormatTarget target;
    if (const int refused = checkFormatTarget(letter, target); refused != 0) return refused;
    const std::string& device = target.device;

    std::vector<std::string> args;
    if (fileSystem == "FAT" || fileSystem == "FAT32") {
        args = {findTool("mkfs.fat")};
        if (fileSystem == "FAT32") args.insert(args.end(), {"-F", "32"});
        if (!label.empty()) args.insert(args.end(), {"-n", label});
        if (!quick) args.push_back("-c");
    } else if (fileSystem == "exFAT") {
        args = {findTool("mkfs.exfat")};
        if (!label.empty()) args.insert(args.end(), {"-L", label});
        if (!quick) args.push_back("--full-format");
    } else if (fileSystem == "NTFS") {
        args = {findTool("mkntfs"), "-F"};
        if (quick) args.push_back("-Q");
        if (!label.empty()) args.insert(args.end(), {"-L", label});
    } else {
        return kErrorInvalidParameter;
    }
    if (args[0].empty()) return kErrorNotSupported;
    args.push_back(device);
    return runTool(args);
}

}  // namespace kv::platform
