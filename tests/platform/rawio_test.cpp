// Raw reads and writes on image files mapped through the device table, and the errno table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/devices.h"
#include "platform/drive_holds.h"
#include "platform/rawio.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Each row pairs an errno with the code winErrorFromErrno answers for it. Several errnos share one
// code: EACCES, EPERM and EROFS all answer 5, and ENODEV through ECONNABORTED all answer 1006, the
// code the other tests read as the device being gone.
TEST(ErrnoTable, MapsToWindowsCodes) {
    struct Case { int err; int expected; };
    const Case cases[] = {
        {0, 0}, {ENOENT, 2}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EBUSY, 32}, {ENOSPC, 112}, {EDQUOT, 112},
        {ENODEV, 1006}, {ENXIO, 1006}, {ENOMEDIUM, 1006}, {ENOTCONN, 1006}, {ECONNABORTED, 1006}, {EINVAL, 87}, {EEXIST, 80}, {EPIPE, 31},
    };
    // The streamed errno names the failing row, since one test runs every row.
    for (const Case& c : cases) EXPECT_EQ(winErrorFromErrno(c.err), c.expected) << "errno " << c.err;
}

// EIO alone cannot tell a bad sector from a vanished medium, so when a path is given the answer
// depends on whether that node still exists.
TEST(ErrnoTable, IoErrorDependsOnWhetherTheNodeIsThere) {
    TempDir dir;
    test::writeFile(dir / "disk.img", {1, 2, 3});
    EXPECT_EQ(winErrorFromErrno(EIO, dir / "disk.img"), 23);    // present: a bad sector
    EXPECT_EQ(winErrorFromErrno(EIO, dir / "gone.img"), 1006);  // gone: the device went away
    // With no path there is nothing to check, so EIO counts as a bad sector.
    EXPECT_EQ(winErrorFromErrno(EIO), 23);
}

// Each test gets a fresh folder with a pattern-filled image. The drive variable maps that image
// both as removable drive E and as PhysicalDrive1, so lookups by letter and by disk number reach
// the same file.
class RawImage : public ::testing::Test {
protected:
    // 65536 + 100 = 65636 bytes: 128 whole sectors plus a last one holding only 100 real bytes,
    // which the zero-fill and end-of-medium tests rely on.
    static constexpr size_t kSize = 64 * 1024 + 100;  // not a whole number of sectors
    TempDir dir;
    // Members initialise in declaration order, so dir must come before image, which is built from
    // its path, and image before drives.
    std::string image = dir / "card.img";
    std::vector<uint8_t> bytes = test::patternBytes(kSize);
    // The variable is set in the constructor and restored when the fixture is destroyed, so no
    // other test sees it.
    ScopedEnv drives{"KELVANE_DRIVES", "E=" + image + ",removable;PhysicalDrive1=" + image};
    // The image is written before each test body, inside the folder the constructor made.
    void SetUp() override { test::writeFile(image, bytes); }
};

TEST_F(RawImage, ReadsBackByteForByteThroughTheTable) {
    // resolveDevicePath looks up letter E of the device path in the variable's table and answers
    // the image's path.
    const auto entry = resolveDevicePath("\\\\.\\E:");
    ASSERT_TRUE(entry);
    RawDevice device;
    ASSERT_EQ(device.open(entry->path, RawDevice::Access::Read), 0);
    // The size is the file's exact byte count, not rounded to whole sectors.
    EXPECT_EQ(device.sizeBytes(), kSize);
    std::vector<uint8_t> all(kSize);
    ASSERT_EQ(device.readAt(0, all), 0);
    EXPECT_EQ(all, bytes);
    std::vector<uint8_t> sector(512);
    // Offset 4096 + 3 is not sector-aligned. The bytes must still start exactly there, which the
    // pattern makes visible.
    ASSERT_EQ(device.readAt(4096 + 3, sector), 0);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 4096 + 3));
}

TEST_F(RawImage, ReadCutShortAtTheEndZeroFills) {
    RawDevice device;
    ASSERT_EQ(device.open(image, RawDevice::Access::Read), 0);
    // The buffer is filled with 0xEE first, so any zeros in its tail can only come from the
    // zero-fill.
    std::vector<uint8_t> sector(512, 0xEE);
    // Starting at kSize - 100 leaves 100 bytes in the file. The other 412 bytes of the buffer lie
    // past the end.
    ASSERT_EQ(device.readAt(kSize - 100, sector), 0);
    EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + 100, bytes.end() - 100));
    EXPECT_TRUE(std::all_of(sector.begin() + 100, sector.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(RawImage, ReadStartingAtOrPastTheEndFails) {
    RawDevice device;
    ASSERT_EQ(device.open(image, RawDevice::Access::Read), 0);
    std::vector<uint8_t> sector(512);
    // A read that starts exactly at the end has no byte to give, so it fails with 23 instead of
    // zero-filling.
    EXPECT_EQ(device.readAt(kSize, sector), 23);
    // Offset plus length would overflow here. The read must still fail with 23 rather than wrap
    // around to the start.
    EXPECT_EQ(device.readAt(UINT64_MAX - 10, sector), 23);
}

TEST_F(RawImage, RemovedImageReadsAsGone) {
    RawDevice device;
    ASSERT_EQ(device.open(image, RawDevice::Access::Read), 0);
    std::vector<uint8_t> sector(512);
    ASSERT_EQ(device.readAt(0, sector), 0);
    // This removes the image's only name while the handle is open, so the same handle must now
    // read as gone.
    ASSERT_EQ(std::remove(image.c_str()), 0);
    EXPECT_EQ(device.readAt(0, sector), 1006);
    // The table entries for E and for disk 1 now point at a missing file, so neither lookup finds
    // a drive.
    EXPECT_FALSE(isDrivePresent('E'));
    EXPECT_FALSE(resolveDisk(1));
}

// Every way an image can leave its path makes the open handle answer "gone", also when the old file
// still lives on under another name.
TEST_F(RawImage, ImageThatLeftItsPathReadsAsGone) {
    const std::string elsewhere = dir / "elsewhere.img";
    struct Case { const char* what; std::function<void()> change; };
    const Case cases[] = {
        {"moved away", [&] { ASSERT_EQ(std::rename(image.c_str(), elsewhere.c_str()), 0); }},
        {"replaced, old one gone", [&] {
             ASSERT_EQ(std::remove(image.c_str()), 0);
             test::writeFile(image, bytes);
         }},
        {"replaced, old one kept", [&] {
             ASSERT_EQ(std::rename(image.c_str(), elsewhere.c_str()), 0);
             test::writeFile(image, bytes);
         }},
    };
    // Each case starts from a freshly written image with nothing at elsewhere, so no case depends
    // on the one before.
    for (const Case& c : cases) {
        test::writeFile(image, bytes);
        // The return value is ignored because the first case has nothing to remove.
        std::remove(elsewhere.c_str());
        RawDevice device;
        ASSERT_EQ(device.open(image, RawDevice::Access::ReadWrite), 0);
        // The change comes after open, so in every case the handle still holds the old file; only
        // what the path names differs.
        c.change();
        std::vector<uint8_t> sector(512);
        // 1006 even in "replaced, old one kept", where a file exists at the path again. Being at
        // the path is not enough; it must be the file that was opened.
        EXPECT_EQ(device.readAt(0, sector), 1006) << c.what;
        EXPECT_EQ(device.writeAt(0, sector), 1006) << c.what;
    }
}

// The size is the image's own at each transfer: one cut short while open ends there.
TEST_F(RawImage, AnImageCutShortWhileOpenEndsWhereItNowEnds) {
    RawDevice device;
    ASSERT_EQ(device.open(image, RawDevice::Access::Read), 0);
    std::vector<uint8_t> sector(512);
    // 32 KiB lies inside the original 65636 bytes, so this read succeeds before the cut.
    ASSERT_EQ(device.readAt(32 * 1024, sector), 0);
    ASSERT_EQ(::truncate(image.c_str(), 16 * 1024), 0);
    // After the truncate to 16 KiB the same offset is past the end. The size is therefore taken
    // again at each transfer rather than remembered from open.
    EXPECT_EQ(device.readAt(32 * 1024, sector), 23);
    EXPECT_EQ(device.readAt(0, sector), 0);
    EXPECT_EQ(device.sizeBytes(), 16u * 1024);
}

TEST_F(RawImage, WritesStayInsideTheMediumAndNeedWriteAccess) {
    RawDevice reader;
    ASSERT_EQ(reader.open(image, RawDevice::Access::Read), 0);
    const std::vector<uint8_t> data(512, 0xA5);
    // A handle opened only for reading refuses a write with 5.
    EXPECT_EQ(reader.writeAt(0, data), 5);

    RawDevice writer;
    ASSERT_EQ(writer.open(image, RawDevice::Access::ReadWrite), 0);
    ASSERT_EQ(writer.writeAt(1024, data), 0);
    // The write is flushed before the separate reader checks the bytes.
    ASSERT_EQ(writer.flush(), 0);
    // Only 100 bytes remain before the end, so this 512-byte write would grow the file by 412. It
    // is refused with 23, and the size check below shows nothing grew.
    EXPECT_EQ(writer.writeAt(kSize - 100, data), 23);  // would grow the image
    EXPECT_EQ(writer.sizeBytes(), kSize);

    std::vector<uint8_t> back(512);
    // A second handle on the same image sees what the writer wrote.
    ASSERT_EQ(reader.readAt(1024, back), 0);
    EXPECT_EQ(back, data);
}

TEST_F(RawImage, MoveKeepsOneOwner) {
    RawDevice first;
    ASSERT_EQ(first.open(image, RawDevice::Access::Read), 0);
    RawDevice second = std::move(first);
    // After the move only second owns the descriptor, so destroying first cannot close it.
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(second.path(), image);
}

TEST_F(RawImage, ImagesGetMadeUpGeometry) {
    RawDevice device;
    ASSERT_EQ(device.open(image, RawDevice::Access::Read), 0);
    const Geometry g = device.geometry();
    // An image has no real geometry, so fixed 255 and 63 and 512 are reported. Only totalBytes
    // comes from the file.
    EXPECT_EQ(g.tracksPerCylinder, 255u);
    EXPECT_EQ(g.sectorsPerTrack, 63u);
    EXPECT_EQ(g.bytesPerSector, 512u);
    EXPECT_EQ(g.totalBytes, kSize);
}

TEST(RawDeviceOpen, Errors) {
    TempDir dir;
    RawDevice device;
    // A missing file gives 2, an empty path 87, and a folder 5.
    EXPECT_EQ(device.open(dir / "missing.img", RawDevice::Access::Read), 2);
    EXPECT_EQ(device.open("", RawDevice::Access::Read), 87);
    EXPECT_EQ(device.open(dir.path(), RawDevice::Access::Read), 5);  // a folder is no medium
    std::vector<uint8_t> sector(512);
    // Every open failed, so the device is not open and a read answers 87.
    EXPECT_EQ(device.readAt(0, sector), 87);
    // Closing a device that never opened still succeeds.
    EXPECT_EQ(device.close(), 0);
}

// Reads a whole file, so the final checks can see which of the two files was written.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opened for the object a decision was made on, a name opens only that object: an image by its device and
// inode (reached directly or through a link), a block device by its number. Whatever else the name leads
// to is refused before it is opened, and nothing of it is written.
TEST(RawDeviceOpen, OnlyTheObjectJudged) {
    TempDir dir;
    const std::string judged = dir / "card.img";
    const std::string other = dir / "other.img";
    const std::string path = dir / "drive";
    test::writeFile(judged, {1, 2, 3, 4});
    test::writeFile(other, {5, 6, 7, 8});
    struct stat st {};
    ASSERT_EQ(::stat(judged.c_str(), &st), 0);
    // The image judged as a file, identified by device and inode. The third row's block-device
    // form carries a device number instead.
    const DriveObject image{true, st.st_dev, st.st_ino};
    struct Row {
        const char* label;
        std::string leadsTo;
        DriveObject expected;
        int code;
    };
    // Only the first row may open. The second link reaches another inode, and the third reaches a
    // regular file where a block device was judged.
    const Row rows[] = {
        {"a link to the image judged", judged, image, 0},
        {"a link swapped in to another file", other, image, 1006},
        {"a file where a block device was judged", judged, DriveObject{false, st.st_dev, 0}, 1006},
    };
    for (const Row& row : rows) {
        // The link is remade for each row, so each open sees only that row's target.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(row.leadsTo, path);
        RawDevice device;
        EXPECT_EQ(device.open(path, RawDevice::Access::ReadWrite, row.expected), row.code) << row.label;
        EXPECT_EQ(device.isOpen(), row.code == 0) << row.label;
        if (device.isOpen()) {
            // 9 is written at offset 0 only when the open succeeded, so the final contents show
            // which file was reached.
            EXPECT_EQ(device.writeAt(0, std::vector<uint8_t>{9}), 0) << row.label;
        }
    }
    // other.img is unchanged, so the refused rows wrote nothing. judged.img begins with 9, so the
    // first row wrote through the link.
    EXPECT_EQ(readBytes(other), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(readBytes(judged), (std::vector<uint8_t>{9, 2, 3, 4}));
}

TEST(RawDeviceOpen, OnlyTheBlockDeviceJudged) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    TempDir dir;
    test::writeFile(dir / "a.img", std::vector<uint8_t>(1 << 20, 0xAA));
    test::writeFile(dir / "b.img", std::vector<uint8_t>(1 << 20, 0xBB));
    test::UndoCommands undo;
    // losetup attaches the image to a free loop device and prints that device's path.
    // commandOutput answers "" when it fails.
    const std::string a = test::commandOutput("losetup --find --show '" + (dir / "a.img") + "'");
    if (a.empty()) GTEST_SKIP() << "no loop device";
    // The detach is queued right after the attach, so a failed assertion still frees the device;
    // UndoCommands runs its commands last first.
    undo.commands.push_back("losetup --detach " + a);
    const std::string b = test::commandOutput("losetup --find --show '" + (dir / "b.img") + "'");
    ASSERT_FALSE(b.empty());
    undo.commands.push_back("losetup --detach " + b);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // A block device is judged by st_rdev, the number of the device it stands for, not by the
    // st_dev of its node.
    const DriveObject judged{false, st.st_rdev, 0};
    RawDevice device;
    // b is another loop device with another number, so it is refused before it opens.
    EXPECT_EQ(device.open(b, RawDevice::Access::ReadWrite, judged), 1006);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.open(a, RawDevice::Access::ReadWrite, judged), 0);
    // The image judged as a file is not its loop device.
    ASSERT_EQ(::stat((dir / "a.img").c_str(), &st), 0);
    // The backing file's device and inode are not the loop device's, so judging a by the file
    // refuses it.
    EXPECT_EQ(device.open(a, RawDevice::Access::ReadWrite, DriveObject{true, st.st_dev, st.st_ino}), 1006);
}

}  // namespace
}  // namespace kv::platform
