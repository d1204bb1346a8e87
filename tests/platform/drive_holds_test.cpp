// The drive-holds-folder rule over a made-up system: a mount table, a sysfs tree and a device folder
// written by the test, so every row runs without root. Rows that must be held (a card's partition, its disk,
// an image behind one or two loop devices, FUSE drivers on the file or on a loop device, loop partitions,
// device mapper, bind mounts, symlinks) and rows that must not; a table or tree that cannot be read is
// Unknown, and a drive whose use cannot be told is in use.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fake_system.h"
#include "platform/drive_guard.h"
#include "platform/drive_holds.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using kv::test::FakeSystem;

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

// What a drive is used by, as a row of mount points and whether a loop device reads it.
struct UseRow {
    const char* label;
    std::string drive;
    std::set<std::string> mounts;
    bool loopAttached;
};

void expectUse(const std::vector<UseRow>& rows, const SystemRoots& roots) {
    for (const UseRow& row : rows) {
        const DriveUse use = driveUse(row.drive, roots);
        std::set<std::string> mounts;
        for (const UsedMount& used : use.mounts) mounts.insert(used.mount.mountPoint);
        EXPECT_TRUE(use.known) << row.label;
        EXPECT_EQ(mounts, row.mounts) << row.label;
        EXPECT_EQ(use.loopAttached, row.loopAttached) << row.label;
    }
}

struct HoldsRow {
    const char* label;
    std::string drive;
    std::string folder;
    Holds holds;
};

void expectHolds(const std::vector<HoldsRow>& rows, const SystemRoots& roots) {
    for (const HoldsRow& row : rows)
        EXPECT_STREQ(holdsName(driveHoldsFolder(row.drive, row.folder, roots)), holdsName(row.holds))
            << row.label << ": " << row.drive << " / " << row.folder;
}

// Whether a use is untold, and for what, where and why.
testing::AssertionResult untoldAs(const DriveUse& use, const Untold& expected) {
    if (!use.known && use.untold.what == expected.what && use.untold.where == expected.where &&
        use.untold.unsettled == expected.unsettled)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "known " << use.known << ", untold " << static_cast<int>(use.untold.what) << " at "
                                       << use.untold.where << ", unsettled " << static_cast<int>(use.untold.unsettled);
}

// A card reader's card with two partitions: the first from sector 2048 for 8192 sectors, the second from
// sector 10240 for 20480.
void addCard(FakeSystem& sys) {
    const fs::path sdk = sys.add("sdk", 8, 160);
    sys.add("sdk1", 8, 161, sdk, 2048, 8192);
    sys.add("sdk2", 8, 162, sdk, 10240, 20480);
}

// A loop device holds the bytes it reads, of a file or of a block device: from its offset on, up to its
// size limit, and nothing beside them.
TEST(DriveHoldsLoops, ALoopDeviceHoldsTheBytesItReadsOfAFileOrABlockDevice) {
    FakeSystem sys;
    addCard(sys);
    // A disk image with two partitions (made by partx on one loop device), whose first partition another
    // loop device reads by offset and size limit, and whose second a third reads by offset alone.
    const std::string disk = sys.image("disk.img");
    const fs::path loop0 = sys.add("loop0", 7, 0);
    sys.backing(loop0, disk);
    sys.add("loop0p1", 259, 0, loop0, 2048, 8192);
    sys.add("loop0p2", 259, 1, loop0, 10240, 20480);
    sys.backing(sys.add("loop1", 7, 1), disk, 2048 * 512, 8192 * 512);
    sys.backing(sys.add("loop2", 7, 2), disk, 10240 * 512);
    const std::string first = sys.mount(7, 1, "/", sys.point("first"), "ext4", sys.dev("loop1"));
    const std::string second = sys.mount(7, 2, "/", sys.point("second"), "ext4", sys.dev("loop2"));
    // Loop devices over the card: the whole disk from its second partition's offset on, and the first
    // partition from 1 MiB on.
    sys.backing(sys.add("loop3", 7, 3), sys.dev("sdk"), 10240 * 512);
    sys.backing(sys.add("loop4", 7, 4), sys.dev("sdk1"), 1 << 20);
    const std::string overDisk = sys.mount(7, 3, "/", sys.point("overdisk"), "ext4", sys.dev("loop3"));
    const std::string overPart = sys.mount(7, 4, "/", sys.point("overpart"), "ext4", sys.dev("loop4"));
    // A card image behind a loop device, and a second loop device over that one from 1 MiB on (how a
    // partition the table no longer names is reached).
    const std::string card = sys.image("card.img");
    sys.backing(sys.add("loop5", 7, 5), card);
    sys.backing(sys.add("loop6", 7, 6), sys.dev("loop5"), 1 << 20);
    const std::string overLoop = sys.mount(7, 6, "/", sys.point("overloop"), "ext4", sys.dev("loop6"));
    sys.add("sdm", 8, 192);
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    expectHolds(
        {
            {"a loop device at a partition's offset and size, that partition", sys.dev("loop0p1"), first, Holds::Yes},
            {"the partition after its size limit", sys.dev("loop0p2"), first, Holds::No},
            {"a loop device from the second partition's offset on, that partition", sys.dev("loop0p2"), second,
             Holds::Yes},
            {"the partition before its offset", sys.dev("loop0p1"), second, Holds::No},
            {"the disk image under the first", disk, first + "/new", Holds::Yes},
            {"the disk image under the second", disk, second, Holds::Yes},
            {"a loop device over the card's disk, the disk", sys.dev("sdk"), overDisk, Holds::Yes},
            {"the partition at its offset", sys.dev("sdk2"), overDisk, Holds::Yes},
            {"the partition before its offset", sys.dev("sdk1"), overDisk, Holds::No},
            {"a loop device over a partition, the partition", sys.dev("sdk1"), overPart + "/a/b", Holds::Yes},
            {"the disk of that partition", sys.dev("sdk"), overPart, Holds::Yes},
            {"the partition beside", sys.dev("sdk2"), overPart, Holds::No},
            {"a loop device over the card's loop device, the card", sys.dev("loop5"), overLoop, Holds::Yes},
            {"the card's image below both", card, overLoop, Holds::Yes},
            {"a disk nobody reads", sys.dev("sdm"), overDisk, Holds::No},
        },
        sys.roots());
    expectUse(
        {
            {"a partition read by a loop device", sys.dev("sdk1"), {overPart}, true},
            {"a partition read through its disk", sys.dev("sdk2"), {overDisk}, true},
            {"the card's loop device, read by a second one", sys.dev("loop5"), {overLoop}, true},
            {"the card's image", card, {overLoop}, true},
            {"a loop partition, its bytes read by a loop device", sys.dev("loop0p1"), {first}, true},
            {"a disk nobody reads", sys.dev("sdm"), {}, false},
        },
        sys.roots());
}

// Writes into an overlay land in its upper layer (and its work folder); it reads its lower layers too.
TEST(DriveHoldsOverlay, AnOverlayLiesOnItsLayers) {
    FakeSystem sys;
    addCard(sys);
    const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
    const std::string two = sys.mount(8, 162, "/", sys.point("two"), "ext4", sys.dev("sdk2"));
    for (const std::string& dir : {card + "/upper", card + "/work", two + "/lower", sys.path("lower"),
                                   sys.path("upper"), sys.path("work")})
        fs::create_directories(dir);
    const std::string merged =
        sys.mount(0, 90, "/", sys.point("merged"), "overlay", "overlay",
                  "rw,lowerdir=" + sys.path("lower") + ",upperdir=" + card + "/upper,workdir=" + card + "/work");
    const std::string reads = sys.mount(0, 91, "/", sys.point("reads"), "overlay", "overlay",
                                        "rw,lowerdir=" + two + "/lower:" + sys.path("lower") + ",upperdir=" +
                                            sys.path("upper") + ",workdir=" + sys.path("work"));
    sys.add("sdm", 8, 192);
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    expectHolds(
        {
            {"an overlay's upper layer on the partition", sys.dev("sdk1"), merged + "/x", Holds::Yes},
            {"its disk", sys.dev("sdk"), merged, Holds::Yes},
            {"the partition beside", sys.dev("sdk2"), merged, Holds::No},
            {"an overlay's lower layer on the partition", sys.dev("sdk2"), reads + "/x", Holds::Yes},
            {"the partition beside", sys.dev("sdk1"), reads, Holds::No},
            {"a disk nobody uses", sys.dev("sdm"), merged, Holds::No},
        },
        sys.roots());
    expectUse(
        {
            {"the partition under the upper layer", sys.dev("sdk1"), {card, merged}, false},
            {"the partition under a lower layer", sys.dev("sdk2"), {two, reads}, false},
            {"a disk nobody uses", sys.dev("sdm"), {}, false},
        },
        sys.roots());
}

// What the walk cannot follow leaves a folder's drive unknown only where the system's own answers cannot rule
// it out. An image file nobody holds open and no loop device reads is held by no file system, so a mount
// elsewhere that cannot be followed does not lie on it; a block device of the made-up system has no node to
// ask the kernel's claim of, so only a FUSE mount (whose driver reads through files it holds open, all of
// them seen here) is ruled out for it; a loop device whose file is gone may read anything.
TEST(DriveHoldsUnsure, WhatTheWalkCannotFollowCountsOnlyWhereTheSystemCannotRuleItOut) {
    struct Case {
        const char* label;
        std::function<std::string(FakeSystem&, const fs::path&)> make;  // makes the mount (sdn given), answers its point
        Unfollowed what;   // Nothing: followed to the end
        bool imageKnown;   // whether the free image's use can still be told
        bool blockKnown;   // whether the free block device's can
    };
    // A stack of `levels` device-mapper devices over a disk; the top one mounted.
    const auto stack = [](FakeSystem& sys, fs::path below, int levels) {
        for (int level = 0; level < levels; ++level) {
            const fs::path above = sys.add("dm-" + std::to_string(level), 253, level);
            sys.slave(above, below);
            below = above;
        }
        return sys.mount(253, levels - 1, "/", sys.point("top"), "ext4", sys.dev("dm-" + std::to_string(levels - 1)));
    };
    const std::vector<Case> cases{
        {"an overlay whose upper layer is not found",
         [](FakeSystem& sys, const fs::path&) {
             return sys.mount(0, 90, "/", sys.point("merged"), "overlay", "overlay",
                              "rw,lowerdir=/,upperdir=" + sys.path("gone/upper") + ",workdir=" + sys.path("gone/work"));
         },
         Unfollowed::Layer, true, false},
        {"a FUSE driver given a file relative to its folder",
         [](FakeSystem& sys, const fs::path&) { return sys.mount(0, 91, "/", sys.point("exfat"), "fuse.exfat", "card.img"); },
         Unfollowed::Source, true, true},
        {"a FUSE driver that names itself by a bare word",
         [](FakeSystem& sys, const fs::path&) { return sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory"); },
         Unfollowed::Source, true, true},
        {"a FUSE view of a folder that is not found",
         [](FakeSystem& sys, const fs::path&) { return sys.mount(0, 95, "/", sys.point("view"), "fuse.bindfs", sys.path("gone/dir")); },
         Unfollowed::Layer, true, true},
        {"a loop device whose file is gone",
         [](FakeSystem& sys, const fs::path&) {
             sys.backing(sys.add("loop7", 7, 7), sys.path("gone.img") + " (deleted)");
             return sys.mount(7, 7, "/", sys.point("gone"), "ext4", sys.dev("loop7"));
         },
         Unfollowed::Loop, false, false},
        {"a stack deeper than the walk follows", [&](FakeSystem& sys, const fs::path& sdn) { return stack(sys, sdn, 20); },
         Unfollowed::Limit, true, false},
        {"a device built on more disks than the walk keeps",
         [](FakeSystem& sys, const fs::path&) {
             const fs::path dm = sys.add("dm-0", 253, 0);
             for (unsigned i = 0; i < 600; ++i) sys.slave(dm, sys.add("md" + std::to_string(i), 9, i));
             return sys.mount(253, 0, "/", sys.point("wide"), "ext4", sys.dev("dm-0"));
         },
         Unfollowed::Limit, true, false},
        // Followed to the end, these say what they are.
        {"a stack the walk follows", [&](FakeSystem& sys, const fs::path& sdn) { return stack(sys, sdn, 10); },
         Unfollowed::Nothing, true, true},
        {"FUSE drivers that read no file",
         [](FakeSystem& sys, const fs::path&) {
             sys.mount(0, 92, "/", sys.point("gvfs"), "fuse.gvfsd-fuse", "gvfsd-fuse");
             return sys.mount(0, 93, "/", sys.point("ssh"), "fuse.sshfs", "user@host:/srv");
         },
         Unfollowed::Nothing, true, true},
        {"a FUSE driver given a block device relative to its folder",
         [](FakeSystem& sys, const fs::path&) { return sys.mount(8, 208, "/", sys.point("blk"), "fuseblk", "sdn"); },
         Unfollowed::Nothing, true, true},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        addCard(sys);
        const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
        const std::string image = sys.image("card.img");
        const fs::path sdn = sys.add("sdn", 8, 208);
        const std::string point = c.make(sys, sdn);
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const auto expect = [&](bool known) { return known ? Holds::No : Holds::Unknown; };
        EXPECT_STREQ(holdsName(driveHoldsFolder(image, point, sys.roots())), holdsName(expect(c.imageKnown))) << c.label;
        EXPECT_STREQ(holdsName(driveHoldsFolder(sys.dev("sdk2"), point, sys.roots())), holdsName(expect(c.blockKnown)))
            << c.label;
        // The card's partition is mounted: what cannot be followed may be a view of it.
        const FolderHolding mounted = folderHolding(sys.dev("sdk1"), point, sys.roots());
        EXPECT_STREQ(holdsName(mounted.holds), holdsName(expect(c.what == Unfollowed::Nothing))) << c.label;
        // Where the rest answers, it still does.
        EXPECT_EQ(driveHoldsFolder(sys.dev("sdk1"), card, sys.roots()), Holds::Yes) << c.label;
        EXPECT_EQ(driveHoldsFolder(image, sys.path("save"), sys.roots()), Holds::No) << c.label;
        const DriveUse imageUse = driveUse(image, sys.roots());
        EXPECT_EQ(imageUse.known, c.imageKnown) << c.label;
        EXPECT_EQ(imageUse.inUse(), !c.imageKnown) << c.label;
        EXPECT_TRUE(driveUse(sys.dev("sdk1"), sys.roots()).inUse()) << c.label;
        const DriveUse blockUse = driveUse(sys.dev("sdk2"), sys.roots());
        EXPECT_EQ(blockUse.inUse(), !c.blockKnown) << c.label;
        // What stays unknown names what could not be followed, where, and why nothing else answered.
        for (const DriveUse* use : {&imageUse, &blockUse}) {
            if (use->known) continue;
            EXPECT_EQ(use->untold.what, c.what) << c.label;
            EXPECT_FALSE(use->untold.where.empty()) << c.label;
            const Unsettled why = c.what == Unfollowed::Loop ? Unsettled::Nothing : Unsettled::ClaimUnasked;
            EXPECT_EQ(use->untold.unsettled, why) << c.label;
        }
        if (c.what == Unfollowed::Source || c.what == Unfollowed::Layer) {
            EXPECT_EQ(mounted.untold.where, point) << c.label;
        }
    }
}

// The system's own answers: a process that holds the drive open (a FUSE driver or a virtual machine, in
// any mount namespace), sysfs's holders, active swap. Whose open files cannot be read leaves a FUSE mount
// that cannot be followed unknown, unless it was mounted by another user whose processes are seen.
TEST(DriveHoldsSystem, TheSystemsOwnAnswersHoldTheDrive) {
    struct Case {
        const char* label;
        std::function<void(FakeSystem&, const fs::path& sdm, const std::string& image)> make;
        bool imageUsed;
        bool blockUsed;  // sdm
    };
    const std::vector<Case> cases{
        {"nothing", [](FakeSystem&, const fs::path&, const std::string&) {}, false, false},
        {"ntfs-3g in another mount namespace holds the image open",
         [](FakeSystem& sys, const fs::path&, const std::string& image) { sys.holdOpen(4100, 5, image); }, true, false},
        {"a virtual machine holds the disk open",
         [](FakeSystem& sys, const fs::path&, const std::string&) { sys.holdOpen(4101, 9, sys.dev("sdm")); }, false, true},
        {"a process holds a partition of the disk open",
         [](FakeSystem& sys, const fs::path&, const std::string&) { sys.holdOpen(4102, 3, sys.dev("sdm1")); }, false, true},
        {"a process holds another disk and another file open",
         [](FakeSystem& sys, const fs::path&, const std::string&) {
             sys.holdOpen(4103, 3, sys.dev("sdk"));
             sys.holdOpen(4103, 4, sys.image("other.img"));
         },
         false, false},
        {"a device mapper holds the disk",
         [](FakeSystem& sys, const fs::path& sdm, const std::string&) { sys.holder(sdm, "dm-3"); }, false, true},
        {"a device mapper holds its partition",
         [](FakeSystem& sys, const fs::path& sdm, const std::string&) { sys.holder(sdm / "sdm1", "dm-3"); }, false, true},
        {"active swap on its partition", [](FakeSystem& sys, const fs::path&, const std::string&) { sys.swap(sys.dev("sdm1")); },
         false, true},
        {"active swap elsewhere", [](FakeSystem& sys, const fs::path&, const std::string&) { sys.swap(sys.dev("sdk2")); }, false,
         false},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        addCard(sys);
        const fs::path sdm = sys.add("sdm", 8, 192);
        sys.add("sdm1", 8, 193, sdm, 2048, 4096);
        const std::string image = sys.image("card.img");
        c.make(sys, sdm, image);
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const DriveUse imageUse = driveUse(image, sys.roots());
        const DriveUse blockUse = driveUse(sys.dev("sdm"), sys.roots());
        EXPECT_TRUE(imageUse.known && blockUse.known) << c.label;
        EXPECT_EQ(imageUse.inUse(), c.imageUsed) << c.label;
        EXPECT_EQ(blockUse.inUse(), c.blockUsed) << c.label;
        EXPECT_TRUE(blockUse.mounts.empty() && !blockUse.loopAttached) << c.label;
    }

    // A FUSE mount whose source names nothing: its driver's open files tell, where they can be read.
    struct Unseen {
        const char* label;
        std::string options;
        bool known;
    };
    const std::vector<Unseen> unseen{
        {"mounted by a user whose processes cannot be read", "rw,user_id=" + std::to_string(::getuid()), false},
        {"mounted by a user whose processes are all read", "rw,user_id=" + std::to_string(::getuid() + 1), true},
        {"mounted by a user it does not name", "rw", false},
    };
    for (const Unseen& u : unseen) {
        FakeSystem sys;
        addCard(sys);
        const std::string image = sys.image("card.img");
        const std::string point = sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory", u.options);
        sys.hiddenProcess(4200);
        const DriveUse use = driveUse(image, sys.roots());
        EXPECT_EQ(use.known, u.known) << u.label;
        EXPECT_EQ(driveHoldsFolder(image, point, sys.roots()), u.known ? Holds::No : Holds::Unknown) << u.label;
        if (!u.known) {
            EXPECT_EQ(use.untold.what, Unfollowed::Source) << u.label;
            EXPECT_EQ(use.untold.where, point) << u.label;
            EXPECT_EQ(use.untold.unsettled, Unsettled::OthersUnseen) << u.label;
        }
    }
}

// A drive whose file system is mounted, beside a FUSE mount whose source names nothing: that driver reads
// the drive only through a file it holds open on the drive's file systems, and a process holds the FUSE
// device open while it drives a mount. Another process's files there tell nothing of it.
TEST(DriveHoldsSystem, AFuseDriverThatNamesNothingReadsAMountedDriveOnlyThroughItsOpenFiles) {
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "this machine has no FUSE device";
    struct Case {
        const char* label;
        bool fuseDevice;  // the process drives a FUSE mount
        bool onDrive;     // it holds a file open on the file system mounted from the image
        bool known;
    };
    const std::vector<Case> cases{
        {"no process holds anything", false, false, true},
        {"a FUSE driver holds nothing on the drive", true, false, true},
        {"another process holds a file on the drive's file system", false, true, true},
        {"a FUSE driver holds a file on the drive's file system", true, true, false},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        addCard(sys);
        const std::string image = sys.image("card.img");
        const std::string ntfs = sys.mount(0, 96, "/", sys.point("ntfs3g"), "fuseblk", image, "rw,user_id=0");
        const int ntfsId = sys.lastMountId();
        const std::string memory = sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory",
                                             "rw,user_id=" + std::to_string(::getuid()));
        if (c.fuseDevice) sys.holdOpen(4300, 3, "/dev/fuse");
        if (c.onDrive) {
            sys.holdOpen(4300, 4, sys.path("mnt/ntfs3g/photo.jpg"));
            sys.fdInfo(4300, 4, ntfsId, 77);
        }
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const DriveUse use = driveUse(image, sys.roots());
        EXPECT_EQ(use.known, c.known) << c.label;
        ASSERT_EQ(use.mounts.size(), 1u) << c.label;
        EXPECT_EQ(use.mounts.front().mount.mountPoint, ntfs) << c.label;
        if (!c.known) {
            EXPECT_EQ(use.untold.where, memory) << c.label;
            EXPECT_EQ(use.untold.unsettled, Unsettled::DriveHeld) << c.label;
        }
        // A save into that mount is never settled by who holds what open.
        EXPECT_EQ(driveHoldsFolder(image, memory, sys.roots()), Holds::Unknown) << c.label;
    }
}

// A FUSE view of folders (bindfs, an encrypted vault's cipher folder, mergerfs's list) lies where those
// folders lie; a btrfs of several devices lies on each of them.
TEST(DriveHoldsViews, AFuseViewOfFoldersAndAFileSystemOfSeveralDevicesLieOnEachOfThem) {
    FakeSystem sys;
    addCard(sys);
    const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
    fs::create_directories(card + "/DCIM");
    fs::create_directories(card + "/vault");
    fs::create_directories(sys.path("home/a"));
    const std::string bind = sys.mount(0, 120, "/", sys.point("bindfs"), "fuse.bindfs", card + "/DCIM", "rw,user_id=0");
    const std::string vault = sys.mount(0, 121, "/", sys.point("plain"), "fuse.gocryptfs", card + "/vault");
    const std::string merged = sys.mount(0, 122, "/", sys.point("merged"), "fuse.mergerfs", sys.path("home/a") + ":" + card);
    const std::string moded = sys.mount(0, 123, "/", sys.point("moded"), "fuse.mergerfs", card + "=RW:" + sys.path("home/a") + "=RO");
    const std::string home = sys.mount(0, 124, "/", sys.point("home"), "fuse.bindfs", sys.path("home/a"));
    // mergerfs names its branches by their bare names unless told otherwise: nothing to follow.
    const std::string bare = sys.mount(0, 125, "/", sys.point("bare"), "fuse.mergerfs", "a:card");
    // A btrfs over two disks, mounted from the other one.
    const fs::path sdp = sys.add("sdp", 8, 240);
    const fs::path sdq = sys.add("sdq", 8, 224);
    sys.btrfs("6f1c", {sdp, sdq});
    const std::string btrfs = sys.mount(0, 60, "/", sys.point("btrfs"), "btrfs", sys.dev("sdp"));
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    struct Row {
        const char* label;
        std::string drive;
        std::string folder;
        Holds holds;
    };
    const std::vector<Row> rows{
        {"bindfs of a card folder", sys.dev("sdk1"), bind + "/x", Holds::Yes},
        {"bindfs of a card folder, the whole card", sys.dev("sdk"), bind, Holds::Yes},
        {"an encrypted vault whose cipher folder is on the card", sys.dev("sdk1"), vault + "/new/file", Holds::Yes},
        {"mergerfs with the card as a branch", sys.dev("sdk1"), merged, Holds::Yes},
        {"mergerfs with branch modes", sys.dev("sdk1"), moded, Holds::Yes},
        {"bindfs of a folder elsewhere", sys.dev("sdk1"), home, Holds::No},
        {"mergerfs of bare names, the card mounted", sys.dev("sdk1"), bare, Holds::Unknown},
        {"mergerfs of bare names, a partition nobody uses", sys.dev("sdk2"), bare, Holds::No},
        {"bindfs of a card folder, the card's other partition", sys.dev("sdk2"), bind, Holds::No},
        {"btrfs, the device it names", sys.dev("sdp"), btrfs, Holds::Yes},
        {"btrfs, the device it does not name", sys.dev("sdq"), btrfs, Holds::Yes},
        {"btrfs, another disk", sys.dev("sdk2"), btrfs, Holds::No},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(holdsName(driveHoldsFolder(row.drive, row.folder, sys.roots())), holdsName(row.holds)) << row.label;
    const DriveUse use = driveUse(sys.dev("sdk1"), sys.roots());
    std::set<std::string> points;
    for (const UsedMount& used : use.mounts) points.insert(used.mount.mountPoint);
    EXPECT_EQ(points, (std::set<std::string>{card, bind, vault, merged, moded}));
    EXPECT_TRUE(driveUse(sys.dev("sdq"), sys.roots()).inUse());
}

// A sysfs that shows no disk is hidden, not empty; a block device that it does not show cannot be
// followed. An image file needs no entry of its own.
TEST(DriveHoldsUnsure, ASysfsThatDoesNotShowTheDriveIsUnknown) {
    FakeSystem sys;
    addCard(sys);
    const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
    const std::string image = sys.image("card.img");
    sys.backing(sys.add("loop3", 7, 3), image);
    sys.add("sdm", 8, 192);
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    ASSERT_TRUE(driveUse(image, sys.roots()).loopAttached);

    fs::remove(sys.path("sys/block/sdk"));
    EXPECT_STREQ(holdsName(driveHoldsFolder(sys.dev("sdk1"), card, sys.roots())), "Unknown");
    EXPECT_STREQ(holdsName(driveHoldsFolder(sys.dev("sdk"), sys.path("save"), sys.roots())), "Unknown");
    for (const std::string& drive : {sys.dev("sdk1"), sys.dev("sdk")}) {
        // The name resolves to a block device; it is sysfs that does not show it.
        const DriveUse use = driveUse(drive, sys.roots());
        EXPECT_FALSE(use.known) << drive;
        EXPECT_EQ(use.untold.what, Unfollowed::DriveHidden) << drive;
        EXPECT_EQ(use.untold.where, drive) << drive;
    }
    EXPECT_TRUE(driveUse(sys.dev("sdm"), sys.roots()).known);
    EXPECT_TRUE(driveUse(image, sys.roots()).known);
    EXPECT_TRUE(driveUse(image, sys.roots()).loopAttached);

    // Nothing listed: the loop device reading the image cannot be seen.
    fs::remove_all(sys.path("sys/block"));
    fs::create_directory(sys.path("sys/block"));
    for (const std::string& drive : {image, sys.dev("sdm"), sys.dev("sdk1")}) {
        EXPECT_STREQ(holdsName(driveHoldsFolder(drive, card, sys.roots())), "Unknown") << drive;
        const DriveUse use = driveUse(drive, sys.roots());
        EXPECT_FALSE(use.known) << drive;
        EXPECT_TRUE(use.inUse()) << drive;
    }
}

// An image file in a folder of its own holds no folder beside it, and nothing holds a folder of a drive
// that is not there; over the test's own system, so the machine's other mounts do not count.
TEST(DriveHoldsHere, AnImageFileHoldsNoFolderBesideIt) {
    const kv::test::IdleSystem sys;
    const fs::path dir = fs::temp_directory_path() / ("kv_holds_" + std::to_string(::getpid()));
    fs::create_directories(dir / "save");
    std::ofstream(dir / "card.img") << "image";
    const SystemRoots roots = sys.roots();
    EXPECT_EQ(driveHoldsFolder((dir / "card.img").string(), (dir / "save").string(), roots), Holds::No);
    EXPECT_EQ(driveHoldsFolder((dir / "card.img").string(), (dir / "save" / "not" / "yet").string(), roots), Holds::No);
    EXPECT_EQ(driveHoldsFolder((dir / "missing.img").string(), (dir / "save").string(), roots), Holds::No);
    const DriveUse use = driveUse((dir / "card.img").string(), roots);
    EXPECT_TRUE(use.known);
    EXPECT_FALSE(use.inUse());
    fs::remove_all(dir);
}

// A name the rule cannot resolve (a relative one: relative to which folder?, or one that leads round a
// loop of links) may name any drive, so who uses it cannot be told; an absolute name of nothing still
// names no drive.
TEST(DriveHoldsNames, ANameThatCannotBeResolvedIsUntoldNeverFree) {
    FakeSystem sys;
    addCard(sys);
    const std::string image = sys.image("card.img");
    sys.backing(sys.add("loop3", 7, 3), image);
    const std::string point = sys.mount(7, 3, "/", sys.point("img"), "ext4", sys.dev("loop3"));
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    const std::string round = sys.path("round.img");
    fs::create_symlink("round.img", round);
    for (const std::string& name : {std::string("x/card.img"), std::string("card.img"), std::string("./card.img"), round}) {
        const DriveUse use = driveUse(name, sys.roots());
        EXPECT_FALSE(use.known) << name;
        EXPECT_TRUE(use.inUse()) << name;
        EXPECT_FALSE(use.object) << name;
        EXPECT_EQ(use.untold.what, Unfollowed::DriveUnresolved) << name;
        EXPECT_EQ(use.untold.where, name) << name;
        EXPECT_STREQ(holdsName(driveHoldsFolder(name, point + "/new", sys.roots())), "Unknown") << name;
    }
    const DriveUse named = driveUse(image, sys.roots());
    EXPECT_TRUE(named.known && named.loopAttached);
    EXPECT_EQ(driveHoldsFolder(image, point + "/new", sys.roots()), Holds::Yes);
    const DriveUse missing = driveUse(sys.path("missing.img"), sys.roots());
    EXPECT_TRUE(missing.known);
    EXPECT_FALSE(missing.inUse());
    EXPECT_FALSE(missing.object);
}

// A process that holds the drive through a memory map alone (its descriptor closed) uses it: the walk of
// the processes reads each one's maps, a file by device and inode, a mapped device node by its kernel name.
TEST(DriveHoldsSystem, AProcessHoldingTheDriveThroughAMapUsesIt) {
    FakeSystem sys;
    addCard(sys);
    const fs::path sdm = sys.add("sdm", 8, 192);
    sys.add("sdm1", 8, 193, sdm, 2048, 4096);
    const std::string image = sys.image("card.img");
    const std::string other = sys.image("other.img");
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    struct stat imageInfo {};
    struct stat otherInfo {};
    ASSERT_EQ(::stat(image.c_str(), &imageInfo), 0);
    ASSERT_EQ(::stat(other.c_str(), &otherInfo), 0);
    sys.mapped(4500, imageInfo.st_dev, imageInfo.st_ino, image + " (deleted)");
    sys.mapped(4501, makedev(0, 5), 311, sys.dev("sdm1"));  // the node lies on the device folder's file system
    sys.mapped(4502, otherInfo.st_dev, otherInfo.st_ino, other);
    const DriveUse imageUse = driveUse(image, sys.roots());
    EXPECT_TRUE(imageUse.known);
    EXPECT_EQ(imageUse.openedBy, std::vector<int>{4500});
    const DriveUse diskUse = driveUse(sys.dev("sdm"), sys.roots());
    EXPECT_EQ(diskUse.openedBy, std::vector<int>{4501});
    EXPECT_TRUE(driveUse(sys.dev("sdk"), sys.roots()).openedBy.empty());
}

// Nothing below a FUSE mount is looked at: what lies there is known from the mount table, so a stopped
// driver cannot hang the rule. Here the folder below a FUSE mount point is a link to another card's folder,
// which only a look below the mount point could follow; and a process of another mount namespace holds a
// file of a FUSE mount there, known by fdinfo's mount and inode, its link never followed.
TEST(DriveHoldsFuse, NothingBelowAFuseMountIsLookedAt) {
    FakeSystem sys;
    addCard(sys);
    const std::string card2 = sys.mount(8, 162, "/", sys.point("card2"), "ext4", sys.dev("sdk2"));
    fs::create_directories(card2 + "/DCIM");
    const std::string memory = sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory");
    fs::create_directory_symlink(card2 + "/DCIM", memory + "/DCIM");
    const std::string view = sys.mount(0, 130, "/", sys.point("view"), "fuse.bindfs", memory + "/DCIM");
    const std::string image = sys.image("card.img");
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    const DriveUse use = driveUse(sys.dev("sdk2"), sys.roots());
    std::set<std::string> points;
    for (const UsedMount& used : use.mounts) points.insert(used.mount.mountPoint);
    EXPECT_EQ(points, std::set<std::string>{card2}) << "the view lies on the FUSE mount, as the table says";
    EXPECT_NE(driveHoldsFolder(sys.dev("sdk2"), view, sys.roots()), Holds::Yes);
    EXPECT_EQ(driveHoldsFolder(sys.dev("sdk1"), memory + "/DCIM/new", sys.roots()), Holds::No);

    sys.otherNamespace(4600, "500 1 0:99 / /srv/share rw - fuse.sshfs host:/srv rw\n");
    sys.holdOpen(4600, 3, image);
    sys.fdInfo(4600, 3, 500, 77);
    EXPECT_TRUE(driveUse(image, sys.roots()).openedBy.empty()) << "the sshfs file of the other namespace";
    sys.holdOpen(4601, 3, image);
    EXPECT_EQ(driveUse(image, sys.roots()).openedBy, std::vector<int>{4601});
}

// A mergerfs pool that names its branches by their bare names may show folders of any mounted file system:
// its driver holds nothing open while it does, so a mounted card cannot be told free. A card nobody mounted
// is shown by no view.
TEST(DriveHoldsViews, APoolOfBareBranchNamesLeavesAMountedCardUntold) {
    FakeSystem sys;
    addCard(sys);
    const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
    const std::string pool = sys.mount(0, 125, "/", sys.point("pool"), "fuse.mergerfs", "DCIM:home");
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    const DriveUse mounted = driveUse(sys.dev("sdk1"), sys.roots());
    EXPECT_FALSE(mounted.known);
    EXPECT_EQ(mounted.untold.what, Unfollowed::Source);
    EXPECT_EQ(mounted.untold.where, pool);
    EXPECT_EQ(mounted.untold.unsettled, Unsettled::DriveHeld);
    EXPECT_TRUE(driveUse(sys.dev("sdk2"), sys.roots()).known);
    EXPECT_EQ(driveHoldsFolder(sys.dev("sdk1"), pool, sys.roots()), Holds::Unknown);
}

// Every mount that cannot be followed is weighed, wherever the table lists it: a FUSE tool that names itself,
// settled by its driver's open files, hides no pool of bare branch names listed after it, and the box names
// the pool in either order. A folder on an overlay whose upper layer lies on such a tool and whose work
// folder cannot be found is weighed for both.
TEST(DriveHoldsViews, AMountSettledFirstHidesNoMountThatCannotBeSettled) {
    for (const bool poolFirst : {false, true}) {
        const std::string order = poolFirst ? "the pool listed first" : "the tool listed first";
        FakeSystem sys;
        addCard(sys);
        const std::string card = sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
        fs::create_directories(card + "/DCIM");
        std::string memory;
        std::string pool;
        for (int line = 0; line < 2; ++line) {
            if ((line == 0) == poolFirst) pool = sys.mount(0, 125, "/", sys.point("pool"), "fuse.mergerfs", "DCIM:home");
            else memory = sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory");
        }
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        EXPECT_TRUE(untoldAs(driveUse(sys.dev("sdk1"), sys.roots()), {Unfollowed::Source, pool, Unsettled::DriveHeld})) << order;
        const WipePlan plan = planWipe(sys.dev("sdk1"), sys.roots());
        EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(WipeWay::Untellable)) << order;
        EXPECT_EQ(plan.untold.where, pool) << order;
        // A partition nobody mounted is shown by neither.
        const DriveUse other = driveUse(sys.dev("sdk2"), sys.roots());
        EXPECT_TRUE(other.known && !other.inUse()) << order;
        // A save into the tool's mount is never settled by who holds what open.
        const FolderHolding into = folderHolding(sys.dev("sdk1"), memory + "/saved", sys.roots());
        EXPECT_EQ(into.holds, Holds::Unknown) << order;
        EXPECT_EQ(into.untold.where, memory) << order;
    }

    FakeSystem sys;
    addCard(sys);
    sys.add("sdm", 8, 192);
    const std::string memory = sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory");
    const std::string merged = sys.mount(0, 90, "/", sys.point("merged"), "overlay", "overlay",
                                         "rw,lowerdir=/,upperdir=" + memory + "/up,workdir=" + sys.path("gone/work"));
    const std::string image = sys.image("card.img");
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    // The disk's exclusive claim cannot be asked here: the work folder may lie on it.
    const FolderHolding onDisk = folderHolding(sys.dev("sdm"), merged + "/saved", sys.roots());
    EXPECT_EQ(onDisk.holds, Holds::Unknown);
    EXPECT_EQ(onDisk.untold.what, Unfollowed::Layer);
    EXPECT_EQ(onDisk.untold.where, merged);
    EXPECT_EQ(onDisk.untold.unsettled, Unsettled::ClaimUnasked);
    const DriveUse disk = driveUse(sys.dev("sdm"), sys.roots());
    EXPECT_FALSE(disk.known);
    EXPECT_EQ(disk.untold.where, merged);
    // An image nobody holds lies under neither.
    EXPECT_EQ(folderHolding(image, merged + "/saved", sys.roots()).holds, Holds::No);
    EXPECT_TRUE(driveUse(image, sys.roots()).known);
}

// What cannot be followed is weighed for the mount it was met on, not by what and where alone: an overlay
// whose upper layer is not found, untold for a disk whose exclusive claim cannot be asked (as for a normal
// user), stays untold with a mergerfs view of folders that are not found mounted on the same folder, which
// its driver settles, whichever of the two the table lists first.
TEST(DriveHoldsViews, WhatCannotBeFollowedIsWeighedForTheMountItCameFrom) {
    for (const bool viewFirst : {false, true}) {
        const std::string order = viewFirst ? "the view listed first" : "the overlay listed first";
        FakeSystem sys;
        sys.add("sdm", 8, 192);
        const std::string x = sys.point("x");
        for (int line = 0; line < 2; ++line) {
            if ((line == 0) == viewFirst)
                sys.mount(0, 122, "/", x, "fuse.mergerfs", sys.path("gone/a") + ":" + sys.path("gone/b"), "rw,user_id=1000");
            else
                sys.mount(0, 90, "/", x, "overlay", "overlay",
                          "rw,lowerdir=/,upperdir=" + sys.path("gone/upper") + ",workdir=" + sys.path("gone/work"));
        }
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        EXPECT_TRUE(untoldAs(driveUse(sys.dev("sdm"), sys.roots()), {Unfollowed::Layer, x, Unsettled::ClaimUnasked})) << order;
        EXPECT_EQ(static_cast<int>(planWipe(sys.dev("sdm"), sys.roots()).way), static_cast<int>(WipeWay::Untellable)) << order;
    }
}

// A process of a mount namespace whose table cannot be read holds files that cannot be placed on any file
// system without perhaps asking a FUSE driver there: any of them may be the drive, so a drive nobody is seen
// holding is untold, never free. What it holds that can be placed still is: sockets and pipes (no file
// system's), a file of a mount of this table (mount ids are the kernel's, across namespaces), a device node
// by its kernel name.
TEST(DriveHoldsSystem, AProcessOfANamespaceWhoseTableCannotBeReadLeavesTheUseUntold) {
    struct Case {
        const char* label;
        std::function<void(FakeSystem&, const std::string& image, const std::string& other)> holds;  // by process 4800
        bool placedWithoutTable;
        std::vector<int> imageOpenedBy;
        std::vector<int> diskOpenedBy;  // sdm's
    };
    const auto byRootMount = [](FakeSystem& sys, int fd, const std::string& file) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        sys.holdOpen(4800, fd, file);
        sys.fdInfo(4800, fd, 20, info.st_ino);  // the made-up table's first line: the test folder's file system
    };
    const std::vector<Case> cases{
        {"the card image", [](FakeSystem& sys, const std::string& image, const std::string&) { sys.holdOpen(4800, 3, image); },
         false, {4800}, {}},
        {"another file", [](FakeSystem& sys, const std::string&, const std::string& other) { sys.holdOpen(4800, 3, other); },
         false, {}, {}},
        {"a socket and a pipe",
         [](FakeSystem& sys, const std::string&, const std::string&) {
             sys.holdOpen(4800, 3, "socket:[73311]");
             sys.holdOpen(4800, 4, "pipe:[73312]");
         },
         true, {}, {}},
        {"another file, on a mount of this table",
         [&](FakeSystem& sys, const std::string&, const std::string& other) { byRootMount(sys, 3, other); }, true, {}, {}},
        {"the card image, on a mount of this table",
         [&](FakeSystem& sys, const std::string& image, const std::string&) { byRootMount(sys, 3, image); }, true, {4800}, {}},
        {"a disk by its kernel name",
         [](FakeSystem& sys, const std::string&, const std::string&) { sys.holdOpen(4800, 3, sys.dev("sdm")); }, true, {},
         {4800}},
    };
    for (const bool unreadable : {true, false}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.label) + (unreadable ? ", its table unreadable" : ", its table read");
            FakeSystem sys;
            addCard(sys);
            sys.add("sdm", 8, 192);
            const std::string image = sys.image("card.img");
            const std::string other = sys.image("other.img");
            sys.otherNamespace(4800, "500 1 0:99 / /srv rw - ext4 /dev/vdb rw\n");
            if (unreadable) fs::remove(sys.path("proc/4800/mountinfo"));
            c.holds(sys, image, other);
            ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
            const DriveUse use = driveUse(image, sys.roots());
            const WipePlan plan = planWipe(image, sys.roots());
            if (!unreadable || c.placedWithoutTable) {
                EXPECT_TRUE(use.known) << label;
                EXPECT_EQ(use.openedBy, c.imageOpenedBy) << label;
                const WipeWay way = c.imageOpenedBy.empty() ? WipeWay::Overwrite : WipeWay::InUse;
                EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(way)) << label;
                EXPECT_EQ(driveUse(sys.dev("sdm"), sys.roots()).openedBy, c.diskOpenedBy) << label;
                continue;
            }
            EXPECT_FALSE(use.known) << label;
            EXPECT_TRUE(use.inUse()) << label;
            EXPECT_EQ(use.untold.what, Unfollowed::System) << label;
            EXPECT_EQ(use.untold.where, sys.path("proc/4800/mountinfo")) << label;
            EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(WipeWay::Untellable)) << label;
            EXPECT_EQ(plan.untold.where, sys.path("proc/4800/mountinfo")) << label;
        }
    }
    // Nor is an image free where the processes cannot be listed at all.
    FakeSystem sys;
    addCard(sys);
    const std::string image = sys.image("card.img");
    SystemRoots roots = sys.roots();
    roots.proc = sys.path("no-proc");
    const DriveUse use = driveUse(image, roots);
    EXPECT_FALSE(use.known);
    EXPECT_EQ(use.untold.what, Unfollowed::System);
    EXPECT_EQ(use.untold.where, roots.proc);
}

// One decision keeps the mount tables of so many namespaces: past that, a process of a namespace more is one
// whose table cannot be had, and an image nobody is seen holding is untold, never free.
TEST(DriveHoldsSystem, MoreNamespacesThanADecisionKeepsLeaveTheUseUntold) {
    struct Case {
        int namespaces;
        bool known;
    };
    for (const Case& c : {Case{64, true}, Case{4200, false}}) {
        FakeSystem sys;
        addCard(sys);
        const std::string image = sys.image("card.img");
        const std::string other = sys.image("other.img");
        for (int i = 0; i < c.namespaces; ++i) {
            sys.otherNamespace(20000 + i, "500 1 0:99 / /srv rw - ext4 /dev/vdb rw\n", 4026600000UL + static_cast<unsigned long>(i));
            sys.holdOpen(20000 + i, 3, other);
        }
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const DriveUse use = driveUse(image, sys.roots());
        EXPECT_EQ(use.known, c.known) << c.namespaces;
        EXPECT_EQ(use.inUse(), !c.known) << c.namespaces;
        if (!c.known) {
            EXPECT_EQ(use.untold.what, Unfollowed::Limit) << c.namespaces;
            EXPECT_EQ(use.untold.where.rfind(sys.roots().proc + "/", 0), 0u) << use.untold.where;
        }
    }
}

// One decision reads the processes once: a wipe plan that asks about the drive and about every system folder
// (one of them on a FUSE mount that cannot be followed, so its verdict asks the processes too) opens each
// process's maps one time.
TEST(DriveHoldsSurvey, ADecisionReadsTheProcessesOnce) {
    FakeSystem sys;
    addCard(sys);
    const std::string image = sys.image("card.img");
    sys.mount(0, 97, "/", "/usr", "fuse", "Memory");
    const std::string other = sys.image("other.img");
    sys.holdOpen(4700, 3, other);
    struct stat info {};
    ASSERT_EQ(::stat(other.c_str(), &info), 0);
    sys.mapped(4700, info.st_dev, info.st_ino, other);
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, sys.path("proc/4700").c_str(), IN_OPEN), 0);
    const auto mapsOpened = [&] {
        int opened = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == "maps") ++opened;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opened;
    };
    EXPECT_EQ(planWipe(image, sys.roots()).way, WipeWay::Overwrite);
    EXPECT_EQ(mapsOpened(), 1) << "a wipe plan";
    EXPECT_EQ(folderHolding(image, "/usr/share", sys.roots()).holds, Holds::No);
    EXPECT_EQ(mapsOpened(), 1) << "a folder check";
    ::close(watch);
}

// A system of many processes is read by several threads: each process is seen once, whichever share of the
// walk it fell in, and the holders are named in the order /proc lists them whatever thread read them.
TEST(DriveHoldsSystem, ManyProcessesAreEachSeenOnce) {
    FakeSystem sys;
    addCard(sys);
    const std::string image = sys.image("card.img");
    const std::string other = sys.image("other.img");
    ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
    struct stat imageInfo {};
    ASSERT_EQ(::stat(image.c_str(), &imageInfo), 0);
    constexpr int kFirst = 10000;
    constexpr int kProcesses = 800;
    const std::set<int> holders{kFirst, kFirst + 31, kFirst + 32, kFirst + 777, kFirst + kProcesses - 1};
    for (int pid = kFirst; pid < kFirst + kProcesses; ++pid) {
        sys.holdOpen(pid, 3, other);
        if (holders.count(pid) != 0 && pid % 2 == 0) sys.holdOpen(pid, 4, image);
        else if (holders.count(pid) != 0) sys.mapped(pid, imageInfo.st_dev, imageInfo.st_ino, image);
    }
    std::vector<int> listed;
    for (const auto& entry : fs::directory_iterator(sys.roots().proc))
        if (const std::string name = entry.path().filename().string(); holders.count(std::atoi(name.c_str())) != 0)
            listed.push_back(std::atoi(name.c_str()));
    const DriveUse use = driveUse(image, sys.roots());
    EXPECT_TRUE(use.known);
    EXPECT_EQ(use.openedBy, listed);
}

}  // namespace
}  // namespace kv::platform
