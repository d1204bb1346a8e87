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

// Where a formatter finds the drive it writes: a descriptor it inherits at this number.
constexpr int kFormatFd = 3;

// Runs argv[0] with the argument list and waits; its output goes to the debug output's stream only
// when debugging. `inherited`, when given, is the child's descriptor kFormatFd.
int runTool(const std::vector<std::string>& args, int inherited = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Taken to a number above the standard streams and kFormatFd first, so neither the streams' opens nor
    // a dup2 onto itself (which would keep its close-on-exec) can spoil it.
    UniqueFd source;
    if (inherited >= 0) {
        source.reset(::fcntl(inherited, F_DUPFD_CLOEXEC, kFormatFd + 1));
        if (!source.valid()) return kErrorGenFailure;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (detail::envOrNull("KELVANE_DEBUG") == nullptr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (source.valid()) posix_spawn_file_actions_adddup2(&actions, source.get(), kFormatFd);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return kErrorGenFailure;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return kErrorGenFailure;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kErrorGenFailure;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// formatRefusal's checks, which also tell formatDrive what to format. `claim`, when given, keeps the drive
// opened for writing (a block device under the kernel's exclusive claim).
int checkFormatTarget(char letter, FormatTarget& target, RawDevice* claim = nullptr) {
    target = FormatTarget{};
    target.letter = letter;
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
    // The object itself, taken by a name that has no link left in it: a link put in the name's place is
    // held as the link and refused.
    UniqueFd held(::open(device.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid()) return winErrorFromErrno(errno, device);
    struct stat st {};
    if (::fstat(held.get(), &st) != 0) return winErrorFromErrno(errno, device);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return kErrorFileInvalid;
    // Nobody may hold the device while it is formatted (the same lock the writers take), and what is held
    // must be what was judged. It is opened through the held descriptor, so it is that very node.
    RawDevice probe;
    if (const int error = probe.open(descriptorPath(held.get()), RawDevice::Access::ReadWrite, *use.object); error != 0)
        return error;
    target.device = device;
    target.object = *use.object;
    // Which medium the device shows, asked through the open device (an O_PATH descriptor cannot be asked).
    target.medium = mediumMark(probe.fd());
    target.held = std::move(held);
    if (claim) *claim = std::move(probe);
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

int formatRefusal(char letter, FormatTarget& target) { return checkFormatTarget(letter, target); }

int formatDrive(const FormatTarget& target, const std::string& fileSystem, const std::string& label, bool quick) {
    if (!labelAcceptable(label)) return kErrorInvalidParameter;
    if (!target.held.valid()) return kErrorInvalidParameter;  // a check that refused the drive

    std::vector<std::string> args;
    // mkfs.fat and mkfs.exfat open the drive with the kernel's exclusive claim; mkntfs opens a block device
    // without it, so the claim of our own is held for it.
    bool claimsItself = true;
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
        claimsItself = false;
    } else {
        return kErrorInvalidParameter;
    }
    if (args[0].empty()) return kErrorNotSupported;

    // Checked again now that the user has answered: still free, its name still leads to what was judged
    // before the question (the held descriptor keeps that number from being given to another file), and a
    // block device still shows the medium it showed then: the device number stays when a loop device is set
    // up afresh over another image or another card is put in the reader, the disk sequence number does not
    // (where the kernel gives none, before 5.15, the rest of the mark is all that is compared).
    FormatTarget now;
    RawDevice claim;
    if (const int refused = checkFormatTarget(target.letter, now, &claim); refused != 0) return refused;
    if (now.object != target.object || now.medium != target.medium) return kErrorFileInvalid;
    // A block device stays open in our hands until the formatter has ended: the claim where we hold it for
    // mkntfs, else a plain open, which leaves the formatter its own claim. While it is open a loop device
    // cannot be given another image (the kernel puts a detach off to the last close), and the medium is asked
    // through it; a card can still be swapped in its reader, which the look after the formatter tells.
    UniqueFd plain;
    int watched = -1;
    if (!target.object.isFile) {
        if (claimsItself) {
            plain.reset(::open(descriptorPath(target.held.get()).c_str(), O_RDONLY | O_CLOEXEC));
            if (!plain.valid()) return winErrorFromErrno(errno, now.device);
            watched = plain.get();
        } else {
            watched = claim.fd();
        }
    }
    const auto sameMedium = [&] { return watched < 0 || mediumMark(watched) == target.medium; };
    // The formatter opens the held object through its own descriptor table, whatever the name leads to.
    args.push_back(descriptorPath(kFormatFd));
    // Their own claim cannot be taken while ours is held: a mount that lands between the two makes their
    // open fail, and the format with it.
    if (claimsItself) claim.close();
    // The last look before the formatter opens the device itself.
    if (!sameMedium()) return kErrorFileInvalid;
    const int code = runTool(args, target.held.get());
    // Another medium came in while the formatter ran or was starting: what it wrote is not what was judged.
    if (!sameMedium()) return kErrorFileInvalid;
    if (code != 0) return code;

    // Nothing claims a block device while it is written, but a loop device can be set up over it, or over an
    // image, which nothing claims, and a file system mounted from that loop device (or a FUSE driver given
    // the image) read a half-written drive: the format did not give the drive a file system to itself.
    const DriveUse after = driveUse(now.device);
    if (after.object != target.object) return kErrorFileInvalid;
    if (after.loopAttached || !after.mounts.empty()) return kErrorSharingViolation;
    return 0;
}

int formatDrive(char letter, const std::string& fileSystem, const std::string& label, bool quick) {
    if (!labelAcceptable(label)) return kErrorInvalidParameter;
    FormatTarget target;
    if (const int refused = checkFormatTarget(letter, target); refused != 0) return refused;
    return formatDrive(target, fileSystem, label, quick);
}

}  // namespace kv::platform
