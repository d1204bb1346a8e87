// The running system's folders and how a whole drive may be wiped: what neither the engine's wipe nor the
// window's tools page may touch, and the way each one decides alike for a card nobody uses, a card whose
// own file system is mounted, its image or a second loop device of it, a card holding the program, and a
// system whose mount table or sysfs cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_system.h"
#include "platform/drive_guard.h"
#include "own_mounts.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using test::commandOutput;
using test::ScopedEnv;
using test::TempDir;
using test::UndoCommands;
using test::ownMountNamespace;

// A 16 MiB image file made by `mkfs` (the command before the file's name); empty when it cannot be made.
std::string madeImage(const TempDir& dir, const std::string& name, const std::string& mkfs) {
    const std::string image = dir / name;
    { std::ofstream(image, std::ios::binary).close(); }
    fs::resize_file(image, 16 << 20);
    return std::system((mkfs + " '" + image + "' >/dev/null 2>&1").c_str()) == 0 ? image : std::string();
}

// A loop device reading `image`, detached by `undo`; empty when none could be set up.
std::string attachedLoop(const std::string& image, UndoCommands& undo) {
    const std::string loop = commandOutput("losetup --find --show '" + image + "'");
    if (!loop.empty()) undo.commands.push_back("losetup --detach " + loop);
    return loop;
}

// How a drive this test just made is wiped once nothing else on the machine holds it. The tests beside this
// one read, mount and detach loop devices of their own, and the machine's processes come and go: one of them
// may hold a fresh device for a moment. Asked again for up to five seconds; what still holds it is said.
testing::AssertionResult wipedWhole(const std::string& drive) {
    WipePlan plan = planWipe(drive);
    for (int wait = 0; wait < 50 && plan.way != WipeWay::Overwrite; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        plan = planWipe(drive);
    }
    if (plan.way == WipeWay::Overwrite) return testing::AssertionSuccess();
    const DriveUse use = driveUse(drive);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << drive << " is not overwritten (way " << static_cast<int>(plan.way) << "): known " << use.known
            << ", mounts " << use.mounts.size() << ", loop " << use.loopAttached << ", busy " << use.busy
            << ", holders " << use.holders.size() << ", untold " << static_cast<int>(use.untold.what) << " "
            << use.untold.where;
    for (const int pid : use.openedBy)
        failure << ", held by " << pid << " (" << commandOutput("tr '\\0' ' ' </proc/" + std::to_string(pid) + "/cmdline") << ")";
    return failure;
}

TEST(SystemFolders, TheSystemsFoldersAndWhatIsMountedBelowThem) {
    const ScopedEnv program("KELVANE_PROGRAM_DIR", std::string("/opt/kelvane/bin"));
    const std::vector<std::string> folders = systemFolders();
    for (const char* folder : {"/", "/boot", "/efi", "/etc", "/home", "/opt", "/root", "/srv", "/usr", "/var",
                               "/opt/kelvane/bin"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end()) << folder;
    for (const char* system : {"/", "/boot", "/boot/efi", "/efi", "/usr", "/usr/local", "/var/lib/x", "/etc",
                               "/home", "/opt", "/srv", "/root", "/opt/kelvane/bin"})
        EXPECT_TRUE(isSystemMountPoint(system)) << system;
    for (const char* removable : {"/media/user/CARD", "/mnt/card", "/run/media/u/SD", "/home/user/card", "/usrx",
                                  "/opt/card", "/efi/x", "/bootx", ""})
        EXPECT_FALSE(isSystemMountPoint(removable)) << removable;
}

// Where the mount table or sysfs cannot be read, nothing can be told: the wipe is refused as untellable.
// The image and the system are the test's own, so what the machine has mounted does not count.
TEST(PlanWipe, WhatCannotBeToldIsNotWiped) {
    const kv::test::IdleSystem sys;
    TempDir dir;
    const std::string image = dir / "card.img";
    std::ofstream(image) << "card";
    EXPECT_EQ(planWipe(image, sys.roots()).way, WipeWay::Overwrite) << "an image nobody uses";
    EXPECT_EQ(driveHoldsSystem(image, sys.roots()), Holds::No);
    SystemRoots noTable = sys.roots();
    noTable.mountTable = dir / "no-mountinfo";
    SystemRoots noSys = sys.roots();
    noSys.sys = dir / "no-sys";
    // A relative name names a file of no known folder: it may be any drive.
    const WipePlan relative = planWipe("card.img", sys.roots());
    EXPECT_EQ(relative.way, WipeWay::Untellable);
    EXPECT_EQ(relative.untold.what, Unfollowed::DriveUnresolved);
    EXPECT_EQ(relative.untold.where, "card.img");
    EXPECT_FALSE(relative.object);
    for (const SystemRoots& roots : {noTable, noSys}) {
        EXPECT_EQ(planWipe(image, roots).way, WipeWay::Untellable) << roots.mountTable << " " << roots.sys;
        EXPECT_EQ(driveHoldsSystem(image, roots), Holds::Unknown) << roots.mountTable << " " << roots.sys;
    }
}

// A card image with an ext4 file system, mounted by the kernel through a loop device: the loop device is
// the card itself, mounted whole, so only its free space may be wiped; its image and a second loop device
// of it are in use by that mount; and a card that holds the program's folder is the system's. Real loop
// devices and a real mount: the rule reads the machine's own system, and only root can make them; the
// machine's mounts that the rule cannot follow are taken away in a mount namespace of the test's own.
TEST(PlanWipe, AMountedCardIsWipedOnlyThroughItsOwnFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    ASSERT_TRUE(ownMountNamespace()) << "the machine's mounts would be taken away for every process";
    TempDir dir;
    const std::string image = madeImage(dir, "card.img", "mkfs.ext4 -F -q");
    if (image.empty()) GTEST_SKIP() << "mkfs.ext4 is needed";
    UndoCommands undo;
    const std::string loop = attachedLoop(image, undo);
    ASSERT_FALSE(loop.empty());
    const std::string point = dir / "card";
    fs::create_directories(point);
    ASSERT_EQ(std::system(("mount -t ext4 " + loop + " '" + point + "'").c_str()), 0);
    undo.commands.push_back("umount '" + point + "' || umount -l '" + point + "'");
    if (const std::string untold = test::withoutMountsTheRuleCannotFollow(loop, {point}); !untold.empty())
        GTEST_SKIP() << "the machine's " << untold << " leaves the card untold and cannot be taken away";
    struct Row {
        const char* label;
        std::string drive;
        WipeWay way;
    };
    const auto expect = [&](const Row& row) {
        const WipePlan plan = planWipe(row.drive);
        EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(row.way)) << row.label;
        EXPECT_EQ(plan.root, row.way == WipeWay::FreeSpace ? point : "") << row.label;
        EXPECT_EQ(driveHoldsSystem(row.drive), Holds::No) << row.label;
    };
    expect({"the loop device mounted whole", loop, WipeWay::FreeSpace});
    expect({"its image file", image, WipeWay::InUse});
    // A second loop device of the image: it reads what the mount uses, and the first one is no longer
    // used by its own file system alone.
    const std::string second = attachedLoop(image, undo);
    ASSERT_FALSE(second.empty());
    const Row rows[] = {
        {"a second loop device of the image", second, WipeWay::InUse},
        {"the mounted loop device, read by a second one", loop, WipeWay::InUse},
        {"its image file, read by two loop devices", image, WipeWay::InUse},
    };
    for (const Row& row : rows) expect(row);
    // The program run from the card: the card is the system's, however it is given.
    fs::create_directories(point + "/bin");
    const ScopedEnv program("KELVANE_PROGRAM_DIR", point + "/bin");
    for (const Row& row : rows) {
        EXPECT_EQ(planWipe(row.drive).way, WipeWay::HoldsSystem) << row.label << " holding the program";
        EXPECT_EQ(driveHoldsSystem(row.drive), Holds::Yes) << row.label << " holding the program";
    }
}

// The way a wipe goes, over a made-up system: a mount elsewhere that cannot be followed leaves a free image
// to be overwritten, and says what could not be followed where a loop device may read the drive; a process
// holding the drive open, and a device mapper over a card whose own file system is mounted whole, are in
// the way.
TEST(PlanWipe, TheSystemsOwnAnswersDecideWhatTheMountTableCannot) {
    struct Case {
        const char* label;
        std::function<void(kv::test::FakeSystem&, const std::string& image)> make;
        WipeWay imageWay;
        WipeWay cardWay;  // the card's partition, its own file system mounted whole
        Unfollowed what;
    };
    const std::vector<Case> cases{
        {"nothing else", [](kv::test::FakeSystem&, const std::string&) {}, WipeWay::Overwrite, WipeWay::FreeSpace,
         Unfollowed::Nothing},
        {"a FUSE tool that names itself",
         [](kv::test::FakeSystem& sys, const std::string&) { sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory"); },
         WipeWay::Overwrite, WipeWay::FreeSpace, Unfollowed::Nothing},
        {"squashfuse on a relative path",
         [](kv::test::FakeSystem& sys, const std::string&) {
             sys.mount(0, 95, "/", sys.point("squash"), "fuse.squashfuse", "rel/a.sqfs");
         },
         WipeWay::Overwrite, WipeWay::FreeSpace, Unfollowed::Nothing},
        {"squashfuse on a relative path, its driver holding a file of the card",
         [](kv::test::FakeSystem& sys, const std::string&) {
             sys.mount(0, 95, "/", sys.point("squash"), "fuse.squashfuse", "rel/a.sqfs");
             sys.holdOpen(4301, 3, "/dev/fuse");
             sys.holdOpen(4301, 4, sys.point("card") + "/DCIM/100CARD/IMG_0001.JPG");
             sys.fdInfo(4301, 4, 21, 12);  // the card's own mount, the first line after the root's
         },
         WipeWay::Overwrite, WipeWay::InUse, Unfollowed::Nothing},  // what is known to use it is said
        {"a mergerfs pool of bare branch names, which may show the card's folders",
         [](kv::test::FakeSystem& sys, const std::string&) {
             sys.mount(0, 97, "/", sys.point("pool"), "fuse.mergerfs", "DCIM:photos");
         },
         WipeWay::Overwrite, WipeWay::Untellable, Unfollowed::Source},
        {"an overlay this user cannot read",
         [](kv::test::FakeSystem& sys, const std::string&) {
             sys.mount(0, 96, "/", sys.point("ovl"), "overlay", "overlay", "rw,lowerdir=/,upperdir=" + sys.path("no/up"));
         },
         WipeWay::Overwrite, WipeWay::Untellable, Unfollowed::Layer},
        {"a loop device whose file is gone",
         [](kv::test::FakeSystem& sys, const std::string&) { sys.backing(sys.add("loop7", 7, 7), sys.path("gone.img")); },
         WipeWay::Untellable, WipeWay::Untellable, Unfollowed::Loop},
        {"a process holding the image open",
         [](kv::test::FakeSystem& sys, const std::string& image) { sys.holdOpen(4300, 7, image); }, WipeWay::InUse,
         WipeWay::FreeSpace, Unfollowed::Nothing},
        {"a device mapper over the card",
         [](kv::test::FakeSystem& sys, const std::string&) { sys.holder(sys.path("sys/block/sdk/sdk1"), "dm-4"); },
         WipeWay::Overwrite, WipeWay::InUse, Unfollowed::Nothing},
    };
    for (const Case& c : cases) {
        kv::test::FakeSystem sys;
        const fs::path sdk = sys.add("sdk", 8, 160);
        sys.add("sdk1", 8, 161, sdk, 2048, 8192);
        sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
        const std::string image = sys.image("card.img");
        c.make(sys, image);
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const WipePlan imagePlan = planWipe(image, sys.roots());
        const WipePlan cardPlan = planWipe(sys.dev("sdk1"), sys.roots());
        EXPECT_EQ(static_cast<int>(imagePlan.way), static_cast<int>(c.imageWay)) << c.label;
        EXPECT_EQ(static_cast<int>(cardPlan.way), static_cast<int>(c.cardWay)) << c.label;
        for (const WipePlan* plan : {&imagePlan, &cardPlan}) {
            if (plan->way != WipeWay::Untellable) continue;
            EXPECT_EQ(plan->untold.what, c.what) << c.label;
            EXPECT_FALSE(plan->untold.where.empty()) << c.label;
        }
    }
}

// A card whose own file system is mounted whole is busy, as umount says, while a process holds a file of it
// open or mapped or stands in a folder of it (its working folder or its root): the wipe would delete the
// files under it, and their blocks, never freed, would keep what they hold. This process counts as any other
// for a file of the card; the card's device node it holds itself (the format's held descriptor, a scan) and
// a FUSE driver's own device and /dev/fuse do not keep the card's free space from the wipe. The card is
// mounted by the kernel (vfat) or by a FUSE driver (fuseblk), whose folders are never looked at.
TEST(PlanWipe, AProcessUsingTheCardsOwnMountKeepsItFromTheWipe) {
    const int self = static_cast<int>(::getpid());
    struct Row {
        const char* label;
        bool fuse;  // the card mounted by exfat-fuse
        std::function<void(kv::test::FakeSystem&, const std::string& card)> make;
        WipeWay way;
        std::vector<int> users;  // filesOpenBy
    };
    const std::vector<Row> rows{
        {"nothing else", false, [](kv::test::FakeSystem&, const std::string&) {}, WipeWay::FreeSpace, {}},
        {"a process with a file of it mapped", false,
         [](kv::test::FakeSystem& sys, const std::string& card) { sys.mapped(4700, makedev(8, 161), 12, card + "/movie.mp4"); },
         WipeWay::InUse, {4700}},
        {"this process with a file of it mapped", false,
         [self](kv::test::FakeSystem& sys, const std::string& card) { sys.mapped(self, makedev(8, 161), 12, card + "/movie.mp4"); },
         WipeWay::InUse, {self}},
        {"this process holding the card's device", false,
         [self](kv::test::FakeSystem& sys, const std::string&) { sys.holdOpen(self, 5, sys.dev("sdk1")); }, WipeWay::FreeSpace, {}},
        {"its driver, holding the card and the FUSE device", true,
         [](kv::test::FakeSystem& sys, const std::string&) {
             sys.holdOpen(4701, 3, "/dev/fuse");
             sys.holdOpen(4701, 4, sys.dev("sdk1"));
             sys.standIn(4701, "cwd", "/");
         },
         WipeWay::FreeSpace, {}},
        {"a process whose working folder is on it", true,
         [](kv::test::FakeSystem& sys, const std::string& card) { sys.standIn(4702, "cwd", card + "/DCIM"); }, WipeWay::InUse,
         {4702}},
        {"a process whose root is it", true,
         [](kv::test::FakeSystem& sys, const std::string& card) { sys.standIn(4703, "root", card); }, WipeWay::InUse, {4703}},
    };
    for (const Row& row : rows) {
        kv::test::FakeSystem sys;
        const fs::path sdk = sys.add("sdk", 8, 160);
        sys.add("sdk1", 8, 161, sdk, 2048, 8192);
        const std::string card = row.fuse ? sys.mount(0, 80, "/", sys.point("card"), "fuseblk", sys.dev("sdk1"), "rw,user_id=0")
                                          : sys.mount(8, 161, "/", sys.point("card"), "vfat", sys.dev("sdk1"));
        row.make(sys, card);
        ASSERT_FALSE(sys.clashes()) << "the test's folder lies on a device number the made-up system uses too";
        const DriveUse use = driveUse(sys.dev("sdk1"), sys.roots());
        EXPECT_TRUE(use.known) << row.label;
        EXPECT_EQ(use.filesOpenBy, row.users) << row.label;
        const WipePlan plan = planWipe(sys.dev("sdk1"), sys.roots());
        EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(row.way)) << row.label;
        EXPECT_EQ(plan.users, row.users) << row.label << ": the refusal names them";
    }
}

// Real mounts that the mount table of this process does not show, or shows without naming the card: a
// card mounted in another mount namespace, an image held by ntfs-3g in another namespace, a bindfs view of
// a card folder.
TEST(PlanWipe, WhatHoldsTheCardOutOfSightIsInUse) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices, mounts and mount namespaces need root";
    TempDir dir;
    const std::string card = madeImage(dir, "card.img", "mkfs.ext4 -F -q");
    if (card.empty()) GTEST_SKIP() << "mkfs.ext4 is needed";
    UndoCommands undo;
    const std::string loop = attachedLoop(card, undo);
    ASSERT_FALSE(loop.empty());
    ASSERT_TRUE(wipedWhole(loop)) << "a card nobody uses";

    // A mount namespace of its own that holds a mount until it is killed; the mount goes with it.
    const auto inNamespace = [&](const std::string& mountCommand, const std::string& point) {
        fs::create_directories(point);
        const std::string ready = point + ".ready";
        const std::string pid = commandOutput("unshare -m --propagation private sh -c '" + mountCommand + " && touch " +
                                              ready + "; exec sleep 120' >/dev/null 2>&1 & echo $!");
        if (pid.empty()) return false;
        undo.commands.push_back("kill " + pid);
        undo.commands.push_back("nsenter -t " + pid + " -m umount -l '" + point + "' 2>/dev/null");
        for (int wait = 0; wait < 100 && !fs::exists(ready); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(ready);
    };
    ASSERT_TRUE(inNamespace("mount " + loop + " " + std::string(dir / "elsewhere"), dir / "elsewhere"));
    const DriveUse use = driveUse(loop);
    EXPECT_TRUE(use.mounts.empty()) << "this process's mount table does not show it";
    EXPECT_TRUE(use.busy);
    EXPECT_EQ(planWipe(loop).way, WipeWay::InUse) << "mounted in another namespace";

    const std::string ntfs = madeImage(dir, "ntfs.img", "mkntfs -F -Q");
    if (ntfs.empty() || commandOutput("command -v ntfs-3g").empty()) GTEST_SKIP() << "mkntfs and ntfs-3g are needed";
    EXPECT_EQ(planWipe(ntfs).way, WipeWay::Overwrite) << "an image nobody holds";
    ASSERT_TRUE(inNamespace("ntfs-3g " + ntfs + " " + std::string(dir / "ntfs"), dir / "ntfs"));
    const DriveUse held = driveUse(ntfs);
    EXPECT_FALSE(held.openedBy.empty()) << "ntfs-3g holds the image open";
    EXPECT_EQ(planWipe(ntfs).way, WipeWay::InUse) << "held by ntfs-3g in another namespace";
}

TEST(PlanWipe, ABindfsViewOfACardFolderLiesOnTheCard) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    if (commandOutput("command -v bindfs").empty()) GTEST_SKIP() << "bindfs is needed";
    TempDir dir;
    const std::string image = madeImage(dir, "card.img", "mkfs.ext4 -F -q");
    if (image.empty()) GTEST_SKIP() << "mkfs.ext4 is needed";
    UndoCommands undo;
    const std::string loop = attachedLoop(image, undo);
    ASSERT_FALSE(loop.empty());
    const std::string point = dir / "card";
    const std::string view = dir / "view";
    fs::create_directories(point);
    fs::create_directories(view);
    ASSERT_EQ(std::system(("mount -t ext4 " + loop + " '" + point + "'").c_str()), 0);
    undo.commands.push_back("umount '" + point + "' || umount -l '" + point + "'");
    fs::create_directories(point + "/DCIM");
    ASSERT_EQ(std::system(("bindfs '" + point + "/DCIM' '" + view + "'").c_str()), 0);
    undo.commands.push_back("fusermount -u '" + view + "' || umount -l '" + view + "'");
    EXPECT_EQ(driveHoldsFolder(loop, view + "/saved"), Holds::Yes);
    EXPECT_EQ(driveHoldsFolder(image, view), Holds::Yes);
    EXPECT_EQ(planWipe(loop).way, WipeWay::InUse) << "a view of a folder of it is mounted";
    // An image on the view, held open by a process: known by its FUSE mount and inode, without asking bindfs.
    const std::string held = view + "/held.img";
    { std::ofstream(held, std::ios::binary) << std::string(4096, 'h'); }
    EXPECT_EQ(planWipe(held).way, WipeWay::Overwrite) << "an image nobody holds";
    const std::string pid = commandOutput("sh -c 'exec sleep 60 3<\"" + held + "\"' >/dev/null 2>&1 & echo $!");
    ASSERT_FALSE(pid.empty());
    undo.commands.push_back("kill " + pid);
    for (int wait = 0; wait < 100 && commandOutput("ls -l /proc/" + pid + "/fd").find("held.img") == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const DriveUse use = driveUse(held);
    EXPECT_EQ(use.openedBy.size(), 1u);
    EXPECT_EQ(planWipe(held).way, WipeWay::InUse) << "held open by a process";
}

// A process that holds a card through a shared memory map alone, its descriptor closed, uses it: the card's
// loop device, or an image, is not wiped while the map lives.
TEST(PlanWipe, ACardHeldThroughAMemoryMapIsInUse) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    TempDir dir;
    const std::string image = madeImage(dir, "card.img", "mkfs.ext4 -F -q");
    if (image.empty()) GTEST_SKIP() << "mkfs.ext4 is needed";
    UndoCommands undo;
    const std::string loop = attachedLoop(image, undo);
    ASSERT_FALSE(loop.empty());
    ASSERT_TRUE(wipedWhole(loop)) << "a card nobody uses";
    const std::string other = madeImage(dir, "other.img", "mkfs.ext4 -F -q");
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(wipedWhole(other)) << "an image nobody uses";
    // A child that maps the target shared, closes its descriptor and waits to be killed.
    const auto mapping = [&](const std::string& target) -> pid_t {
        int ready[2];
        if (::pipe(ready) != 0) return 0;
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
            void* map = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (fd >= 0) ::close(fd);
            const char done = map != MAP_FAILED ? 1 : 0;
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char done = 0;
        const bool mapped = child > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
        ::close(ready[0]);
        if (child > 0) undo.commands.push_back("kill " + std::to_string(child));
        return mapped ? child : 0;
    };
    const int mapsLoop = mapping(loop);
    ASSERT_NE(mapsLoop, 0);
    const DriveUse use = driveUse(loop);
    EXPECT_NE(std::find(use.openedBy.begin(), use.openedBy.end(), mapsLoop), use.openedBy.end());
    EXPECT_EQ(planWipe(loop).way, WipeWay::InUse) << "the loop device mapped";
    const int mapsImage = mapping(other);
    ASSERT_NE(mapsImage, 0);
    const DriveUse imageUse = driveUse(other);
    EXPECT_NE(std::find(imageUse.openedBy.begin(), imageUse.openedBy.end(), mapsImage), imageUse.openedBy.end());
    EXPECT_EQ(planWipe(other).way, WipeWay::InUse) << "the image mapped";
}

// A FUSE tool that names itself, mounted before a pool that names its branches by bare names ("DCIM:photos",
// as mergerfs does) and shows a folder of a mounted card, does not settle the card: the card's free space is
// not wiped, and the answer names the pool. Both drivers are small Python ones, in a mount namespace of the
// test's own.
TEST(PlanWipe, APoolMountedAfterAToolThatNamesItselfIsWeighed) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and FUSE mounts need root";
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "this machine has no FUSE device";
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import fusepy' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "Debian's python3-fusepy is needed";
    TempDir dir;
    const std::string image = madeImage(dir, "card.img", "mkfs.ext4 -F -q");
    if (image.empty()) GTEST_SKIP() << "mkfs.ext4 is needed";
    ASSERT_TRUE(ownMountNamespace()) << "the pool's mounts would be seen by the tests beside this one";
    UndoCommands undo;
    const std::string loop = attachedLoop(image, undo);
    ASSERT_FALSE(loop.empty());
    const std::string card = dir / "card";
    fs::create_directories(card);
    ASSERT_EQ(std::system(("mount -t ext4 " + loop + " '" + card + "'").c_str()), 0);
    undo.commands.push_back("umount '" + card + "' || umount -l '" + card + "'");
    if (const std::string untold = test::withoutMountsTheRuleCannotFollow(loop, {card}); !untold.empty())
        GTEST_SKIP() << "the machine's " << untold << " leaves the card untold and cannot be taken away";
    fs::create_directories(card + "/DCIM");
    std::ofstream(card + "/DCIM/IMG_0001.JPG") << "photo";
    EXPECT_EQ(static_cast<int>(planWipe(loop).way), static_cast<int>(WipeWay::FreeSpace)) << "the card alone";

    std::ofstream(dir / "memory.py") << R"(import errno, stat, sys, time
from fusepy import FUSE, Operations
class Memory(Operations):
    def getattr(self, path, fh=None):
        if path == '/':
            now = time.time()
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
        raise OSError(errno.ENOENT, '')
    def readdir(self, path, fh):
        return ['.', '..']
FUSE(Memory(), sys.argv[1], foreground=True, allow_other=True, fsname='Memory')
)";
    // Shows the card's DCIM folder, as a pool of that one branch would.
    std::ofstream(dir / "pool.py") << R"(import os, sys
from fusepy import FUSE, Operations
class Pool(Operations):
    def __init__(self, branch):
        self.branch = branch
    def getattr(self, path, fh=None):
        info = os.lstat(self.branch + path)
        return {key: getattr(info, key) for key in ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')}
    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self.branch + path)
FUSE(Pool(sys.argv[2]), sys.argv[1], foreground=True, allow_other=True, fsname='DCIM:photos', subtype='mergerfs')
)";
    const auto serve = [&](const std::string& script, const std::string& point, const std::string& args, const std::string& shows) {
        fs::create_directories(point);
        const std::string pid = commandOutput(python + " '" + std::string(dir / script) + "' '" + point + "' " + args +
                                              " >/dev/null 2>&1 & echo $!");
        if (pid.empty()) return false;
        undo.commands.push_back("kill " + pid);
        undo.commands.push_back("umount -l '" + point + "' 2>/dev/null");
        for (int wait = 0; wait < 100 && commandOutput("findmnt -n -o SOURCE '" + point + "'") != shows; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return commandOutput("findmnt -n -o SOURCE '" + point + "'") == shows;
    };
    const std::string memory = dir / "memory";
    const std::string pool = dir / "pool";
    ASSERT_TRUE(serve("memory.py", memory, "", "Memory")) << "the tool did not mount";
    ASSERT_TRUE(serve("pool.py", pool, "'" + card + "/DCIM'", "DCIM:photos")) << "the pool did not mount";
    ASSERT_TRUE(fs::exists(pool + "/IMG_0001.JPG")) << "the pool shows the card's folder";

    const DriveUse use = driveUse(loop);
    EXPECT_FALSE(use.known);
    EXPECT_EQ(use.untold.what, Unfollowed::Source);
    EXPECT_EQ(use.untold.where, pool);
    const WipePlan plan = planWipe(loop);
    EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(WipeWay::Untellable));
    EXPECT_EQ(plan.untold.where, pool);
    // An image nobody holds is shown by neither.
    const std::string free = dir / "free.img";
    std::ofstream(free) << "free";
    EXPECT_EQ(static_cast<int>(planWipe(free).way), static_cast<int>(WipeWay::Overwrite));
}

// A FUSE driver that stopped, under a bindfs view of one of its folders, cannot hang the rule: a free image
// elsewhere is judged (in a child, so a hang fails the test instead of stopping it) and wiped.
TEST(PlanWipe, AStoppedFuseDriverUnderAViewDoesNotHangTheRule) {
    if (::geteuid() != 0) GTEST_SKIP() << "FUSE mounts need root";
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "this machine has no FUSE device";
    if (commandOutput("command -v bindfs").empty()) GTEST_SKIP() << "bindfs is needed";
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import fusepy' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "Debian's python3-fusepy is needed";
    ASSERT_TRUE(ownMountNamespace()) << "the stopped driver's mounts would be seen by the tests beside this one";
    TempDir dir;
    const std::string point = dir / "memory";
    const std::string view = dir / "view";
    fs::create_directories(point);
    fs::create_directories(view);
    const std::string image = dir / "free.img";
    std::ofstream(image) << "free";
    // A file system of one folder "d", served by a Python driver that names itself.
    std::ofstream(dir / "memory.py") << R"(import errno, stat, sys, time
from fusepy import FUSE, Operations
class Memory(Operations):
    def getattr(self, path, fh=None):
        if path in ('/', '/d'):
            now = time.time()
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
        raise OSError(errno.ENOENT, '')
    def readdir(self, path, fh):
        return ['.', '..'] + (['d'] if path == '/' else [])
FUSE(Memory(), sys.argv[1], foreground=True, allow_other=True, attr_timeout=0, entry_timeout=0)
)";
    UndoCommands undo;
    const std::string pid = commandOutput(python + " '" + std::string(dir / "memory.py") + "' '" + point +
                                          "' >/dev/null 2>&1 & echo $!");
    ASSERT_FALSE(pid.empty());
    undo.commands.push_back("kill " + pid);
    undo.commands.push_back("umount -l '" + point + "' 2>/dev/null");
    for (int wait = 0; wait < 100 && !fs::exists(point + "/d"); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(point + "/d")) << "the Python driver did not mount";
    ASSERT_EQ(std::system(("bindfs '" + point + "/d' '" + view + "'").c_str()), 0);
    undo.commands.push_back("umount -l '" + view + "' 2>/dev/null");
    undo.commands.push_back("kill -CONT " + pid);  // first, so the mounts can go
    ASSERT_EQ(std::system(("kill -STOP " + pid).c_str()), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const DriveUse use = driveUse(image);
        const WipePlan plan = planWipe(image);
        ::_exit(use.known && !use.inUse() && plan.way == WipeWay::Overwrite ? 0 : 1);
    }
    int status = -1;
    for (int wait = 0; wait < 400 && ::waitpid(child, &status, WNOHANG) == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the rule waited on the stopped driver";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a free image beside the stopped driver's view";
}

}  // namespace
}  // namespace kv::platform
