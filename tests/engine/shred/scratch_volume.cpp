// Scratch volumes: images by mkntfs, mkfs.fat and mkfs.exfat, mounted by the kernel (mount with a loop
// device) or by a FUSE driver (ntfs-3g; exfat-fuse before the kernel's exFAT) kept in the foreground as our
// child, so that its end, and with it the last write to the image, can be waited for.
#include "scratch_volume.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace kv::test {
namespace {

constexpr uint64_t kSmallImageBytes = 16ull << 20;
// mkfs.fat makes FAT32 only from 65525 clusters on, 32 MiB and more with its smallest clusters.
constexpr uint64_t kFat32ImageBytes = 48ull << 20;
// A driver that has not mounted within this time is taken to have failed (a bound against a hang).
constexpr auto kMountWait = std::chrono::seconds(20);

// The program's full path on PATH or in the system folders (mkfs and mount helpers live in sbin), or
// empty when it is not installed.
std::string findTool(const std::string& name) {
    const char* pathVariable = std::getenv("PATH");
    std::stringstream folders(std::string(pathVariable ? pathVariable : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool kernelKnows(const char* type) {
    std::ifstream list("/proc/filesystems");
    for (std::string line; std::getline(list, line);) {
        const size_t tab = line.rfind('\t');
        if ((tab == std::string::npos ? line : line.substr(tab + 1)) == type)
            return true;
    }
    return false;
}

bool mountTmpfsOn(const std::string& folder, std::string& whyNot) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") == 0)
        return true;
    whyNot = std::string("tmpfs cannot be mounted here (") + std::strerror(errno) + ")";
    return false;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

NestedTmpfs::NestedTmpfs(const std::string& folder) : folder_(folder) {
    std::string whyNot;
    mounted_ = mountTmpfsOn(folder_, whyNot);
}

void NestedTmpfs::unmount() {
    if (mounted_ && ::umount2(folder_.c_str(), 0) != 0)
        ::umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
}

const char* volumeKindName(VolumeKind kind) {
    switch (kind) {
    case VolumeKind::Ntfs3g: return "ntfs3g";
    case VolumeKind::Fat32: return "fat32";
    case VolumeKind::Exfat: return "exfat";
    case VolumeKind::Tmpfs: return "tmpfs";
    }
    return "unknown";
}

ScratchVolume::ScratchVolume(VolumeKind kind) : mountPoint_(folder_.file("volume")) {
    if (::mkdir(mountPoint_.c_str(), 0700) != 0) {
        whyNot_ = "no mount point could be made";
        return;
    }
    if (kind == VolumeKind::Tmpfs) {
        mounted_ = mountTmpfsOn(mountPoint_, whyNot_);
        return;
    }
    if (!makeImage(kind))
        return;
    switch (kind) {
    case VolumeKind::Ntfs3g:
        if (const std::string driver = findTool("ntfs-3g"); driver.empty())
            whyNot_ = "ntfs-3g is not installed";
        else
            mounted_ = mountFuse({driver, "-o", "no_detach", image_, mountPoint_});
        break;
    case VolumeKind::Fat32:
        mounted_ = mountKernel("vfat");
        if (!mounted_)
            whyNot_ += "; and there is no FUSE driver for FAT here (Debian 12 has none)";
        break;
    case VolumeKind::Exfat: {
        // exfat-fuse first, where it is installed: it has neither no-replace renames nor links, the
        // hardest case for the secure delete. The kernel's driver is the stand-in elsewhere.
        const std::string driver = findTool("mount.exfat-fuse");
        const std::string losetup = findTool("losetup");
        std::string fuseWhy;
        if (driver.empty() || losetup.empty()) {
            fuseWhy = "exfat-fuse or losetup is not installed";
        } else {
            // Run as root, exfat-fuse wants a block device: a loop device over the image.
            const std::string deviceFile = folder_.file("loop-device");
            if (runToolTo({losetup, "--find", "--show", image_}, deviceFile) != 0 ||
                (loopDevice_ = firstLine(deviceFile)).empty()) {
                fuseWhy = "no loop device could be set up for exfat-fuse";
            } else {
                mounted_ = mountFuse({driver, "-d", loopDevice_, mountPoint_});
                // Detached while the driver holds it open, the loop device goes away on its own with the
                // driver.
                runTool({losetup, "--detach", loopDevice_});
                loopDevice_.clear();
                fuseWhy = whyNot_;
            }
        }
        if (mounted_)
            break;
        mounted_ = mountKernel("exfat");
        if (!mounted_)
            whyNot_ = fuseWhy + "; and " + whyNot_;
        break;
    }
    case VolumeKind::Tmpfs: break;
    }
}

ScratchVolume::~ScratchVolume() {
    if (mounted_ && !unmount()) {
        // Something still holds the volume: detach it from the tree so the folder can go, and end our
        // driver (it unmounts its side on SIGTERM).
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        daemon_ = -1;
    }
}

bool ScratchVolume::makeImage(VolumeKind kind) {
    image_ = folder_.file("volume.img");
    const uint64_t sizeBytes = kind == VolumeKind::Fat32 ? kFat32ImageBytes : kSmallImageBytes;
    {
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            whyNot_ = "no image file could be made";
            return false;
        }
    }
    std::vector<std::string> argv;
    switch (kind) {
    case VolumeKind::Ntfs3g: argv = {"mkntfs", "--force", "--fast", "--quiet", image_}; break;
    case VolumeKind::Fat32: argv = {"mkfs.fat", "-F", "32", image_}; break;
    case VolumeKind::Exfat: argv = {"mkfs.exfat", image_}; break;
    case VolumeKind::Tmpfs: return false;
    }
    const std::string tool = findTool(argv[0]);
    if (tool.empty()) {
        whyNot_ = argv[0] + " is not installed";
        return false;
    }
    argv[0] = tool;
    if (runTool(argv) != 0) {
        whyNot_ = argv[0] + " failed on the image";
        return false;
    }
    return true;
}

bool ScratchVolume::mountKernel(const char* type) {
    const std::string mount = findTool("mount");
    if (mount.empty()) {
        whyNot_ = "mount is not installed";
        return false;
    }
    // mount sets the loop device up to go away with the unmount.
    const std::string options = std::string("loop") + (std::strcmp(type, "vfat") == 0 ? ",utf8" : "");
    const int status = runTool({mount, "-t", type, "-o", options, image_, mountPoint_});
    if (status == 0 && isMountPoint())
        return true;
    whyNot_ = std::string("the kernel did not mount the ") + type + " image (mount exit " + std::to_string(status) +
              (kernelKnows(type) ? ")" : std::string(", and /proc/filesystems lists no ") + type + ")");
    return false;
}

bool ScratchVolume::mountFuse(const std::vector<std::string>& argv) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot_ = "/dev/fuse cannot be opened here";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Should the test die, the driver ends with it and unmounts its side.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (child < 0) {
        whyNot_ = "the FUSE driver could not be started";
        return false;
    }
    daemon_ = child;
    if (waitUntilMounted())
        return true;
    whyNot_ = argv[0] + " did not mount the image";
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        daemon_ = -1;
    }
    // It may have mounted after all in the meantime.
    if (isMountPoint())
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    return false;
}

bool ScratchVolume::waitUntilMounted() {
    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isMountPoint())
            return true;
        int status = 0;
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;  // the driver gave up
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ScratchVolume::isMountPoint() const {
    struct stat folder {}, point {};
    return ::stat(folder_.path().c_str(), &folder) == 0 && ::stat(mountPoint_.c_str(), &point) == 0 &&
           folder.st_dev != point.st_dev;
}

bool ScratchVolume::unmount() {
    if (!mounted_)
        return true;
    if (::umount2(mountPoint_.c_str(), 0) != 0)
        return false;
    mounted_ = false;
    // The driver flushes and ends once its connection is gone; only then is the image complete.
    if (daemon_ > 0) {
        ::waitpid(daemon_, nullptr, 0);
        daemon_ = -1;
    }
    return true;
}

}  // namespace kv::test
