// The save's checks that need no window: free space, the scanned medium, saved attributes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "forms/save_checks.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

TEST(SaveChecks, FreeSpaceIsAskedOfTheNearestFolderThatExists) {
    const fs::path base = fs::temp_directory_path();
    EXPECT_GT(saveFolderFreeBytes(base.string()), 0u);
    // A folder the save will make is on the file system of the folder it goes into (other tests write
    // there meanwhile, so only that it is told is compared).
    EXPECT_GT(saveFolderFreeBytes((base / "kv_not_yet" / "deeper").string()), 0u);
}

// The medium is a block node found in /dev; the mount table and the sysfs folder are the test's own.
TEST(SaveChecks, TheSaveFolderOnTheScannedMediumIsTold) {
    struct stat folder {};
    ASSERT_EQ(::stat("/", &folder), 0);
    std::vector<platform::MountEntry> mounts{{major(folder.st_dev), minor(folder.st_dev), "/", "/", "ext4", "/dev/sdz1"},
                                             {250, 7, "/", "/media/card", "vfat", "/dev/sdy1"}};
    // No block device at the path: an image or a device that went away is never "the medium".
    EXPECT_FALSE(saveFolderOnMedium("/media/card/out", "/nonexistent/device", mounts));
    // The source named in the table is the device scanned.
    const fs::path sys = fs::temp_directory_path() / ("kv_sys_" + std::to_string(::getpid()));
    fs::create_directories(sys);
    bool anyBlock = false;
    for (const auto& entry : fs::directory_iterator("/dev")) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        anyBlock = true;
        std::vector<platform::MountEntry> table{{major(info.st_rdev), minor(info.st_rdev), "/", "/media/x", "vfat", "src"},
                                                {0, 0, "/", "/", "ext4", "root"}};
        EXPECT_TRUE(saveFolderOnMedium("/media/x/saved", entry.path().string(), table, sys.string()));
        EXPECT_TRUE(saveFolderOnMedium("/media/x", entry.path().string(), table, sys.string()));
        EXPECT_FALSE(saveFolderOnMedium("/media/xy/saved", entry.path().string(), table, sys.string()));
        EXPECT_FALSE(saveFolderOnMedium("/home/saved", entry.path().string(), table, sys.string()));
        // A partition of the disk scanned, listed in sysfs below the disk.
        const fs::path part = sys / entry.path().filename() / (entry.path().filename().string() + "p1");
        fs::create_directories(part);
        std::ofstream(part / "partition") << "1\n";
        std::ofstream(part / "dev") << "259:99\n";
        std::vector<platform::MountEntry> partTable{{259, 99, "/", "/media/p", "vfat", "p"}};
        EXPECT_TRUE(saveFolderOnMedium("/media/p/out", entry.path().string(), partTable, sys.string()));
        break;
    }
    fs::remove_all(sys);
    if (!anyBlock) GTEST_SKIP() << "no block device node in /dev";
}

TEST(SaveChecks, AReadOnlyFileStaysReadOnlyAndOtherAttributesLeaveTheMode) {
    const fs::path file = fs::temp_directory_path() / ("kv_attr_" + std::to_string(::getpid()));
    for (int attribute : {0, 1, 2}) {
        std::ofstream(file) << "x";
        ::chmod(file.c_str(), 0644);
        applySavedAttributes(file.string(), attribute);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, attribute == 1 ? 0444u : 0644u) << attribute;
        fs::remove(file);
    }
}

}  // namespace
}  // namespace kv::gui
