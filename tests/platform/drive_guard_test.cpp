// The running system's folders and how a whole drive may be wiped: what neither the engine's wipe nor the
// window's tools page may touch, and the way each one decides alike for a card nobody uses, a card whose
// own file system is mounted, its image or a second loop device of it, a card holding the program, and a
// system whose mount table or sysfs cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_fake_system.h"
#include "platform/drive_guard.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using test::commandOutput;
using test::ScopedEnv;
using test::TempDir;
using test::UndoCommands;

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
    for (const SystemRoots& roots : {noTable, noSys}) {
        EXPECT_EQ(planWipe(image, roots).way, WipeWay::Untellable) << roots.mountTable << " " << roots.sys;
        EXPECT_EQ(driveHoldsSystem(image, roots), Holds::Unknown) << roots.mountTable << " " << roots.sys;
    }
}

// A card image with an ext4 file system, mounted by the kernel through a loop device: the loop device is
// the card itself, mounted whole, so only its free space may be wiped; its image and a second loop device
// of it are in use by that mount; and a card that holds the program's folder is the system's. Real loop
// devices and a real mount: the rule reads the machine's own system, and only root can make them.
TEST(PlanWipe, AMountedCardIsWipedOnlyThroughItsOwnFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    TempDir dir;
    const std::string image = dir / "card.img";
    { std::ofstream(image, std::ios::binary).close(); }
    fs::resize_file(image, 16 << 20);
    if (std::system(("mkfs.ext4 -F -q '" + image + "' >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "mkfs.ext4 is needed";
    UndoCommands undo;
    const std::string loop = commandOutput("losetup --find --show '" + image + "'");
    ASSERT_FALSE(loop.empty());
    undo.commands.push_back("losetup --detach " + loop);
    const std::string point = dir / "card";
    fs::create_directories(point);
    ASSERT_EQ(std::system(("mount -t ext4 " + loop + " '" + point + "'").c_str()), 0);
    undo.commands.push_back("umount '" + point + "' || umount -l '" + point + "'");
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
    const std::string second = commandOutput("losetup --find --show '" + image + "'");
    ASSERT_FALSE(second.empty());
    undo.commands.push_back("losetup --detach " + second);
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

}  // namespace
}  // namespace kv::platform
