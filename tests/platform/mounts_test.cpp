// The mount table parser: the fields of each line, escapes undone, and lines of another form skipped.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/mounts.h"

namespace kv::platform {
namespace {

TEST(MountTable, ParsesEachLineAndSkipsLinesOfAnotherForm) {
    const std::string text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/user/MY\\040CARD rw,nosuid master:3 shared:9 - vfat /dev/sdb1 rw,fmask=0022\n"
        "garbage line\n"
        "41 28 8:18 / /mnt/x rw - \n"
        "43 28 8 / /mnt/y rw - vfat /dev/sdc1 rw\n"
        "42 28 8:17 /DCIM /srv/photos rw - vfat /dev/sdb1 rw";  // the last line without its newline
    const std::vector<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].fsType, "proc");
    EXPECT_EQ(mounts[1].major, 254u);
    EXPECT_EQ(mounts[1].minor, 0u);
    EXPECT_EQ(mounts[1].mountPoint, "/");
    EXPECT_EQ(mounts[2].major, 8u);
    EXPECT_EQ(mounts[2].minor, 17u);
    EXPECT_EQ(mounts[2].mountPoint, "/media/user/MY CARD");  // optional fields before the separator
    EXPECT_EQ(mounts[2].root, "/");
    EXPECT_EQ(mounts[2].fsType, "vfat");
    EXPECT_EQ(mounts[2].source, "/dev/sdb1");
    EXPECT_EQ(mounts[3].root, "/DCIM");  // a bind mount of a folder inside the volume
    EXPECT_EQ(mounts[3].mountPoint, "/srv/photos");
}

TEST(MountTable, UndoesOnlyWholeOctalEscapes) {
    const std::vector<MountEntry> mounts = parseMountInfo(
        "1 1 8:1 / /a\\134b\\011c\\012d rw - vfat /dev/x\\040y rw\n"
        "2 1 8:2 / /tail\\04 rw - vfat /dev/z\\9999 rw\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/a\\b\tc\nd");
    EXPECT_EQ(mounts[0].source, "/dev/x y");
    EXPECT_EQ(mounts[1].mountPoint, "/tail\\04");  // cut short: kept as it stands
    EXPECT_EQ(mounts[1].source, "/dev/z\\9999");   // not octal digits
}

TEST(MountTable, ReadsTheFileSystemsOwnOptionsWithTheirEscapesUndone) {
    const std::vector<MountEntry> mounts = parseMountInfo(
        "1 1 0:90 / /merged rw - overlay overlay rw,lowerdir=/l\\0541:/l2,upperdir=/my\\040up,workdir=/w\n"
        "2 1 8:1 / /card rw - vfat /dev/sdb1\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mountOption(mounts[0], "lowerdir"), "/l,1:/l2");  // an escaped comma is part of the value
    EXPECT_EQ(mountOption(mounts[0], "upperdir"), "/my up");
    EXPECT_EQ(mountOption(mounts[0], "workdir"), "/w");
    EXPECT_EQ(mountOption(mounts[0], "rw"), std::nullopt);  // no value
    EXPECT_EQ(mountOption(mounts[0], "dir"), std::nullopt);
    EXPECT_EQ(mounts[1].superOptions, "");                  // a line that ends after its source
    EXPECT_EQ(mountOption(mounts[1], "upperdir"), std::nullopt);
}

TEST(MountTable, EmptyTextHasNoEntries) { EXPECT_TRUE(parseMountInfo("").empty()); }

TEST(MountTable, ThisProcessHasARoot) {
    std::vector<MountEntry> mounts;
    ASSERT_TRUE(readMountTable(mounts));
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const MountEntry& m) { return m.mountPoint == "/"; }));
}

}  // namespace
}  // namespace kv::platform
