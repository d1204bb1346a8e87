// A made-up system for the drive rule: a mount table, a sysfs tree and a device folder written by the test,
// so a test that asks the rule about drives and folders never hangs on the machine's own mounts and devices.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/drive_holds.h"

namespace kv::test {

namespace fs = std::filesystem;
using platform::SystemRoots;

// A system of the test's own below a private folder: sys/ laid out as the kernel lays out sysfs
// (devices/…/<name> folders with "dev", "partition", "start", "size", "slaves/", "loop/backing_file",
// reached from dev/block/<major>:<minor>, class/block/<name> and, for whole disks, block/<name>), an empty
// dev/ whose names are known only through sysfs, a mountinfo file, and real folders and image files.
class FakeSystem {
public:
    FakeSystem() : root_(fs::temp_directory_path() / ("kv_fake_system_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        for (const char* folder : {"sys/dev/block", "sys/class/block", "sys/block", "dev", "mnt", "proc"})
            fs::create_directories(root_ / folder);
        struct stat own {};
        ::stat(root_.c_str(), &own);
        realDevice_ = own.st_dev;
        // The file system the test's folder really lies on, under the number it really has.
        std::ofstream(root_ / "mountinfo") << "20 1 " << major(realDevice_) << ":" << minor(realDevice_)
                                            << " / / rw - ext4 " << dev("vda") << " rw\n";
    }
    ~FakeSystem() { fs::remove_all(root_); }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    SystemRoots roots() const {
        return {(root_ / "mountinfo").string(), (root_ / "sys").string(), (root_ / "dev").string(), (root_ / "proc").string()};
    }
    std::string dev(const std::string& name) const { return (root_ / "dev" / name).string(); }
    std::string path(const std::string& below) const { return (root_ / below).string(); }

    // A whole disk, or a partition of `disk` from sector `start` on for `size` sectors.
    fs::path add(const std::string& name, unsigned maj, unsigned min, const fs::path& disk = {}, uint64_t start = 0,
                 uint64_t size = 0) {
        const fs::path folder = disk.empty() ? root_ / "sys" / "devices" / "virtual" / "block" / name : disk / name;
        fs::create_directories(folder);
        std::ofstream(folder / "dev") << maj << ":" << min << "\n";
        if (!disk.empty()) {
            std::ofstream(folder / "partition") << "1\n";
            std::ofstream(folder / "start") << start << "\n";
            std::ofstream(folder / "size") << size << "\n";
        } else {
            fs::create_directory_symlink(folder, root_ / "sys" / "block" / name);
        }
        fs::create_directory_symlink(folder, root_ / "sys" / "dev" / "block" / (std::to_string(maj) + ":" + std::to_string(min)));
        fs::create_directory_symlink(folder, root_ / "sys" / "class" / "block" / name);
        numbers_.insert(makedev(maj, min));
        return folder;
    }
    void slave(const fs::path& upper, const fs::path& lower) {
        fs::create_directories(upper / "slaves");
        fs::create_directory_symlink(lower, upper / "slaves" / lower.filename());
    }
    // What a loop device reads: a file, or a block device named below dev/; from `offset` on, for
    // `sizeLimit` bytes (0: to the end).
    void backing(const fs::path& loop, const std::string& file, uint64_t offset = 0, uint64_t sizeLimit = 0) {
        fs::create_directories(loop / "loop");
        std::ofstream(loop / "loop" / "backing_file") << file << "\n";
        std::ofstream(loop / "loop" / "offset") << offset << "\n";
        std::ofstream(loop / "loop" / "sizelimit") << sizeLimit << "\n";
    }
    // An image file of the test's (a real file: loop devices and FUSE drivers name it by device and inode).
    std::string image(const std::string& name) {
        std::ofstream(root_ / name) << "image";
        return path(name);
    }
    // A mount line; the mount point is made as a real folder below mnt/ when it is one of ours.
    std::string mount(unsigned maj, unsigned min, const std::string& root, const std::string& point,
                      const std::string& type, const std::string& source, const std::string& options = "rw") {
        if (point != "/") fs::create_directories(point);
        std::ofstream(root_ / "mountinfo", std::ios::app)
            << ++lineId_ << " 1 " << maj << ":" << min << " " << root << " " << point << " rw - " << type << " "
            << source << " " << options << "\n";
        numbers_.insert(makedev(maj, min));
        return point;
    }
    std::string point(const std::string& name) const { return (root_ / "mnt" / name).string(); }
    // A process of the made-up system that holds `target` open as its descriptor `fd` (a link below
    // proc/PID/fd, as the kernel shows it: a real file, or a device named below dev/).
    void holdOpen(int pid, int fd, const std::string& target) {
        const fs::path fds = root_ / "proc" / std::to_string(pid) / "fd";
        fs::create_directories(fds);
        fs::create_symlink(target, fds / std::to_string(fd));
    }
    // The kernel's own words of a process's open descriptor (proc/PID/fdinfo/FD): the mount it lies on and
    // its inode.
    void fdInfo(int pid, int fd, int mountId, unsigned long inode) {
        const fs::path infos = root_ / "proc" / std::to_string(pid) / "fdinfo";
        fs::create_directories(infos);
        std::ofstream(infos / std::to_string(fd)) << "pos:\t0\nflags:\t0100000\nmnt_id:\t" << mountId << "\nino:\t" << inode << "\n";
    }
    // A file a process of the made-up system has mapped, as a line of proc/PID/maps names it: the device and
    // inode of the mapped file (the descriptor it was mapped through may be closed long since), and its path.
    void mapped(int pid, dev_t device, ino_t inode, const std::string& path) {
        const fs::path folder = root_ / "proc" / std::to_string(pid);
        fs::create_directories(folder / "fd");
        char line[256];
        std::snprintf(line, sizeof line, "7f0000000000-7f0000001000 rw-s 00000000 %02x:%02x %lu ", major(device),
                      minor(device), static_cast<unsigned long>(inode));
        std::ofstream(folder / "maps", std::ios::app) << line << path << "\n";
    }
    // A folder a process of the made-up system stands in: its working folder ("cwd") or its root ("root"),
    // a link below proc/PID as the kernel shows it.
    void standIn(int pid, const std::string& link, const std::string& folder) {
        const fs::path process = root_ / "proc" / std::to_string(pid);
        fs::create_directories(process / "fd");
        fs::create_symlink(folder, process / link);
    }
    // A process of another mount namespace (by the namespace's inode number): its namespace's link and its
    // mount table, one line a mount.
    void otherNamespace(int pid, const std::string& mountInfo, unsigned long ns = 4026599999) {
        const fs::path folder = root_ / "proc" / std::to_string(pid);
        fs::create_directories(folder / "ns");
        fs::create_symlink("mnt:[" + std::to_string(ns) + "]", folder / "ns" / "mnt");
        std::ofstream(folder / "mountinfo") << mountInfo;
    }
    // The id of the last mount line written.
    int lastMountId() const { return lineId_; }
    // A process whose open files this process may not read (another user's, without root).
    void hiddenProcess(int pid) {
        fs::create_directories(root_ / "proc" / std::to_string(pid));
        std::ofstream(root_ / "proc" / std::to_string(pid) / "fd") << "";
    }
    // What sysfs lists as holding a device (a device mapper's name).
    void holder(const fs::path& device, const std::string& name) {
        fs::create_directories(device / "holders");
        fs::create_directory_symlink(root_ / "sys" / "block" / name, device / "holders" / name);
    }
    // An active swap area, as /proc/swaps lists it.
    void swap(const std::string& name) {
        if (!fs::exists(root_ / "proc" / "swaps"))
            std::ofstream(root_ / "proc" / "swaps") << "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
        std::ofstream(root_ / "proc" / "swaps", std::ios::app) << name << "   partition\t1024\t0\t-2\n";
    }
    // A btrfs file system of several devices, as sysfs lists them below fs/btrfs/<uuid>/devices.
    void btrfs(const std::string& uuid, const std::vector<fs::path>& devices) {
        const fs::path folder = root_ / "sys" / "fs" / "btrfs" / uuid / "devices";
        fs::create_directories(folder);
        for (const fs::path& device : devices) fs::create_directory_symlink(device, folder / device.filename());
    }
    // Whether the test's real folder lies on a number the made-up system also uses.
    bool clashes() const { return numbers_.count(realDevice_) != 0; }

private:
    fs::path root_;
    dev_t realDevice_ = 0;
    int lineId_ = 20;
    std::set<dev_t> numbers_;
};

// A system with no mount but the test folder's own file system, and one disk nobody uses: a sysfs that
// shows no disk at all is hidden, and the rule can tell nothing over it.
class IdleSystem : public FakeSystem {
public:
    IdleSystem() { add("sdm", 8, 192); }
};

// An idle system that the drive rule reads for the whole process while it lives: what the engine's wipe,
// format and image copy and a window given no place of its own then ask. The place read before comes back
// at its end.
class ProcessIdleSystem : public IdleSystem {
public:
    ProcessIdleSystem() : before_(platform::systemRoots()) { platform::setSystemRoots(roots()); }
    ~ProcessIdleSystem() { platform::setSystemRoots(before_); }
    ProcessIdleSystem(const ProcessIdleSystem&) = delete;
    ProcessIdleSystem& operator=(const ProcessIdleSystem&) = delete;

private:
    platform::SystemRoots before_;
};

}  // namespace kv::test
