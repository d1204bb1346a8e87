// The drive guard over a made-up sysfs tree: which drives hold a folder's file system (partition, whole
// disk, device mapper, loop device and its backing file), and over real files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "forms/drive_guard.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// A sysfs tree: /sys/block/<name> folders holding "dev" (and "partition", "slaves/", "loop/backing_file"),
// reached from /sys/dev/block/<major>:<minor> links, as the kernel lays them out.
class FakeSysfs {
public:
    FakeSysfs() : root_(fs::temp_directory_path() / ("kv_sysfs_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "dev" / "block");
    }
    ~FakeSysfs() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }

    // A device at `relative` below devices/ ("sdb", "sdb/sdb1"); partitions are folders of their disk.
    fs::path add(const std::string& relative, unsigned maj, unsigned min, bool partition = false) {
        const fs::path folder = root_ / "devices" / relative;
        fs::create_directories(folder);
        std::ofstream(folder / "dev") << maj << ":" << min << "\n";
        if (partition) std::ofstream(folder / "partition") << "1\n";
        fs::create_directory_symlink(folder, root_ / "dev" / "block" / (std::to_string(maj) + ":" + std::to_string(min)));
        return folder;
    }
    void slave(const fs::path& upper, const fs::path& lower) {
        fs::create_directories(upper / "slaves");
        fs::create_directory_symlink(lower, upper / "slaves" / lower.filename());
    }
    void backing(const fs::path& loop, const std::string& file) {
        fs::create_directories(loop / "loop");
        std::ofstream(loop / "loop" / "backing_file") << file << "\n";
    }

private:
    fs::path root_;
};

TEST(DriveGuard, BlockDevicesHoldWhatLiesOnThem) {
    FakeSysfs sys;
    const fs::path sdb = sys.add("sdb", 8, 16);
    sys.add("sdb/sdb1", 8, 17, true);
    sys.add("sdb/sdb2", 8, 18, true);
    const fs::path dm = sys.add("dm-0", 253, 0);
    sys.slave(dm, sdb / "sdb2");
    sys.add("mmcblk0", 179, 0);
    sys.add("mmcblk0/mmcblk0p1", 179, 1, true);

    struct Case {
        dev_t drive;
        dev_t folder;
        bool holds;
    };
    const Case cases[] = {
        {makedev(8, 17), makedev(8, 17), true},    // the folder's own partition
        {makedev(8, 16), makedev(8, 17), true},    // the whole disk of that partition
        {makedev(8, 18), makedev(8, 17), false},   // a sibling partition
        {makedev(8, 18), makedev(253, 0), true},   // the partition under a device-mapper volume
        {makedev(8, 16), makedev(253, 0), true},   // and its disk
        {makedev(8, 17), makedev(253, 0), false},
        {makedev(179, 0), makedev(8, 17), false},  // a card beside the system disk
        {makedev(179, 0), makedev(0, 42), false},  // a folder on a file system without a device
        {makedev(179, 1), makedev(179, 0), true},  // a partition of a disk whose whole is the file system
        {makedev(179, 0), makedev(179, 1), true},  // the disk of the folder's partition
        {makedev(8, 17), makedev(179, 0), false},  // a partition of another disk
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockDeviceHolds(sys.root(), c.drive, c.folder), c.holds)
            << major(c.drive) << ":" << minor(c.drive) << " / " << major(c.folder) << ":" << minor(c.folder);
}

TEST(DriveGuard, LoopDevicesLeadToTheirBackingFileAndItsDisk) {
    FakeSysfs sys;
    const fs::path card = fs::path(sys.root()) / "card.img";
    std::ofstream(card) << "image";
    struct stat image {};
    ASSERT_EQ(::stat(card.c_str(), &image), 0);
    const fs::path loop = sys.add("loop3", 7, 3);
    sys.backing(loop, card.string());
    sys.add("loop4", 7, 4);

    // A folder on the loop device backed by the image lies in the image.
    EXPECT_TRUE(imageHolds(sys.root(), image.st_dev, image.st_ino, makedev(7, 3)));
    EXPECT_FALSE(imageHolds(sys.root(), image.st_dev, image.st_ino, makedev(7, 4)));
    EXPECT_FALSE(imageHolds(sys.root(), image.st_dev, image.st_ino + 1, makedev(7, 3)));
    // ... and on the device that holds the image file.
    EXPECT_TRUE(blockDeviceHolds(sys.root(), image.st_dev, makedev(7, 3)));
}

TEST(DriveGuard, ACycleOfSlavesEnds) {
    FakeSysfs sys;
    const fs::path a = sys.add("dm-1", 253, 1);
    const fs::path b = sys.add("dm-2", 253, 2);
    sys.slave(a, b);
    sys.slave(b, a);
    EXPECT_TRUE(blockDeviceHolds(sys.root(), makedev(253, 2), makedev(253, 1)));
    EXPECT_FALSE(blockDeviceHolds(sys.root(), makedev(8, 0), makedev(253, 1)));
}

TEST(DriveGuard, AnImageFileHoldsNoFolderBesideIt) {
    const fs::path dir = fs::temp_directory_path() / ("kv_guard_" + std::to_string(::getpid()));
    fs::create_directories(dir / "save");
    std::ofstream(dir / "card.img") << "image";
    EXPECT_FALSE(driveHoldsFolder((dir / "card.img").string(), (dir / "save").string()));
    EXPECT_FALSE(driveHoldsFolder((dir / "card.img").string(), (dir / "save" / "not" / "yet").string()));
    EXPECT_FALSE(driveHoldsFolder((dir / "missing.img").string(), (dir / "save").string()));
    fs::remove_all(dir);
    EXPECT_FALSE(systemFolders().empty());
    EXPECT_EQ(systemFolders().front(), "/");
}

}  // namespace
}  // namespace kv::gui
