// The device table: KELVANE_DRIVES, the drives file, presence and the device path forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/devices.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

class DeviceTable : public ::testing::Test {
protected:
    TempDir dir;
    std::string card = dir / "card.img";
    std::string disk = dir / "disk.img";
    std::string fixed = dir / "fixed.img";
    void SetUp() override {
        for (const std::string& path : {card, disk, fixed}) test::writeFile(path, test::patternBytes(4096));
    }
};

TEST_F(DeviceTable, VariableIsTheWholeTable) {
    ScopedEnv drives("KELVANE_DRIVES", " e=" + card + " , removable ;G=" + fixed + ";PhysicalDrive1=" + disk +
                                           ";bogus;Q=;PhysicalDriveX=" + disk + ";E=" + fixed);
    const auto volumes = listDrives();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].name, "E");
    EXPECT_EQ(volumes[0].path, card);  // the first entry for a letter wins
    EXPECT_TRUE(volumes[0].removable);
    EXPECT_EQ(volumes[1].name, "G");
    EXPECT_FALSE(volumes[1].removable);
    const auto disks = listDisks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].name, "PhysicalDrive1");
    EXPECT_TRUE(disks[0].isDisk);

    EXPECT_EQ(driveKind('e'), DriveKind::Removable);
    EXPECT_EQ(driveKind('G'), DriveKind::Fixed);
    EXPECT_EQ(driveKind('C'), DriveKind::NoRootDir);
    EXPECT_FALSE(resolveDisk(0));
}

TEST_F(DeviceTable, EmptyVariableMeansNoDrives) {
    ScopedEnv drives("KELVANE_DRIVES", "");
    EXPECT_TRUE(listDrives().empty());
    EXPECT_TRUE(listDisks().empty());
}

TEST_F(DeviceTable, DevicePathForms) {
    ScopedEnv drives("KELVANE_DRIVES", "E=" + card + ";PhysicalDrive1=" + disk);
    struct Case { std::string path; std::string expected; };
    const Case cases[] = {
        {"\\\\.\\E:", card}, {"\\\\.\\e:", card}, {"E:", card}, {"E:\\", card},
        {"\\\\.\\PhysicalDrive1", disk}, {"\\\\.\\physicaldrive1", disk}, {fixed, fixed},
        {"\\\\.\\F:", ""}, {"\\\\.\\PhysicalDrive2", ""}, {"relative.img", ""}, {dir / "missing.img", ""},
        {"\\\\.\\" + fixed, ""},
    };
    for (const Case& c : cases) {
        const auto entry = resolveDevicePath(c.path);
        EXPECT_EQ(entry ? entry->path : std::string(), c.expected) << c.path;
    }
}

TEST_F(DeviceTable, PresenceIsLive) {
    ScopedEnv drives("KELVANE_DRIVES", "E=" + card + ";F=" + fixed);
    EXPECT_TRUE(isDrivePresent('E'));
    ASSERT_EQ(std::remove(card.c_str()), 0);
    EXPECT_FALSE(isDrivePresent('E'));
    EXPECT_FALSE(resolveDrive('E'));
    EXPECT_EQ(driveKind('E'), DriveKind::NoRootDir);
    ASSERT_EQ(listDrives().size(), 1u);
    test::writeFile(card, {0});
    EXPECT_TRUE(isDrivePresent('E'));
}

TEST_F(DeviceTable, DrivesFileWhenTheVariableIsUnset) {
    ScopedEnv drives("KELVANE_DRIVES", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    std::string folder = dir / "kelvane";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/drives") << "# cards\nX=" << card << ",removable\n\nPhysicalDrive9=" << disk << "\n";
    const auto x = resolveDrive('X');
    ASSERT_TRUE(x);
    EXPECT_EQ(x->path, card);
    EXPECT_TRUE(x->removable);
    const auto nine = resolveDisk(9);
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->path, disk);
    // Block devices found in the system never take a letter or number the file gave.
    for (const DeviceEntry& entry : listDrives()) {
        if (entry.name == "X") {
            EXPECT_EQ(entry.path, card);
        }
    }
}

TEST(DiskFreeSpace, ReportsTheFileSystemOfAPath) {
    TempDir dir;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    ASSERT_TRUE(diskFreeSpace(dir.path(), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    EXPECT_FALSE(diskFreeSpace(dir / "missing", freeBytes, totalBytes));
}

}  // namespace
}  // namespace kv::platform
