// The recovery exports against scripted plug-ins (which plug-in, which calls in which order, which answer)
// and drive images made through blockrw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "kelvane/codes.h"
#include "platform/devices.h"
#include "salvor/save_found.h"
#include "recover_test_util.h"
#include "salvor/salvor.h"

namespace kv::test {
namespace {

class RecoverExports : public ::testing::Test {
protected:
    void SetUp() override {
        fat_ = folder_.path() / "fat16.img";
        writeFile(fat_, bootSector(false), 1 << 20);
        ntfs_ = folder_.path() / "ntfs.img";
        writeFile(ntfs_, bootSector(true), 1 << 20);
    }

    TempFolder folder_{"kv_recover"};
    fs::path fat_;
    fs::path ntfs_;
};

TEST_F(RecoverExports, DeletedFilesBindThePlugInOfTheGivenTypeAndCreateTheFolders) {
    RecoverPrograms programs({"fsfat32", "fsntfs"});
    ScriptedPlugIn fat32("fsfat32");
    const fs::path target = folder_.path() / "a" / "b" / "c.jpg";

    // A type outside 1 to 5 loads nothing and creates nothing.
    EXPECT_EQ(KV_RecoverDeletedFiles(9, target.c_str(), 2, 6, 'E', "", 1000), kPluginMissing);
    EXPECT_FALSE(fs::exists(folder_.path() / "a"));
    // exFAT and FAT16 have no plug-in in this folder.
    EXPECT_EQ(KV_RecoverDeletedFiles(9, target.c_str(), 2, 5, 'E', "", 1000), kPluginMissing);
    EXPECT_EQ(KV_RecoverDeletedFiles(9, target.c_str(), 2, 2, 'E', "", 1000), kPluginMissing);

    // The folders exist even when the plug-in then fails, and its failure is the answer.
    fat32.answer("RecoverForPreview", kReadError);
    EXPECT_EQ(KV_RecoverDeletedFiles(9, target.c_str(), 2, 3, 'E', "img", 1000), kReadError);
    EXPECT_TRUE(fs::is_directory(folder_.path() / "a" / "b"));
    EXPECT_EQ(fat32.log(), "RecoverForPreview(9," + target.string() + ",2,E,img,1000);");
    // A destination that climbs out of its folder is refused before the plug-in is called.
    const std::string climbing = (folder_.path() / "a" / ".." / ".." / "x.jpg").string();
    EXPECT_EQ(KV_RecoverDeletedFiles(9, climbing.c_str(), 2, 3, 'E', "", 1000), kInvalidParameter);
    EXPECT_EQ(KV_RecoverFileFromSector('E', climbing.c_str(), 0, 0, 0, 1, 0, 1), kInvalidParameter);
    EXPECT_EQ(KV_RecoverDeletedPhysicalFiles('*', 1, 0, 512, climbing.c_str(), 0, 0, 1, 1, 1), kInvalidParameter);
    EXPECT_EQ(fat32.log(), "RecoverForPreview(9," + target.string() + ",2,E,img,1000);");
    // The type's high half is not part of it.
    fat32.answer("RecoverForPreview", 0);
    EXPECT_EQ(RecoverForPreview(9, target.c_str(), 2, 0x10003, 'E', "", 1000), 0);
}

// A carved file's save on one drive: what the plug-ins answer at each step, and the save's answer.
struct CarvedCase {
    char drive;
    ScriptedPlugIn* plugIn;
    int init, recovery, deinit, answer;
};

TEST_F(RecoverExports, CarvedFilesDetectTheDriveAndAnswerTheFirstFailure) {
    RecoverPrograms programs({"fsfat16", "fsntfs"});
    ScriptedPlugIn fat16("fsfat16");
    ScriptedPlugIn ntfs("fsntfs");
    DriveTable drives("E=" + fat_.string() + ";F=" + ntfs_.string());
    const std::string target = (folder_.path() / "E" / "1.jpg").string();

    EXPECT_EQ(KV_RecoverFileFromSector('E', target.c_str(), 0, 0, 0, 100, 0, 5000), 0);
    EXPECT_EQ(fat16.log(), "InitialisePlugInD(E,null);RecoverFromKnownCluster(" + target +
                               ",100,5000);DeInitializePlugIn();");
    const CarvedCase cases[] = {
        {'E', &fat16, 5, 0, 0, 5},
        {'E', &fat16, 0, kReadError, 0, kReadError},
        {'E', &fat16, 0, 0, kWriteError, kWriteError},
        {'F', &ntfs, 0, kReadError, 0, kReadError},  // a failed NTFS copy is not answered by its clean close
        {'F', &ntfs, 0, 0, kWriteError, kWriteError},
    };
    for (const CarvedCase& c : cases) {
        c.plugIn->answer("InitialisePlugInD", c.init);
        c.plugIn->answer("RecoverFromKnownCluster", c.recovery);
        c.plugIn->answer("DeInitializePlugIn", c.deinit);
        EXPECT_EQ(RecoverFromKnownCluster(c.drive, target.c_str(), 0, 0, 0, 100, 0, 5000), c.answer)
            << c.drive << c.init << c.recovery << c.deinit;
    }
    // A failed initialisation de-initialises nothing.
    fat16.answer("InitialisePlugInD", 5);
    EXPECT_EQ(KV_RecoverFileFromSector('E', target.c_str(), 0, 0, 0, 100, 0, 5000), 5);
    EXPECT_EQ(fat16.log().substr(fat16.log().rfind("Init")), "InitialisePlugInD(E,null);");
}

// A boot sector that the drive's plug-in refuses (its deep scan carved the drive raw): the carved file is
// copied by fsfat32 from the drive itself, in 512-byte sectors from its sector 0, and the copy's answer is
// the answer; the refusing plug-in is closed first. A FILE record's sector is never taken for a run.
TEST_F(RecoverExports, ACarvedFileOfARefusedVolumeIsCopiedFromTheRawDrive) {
    RecoverPrograms programs({"fsfat12", "fsfat16", "fsfat32", "fsntfs"});
    ScriptedPlugIn fat12("fsfat12");
    ScriptedPlugIn fat16("fsfat16");
    ScriptedPlugIn fat32("fsfat32");
    ScriptedPlugIn ntfs("fsntfs");
    const fs::path wiped = folder_.path() / "wiped.img";
    writeFile(wiped, std::vector<uint8_t>(512, 0), 1 << 20);
    DriveTable drives("E=" + fat_.string() + ";F=" + ntfs_.string() + ";G=" + wiped.string());
    const std::string target = (folder_.path() / "E" / "1.jpg").string();
    // The three answers here are fsfat32's.
    const CarvedCase cases[] = {
        {'E', &fat16, 0, 0, 0, 0},
        {'F', &ntfs, 0, 0, 0, 0},
        {'E', &fat16, 0, kTargetWriteFailed, 0, kTargetWriteFailed},
        {'F', &ntfs, 0, kDeviceRemoved, 0, kDeviceRemoved},
        {'E', &fat16, 0, 0, kReadError, kReadError},
        {'E', &fat16, kDeviceGone, 0, 0, kDeviceGone},
    };
    for (const CarvedCase& c : cases) {
        fat32.answer("InitialisePlugInPhy", c.init);
        fat32.answer("PhysicalDriveRecover", c.recovery);
        fat32.answer("DeInitialisePlugInPhy", c.deinit);
        c.plugIn->answer("InitialisePlugInD", kWrongFileSystem);
        const std::string before = fat32.log();
        EXPECT_EQ(KV_RecoverFileFromSector(c.drive, target.c_str(), 0, 0, 0, 100, 0, 5000), c.answer) << c.drive;
        const std::string drive = std::string(1, c.drive);
        EXPECT_EQ(c.plugIn->log().substr(c.plugIn->log().rfind("InitialisePlugInD")),
                  "InitialisePlugInD(" + drive + ",null);DeInitializePlugIn();");
        EXPECT_EQ(fat32.log().substr(before.size()),
                  "InitialisePlugInPhy(" + std::to_string(c.drive) + ",1,0,null);" +
                      (c.init != 0 ? std::string("DeInitialisePlugInPhy();")
                                   : "PhysicalDriveRecover(" + std::to_string(c.drive) + ",0,0,512," + target +
                                         ",100,10,5000);DeInitialisePlugInPhy();"));
    }
    // A wiped boot sector (FAT12 without sizes, which fsfat12 refuses with a message) goes to the raw
    // drive before fsfat12 is asked.
    fat32.answer("InitialisePlugInPhy", 0);
    const std::string beforeWiped = fat32.log();
    EXPECT_EQ(KV_RecoverFileFromSector('G', target.c_str(), 0, 0, 0, 100, 0, 5000), 0);
    EXPECT_EQ(fat12.log(), "");
    EXPECT_EQ(fat32.log().substr(beforeWiped.size()), "InitialisePlugInPhy(71,1,0,null);PhysicalDriveRecover(71,0,0,512," +
                                                          target + ",100,10,5000);DeInitialisePlugInPhy();");
    // Another refusal is the answer; a quick-scan file named by its FILE record is not copied raw.
    const std::string before = fat32.log();
    fat16.answer("InitialisePlugInD", kReadError);
    EXPECT_EQ(KV_RecoverFileFromSector('E', target.c_str(), 0, 0, 0, 100, 0, 5000), kReadError);
    ntfs.answer("InitialisePlugInD", kWrongFileSystem);
    EXPECT_EQ(KV_RecoverFileFromSector('F', target.c_str(), kStartIsFileRecord, 0, 0, 100, 0, 5000), kWrongFileSystem);
    EXPECT_EQ(fat32.log(), before);
}

TEST_F(RecoverExports, AFailedDetectionIsNeverAnsweredZero) {
    RecoverPrograms programs({"fsfat16"});
    const fs::path empty = folder_.path() / "empty.img";
    writeFile(empty, {});
    DriveTable drives("E=" + empty.string());
    const std::string target = (folder_.path() / "x.bin").string();
    // An unmapped drive answers the open's error; a boot sector that cannot be read a read error.
    EXPECT_EQ(KV_RecoverFileFromSector('Q', target.c_str(), 0, 0, 0, 1, 0, 1), kDeviceGone);
    EXPECT_EQ(KV_RecoverFileFromSector('E', target.c_str(), 0, 0, 0, 1, 0, 1), kReadError);
    EXPECT_EQ(UndeleteFile('E', "", "A.TXT", "", 0, 0, 0, "", "", 1, 2, 3, 4, u""), kReadError);
    {
        RecoverPrograms noBlockRw({"fsfat16"}, false);
        EXPECT_EQ(KV_RecoverFileFromSector('E', target.c_str(), 0, 0, 0, 1, 0, 1), 1);
    }
}

TEST_F(RecoverExports, UndeleteInitialisesByDriveImageAndFileSystem) {
    RecoverPrograms programs({"fsfat16", "fsntfs"});
    ScriptedPlugIn fat16("fsfat16");
    ScriptedPlugIn ntfs("fsntfs");
    DriveTable drives("E=" + fat_.string() + ";F=" + ntfs_.string());

    fat16.answer("RecoverFile", kWriteError);
    EXPECT_EQ(KV_RecoverFileInplace('E', "", "A.TXT", "a.txt", 0, 0, 0, "", "", 11, 32, 3, 7, u"a.txt"), kWriteError);
    EXPECT_EQ(fat16.log(), "InitialisePlugInD(E,cb);RecoverFile(A.TXT,a.txt,0,11,32,3,7);DeInitializePlugIn();");

    // An image takes InitialisePlugInI, also when it holds NTFS; fsntfs brings nothing back in place.
    EXPECT_EQ(UndeleteFile('F', ntfs_.c_str(), "A.TXT", "", 0, 0, 0, nullptr, nullptr, 1, 2, 3, 4, nullptr),
              kPluginMissing);
    EXPECT_EQ(ntfs.log(), "InitialisePlugInI(" + ntfs_.string() + ",cb);DeInitializePlugIn();");
    EXPECT_EQ(UndeleteFile('F', "", "A.TXT", "", 0, 0, 0, "", "", 1, 2, 3, 4, u""), kPluginMissing);
    EXPECT_NE(ntfs.log().find("InitialisePlugInDU(F,cb);DeInitializePlugIn();"), std::string::npos);
    ntfs.answer("InitialisePlugInDU", 21);
    EXPECT_EQ(UndeleteFile('F', "", "A.TXT", "", 0, 0, 0, "", "", 1, 2, 3, 4, u""), 21);
}

TEST_F(RecoverExports, PhysicalDiskAndRawPreviewNeverAnswerZeroForAFailure) {
    const std::string target = (folder_.path() / "p" / "1.jpg").string();
    {
        RecoverPrograms none;
        EXPECT_EQ(KV_RecoverDeletedPhysicalFiles('*', 1, 0, 512, target.c_str(), 0, 0, 100, 8, 4096), kPluginMissing);
        EXPECT_EQ(KV_RawPreview(1, 2, 3, "x.cr2", 5, 6, 7, 8, 10, 11), kPluginMissing);
    }
    RecoverPrograms programs({"fsfat32"});
    ScriptedPlugIn fat32("fsfat32");
    EXPECT_EQ(KV_RecoverDeletedPhysicalFiles('*', 1, 0, 512, target.c_str(), 0, 0, 100, 8, 4096), 0);
    EXPECT_EQ(fat32.log(), "InitialisePlugInPhy(42,1,0,cb);PhysicalDriveRecover(42,1,0,512," + target +
                               ",100,8,4096);DeInitialisePlugInPhy();");
    fat32.answer("PhysicalDriveRecover", kTargetWriteFailed);
    EXPECT_EQ(KV_RecoverDeletedPhysicalFiles('*', 1, 0, 512, target.c_str(), 0, 0, 100, 8, 4096), kTargetWriteFailed);
    fat32.answer("InitialisePlugInPhy", kReadError);
    EXPECT_EQ(KV_RecoverDeletedPhysicalFiles('*', 1, 0, 512, target.c_str(), 0, 0, 100, 8, 4096), kReadError);
    EXPECT_EQ(fat32.log().substr(fat32.log().rfind("Init")), "InitialisePlugInPhy(42,1,0,cb);");

    EXPECT_EQ(KV_RawPreview(1, 2, 3, "x.cr2", 5, 6, 7, 8, 10, 11), 0);
    fat32.answer("RawPreviewRecovers", kPreviewReadError);
    EXPECT_EQ(KV_RawPreview(1, 2, 3, "x.cr2", 5, 6, 7, 8, 10, 11), kPreviewReadError);
    fat32.answer("InitRawPreview", kReadError);
    EXPECT_EQ(KV_RawPreview(1, 2, 3, "x.cr2", 5, 6, 7, 8, 10, 11), kReadError);
}

TEST_F(RecoverExports, FilesOfAPartitionScanGoToThePlugInOfTheirType) {
    RecoverPrograms programs({"fsntfs"});
    ScriptedPlugIn ntfs("fsntfs");
    PartitionFileRecord record;
    record.header.lba = 777;
    const fs::path target = folder_.path() / "d" / "f.bin";
    EXPECT_EQ(KV_RecoverFileFromPhysical(4, target.c_str(), &record), 0);
    EXPECT_TRUE(fs::is_directory(folder_.path() / "d"));
    EXPECT_EQ(ntfs.log(), "RecoverFilePhysical(" + target.string() + ",777);");
    EXPECT_EQ(RecoverFilePhysical(3, target.c_str(), &record), kPluginMissing);
    EXPECT_EQ(RecoverFilePhysical(-1, target.c_str(), &record), kPluginMissing);
    EXPECT_EQ(RecoverFilePhysical(4, target.c_str(), nullptr), kInvalidParameter);
}

TEST_F(RecoverExports, RecoverabilityAnswersADefinedValueWhenNothingWasEstimated) {
    {
        RecoverPrograms none;
        EXPECT_EQ(KV_Recoverability(5, 1000, 0, "long.txt", "LONG.TXT"), 0);
        EXPECT_EQ(KV_Recoverability(5, 0, 1, "", "DIR"), 101);
    }
    RecoverPrograms programs({"fsfat16"});
    ScriptedPlugIn fat16("fsfat16");
    EXPECT_EQ(KV_Recoverability(0, 1000, 0, "long.txt", "LONG.TXT"), 0);
    EXPECT_EQ(fat16.log(), "");  // start cluster 0: nothing is asked
    EXPECT_EQ(KV_Recoverability(5, 1000, 0, "", "SHORT.TXT"), 40);
    EXPECT_EQ(fat16.log(), "CheckCrossLinks(5,SHORT.TXT,1000,0);");
    fat16.answer("CheckCrossLinks", kReadError);
    EXPECT_EQ(KV_Recoverability(5, 1000, 0, "long.txt", "LONG.TXT"), 0);
    fat16.answer("CheckCrossLinks", 0);
    fat16.answer("CheckCrossLinksPercent", -3);
    EXPECT_EQ(KV_Recoverability(5, 1000, 0, "long.txt", "LONG.TXT"), 0);
}

TEST_F(RecoverExports, ClusterChainOfADrive) {
    RecoverPrograms programs({"fsfat16"});
    ScriptedPlugIn fat16("fsfat16");
    DriveTable drives("E=" + fat_.string());
    uint64_t sector = 0;
    uint32_t offset = 0;
    const char* chain = nullptr;
    EXPECT_EQ(GetClusterChain('E', "E:\\DIR\\A.TXT", &sector, &offset, &chain), 0);
    EXPECT_EQ(sector, 1234u);
    EXPECT_EQ(offset, 64u);
    EXPECT_STREQ(chain, "7 8 9");
    EXPECT_EQ(fat16.log(), "GetClusterChain(E,E:\\DIR\\A.TXT);");
    EXPECT_EQ(GetClusterChain('Q', "x", &sector, &offset, &chain), kPluginMissing);
    EXPECT_STREQ(chain, "");
}

// The headless save never replaces: a taken name moves on to the next free one, which the plug-in is
// handed; a save that fails leaves no empty file; the window's replace keeps the name (and reserves nothing).
TEST_F(RecoverExports, TheHeadlessSaveTakesTheNextFreeNameAndLeavesNoEmptyFileWhenItFails) {
    RecoverPrograms programs({"fsfat32"});
    ScriptedPlugIn fat32("fsfat32");
    FindFileStruct file;
    file.csFilePath = "E\\DCIM\\";
    file.csFileName = "~MG.JPG";
    file.ulStartClustNo = 9;
    file.ulTotSecOfFile = 2;
    file.ulFileSize = 1000;
    file.cDriveLetter = 'E';
    const fs::path save = folder_.path() / "save";
    const fs::path folder = fs::weakly_canonical(save) / "E" / "DCIM";
    fs::create_directories(folder);
    writeFile(folder / "~MG.JPG", {1, 2, 3});
    std::string target;
    fat32.answer("RecoverForPreview", 0);
    EXPECT_EQ(engine::SaveDeletedFile(file, kFsFat32, save.string(), &target), 0);
    EXPECT_EQ(target, (folder / "~MG (2).JPG").string());
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fat32.log(), "RecoverForPreview(9," + target + ",2,E,,1000);");
    fat32.answer("RecoverForPreview", kReadError);
    EXPECT_EQ(engine::SaveDeletedFile(file, kFsFat32, save.string(), &target), kReadError);
    EXPECT_EQ(target, (folder / "~MG (3).JPG").string());
    EXPECT_FALSE(fs::exists(target));
    fat32.answer("RecoverForPreview", 0);
    EXPECT_EQ(engine::SaveDeletedFile(file, kFsFat32, save.string(), &target, platform::WhenTaken::Replace), 0);
    EXPECT_EQ(target, (folder / "~MG.JPG").string());
    EXPECT_EQ(fs::file_size(target), 3u);
}

TEST(SaveTargets, NamesFromTheMediumStayBelowTheSaveFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const char* target;
    } cases[] = {
        {"K\\DCIM\\", "IMG_0001.JPG", "/out/K/DCIM/IMG_0001.JPG"},
        {"K:\\", "a.txt", "/out/a.txt"},
        {"", "a.txt", "/out/a.txt"},
        {"K\\..\\..\\etc\\", "passwd", "/out/K/_/_/etc/passwd"},
        {"K\\", "../../x", "/out/K/____x"},
        {"K\\", "..", "/out/K/_"},
        {"K\\a/b\\", "c\nd", "/out/K/a/b/c_d"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::SaveTargetPath("/out/", c.folder, c.name), c.target) << c.folder << c.name;
    EXPECT_EQ(engine::SaveTargetPath("/out", "K\\", "a.jpg", "rec_"), "/out/K/rec_a.jpg");
}

// ---- Drive images ----

class DriveImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("mkfs.fat") || !haveTool("mcopy")) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        volume_ = folder_.path() / "card.img";
        ASSERT_TRUE(run("mkfs.fat -C -F 16 -s 2 -n CARD '" + volume_.string() + "' 8192"));
        const fs::path data = folder_.path() / "data.bin";
        std::vector<uint8_t> bytes(300000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        writeFile(data, bytes);
        ASSERT_TRUE(run("mcopy -i '" + volume_.string() + "' '" + data.string() + "' ::DATA.BIN"));
    }

    static std::vector<uint8_t> contents(const fs::path& file) { return readAt(file, 0, fs::file_size(file)); }

    TempFolder folder_{"kv_image"};
    fs::path volume_;
};

TEST_F(DriveImage, CopiesTheVolumeSectorBySector) {
    RecoverPrograms programs;
    DriveTable drives("E=" + volume_.string());
    const fs::path image = folder_.path() / "copy.img";
    EXPECT_EQ(KV_CreateImage('E', image.c_str()), 0);
    EXPECT_EQ(contents(image), contents(volume_));
    // An existing image file is emptied first.
    EXPECT_EQ(CreateImage('E', image.c_str()), 0);
    EXPECT_EQ(fs::file_size(image), fs::file_size(volume_));
}

TEST_F(DriveImage, AVolumeShorterThanItsBootSectorClaimsIsCopiedToItsEnd) {
    RecoverPrograms programs;
    fs::resize_file(volume_, fs::file_size(volume_) - 512 * 1000);
    DriveTable drives("E=" + volume_.string());
    const fs::path image = folder_.path() / "copy.img";
    EXPECT_EQ(KV_CreateImage('E', image.c_str()), 0);
    EXPECT_EQ(contents(image), contents(volume_));
}

TEST_F(DriveImage, NeverWritesOntoTheVolumeItCopies) {
    RecoverPrograms programs;
    DriveTable drives("E=" + volume_.string());
    const auto before = contents(volume_);
    EXPECT_EQ(KV_CreateImage('E', volume_.c_str()), kTargetNotOpened);
    const fs::path link = folder_.path() / "link.img";
    fs::create_symlink(volume_, link);
    EXPECT_EQ(KV_CreateImage('E', link.c_str()), kTargetNotOpened);
    EXPECT_EQ(contents(volume_), before);
}

// Nor into a folder that the drive holds, however the drive is given: an ext4 card image mounted through a
// loop device, given as its image file or as that loop device. A folder on another file system takes the
// copy.
TEST_F(DriveImage, NeverWritesIntoAFolderTheDriveHolds) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    if (!haveTool("mkfs.ext4") || !haveTool("losetup")) GTEST_SKIP() << "mkfs.ext4 or losetup not installed";
    RecoverPrograms programs;
    const fs::path card = folder_.path() / "ext.img";
    writeFile(card, {}, 8 << 20);
    ASSERT_TRUE(run("mkfs.ext4 -F -q '" + card.string() + "'"));
    const fs::path listing = folder_.path() / "losetup.out";
    ASSERT_TRUE(std::system(("losetup --find --show '" + card.string() + "' > '" + listing.string() + "'").c_str()) == 0);
    std::string loop;
    std::ifstream(listing) >> loop;
    ASSERT_FALSE(loop.empty());
    const fs::path point = folder_.path() / "card";
    fs::create_directories(point);
    struct Undo {
        std::string loop, point;
        ~Undo() {
            if (!run("umount '" + point + "'")) run("umount -l '" + point + "'");
            run("losetup --detach " + loop);
        }
    } undo{loop, point.string()};
    ASSERT_TRUE(run("mount -t ext4 " + loop + " '" + point.string() + "'"));

    for (const std::string& drive : {card.string(), loop}) {
        DriveTable drives("E=" + drive);
        EXPECT_EQ(KV_CreateImage('E', (point / "copy.img").c_str()), kTargetNotOpened) << drive;
        EXPECT_EQ(KV_CreateImage('E', (point / "new" / "copy.img").c_str()), kTargetNotOpened) << drive;
        EXPECT_FALSE(fs::exists(point / "copy.img")) << drive;
        EXPECT_FALSE(fs::exists(point / "new")) << drive;
        const fs::path elsewhere = folder_.path() / "copy.img";
        EXPECT_EQ(KV_CreateImage('E', elsewhere.c_str()), 0) << drive;
        EXPECT_EQ(fs::file_size(elsewhere), fs::file_size(card)) << drive;
        fs::remove(elsewhere);
    }
}

TEST_F(DriveImage, FailuresBeforeAndDuringTheCopy) {
    const fs::path image = folder_.path() / "copy.img";
    {
        RecoverPrograms noBlockRw({}, false);
        EXPECT_EQ(KV_CreateImage('E', image.c_str()), 1);
    }
    RecoverPrograms programs;
    const fs::path empty = folder_.path() / "empty.img";
    writeFile(empty, {});
    DriveTable drives("E=" + volume_.string() + ";F=" + empty.string());
    EXPECT_EQ(KV_CreateImage('Q', image.c_str()), kDeviceGone);
    // A boot sector that cannot be read: 101 and no image file.
    EXPECT_EQ(KV_CreateImage('F', image.c_str()), kTargetNotOpened);
    EXPECT_FALSE(fs::exists(image));
    // A target that cannot be created, and one whose writes fail.
    EXPECT_EQ(KV_CreateImage('E', (folder_.path() / "no" / "such" / "x.img").c_str()), kTargetNotOpened);
    EXPECT_EQ(KV_CreateImage('E', ""), kTargetNotOpened);
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    if (fs::exists("/dev/full") && (!platform::diskFreeSpace("/dev", freeBytes, totalBytes) || freeBytes > (8u << 20))) {
        EXPECT_EQ(KV_CreateImage('E', "/dev/full"), kTargetNotOpened);
    }
}

TEST_F(DriveImage, UnreadableSectorsAreZeros) {
    // The test blockrw fails the reads of the sector named by FAKE_BLOCKRW_BAD_SECTOR.
    ProgramFolder fakes("full");
    DriveTable drives("E=" + volume_.string());
    const fs::path image = folder_.path() / "copy.img";
    const uint64_t sectors = fs::file_size(volume_) / 512;
    auto expected = contents(volume_);
    // The first sector after the boot sector that holds anything (the FAT's first sector).
    size_t bad = 1;
    while (std::all_of(expected.begin() + bad * 512, expected.begin() + (bad + 1) * 512, [](uint8_t b) { return b == 0; }))
        ++bad;
    ::setenv("FAKE_BLOCKRW_BAD_SECTOR", std::to_string(bad).c_str(), 1);
    EXPECT_EQ(KV_CreateImage('E', image.c_str()), 0);  // the last sector read well
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(bad * 512),
              expected.begin() + static_cast<std::ptrdiff_t>((bad + 1) * 512), 0);
    EXPECT_EQ(contents(image), expected);
    ::setenv("FAKE_BLOCKRW_BAD_SECTOR", std::to_string(sectors - 1).c_str(), 1);
    EXPECT_EQ(KV_CreateImage('E', image.c_str()), 23);  // the last read's error, the image still whole
    EXPECT_EQ(fs::file_size(image), sectors * 512);
    ::unsetenv("FAKE_BLOCKRW_BAD_SECTOR");
}

}  // namespace
}  // namespace kv::test
