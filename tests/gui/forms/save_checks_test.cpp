// The save's checks that need no window: free space, the scanned medium (with real mounts of card images
// where this machine lets the test make them), saved attributes.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/save_checks.h"
#include "plugin/fat/fat_image.h"
#include "platform/drive_holds.h"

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

// Images, loop devices and mounts made for one test below a private folder, and undone in reverse order
// when the object ends, also after a failed expectation. Every tool runs under `timeout`, so a driver that
// hangs cannot hold the test; a mount that will not go is detached from the tree.
class CardMounts {
public:
    CardMounts() : dir_(fs::temp_directory_path() / ("kv_card_mounts_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~CardMounts() {
        for (auto point = points_.rbegin(); point != points_.rend(); ++point)
            if (::umount2(point->c_str(), 0) != 0) ::umount2(point->c_str(), MNT_DETACH);
        for (auto loop = loops_.rbegin(); loop != loops_.rend(); ++loop) run({"losetup", "--detach", *loop});
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    CardMounts(const CardMounts&) = delete;
    CardMounts& operator=(const CardMounts&) = delete;

    fs::path path(const std::string& name) const { return dir_ / name; }

    // An image file of `mebibytes` below `folder` (the private folder by default), made by `mkfs` (the
    // image's path is added last); empty mkfs leaves it blank.
    std::string image(const std::string& name, uint64_t mebibytes, std::vector<std::string> mkfs, fs::path folder = {}) {
        const fs::path file = (folder.empty() ? dir_ : folder) / name;
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, mebibytes << 20);
        if (!mkfs.empty()) {
            mkfs.push_back(file.string());
            if (run(mkfs) != 0) return fail(mkfs.front() + " failed on " + name);
        }
        return file.string();
    }
    // A loop device over the image ("" when none could be set up); with partitions scanned when asked.
    std::string attach(const std::string& image, bool partitions = false) {
        const std::string listing = (dir_ / "losetup.out").string();
        std::vector<std::string> argv{"timeout", "30", "losetup", "--find", "--show"};
        if (partitions) argv.push_back("--partscan");
        argv.push_back(image);
        std::string device;
        if (test::runToolTo(argv, listing) != 0 || !std::getline(std::ifstream(listing) >> std::ws, device) || device.empty())
            return fail("no loop device could be set up");
        loops_.push_back(device);
        return device;
    }
    // Mounts `source` on a new folder by the kernel (`type`) or by ntfs-3g ("ntfs-3g"); the folder, or "".
    std::string mount(const std::string& source, const std::string& name, const std::string& type) {
        const fs::path point = dir_ / name;
        fs::create_directories(point);
        const std::vector<std::string> argv = type == "ntfs-3g"
                                                  ? std::vector<std::string>{"ntfs-3g", source, point.string()}
                                                  : std::vector<std::string>{"mount", "-t", type, source, point.string()};
        const int status = run(argv);
        if (isMountPoint(point)) points_.push_back(point.string());
        if (status != 0 || !isMountPoint(point)) return fail(type + " did not mount " + source);
        return point.string();
    }
    const std::string& whyNot() const { return whyNot_; }

private:
    static int run(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"timeout", "30"});
        return test::runTool(argv);
    }
    static bool isMountPoint(const fs::path& point) {
        struct stat self {}, parent {};
        return ::stat(point.c_str(), &self) == 0 && ::stat(point.parent_path().c_str(), &parent) == 0 &&
               self.st_dev != parent.st_dev;
    }
    std::string fail(const std::string& why) {
        if (whyNot_.empty()) whyNot_ = why;
        return {};
    }

    fs::path dir_;
    std::vector<std::string> points_;
    std::vector<std::string> loops_;
    std::string whyNot_;
};

// Two primary partitions in an MBR: sectors 2048..10239 and 10240 to the end.
void writePartitionTable(const std::string& image, uint32_t totalSectors) {
    std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
    const auto entry = [&](int index, uint8_t type, uint32_t first, uint32_t count) {
        uint8_t bytes[16] = {0, 0, 0, 0, type, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            bytes[8 + i] = static_cast<uint8_t>(first >> (8 * i));
            bytes[12 + i] = static_cast<uint8_t>(count >> (8 * i));
        }
        disk.seekp(446 + 16 * index);
        disk.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    };
    entry(0, 0x83, 2048, 8192);
    entry(1, 0x83, 10240, totalSectors - 10240);
    disk.seekp(510);
    disk.write("\x55\xAA", 2);
}

// Whether a save folder lies on the scanned medium, for the ways a Linux user gives a whole medium: an
// image file mounted through a loop device or through FUSE, the loop device itself, and stacks of these;
// and the folders that are not on it. Partitions have a test of their own below.
TEST(SaveChecks, TheSaveFolderOnTheScannedMediumIsToldHoweverTheMediumIsGiven) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting images needs root";
    CardMounts card;
    const std::string mkntfs[] = {"mkntfs", "--force", "--fast", "--quiet"};
    // An ext4 card image mounted by the kernel through a loop device.
    const std::string extImage = card.image("ext.img", 16, {"mkfs.ext4", "-F", "-q"});
    const std::string extLoop = extImage.empty() ? "" : card.attach(extImage);
    const std::string extPoint = extLoop.empty() ? "" : card.mount(extLoop, "ext", "ext4");
    // An NTFS card image mounted by ntfs-3g straight from the file.
    const std::string ntfsImage = card.image("ntfs.img", 8, {std::begin(mkntfs), std::end(mkntfs)});
    const std::string ntfsPoint = ntfsImage.empty() ? "" : card.mount(ntfsImage, "ntfs", "ntfs-3g");
    // An NTFS card image on a loop device that ntfs-3g mounts.
    const std::string loopNtfsImage = card.image("loopntfs.img", 8, {std::begin(mkntfs), std::end(mkntfs)});
    const std::string ntfsLoop = loopNtfsImage.empty() ? "" : card.attach(loopNtfsImage);
    const std::string loopNtfsPoint = ntfsLoop.empty() ? "" : card.mount(ntfsLoop, "loopntfs", "ntfs-3g");
    // An image kept on the ext4 card, mounted by ntfs-3g: it lies on the card and on the card's image.
    const std::string nestedImage =
        extPoint.empty() ? "" : card.image("nested.img", 4, {std::begin(mkntfs), std::end(mkntfs)}, extPoint);
    const std::string nestedPoint = nestedImage.empty() ? "" : card.mount(nestedImage, "nested", "ntfs-3g");
    const std::string beside = card.path("beside").string();
    fs::create_directories(beside);

    struct Row {
        const char* label;
        std::string drive;
        std::string folder;  // "" when its mount could not be made here
        bool onMedium;
        const char* needs;
    };
    const auto below = [](const std::string& point, const char* rest) { return point.empty() ? point : point + rest; };
    const std::vector<Row> rows{
        {"image mounted through a loop device", extImage, below(extPoint, "/out/new"), true, "an ext4 mount of a loop device"},
        {"image mounted through FUSE", ntfsImage, below(ntfsPoint, "/out"), true, "ntfs-3g on an image file"},
        {"image on a loop device mounted through FUSE", loopNtfsImage, below(loopNtfsPoint, "/out"), true, "ntfs-3g on a loop device"},
        {"the loop device as a whole disk", extLoop, below(extPoint, "/out"), true, "an ext4 mount of a loop device"},
        {"a block device mounted through FUSE", ntfsLoop, below(loopNtfsPoint, "/"), true, "ntfs-3g on a loop device"},
        {"an image kept on the card, mounted through FUSE", extLoop, below(nestedPoint, "/out"), true, "ntfs-3g on an image on ext4"},
        {"that image, on the card's image", extImage, below(nestedPoint, "/out"), true, "ntfs-3g on an image on ext4"},
        {"another file system (image)", extImage, below(ntfsPoint, "/out"), false, "ntfs-3g on an image file"},
        {"another file system (device)", extLoop, below(ntfsPoint, "/out"), false, "ntfs-3g on an image file"},
        {"another file system (FUSE image)", ntfsImage, below(extPoint, "/out"), false, "an ext4 mount of a loop device"},
        {"beside the image, on the file system holding it", extImage, beside, false, "an ext4 image"},
        {"beside the FUSE image", ntfsImage, beside, false, "an NTFS image"},
        {"the image inside the save folder's tree", extImage, card.path("").string(), false, "an ext4 image"},
    };
    std::string skipped;
    for (const Row& row : rows) {
        if (row.drive.empty() || row.folder.empty()) {
            skipped += std::string("\n  ") + row.label + ": needs " + row.needs;
            continue;
        }
        EXPECT_EQ(saveFolderOnMedium(row.folder, row.drive), row.onMedium)
            << row.label << ": " << row.folder << " / " << row.drive;
    }
    // Where the mount table cannot be read nothing can be told: the user is asked, even for a folder that
    // lies elsewhere.
    platform::SystemRoots unreadable;
    unreadable.mountTable = card.path("no-such-mountinfo").string();
    EXPECT_TRUE(saveFolderOnMedium(beside, extImage, unreadable)) << "without a mount table";
    if (!skipped.empty()) GTEST_SKIP() << "rows this machine could not mount (" << card.whyNot() << "):" << skipped;
}

// A disk with two partitions, the first mounted: the save folder there lies on that partition and on the
// whole disk, not on the sibling partition. Only where this kernel makes a loop device's partitions.
TEST(SaveChecks, TheSaveFolderOnAPartitionIsOnItAndOnItsDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting images needs root";
    CardMounts card;
    const std::string diskImage = card.image("disk.img", 16, {});
    ASSERT_FALSE(diskImage.empty());
    writePartitionTable(diskImage, 16 * 2048);
    const std::string disk = card.attach(diskImage, true);
    if (disk.empty()) GTEST_SKIP() << card.whyNot();
    for (int tries = 0; tries < 50 && !fs::exists(disk + "p2"); ++tries) ::usleep(20000);
    if (!fs::exists(disk + "p2")) GTEST_SKIP() << "this kernel made no partition devices for " << disk;
    const std::string part1 = disk + "p1";
    const std::string part2 = disk + "p2";
    const std::vector<std::string> mkfs{"timeout", "30", "mkfs.ext4", "-F", "-q", part1};
    if (test::runTool(mkfs) != 0) GTEST_SKIP() << "mkfs.ext4 failed on " << part1;
    const std::string point = card.mount(part1, "part1", "ext4");
    if (point.empty()) GTEST_SKIP() << card.whyNot();

    struct Row {
        const char* label;
        std::string drive;
        bool onMedium;
    };
    const Row rows[] = {
        {"the partition", part1, true},
        {"its whole disk", disk, true},
        {"the sibling partition", part2, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(saveFolderOnMedium(point + "/out", row.drive), row.onMedium) << row.label;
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
