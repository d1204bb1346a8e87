// The device table: KELVANE_DRIVES, the drives file, presence and the device path forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
    EXPECT_TRUE(volumes[0].image);
    EXPECT_EQ(volumes[0].bytes, 4096u);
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
    EXPECT_TRUE(isDrivePresent('\0'));  // no drive: an image or partition source
    ASSERT_EQ(std::remove(card.c_str()), 0);
    EXPECT_FALSE(isDrivePresent('E'));
    EXPECT_FALSE(resolveDrive('E'));
    EXPECT_EQ(driveKind('E'), DriveKind::NoRootDir);
    ASSERT_EQ(listDrives().size(), 1u);
    test::writeFile(card, {0});
    EXPECT_TRUE(isDrivePresent('E'));
}

// Reads the machine's own block devices after the file (the variable unset), so it checks only what the
// file names and holds whatever else is attached.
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

// A relative entry names a file of the folder it is relative to: the drives file's own folder, or for the
// variable the working folder the table was first read in. The rule that guards writes is given the same
// absolute path the engine opens, wherever the process moves since.
TEST_F(DeviceTable, RelativeEntriesAreAnchoredWhereTheyWereWritten) {
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    const std::string folder = dir / "kelvane";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/x").c_str(), 0700), 0);
    test::writeFile(folder + "/x/card.img", test::patternBytes(4096));
    std::ofstream(folder + "/drives") << "W=x/card.img,removable\nPhysicalDrive7=./x/card.img\n";
    {
        ScopedEnv drives("KELVANE_DRIVES", std::nullopt);
        const auto w = resolveDrive('W');
        ASSERT_TRUE(w);
        EXPECT_EQ(w->path, folder + "/x/card.img");
        EXPECT_TRUE(w->removable);
        const auto seven = resolveDisk(7);
        ASSERT_TRUE(seven);
        EXPECT_EQ(seven->path, folder + "/./x/card.img");
    }
    // The variable's relative entries: the working folder at the first read, kept when the process moves.
    char start[4096] = {};
    ASSERT_NE(::getcwd(start, sizeof start), nullptr);
    ScopedEnv drives("KELVANE_DRIVES", "V=kv-relative-card.img;E=" + card);
    const std::string expected = std::string(start) + "/kv-relative-card.img";
    ASSERT_EQ(listDrives().size(), 1u);  // the relative one is not there yet
    test::writeFile(expected, test::patternBytes(512));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const auto v = resolveDrive('V');
    EXPECT_EQ(::chdir(start), 0);
    std::remove(expected.c_str());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->path, expected);
}

// A sysfs block folder as the kernel lays it out: every disk and partition at the top, partitions also
// inside their disk's folder with a "partition" file.
class FakeSysfs : public ::testing::Test {
protected:
    TempDir sys;
    void node(const std::string& path, const std::string& sectors, bool partition = false) {
        ASSERT_TRUE(makeFolders(sys / path));
        std::ofstream(sys / path + "/size") << sectors << "\n";
        if (partition) std::ofstream(sys / path + "/partition") << "1\n";
    }
    void value(const std::string& path, const std::string& text) { std::ofstream(sys / path) << text << "\n"; }
    static bool makeFolders(const std::string& path) {
        for (size_t pos = 1; pos <= path.size(); ++pos)
            if (pos == path.size() || path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0755);
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    static std::vector<std::string> paths(const std::vector<DeviceEntry>& entries) {
        std::vector<std::string> out;
        for (const DeviceEntry& e : entries) out.push_back(e.path + (e.removable ? ",removable" : ""));
        return out;
    }
};

TEST_F(FakeSysfs, DisksPartitionsAndWholeDevices) {
    node("sda", "1000");  // partitioned: sda1, sda2, an extended container sda3 and sda10
    value("sda/removable", "0");
    for (const char* part : {"sda1", "sda2", "sda10"}) {
        node(std::string("sda/") + part, "100", true);
        node(part, "100", true);
    }
    node("sda/sda3", "2", true);
    node("sda3", "2", true);
    node("sdb", "0");  // a card reader with no card
    value("sdb/removable", "1");
    node("sdc", "5000");  // a stick formatted without a partition table
    value("sdc/removable", "1");
    node("mmcblk0", "800");
    node("mmcblk0/mmcblk0p1", "700", true);
    node("mmcblk0boot0", "8");  // the eMMC's boot area, not a disk
    node("nvme0n1", "9000");
    node("loop0", "64");  // attached to an image
    ASSERT_TRUE(makeFolders(sys / "loop0/loop"));
    value("loop0/loop/backing_file", "/srv/images/card.img");
    node("loop1", "64");  // detached
    node("zram0", "64");

    std::vector<DeviceEntry> volumes;
    std::vector<DeviceEntry> disks;
    scanBlockDevices(sys.path(), volumes, disks);
    EXPECT_EQ(paths(disks), (std::vector<std::string>{"/dev/loop0", "/dev/mmcblk0,removable", "/dev/nvme0n1",
                                                      "/dev/sda", "/dev/sdc,removable"}));
    EXPECT_EQ(paths(volumes), (std::vector<std::string>{"/dev/loop0", "/dev/mmcblk0p1,removable", "/dev/nvme0n1",
                                                        "/dev/sda1", "/dev/sda2", "/dev/sda10", "/dev/sdc,removable"}));
    for (const DeviceEntry& e : disks) EXPECT_TRUE(e.isDisk);
    for (const DeviceEntry& e : volumes) EXPECT_FALSE(e.isDisk);
    // Sizes as sysfs counts them, in 512-byte units whatever the sector size.
    EXPECT_EQ(disks[3].bytes, 1000u * 512);
    EXPECT_EQ(volumes[3].bytes, 100u * 512);
    EXPECT_EQ(volumes[6].bytes, 5000u * 512);
}

// The whole disk of a partition, through sysfs's dev/block links: a partition leads to the disk whose folder
// holds it; a disk, a device sysfs does not show and a disk whose number cannot be read lead nowhere else.
TEST_F(FakeSysfs, APartitionLeadsToItsWholeDisk) {
    node("devices/sdk", "1000");
    value("devices/sdk/dev", "8:160");
    node("devices/sdk/sdk1", "100", true);
    value("devices/sdk/sdk1/dev", "8:161");
    node("devices/bad", "1000");
    value("devices/bad/dev", "8:x");
    node("devices/bad/bad1", "100", true);
    ASSERT_TRUE(makeFolders(sys / "dev/block"));
    for (const auto& [number, folder] : {std::pair{"8:160", "sdk"}, std::pair{"8:161", "sdk/sdk1"},
                                         std::pair{"8:177", "bad/bad1"}})
        ASSERT_EQ(::symlink((sys / "devices/" + folder).c_str(), (sys / "dev/block/" + number).c_str()), 0);
    struct Row {
        dev_t device;
        dev_t disk;
    };
    const Row rows[] = {
        {makedev(8, 161), makedev(8, 160)},
        {makedev(8, 160), makedev(8, 160)},
        {makedev(9, 9), makedev(9, 9)},
        {makedev(8, 177), makedev(8, 177)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(wholeDiskOf(row.device, sys.path()), row.disk) << major(row.device) << ":" << minor(row.device);
}

TEST_F(FakeSysfs, MissingFolderFindsNothing) {
    std::vector<DeviceEntry> volumes;
    std::vector<DeviceEntry> disks;
    scanBlockDevices(sys / "absent", volumes, disks);
    EXPECT_TRUE(volumes.empty());
    EXPECT_TRUE(disks.empty());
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
