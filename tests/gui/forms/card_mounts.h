// Card images, loop devices (with partitions made by partx) and mounts (kernel, ntfs-3g, exfat-fuse,
// bind) made for one test as root, and undone when the object ends.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/fat/fat_image.h"

namespace kv::gui::test {

namespace fs = std::filesystem;
using kv::test::runTool;
using kv::test::runToolTo;

// Images, loop devices and mounts made for one test below a private folder, and undone in reverse order
// when the object ends, also after a failed expectation. Every tool runs under `timeout`, so a driver that
// hangs cannot hold the test; a mount that will not go is detached from the tree.
class CardMounts {
public:
    explicit CardMounts(const std::string& tag = "kv_card_mounts")
        : dir_(fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~CardMounts() {
        for (auto point = points_.rbegin(); point != points_.rend(); ++point)
            if (::umount2(point->c_str(), 0) != 0) ::umount2(point->c_str(), MNT_DETACH);
        for (auto disk = partitioned_.rbegin(); disk != partitioned_.rend(); ++disk) run({"partx", "-d", *disk});
        for (auto loop = loops_.rbegin(); loop != loops_.rend(); ++loop) run({"losetup", "--detach", *loop});
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    CardMounts(const CardMounts&) = delete;
    CardMounts& operator=(const CardMounts&) = delete;

    fs::path path(const std::string& name) const { return dir_ / name; }

    // An image file of `mebibytes` below `folder` (the private folder by default), made by `mkfs` (the
    // image's path is added last); empty mkfs leaves it blank.
    std::string image(const std::string& name, uint64_t mebibytes, std::vector<std::string> mkfs, fs::path folder = {}) {
        const fs::path file = (folder.empty() ? dir_ : folder) / name;
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, mebibytes << 20);
        if (!mkfs.empty()) {
            mkfs.push_back(file.string());
            if (run(mkfs) != 0) return fail(mkfs.front() + " failed on " + name);
        }
        return file.string();
    }
    // A loop device over the image ("" when none could be set up).
    std::string attach(const std::string& image) {
        const std::string listing = (dir_ / "losetup.out").string();
        std::vector<std::string> argv{"timeout", "30", "losetup", "--find", "--show", image};
        std::string device;
        if (runToolTo(argv, listing) != 0 || !std::getline(std::ifstream(listing) >> std::ws, device) || device.empty())
            return fail("no loop device could be set up");
        loops_.push_back(device);
        return device;
    }
    // The partition devices of a loop device's partition table, made by partx (this kernel makes none for
    // `losetup --partscan`): the device of partition `count`, or "" when they did not come.
    std::string partitions(const std::string& disk, int count) {
        if (disk.empty()) return {};
        // The kernel keeps the partition devices partx made when a loop device is detached, and shows them
        // again over whatever image the number is given next: a test that could not take its own away (one
        // killed, or whose partition stayed busy) leaves them to this device, and `partx -a` would refuse.
        (void)run({"partx", "-d", disk});
        if (run({"partx", "-a", disk}) != 0) return fail("partx made no partitions of " + disk);
        partitioned_.push_back(disk);
        const std::string last = disk + "p" + std::to_string(count);
        for (int tries = 0; tries < 100 && !fs::exists(last); ++tries) ::usleep(20000);
        if (!fs::exists(last)) return fail("no partition devices came for " + disk);
        return last;
    }
    // Mounts `source` on a new folder by the kernel (`type`), by ntfs-3g ("ntfs-3g"), by exfat-fuse
    // ("exfat-fuse") or as a bind mount of a folder ("bind"); the folder, or "".
    std::string mount(const std::string& source, const std::string& name, const std::string& type) {
        const fs::path point = dir_ / name;
        fs::create_directories(point);
        const std::vector<std::string> argv =
            type == "ntfs-3g"      ? std::vector<std::string>{"ntfs-3g", source, point.string()}
            : type == "exfat-fuse" ? std::vector<std::string>{"mount.exfat-fuse", source, point.string()}
            : type == "bind"       ? std::vector<std::string>{"mount", "--bind", source, point.string()}
                                   : std::vector<std::string>{"mount", "-t", type, source, point.string()};
        const int status = run(argv);
        if (isMountPoint(point)) points_.push_back(point.string());
        if (status != 0 || !isMountPoint(point)) return fail(type + " did not mount " + source);
        return point.string();
    }
    const std::string& whyNot() const { return whyNot_; }

private:
    static int run(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"timeout", "30"});
        return runTool(argv);
    }
    static bool isMountPoint(const fs::path& point) {
        struct stat self {}, parent {};
        return ::stat(point.c_str(), &self) == 0 && ::stat(point.parent_path().c_str(), &parent) == 0 &&
               self.st_dev != parent.st_dev;
    }
    std::string fail(const std::string& why) {
        if (whyNot_.empty()) whyNot_ = why;
        return {};
    }

    fs::path dir_;
    std::vector<std::string> points_;
    std::vector<std::string> loops_;
    std::vector<std::string> partitioned_;
    std::string whyNot_;
};

}  // namespace kv::gui::test
