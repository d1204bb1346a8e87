// Copy-out of found, carved and physical-disk files through fsfat32's exports: byte-identical copies, and
// every failure a result code.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/events.h"
#include "platform/safepath.h"
#include "plugin/fat/recovery_fixture.h"
#include "plugin/frame/target_fills_up.h"

namespace kv {
namespace {

using test::DriveTable;
using test::TargetFillsUp;
using test::FatImage;
using test::fileExists;
using test::patternBytes;
using test::readFile;

// The 11-byte directory name mtools gives "F<n>.BIN".
std::string name11(size_t n) {
    std::string name = "F" + std::to_string(n);
    name.resize(8, ' ');
    return name + "BIN";
}

class CopyOut : public test::Fsfat32Exports {
protected:
    // A FAT32 card with one file of each size, all written in order.
    std::optional<FatImage> makeCard(const std::string& name, int bytesPerSector, const std::vector<uint64_t>& sizes) {
        const uint64_t sizeKiB = bytesPerSector == 4096 ? 280000 : 40960;
        auto image = FatImage::make(dir.file(name), 32, sizeKiB, 1, bytesPerSector);
        if (!image) return image;
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (!image->put("::/F" + std::to_string(i) + ".BIN", patternBytes(sizes[i], uint32_t(i + bytesPerSector))))
                return std::nullopt;
        }
        return image;
    }
    uint32_t clusterOf(const FatImage& image, size_t n) {
        const auto entry = image.findEntry(image.layout().rootCluster, name11(n));
        EXPECT_TRUE(entry.has_value()) << n;
        return entry ? image.entryCluster(*entry) : 0;
    }
    uint64_t sectorOf(const FatImage& image, uint32_t cluster) {
        const auto layout = image.layout();
        return (cluster - 2) * uint64_t{layout.sectorsPerCluster} + layout.firstDataSector;
    }
};

TEST_F(CopyOut, CopiesAreByteIdenticalOnBothSectorSizes) {
    const std::vector<uint64_t> sizes = {0, 1, 512, 1000000, 1048476, 2097152};
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const auto init = bind<plugin::InitialisePlugInD>("InitialisePlugInD");
    const auto known = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    for (int bytesPerSector : {512, 4096}) {
        SCOPED_TRACE(bytesPerSector);
        auto image = makeCard("card" + std::to_string(bytesPerSector) + ".img", bytesPerSector, sizes);
        ASSERT_TRUE(image);
        DriveTable drives("E=" + image->path());
        for (size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            const std::string expected = patternBytes(sizes[i], uint32_t(i + bytesPerSector));
            const uint32_t cluster = clusterOf(*image, i);
            const std::string byCluster = dir.file("c" + std::to_string(i));
            const std::string bySector = dir.file("s" + std::to_string(i));
            if (sizes[i] == 0) {
                EXPECT_EQ(recover(cluster, byCluster.c_str(), 0, 'E', "", 0), kTargetNotOpened);
                EXPECT_FALSE(fileExists(byCluster));
                continue;
            }
            ASSERT_EQ(recover(cluster, byCluster.c_str(), 0, 'E', "", sizes[i]), 0);
            EXPECT_EQ(readFile(byCluster), std::vector<uint8_t>(expected.begin(), expected.end()));
            // A carved file by its sector, on a volume the caller attached.
            ASSERT_EQ(init('E', nullptr), 0);
            ASSERT_EQ(known(bySector.c_str(), 0, 0, 0, sectorOf(*image, cluster), 0, sizes[i]), 0);
            EXPECT_EQ(deinit(), 0);
            EXPECT_EQ(readFile(bySector), readFile(byCluster));
        }
        // The same file from the image path rather than the drive letter.
        const std::string fromImage = dir.file("image-copy");
        ASSERT_EQ(recover(clusterOf(*image, 3), fromImage.c_str(), 0, 0, image->path().c_str(), sizes[3]), 0);
        EXPECT_EQ(readFile(fromImage), readFile(dir.file("c3")));
    }
}

TEST_F(CopyOut, SectorBySectorOnTheOldSystemGivesTheSameBytes) {
    auto image = makeCard("old.img", 512, {1000000});
    ASSERT_TRUE(image);
    const std::string target = dir.file("old-copy");
    setenv("KELVANE_LEGACY_SYSTEM", "1", 1);
    const int result = bind<plugin::RecoverForPreview>("RecoverForPreview")(clusterOf(*image, 0), target.c_str(), 0, 0,
                                                                           image->path().c_str(), 1000000);
    unsetenv("KELVANE_LEGACY_SYSTEM");
    ASSERT_EQ(result, 0);
    const std::string expected = patternBytes(1000000, 512);
    EXPECT_EQ(readFile(target), std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_F(CopyOut, FailuresAreResultCodes) {
    auto image = makeCard("fail.img", 512, {100000});
    ASSERT_TRUE(image);
    DriveTable drives("E=" + image->path());
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const uint32_t cluster = clusterOf(*image, 0);
    // A full target disk.
    {
        const TargetFillsUp full(50000);
        EXPECT_EQ(recover(cluster, dir.file("full").c_str(), 0, 'E', "", 100000), kTargetWriteFailed);
    }
    // A target folder that is not there.
    EXPECT_EQ(recover(cluster, dir.file("no/such/folder/f").c_str(), 0, 'E', "", 100000), kTargetNotOpened);
    // An existing file is replaced, not appended to.
    const std::string target = dir.file("replaced");
    std::ofstream(target) << std::string(300000, 'x');
    ASSERT_EQ(recover(cluster, target.c_str(), 0, 'E', "", 100000), 0);
    EXPECT_EQ(readFile(target).size(), 100000u);
    // A symbolic link at the target is not followed.
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << "keep";
    std::filesystem::create_symlink(victim, dir.file("link"));
    EXPECT_EQ(recover(cluster, dir.file("link").c_str(), 0, 'E', "", 100000), kTargetNotOpened);
    EXPECT_EQ(readFile(victim).size(), 4u);
    // Start clusters that name nothing on the volume are refused before a target exists.
    const uint64_t beyond = 65525 + 2 + 100000;
    for (uint64_t bad : {uint64_t{0}, uint64_t{1}, beyond}) {
        const std::string path = dir.file("bad" + std::to_string(bad));
        EXPECT_EQ(recover(bad, path.c_str(), 0, 'E', "", 100000), kInvalidParameter) << bad;
        EXPECT_FALSE(fileExists(path));
    }
    // A drive that is not mapped.
    EXPECT_EQ(recover(cluster, dir.file("x").c_str(), 0, 'Q', "", 100000), kDeviceGone);
}

// Targets are reached by the platform's safe walk: nothing planted in the save folder leads a copy
// outside it, truncates another file or hangs the copy; a missing folder is not made (the engine makes
// them); folders deeper than PATH_MAX are reached.
TEST_F(CopyOut, PlantedTargetsAreRefusedAndDeepFoldersReached) {
    auto image = makeCard("planted.img", 512, {100000});
    ASSERT_TRUE(image);
    DriveTable drives("E=" + image->path());
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const auto init = bind<plugin::InitialisePlugInD>("InitialisePlugInD");
    const auto known = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    const uint32_t cluster = clusterOf(*image, 0);
    const std::string save = dir.file("save");
    const std::string outside = dir.file("outside");
    std::filesystem::create_directories(save);
    std::filesystem::create_directories(outside);
    const std::string victim = outside + "/victim";
    std::ofstream(victim) << "keep";
    std::filesystem::create_directory_symlink(outside, save + "/folder-link");
    std::filesystem::create_symlink(victim, save + "/file-link");
    std::filesystem::create_hard_link(victim, save + "/hard-link");
    ASSERT_EQ(mkfifo((save + "/fifo").c_str(), 0644), 0);
    for (const char* planted : {"folder-link/x", "file-link", "hard-link", "fifo", "missing/x"}) {
        SCOPED_TRACE(planted);
        const std::string target = save + "/" + planted;
        EXPECT_EQ(recover(cluster, target.c_str(), 0, 'E', "", 100000), kTargetNotOpened);
        ASSERT_EQ(init('E', nullptr), 0);
        EXPECT_EQ(known(target.c_str(), 0, 0, 0, sectorOf(*image, cluster), 0, 100000), kTargetNotOpened);
        deinit();
    }
    EXPECT_EQ(readFile(victim).size(), 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
    EXPECT_FALSE(std::filesystem::exists(save + "/missing"));

    std::string deep = save + "/deep";
    for (char letter = 'a'; letter < 'a' + 24; ++letter) deep += "/" + std::string(200, letter);
    ASSERT_EQ(platform::createFoldersAt(deep, true), 0);
    const std::string target = deep + "/f.bin";
    ASSERT_GT(target.size(), size_t{PATH_MAX});
    EXPECT_EQ(recover(cluster, target.c_str(), 0, 'E', "", 100000), 0);
    uint64_t size = 0;
    EXPECT_TRUE(platform::fileSizeAt(target, size));
    EXPECT_EQ(size, 100000u);
    // The temporary folder's own removal builds whole paths; rm walks any depth.
    EXPECT_EQ(test::runTool({"rm", "-rf", save + "/deep"}), 0);
}

TEST_F(CopyOut, AReadPastTheMediumIsAReadErrorNotStaleBytes) {
    auto image = makeCard("short.img", 512, {4096, 600000});
    ASSERT_TRUE(image);
    const uint32_t cluster = clusterOf(*image, 1);
    // The image now ends where the second file starts.
    std::filesystem::resize_file(image->path(), image->clusterOffset(cluster));
    DriveTable drives("E=" + image->path());
    const std::string target = dir.file("cut");
    EXPECT_EQ(bind<plugin::RecoverForPreview>("RecoverForPreview")(cluster, target.c_str(), 0, 'E', "", 600000),
              kReadError);
    EXPECT_TRUE(readFile(target).empty());
}

TEST_F(CopyOut, ASourceThatWentAwayAnswers1006AndClosingTwiceIsHarmless) {
    auto image = makeCard("gone.img", 512, {200000});
    ASSERT_TRUE(image);
    DriveTable drives("E=" + image->path());
    const uint32_t cluster = clusterOf(*image, 0);
    const uint64_t sector = sectorOf(*image, cluster);
    ASSERT_EQ(bind<plugin::InitialisePlugInD>("InitialisePlugInD")('E', nullptr), 0);
    std::filesystem::rename(image->path(), dir.file("elsewhere.img"));
    const auto known = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    EXPECT_EQ(known(dir.file("t").c_str(), 0, 0, 0, sector, 0, 200000), kDeviceRemoved);
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    EXPECT_EQ(deinit(), 0);
    EXPECT_EQ(deinit(), 0);
    // Not attached any more: nothing to copy from.
    EXPECT_EQ(known(dir.file("t2").c_str(), 0, 0, 0, sector, 0, 200000), kTargetNotOpened);
    EXPECT_EQ(known(dir.file("t3").c_str(), 0, 0, 0, sector, 0, 0), kTargetNotOpened);
}

// A whole disk as the device table offers it, with known bytes in every sector.
class PhysicalDisk : public test::Fsfat32Exports {
protected:
    void SetUp() override {
        Fsfat32Exports::SetUp();
        disk = patternBytes(3 << 20, 77);
        std::ofstream(dir.file("disk0.img"), std::ios::binary) << disk;
    }
    std::vector<uint8_t> diskBytes(uint64_t offset, uint64_t size) {
        return std::vector<uint8_t>(disk.begin() + long(offset), disk.begin() + long(offset + size));
    }
    std::string disk;
};

TEST_F(PhysicalDisk, CarvedFilesCopyFromTheirSector) {
    DriveTable drives("PhysicalDrive0=" + dir.file("disk0.img"));
    const auto attach = bind<plugin::InitialisePlugInPhy>("InitialisePlugInPhy");
    const auto recover = bind<plugin::PhysicalDriveRecover>("PhysicalDriveRecover");
    const auto detach = bind<plugin::DeInitialisePlugInPhy>("DeInitialisePlugInPhy");
    for (uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{512}, uint64_t{1000000}, uint64_t{1048576}}) {
        SCOPED_TRACE(size);
        const std::string target = dir.file("carved" + std::to_string(size));
        ASSERT_EQ(attach('*', 0, 0, nullptr), 0);
        ASSERT_EQ(recover('*', 0, 0, 512, target.c_str(), 0, 0, 7, 0, size), 0);
        EXPECT_EQ(detach(), 0);
        EXPECT_EQ(detach(), 0);
        ASSERT_TRUE(fileExists(target));
        EXPECT_EQ(readFile(target), diskBytes(7 * 512, size));
    }
    // Not attached: no source to read.
    EXPECT_EQ(recover('*', 0, 0, 512, dir.file("none").c_str(), 0, 0, 7, 0, 10), kTargetNotOpened);
    // The disk goes away while attached: the read's code, since the disk is no longer there.
    ASSERT_EQ(attach('*', 0, 0, nullptr), 0);
    std::filesystem::rename(dir.file("disk0.img"), dir.file("unplugged.img"));
    EXPECT_EQ(recover('*', 0, 0, 512, dir.file("unplugged").c_str(), 0, 0, 7, 0, 1000), kDeviceRemoved);
    EXPECT_EQ(detach(), 0);
    std::filesystem::rename(dir.file("unplugged.img"), dir.file("disk0.img"));
    // A sector past the end of a present disk is a read error.
    ASSERT_EQ(attach('*', 0, 0, nullptr), 0);
    EXPECT_EQ(recover('*', 0, 0, 512, dir.file("past").c_str(), 0, 0, 1u << 20, 0, 1000), kReadError);
    EXPECT_EQ(detach(), 0);
    // A disk that is not in the table.
    EXPECT_EQ(attach('*', 0, 5, nullptr), kDeviceGone);
}

// A drive attached by its letter (a non-zero flag): its 512-byte sectors from its sector 0, whatever its
// first sectors hold, as a drive whose boot sector is refused is carved. A run past the drive's end is
// refused before a target exists; a full target fails the write; a drive gone answers 1006.
TEST_F(PhysicalDisk, ARawDriveCopiesItsSectorsWithEveryCheck) {
    std::fill(disk.begin(), disk.begin() + 32 * 512, '\0');   // no boot sector, FSInfo or backup
    std::ofstream(dir.file("disk0.img"), std::ios::binary | std::ios::trunc) << disk;
    DriveTable drives("E=" + dir.file("disk0.img"));
    const auto attach = bind<plugin::InitialisePlugInPhy>("InitialisePlugInPhy");
    const auto recover = bind<plugin::PhysicalDriveRecover>("PhysicalDriveRecover");
    const auto detach = bind<plugin::DeInitialisePlugInPhy>("DeInitialisePlugInPhy");
    const uint64_t sectors = disk.size() / 512;
    const auto copy = [&](const std::string& name, uint64_t first, uint64_t size) {
        EXPECT_EQ(attach('E', 1, 0, nullptr), 0);
        const int rc = recover('E', 0, 0, 512, dir.file(name).c_str(), 0, 0, first, 0, size);
        EXPECT_EQ(detach(), 0);
        return rc;
    };
    EXPECT_EQ(copy("whole", 33, 1500000), 0);
    EXPECT_EQ(readFile(dir.file("whole")), diskBytes(33 * 512, 1500000));
    EXPECT_EQ(copy("to-the-end", sectors - 3, 3 * 512), 0);
    EXPECT_EQ(readFile(dir.file("to-the-end")), diskBytes((sectors - 3) * 512, 3 * 512));
    EXPECT_EQ(copy("past", sectors - 3, 3 * 512 + 1), kReadError);
    EXPECT_EQ(copy("beyond", sectors, 1), kReadError);
    EXPECT_EQ(copy("wrapping", UINT64_MAX - 1, 5000), kReadError);
    EXPECT_FALSE(fileExists(dir.file("past")) || fileExists(dir.file("beyond")) || fileExists(dir.file("wrapping")));
    {
        const TargetFillsUp full(50000);
        EXPECT_EQ(copy("full", 40, 1000000), kTargetWriteFailed);
    }
    ASSERT_EQ(attach('E', 1, 0, nullptr), 0);
    std::filesystem::rename(dir.file("disk0.img"), dir.file("unplugged.img"));
    EXPECT_EQ(recover('E', 0, 0, 512, dir.file("unplugged").c_str(), 0, 0, 40, 0, 1000000), kDeviceRemoved);
    EXPECT_EQ(detach(), 0);
    std::filesystem::rename(dir.file("unplugged.img"), dir.file("disk0.img"));
}

TEST_F(PhysicalDisk, EmbeddedPreviewStartsAtTheSectorItsTiffNamesInItsChainOrASubIfd) {
    // A little-endian TIFF at sector 100 whose IFD names a preview at byte 1500 of the file.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
                                 0x01, 0x02, 4, 0, 1, 0, 0, 0, 0xDC, 0x05, 0, 0,   // 513: offset 1500
                                 0x02, 0x02, 4, 0, 1, 0, 0, 0, 0x00, 0x10, 0, 0,   // 514: length 4096
                                 0, 0, 0, 0};
    std::copy(tiff.begin(), tiff.end(), disk.begin() + 100 * 512);
    // At sector 200 a camera-style TIFF whose preview lies in a SubIFD (as Nikon writes it): byte 2048.
    const std::vector<uint8_t> subIfdTiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                             0x4A, 0x01, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0,   // 330: SubIFD at 26
                                             0, 0, 0, 0,
                                             2, 0,
                                             0x01, 0x02, 4, 0, 1, 0, 0, 0, 0x00, 0x08, 0, 0,   // 513: offset 2048
                                             0x02, 0x02, 4, 0, 1, 0, 0, 0, 0x58, 0x02, 0, 0,   // 514: length 600
                                             0, 0, 0, 0};
    std::copy(subIfdTiff.begin(), subIfdTiff.end(), disk.begin() + 200 * 512);
    disk[300 * 512] = 'X';   // and no byte order at sector 300
    std::ofstream(dir.file("disk0.img"), std::ios::binary | std::ios::trunc) << disk;
    DriveTable drives("PhysicalDrive0=" + dir.file("disk0.img"));
    const auto attach = bind<plugin::InitialisePlugInPhy>("InitialisePlugInPhy");
    const auto recover = bind<plugin::PhysicalDriveRecover>("PhysicalDriveRecover");
    ASSERT_EQ(attach('*', 1, 0, nullptr), 0);
    const std::string target = dir.file("embedded");
    ASSERT_EQ(recover('*', 1, 0, 512, target.c_str(), 0, 0, 100, 0, 5000), 0);
    EXPECT_EQ(readFile(target), diskBytes((100 + 1500 / 512) * 512, 5000));
    ASSERT_EQ(attach('*', 1, 0, nullptr), 0);
    const std::string inSubIfd = dir.file("sub-ifd");
    ASSERT_EQ(recover('*', 1, 0, 512, inSubIfd.c_str(), 0, 0, 200, 0, 5000), 0);
    EXPECT_EQ(readFile(inSubIfd), diskBytes((200 + 2048 / 512) * 512, 5000));
    // No TIFF byte order at the start: nothing embedded, no target.
    ASSERT_EQ(attach('*', 1, 0, nullptr), 0);
    const std::string none = dir.file("not-tiff");
    EXPECT_EQ(recover('*', 1, 0, 512, none.c_str(), 0, 0, 300, 0, 5000), 0);
    EXPECT_FALSE(fileExists(none));
    // A given offset is used as it stands.
    ASSERT_EQ(attach('*', 1, 0, nullptr), 0);
    ASSERT_EQ(recover('*', 1, 0, 512, target.c_str(), 1024, 0, 100, 0, 700), 0);
    EXPECT_EQ(readFile(target), diskBytes(102 * 512, 700));
    bind<plugin::DeInitialisePlugInPhy>("DeInitialisePlugInPhy")();
}

TEST_F(PhysicalDisk, PartitionFilesReadRelativeToThePartition) {
    auto image = FatImage::make(dir.file("part.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    const std::string content = patternBytes(300000, 5);
    ASSERT_TRUE(image->put("::/PART.BIN", content));
    const auto entry = image->findEntry(image->layout().rootCluster, "PART    BIN");
    ASSERT_TRUE(entry);
    // The volume sits at LBA 2048 of disk 1; the disk's first MiB is foreign bytes.
    {
        std::ofstream out(dir.file("disk1.img"), std::ios::binary);
        out << patternBytes(2048 * 512, 9);
        const auto volume = readFile(image->path());
        out.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
    }
    DriveTable drives("PhysicalDrive1=" + dir.file("disk1.img"));
    PartitionFileRecord record;
    record.header.diskNumber = 1;
    record.header.lba = 2048;
    record.file.ulStartClustNo = image->entryCluster(*entry);
    record.file.ulFileSize = content.size();
    record.file.ulTotSecOfFile = (content.size() + 511) / 512;
    const auto recover = bind<plugin::RecoverFilePhysical>("RecoverFilePhysical");
    const std::string target = dir.file("from-partition");
    ASSERT_EQ(recover(target.c_str(), &record), 0);
    EXPECT_EQ(readFile(target), std::vector<uint8_t>(content.begin(), content.end()));
    // Fewer sectors than bytes: the sectors decide.
    record.file.ulTotSecOfFile = 3;
    ASSERT_EQ(recover(target.c_str(), &record), 0);
    EXPECT_EQ(readFile(target).size(), 1536u);
    record.file.ulTotSecOfFile = 0;
    ASSERT_EQ(recover(target.c_str(), &record), 0);
    EXPECT_TRUE(readFile(target).empty());
    // Cancelled.
    record.file.ulTotSecOfFile = (content.size() + 511) / 512;
    const auto cancel = platform::Event::create(kCancelEventName, true, true);
    EXPECT_EQ(recover(target.c_str(), &record), kCancelled);
    cancel->reset();
    // A partition that holds no FAT volume, and a start cluster outside it.
    record.header.lba = 0;
    EXPECT_EQ(recover(target.c_str(), &record), kTargetNotOpened);
    record.header.lba = 2048;
    record.file.ulStartClustNo = 1;
    EXPECT_EQ(recover(target.c_str(), &record), kInvalidParameter);
    EXPECT_EQ(recover(target.c_str(), nullptr), kTargetNotOpened);
    // A full target.
    record.file.ulStartClustNo = image->entryCluster(*entry);
    const TargetFillsUp full(1000);
    EXPECT_EQ(recover(dir.file("full").c_str(), &record), kTargetWriteFailed);
}

}  // namespace
}  // namespace kv
