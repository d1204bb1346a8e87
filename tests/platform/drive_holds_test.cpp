// The drive-holds-folder rule over a made-up system: a mount table, a sysfs tree and a device folder
// written by the test, so every row runs without root. Rows that must be held (a card's partition, its disk,
// an image behind one or two loop devices, FUSE drivers on the file or on a loop device, loop partitions,
// device mapper, bind mounts, symlinks) and rows that must not; a table or tree that cannot be read is
// Unknown, and a drive whose use cannot be told is in use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/drive_holds.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// A system of the test's own below a private folder: sys/ laid out as the kernel lays out sysfs
// (devices/…/<name> folders with "dev", "partition", "start", "size", "slaves/", "loop/backing_file",
// reached from dev/block/<major>:<minor>, class/block/<name> and, for whole disks, block/<name>), an empty
// dev/ whose names are known only through sysfs, a mountinfo file, and real folders and image files.
class FakeSystem {
public:
    FakeSystem() : root_(fs::temp_directory_path() / ("kv_fake_system_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        for (const char* folder : {"sys/dev/block", "sys/class/block", "sys/block", "dev", "mnt"})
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

    SystemRoots roots() const { return {(root_ / "mountinfo").string(), (root_ / "sys").string(), (root_ / "dev").string()}; }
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
    void backing(const fs::path& loop, const std::string& file) {
        fs::create_directories(loop / "loop");
        std::ofstream(loop / "loop" / "backing_file") << file << "\n";
        std::ofstream(loop / "loop" / "offset") << "0\n";
        std::ofstream(loop / "loop" / "sizelimit") << "0\n";
    }
    // An image file of the test's (a real file: loop devices and FUSE drivers name it by device and inode).
    std::string image(const std::string& name) {
        std::ofstream(root_ / name) << "image";
        return path(name);
    }
    // A mount line; the mount point is made as a real folder below mnt/ when it is one of ours.
    std::string mount(unsigned maj, unsigned min, const std::string& root, const std::string& point,
                      const std::string& type, const std::string& source) {
        if (point != "/") fs::create_directories(point);
        std::ofstream(root_ / "mountinfo", std::ios::app)
            << ++lineId_ << " 1 " << maj << ":" << min << " " << root << " " << point << " rw - " << type << " "
            << source << " rw\n";
        numbers_.insert(makedev(maj, min));
        return point;
    }
    std::string point(const std::string& name) const { return (root_ / "mnt" / name).string(); }
    // Whether the test's real folder lies on a number the made-up system also uses.
    bool clashes() const { return numbers_.count(realDevice_) != 0; }

private:
    fs::path root_;
    dev_t realDevice_ = 0;
    int lineId_ = 20;
    std::set<dev_t> numbers_;
};

const char* holdsName(Holds holds) {
    return holds == Holds::Yes ? "Yes" : holds == Holds::No ? "No" : "Unknown";
}

// One system with every way a card can be given and reached.
class DriveHolds : public ::testing::Test {
protected:
    void SetUp() override {
        // A card reader's card: two partitions, the first mounted by the kernel and bound elsewhere by a folder.
        const fs::path sdk = sys_.add("sdk", 8, 160);
        sys_.add("sdk1", 8, 161, sdk, 2048, 8192);
        const fs::path sdk2 = sys_.add("sdk2", 8, 162, sdk, 10240, 20480);
        card_ = sys_.mount(8, 161, "/", sys_.point("card"), "vfat", sys_.dev("sdk1"));
        sys_.mount(8, 161, "/DCIM", sys_.point("photos"), "vfat", sys_.dev("sdk1"));
        fs::create_directory_symlink(card_, sys_.point("link"));
        // A volume of the device mapper on the second partition.
        const fs::path dm = sys_.add("dm-0", 253, 0);
        sys_.slave(dm, sdk2);
        sys_.mount(253, 0, "/", sys_.point("crypt"), "ext4", sys_.dev("dm-0"));
        // A card image behind two loop devices: ntfs-3g on the file, the kernel on the second loop device,
        // exfat-fuse on the first.
        image_ = sys_.image("card.img");
        sys_.backing(sys_.add("loop3", 7, 3), image_);
        sys_.backing(sys_.add("loop4", 7, 4), image_);
        sys_.mount(0, 9060, "/", sys_.point("ntfs3g"), "fuseblk", image_);
        sys_.mount(7, 4, "/", sys_.point("second"), "ntfs3", sys_.dev("loop4"));
        sys_.mount(0, 9061, "/", sys_.point("exfat"), "fuse.exfat", sys_.dev("loop3"));
        // Another image on a loop device that ntfs-3g mounts.
        other_ = sys_.image("other.img");
        sys_.backing(sys_.add("loop5", 7, 5), other_);
        sys_.mount(0, 9062, "/", sys_.point("ntfsloop"), "fuseblk", sys_.dev("loop5"));
        // A disk image with two partitions, made by partx on one loop device, read again by a second one.
        disk_ = sys_.image("disk.img");
        const fs::path loop6 = sys_.add("loop6", 7, 6);
        sys_.backing(loop6, disk_);
        sys_.add("loop6p1", 259, 0, loop6, 2048, 8192);
        sys_.add("loop6p2", 259, 1, loop6, 10240, 22528);
        const fs::path loop8 = sys_.add("loop8", 7, 8);
        sys_.backing(loop8, disk_);
        sys_.add("loop8p1", 259, 2, loop8, 2048, 8192);
        sys_.add("loop8p2", 259, 3, loop8, 10240, 22528);
        sys_.mount(259, 0, "/", sys_.point("part1"), "ext4", sys_.dev("loop6p1"));
        // A memory file system, and a drive nobody uses.
        sys_.mount(0, 9050, "/", sys_.point("ram"), "tmpfs", "tmpfs");
        sys_.add("sdm", 8, 192);
        ASSERT_FALSE(sys_.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    }

    FakeSystem sys_;
    std::string card_, image_, other_, disk_;
};

TEST_F(DriveHolds, EveryWayAFolderIsReachedOnEveryWayADriveIsGiven) {
    struct Row {
        const char* label;
        std::string drive;
        std::string folder;
        Holds holds;
    };
    const std::string newFolder = card_ + "/new/deeper";  // not made yet: its nearest parent counts
    const std::vector<Row> rows{
        {"a folder not made yet on the card's partition", sys_.dev("sdk1"), newFolder, Holds::Yes},
        {"that folder, the card's whole disk", sys_.dev("sdk"), newFolder, Holds::Yes},
        {"that folder, the card's other partition", sys_.dev("sdk2"), newFolder, Holds::No},
        {"a bind mount of a folder of the partition", sys_.dev("sdk1"), sys_.point("photos"), Holds::Yes},
        {"a symlink into the partition's mount", sys_.dev("sdk1"), sys_.point("link") + "/out", Holds::Yes},
        {"device mapper on the second partition", sys_.dev("sdk2"), sys_.point("crypt"), Holds::Yes},
        {"device mapper, the disk below", sys_.dev("sdk"), sys_.point("crypt"), Holds::Yes},
        {"device mapper, the partition beside", sys_.dev("sdk1"), sys_.point("crypt"), Holds::No},
        {"loop device, ntfs-3g on its image file", sys_.dev("loop3"), sys_.point("ntfs3g") + "/out", Holds::Yes},
        {"loop device, a second loop device of its image", sys_.dev("loop3"), sys_.point("second") + "/out", Holds::Yes},
        {"loop device, exfat-fuse on it", sys_.dev("loop3"), sys_.point("exfat"), Holds::Yes},
        {"the second loop device, exfat-fuse on the first", sys_.dev("loop4"), sys_.point("exfat"), Holds::Yes},
        {"image file, ntfs-3g on it", image_, sys_.point("ntfs3g") + "/a/b", Holds::Yes},
        {"image file, a kernel mount of its loop device", image_, sys_.point("second"), Holds::Yes},
        {"image file, exfat-fuse on its loop device", image_, sys_.point("exfat"), Holds::Yes},
        {"image file, ntfs-3g on its loop device", other_, sys_.point("ntfsloop"), Holds::Yes},
        {"loop device, ntfs-3g on it", sys_.dev("loop5"), sys_.point("ntfsloop"), Holds::Yes},
        {"another image's loop device", sys_.dev("loop5"), sys_.point("ntfs3g"), Holds::No},
        {"another image", other_, sys_.point("second"), Holds::No},
        {"disk image, its loop partition mounted", disk_, sys_.point("part1"), Holds::Yes},
        {"loop device of that partition", sys_.dev("loop6"), sys_.point("part1"), Holds::Yes},
        {"the partition itself", sys_.dev("loop6p1"), sys_.point("part1"), Holds::Yes},
        {"the partition beside it", sys_.dev("loop6p2"), sys_.point("part1"), Holds::No},
        {"the same bytes through a second loop device", sys_.dev("loop8p1"), sys_.point("part1"), Holds::Yes},
        {"the second loop device whole", sys_.dev("loop8"), sys_.point("part1"), Holds::Yes},
        {"the other bytes through the second loop device", sys_.dev("loop8p2"), sys_.point("part1"), Holds::No},
        {"the system disk's folder, the card", sys_.dev("sdk"), sys_.path("save"), Holds::No},
        {"beside the image file", image_, sys_.path("save"), Holds::No},
        {"the image's own folder", image_, sys_.path(""), Holds::No},
        {"a memory file system", sys_.dev("sdk"), sys_.point("ram"), Holds::No},
        {"a drive that is not there", sys_.dev("sdz"), card_, Holds::No},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(holdsName(driveHoldsFolder(row.drive, row.folder, sys_.roots())), holdsName(row.holds))
            << row.label << ": " << row.drive << " / " << row.folder;
}

TEST_F(DriveHolds, WhatCannotBeReadIsUnknownAndADriveThatCannotBeToldIsInUse) {
    SystemRoots noTable = sys_.roots();
    noTable.mountTable = sys_.path("no-such-mountinfo");
    SystemRoots noSys = sys_.roots();
    noSys.sys = sys_.path("no-such-sys");
    for (const SystemRoots& roots : {noTable, noSys}) {
        // Even a drive that holds nothing of the folder cannot be told apart.
        EXPECT_EQ(driveHoldsFolder(sys_.dev("sdm"), card_, roots), Holds::Unknown);
        EXPECT_EQ(driveHoldsFolder(image_, card_, roots), Holds::Unknown);
        const DriveUse use = driveUse(sys_.dev("sdm"), roots);
        EXPECT_FALSE(use.known);
        EXPECT_TRUE(use.inUse());
    }
    // A table without a line that holds the folder says nothing of it.
    std::ofstream(sys_.path("proc-only")) << "22 28 0:21 / /proc rw - proc proc rw\n";
    SystemRoots partial = sys_.roots();
    partial.mountTable = sys_.path("proc-only");
    EXPECT_EQ(driveHoldsFolder(sys_.dev("sdk1"), card_, partial), Holds::Unknown);
}

TEST_F(DriveHolds, ADriveIsInUseByTheMountsOfWhatLiesOnItAndByLoopDevicesReadingIt) {
    struct Row {
        const char* label;
        std::string drive;
        std::set<std::string> mounts;       // mount points of the file systems on the drive
        std::set<std::string> itself;       // those that are the drive's own file system
        bool loopAttached;
    };
    const std::vector<Row> rows{
        {"a partition mounted and bound", sys_.dev("sdk1"), {sys_.point("card"), sys_.point("photos")},
         {sys_.point("card"), sys_.point("photos")}, false},
        {"its disk", sys_.dev("sdk"), {sys_.point("card"), sys_.point("photos"), sys_.point("crypt")}, {}, false},
        {"a partition under device mapper", sys_.dev("sdk2"), {sys_.point("crypt")}, {}, false},
        {"an image behind two loop devices and FUSE", image_,
         {sys_.point("ntfs3g"), sys_.point("second"), sys_.point("exfat")}, {sys_.point("ntfs3g")}, true},
        {"one of those loop devices", sys_.dev("loop3"),
         {sys_.point("ntfs3g"), sys_.point("second"), sys_.point("exfat")}, {sys_.point("exfat")}, true},
        {"a loop partition beside the mounted one, read by a second loop device", sys_.dev("loop6p2"), {}, {}, true},
        {"a disk nobody uses", sys_.dev("sdm"), {}, {}, false},
    };
    for (const Row& row : rows) {
        const DriveUse use = driveUse(row.drive, sys_.roots());
        std::set<std::string> mounts, itself;
        for (const UsedMount& used : use.mounts) {
            mounts.insert(used.mount.mountPoint);
            if (used.driveItself) itself.insert(used.mount.mountPoint);
        }
        EXPECT_TRUE(use.known) << row.label;
        EXPECT_EQ(mounts, row.mounts) << row.label;
        EXPECT_EQ(itself, row.itself) << row.label;
        EXPECT_EQ(use.loopAttached, row.loopAttached) << row.label;
        EXPECT_EQ(use.inUse(), row.loopAttached || !row.mounts.empty()) << row.label;
    }
}

// A stack of devices that lists itself among its own members ends.
TEST(DriveHoldsCycle, ACycleOfSlavesEnds) {
    FakeSystem sys;
    const fs::path a = sys.add("dm-1", 253, 1);
    const fs::path b = sys.add("dm-2", 253, 2);
    sys.slave(a, b);
    sys.slave(b, a);
    sys.add("sdn", 8, 208);
    const std::string point = sys.mount(253, 1, "/", sys.point("dm"), "ext4", sys.dev("dm-1"));
    EXPECT_EQ(driveHoldsFolder(sys.dev("dm-2"), point, sys.roots()), Holds::Yes);
    EXPECT_EQ(driveHoldsFolder(sys.dev("sdn"), point, sys.roots()), Holds::No);
}

// On this machine: an image file holds no folder beside it, and nothing holds a folder of a drive that
// is not there.
TEST(DriveHoldsHere, AnImageFileHoldsNoFolderBesideIt) {
    const fs::path dir = fs::temp_directory_path() / ("kv_holds_" + std::to_string(::getpid()));
    fs::create_directories(dir / "save");
    std::ofstream(dir / "card.img") << "image";
    EXPECT_EQ(driveHoldsFolder((dir / "card.img").string(), (dir / "save").string()), Holds::No);
    EXPECT_EQ(driveHoldsFolder((dir / "card.img").string(), (dir / "save" / "not" / "yet").string()), Holds::No);
    EXPECT_EQ(driveHoldsFolder((dir / "missing.img").string(), (dir / "save").string()), Holds::No);
    const DriveUse use = driveUse((dir / "card.img").string());
    EXPECT_TRUE(use.known);
    EXPECT_FALSE(use.inUse());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::platform
