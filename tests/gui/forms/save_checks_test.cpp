// The save's checks that need no window: free space, the scanned medium (with real mounts of card images
// where this machine lets the test make them), saved attributes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "card_mounts.h"
#include "forms/save_checks.h"
#include "platform/drive_holds.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::CardMounts;

TEST(SaveChecks, FreeSpaceIsAskedOfTheNearestFolderThatExists) {
    const fs::path base = fs::temp_directory_path();
    EXPECT_GT(saveFolderFreeBytes(base.string()), 0u);
    // A folder the save will make is on the file system of the folder it goes into (other tests write
    // there meanwhile, so only that it is told is compared).
    EXPECT_GT(saveFolderFreeBytes((base / "kv_not_yet" / "deeper").string()), 0u);
}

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
    // The card given as a loop device of its own while its image is mounted elsewhere: by ntfs-3g on the
    // file, and through another loop device.
    const std::string ntfsDrive = ntfsPoint.empty() ? "" : card.attach(ntfsImage);
    const std::string extDrive = extPoint.empty() ? "" : card.attach(extImage);
    // An exFAT card image on a loop device that exfat-fuse mounts.
    const std::string exfatImage = card.image("exfat.img", 8, {"mkfs.exfat"});
    const std::string exfatLoop = exfatImage.empty() ? "" : card.attach(exfatImage);
    const std::string exfatPoint = exfatLoop.empty() ? "" : card.mount(exfatLoop, "exfat", "exfat-fuse");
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
        {"a loop device of the image that ntfs-3g mounts from the file", ntfsDrive, below(ntfsPoint, "/out"), true, "ntfs-3g on an image file"},
        {"a folder not made yet there", ntfsDrive, below(ntfsPoint, "/new/deeper"), true, "ntfs-3g on an image file"},
        {"a second loop device of the mounted image", extDrive, below(extPoint, "/out"), true, "an ext4 mount of a loop device"},
        {"image mounted by exfat-fuse on a loop device", exfatImage, below(exfatPoint, "/out"), true, "exfat-fuse on a loop device"},
        {"that loop device", exfatLoop, below(exfatPoint, "/out"), true, "exfat-fuse on a loop device"},
        {"another file system (image)", extImage, below(ntfsPoint, "/out"), false, "ntfs-3g on an image file"},
        {"another file system (a loop device of another image)", ntfsDrive, below(extPoint, "/out"), false, "two mounted images"},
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
        EXPECT_EQ(saveFolderOnMedium(row.folder, row.drive), row.onMedium ? platform::Holds::Yes : platform::Holds::No)
            << row.label << ": " << row.folder << " / " << row.drive;
    }
    // Where the mount table cannot be read nothing can be told: the user is asked, even for a folder that
    // lies elsewhere.
    platform::SystemRoots unreadable;
    unreadable.mountTable = card.path("no-such-mountinfo").string();
    EXPECT_EQ(saveFolderOnMedium(beside, extImage, unreadable), platform::Holds::Unknown) << "without a mount table";
    if (!skipped.empty()) GTEST_SKIP() << "rows this machine could not mount (" << card.whyNot() << "):" << skipped;
}

// A disk with two partitions, the first mounted: the save folder there lies on that partition and on the
// whole disk, not on the sibling partition. The partition devices are made by partx, as this kernel makes
// a loop device's partitions.
TEST(SaveChecks, TheSaveFolderOnAPartitionIsOnItAndOnItsDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting images needs root";
    CardMounts card;
    const std::string diskImage = card.image("disk.img", 16, {});
    ASSERT_FALSE(diskImage.empty());
    writePartitionTable(diskImage, 16 * 2048);
    const std::string disk = card.attach(diskImage);
    if (disk.empty()) GTEST_SKIP() << card.whyNot();
    if (card.partitions(disk, 2).empty()) GTEST_SKIP() << card.whyNot();
    const std::string part1 = disk + "p1";
    const std::string part2 = disk + "p2";
    const std::vector<std::string> mkfs{"timeout", "30", "mkfs.ext4", "-F", "-q", part1};
    ASSERT_EQ(kv::test::runTool(mkfs), 0) << "mkfs.ext4 failed on " << part1;
    const std::string point = card.mount(part1, "part1", "ext4");
    ASSERT_FALSE(point.empty()) << card.whyNot();
    // The same disk read by a second loop device, with partitions of its own.
    const std::string again = card.attach(diskImage);
    ASSERT_FALSE(card.partitions(again, 2).empty()) << card.whyNot();

    struct Row {
        const char* label;
        std::string drive;
        bool onMedium;
    };
    const Row rows[] = {
        {"the partition", part1, true},
        {"its whole disk", disk, true},
        {"the disk's image file", diskImage, true},
        {"the sibling partition", part2, false},
        {"the same partition through a second loop device", again + "p1", true},
        {"the second loop device whole", again, true},
        {"the sibling partition through the second loop device", again + "p2", false},
    };
    for (const Row& row : rows) {
        const platform::Holds expected = row.onMedium ? platform::Holds::Yes : platform::Holds::No;
        EXPECT_EQ(saveFolderOnMedium(point + "/out", row.drive), expected) << row.label;
        EXPECT_EQ(saveFolderOnMedium(point + "/new/deeper", row.drive), expected) << row.label << " (a folder not made yet)";
    }
}

// Every way a drive is given (its image file, a loop device of its own, a partition that partx made, the
// whole disk) against every way the folder's file system is reached (ntfs-3g on the image file or on a
// loop device, exfat-fuse, the kernel on a loop device, a bind mount of a folder of it, a symlink into it):
// each is on the medium, and another card is not. The table is printed as the rule answered it.
TEST(SaveChecks, EveryWayADriveIsGivenAgainstEveryWayItsFolderIsReached) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting images needs root";
    CardMounts card("kv_drive_table");
    struct Reach {
        const char* label;
        std::vector<std::string> mkfs;
        std::string how;      // how the file system is mounted
        bool fromFile;        // the FUSE driver is given the image file itself (no partitioned disk then)
        const char* through;  // "", "bind" or "symlink": how the folder is reached from the mount
    };
    const std::vector<std::string> ntfs{"mkntfs", "--force", "--fast", "--quiet"};
    const std::vector<std::string> exfat{"mkfs.exfat"};
    const std::vector<std::string> ext4{"mkfs.ext4", "-F", "-q"};
    const Reach reaches[] = {
        {"ntfs-3g on the file", ntfs, "ntfs-3g", true, ""},
        {"ntfs-3g on a loop device", ntfs, "ntfs-3g", false, ""},
        {"exfat-fuse", exfat, "exfat-fuse", false, ""},
        {"kernel loop mount", ext4, "ext4", false, ""},
        {"bind mount", ext4, "ext4", false, "bind"},
        {"symlink", ext4, "ext4", false, "symlink"},
    };
    const char* givens[] = {"image file", "loop device", "partition (partx)", "whole disk", "another card"};
    const std::string other = card.image("other.img", 4, {});
    std::string table = "\n| drive given as |";
    for (const Reach& reach : reaches) table += std::string(" ") + reach.label + " |";
    std::vector<std::vector<std::string>> cells(std::size(givens));
    int column = 0;
    for (const Reach& reach : reaches) {
        const std::string tag = "c" + std::to_string(column++);
        // The folder below a mount of `source`, reached as the column says ("" when it could not be made).
        const auto reachFolder = [&](const std::string& source, const std::string& name) -> std::string {
            if (source.empty()) return {};
            const std::string point = card.mount(source, name, reach.how);
            if (point.empty()) return {};
            if (std::string(reach.through) == "bind") {
                fs::create_directories(point + "/DCIM");
                const std::string bound = card.mount(point + "/DCIM", name + "-bind", "bind");
                return bound.empty() ? bound : bound + "/out";
            }
            if (std::string(reach.through) == "symlink") {
                const fs::path link = card.path(name + "-link");
                fs::create_directory_symlink(point, link);
                return (link / "new" / "deeper").string();
            }
            return point + "/out";
        };
        // A card whose file system fills the image.
        std::vector<std::string> mkfs = reach.mkfs;
        const std::string image = card.image(tag + "-card.img", 16, mkfs);
        const std::string mountedFrom = reach.fromFile || image.empty() ? image : card.attach(image);
        const std::string cardFolder = reachFolder(mountedFrom, tag + "-card");
        const std::string ownLoop = cardFolder.empty() ? "" : card.attach(image);
        // A disk whose first partition holds the file system, its partitions made by partx.
        std::string partFolder, disk, partition;
        if (!reach.fromFile) {
            const std::string diskImage = card.image(tag + "-disk.img", 16, {});
            writePartitionTable(diskImage, 16 * 2048);
            disk = card.attach(diskImage);
            partition = card.partitions(disk, 2).empty() ? "" : disk + "p1";
            std::vector<std::string> argv{"timeout", "30"};
            argv.insert(argv.end(), reach.mkfs.begin(), reach.mkfs.end());
            argv.push_back(partition);
            if (!partition.empty() && kv::test::runTool(argv) == 0) partFolder = reachFolder(partition, tag + "-part");
        }
        const std::pair<std::string, std::string> asked[] = {
            {image, cardFolder}, {ownLoop, cardFolder}, {partition, partFolder}, {disk, partFolder}, {other, cardFolder}};
        for (size_t row = 0; row < std::size(givens); ++row) {
            const auto& [drive, folder] = asked[row];
            if (reach.fromFile && (row == 2 || row == 3)) {
                cells[row].push_back("n/a");  // a FUSE driver given a file reads no partition table
                continue;
            }
            if (drive.empty() || folder.empty()) {
                ADD_FAILURE() << givens[row] << " / " << reach.label << ": could not be made: " << card.whyNot();
                cells[row].push_back("not made");
                continue;
            }
            const bool onMedium = saveFolderOnMedium(folder, drive) == platform::Holds::Yes;
            cells[row].push_back(onMedium ? "holds" : "-");
            EXPECT_EQ(onMedium, row != 4) << givens[row] << " / " << reach.label << ": " << drive << " / " << folder;
        }
    }
    table += "\n|---|";
    for (size_t i = 0; i < std::size(reaches); ++i) table += "---|";
    for (size_t row = 0; row < std::size(givens); ++row) {
        table += std::string("\n| ") + givens[row] + " |";
        for (const std::string& cell : cells[row]) table += " " + cell + " |";
    }
    std::cout << table << "\n";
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
