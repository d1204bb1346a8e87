// The deleted-file scan of FAT32 volumes made with mtools: what it keeps, how it names and places it,
// what it reports, and how it ends on hostile volumes, a cancel and a medium that goes away.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "platform/events.h"
#include "plugin/fat/fat32_fixture.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

namespace kv::fat {
namespace {

using test::ReportRecorder;

// Pads the index to two digits so the names stay distinct and the same length, e.g. 3 gives "Photo
// number 03.jpg" and 24 gives "Photo number 24.jpg"; spaces and lower case mean mtools gives each
// one a long name.
std::string photoName(int i) { return "Photo number " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg"; }

// The fixture supplies `fs` and a FAT32 `image`; its helpers reset the recorder first, so each
// check sees the reports of one run only.
class Fat32Scan : public test::Fat32ImageTest {
protected:
    int scanDrive() {
        ReportRecorder::reset();
        // A failing InitialiseDrive is returned as it is, and ScanDrive is never called on a drive
        // that did not open.
        if (const int result = fs.InitialiseDrive('E', &ReportRecorder::callback); result != 0) return result;
        return fs.ScanDrive();
    }
    // Joins folder path and file name, e.g. "E\\DCIM\\" + "Photo number 03.jpg"; as a set it
    // checks neither order nor duplicates.
    std::set<std::string> resultNames() const {
        std::set<std::string> names;
        for (const FindFileStruct& f : ReportRecorder::results) names.insert(f.csFilePath + f.csFileName);
        return names;
    }
    // Read afresh each time, since layout() parses the boot sector on every call.
    uint32_t rootCluster() const { return image->layout().rootCluster; }
};

TEST_F(Fat32Scan, KeepsDeletedFilesOfTheRootAndOfAFolderSpanningSeveralClusters) {
    ASSERT_TRUE(image->mkdir("::/DCIM"));
    const std::string content(1500, 'x');  // three 512-byte clusters each
    // Thirty long names fill the folder past one cluster: a 19-character name takes two long-name
    // entries and a short entry, 96 bytes, so 30 files need 2880 bytes, more than five 512-byte
    // clusters.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(image->put("::/DCIM/" + photoName(i), content));
    ASSERT_TRUE(image->put("::/Root deleted file.txt", "gone"));
    ASSERT_TRUE(image->put("::/KEEP.TXT", "kept"));
    // The start cluster is taken while the entry is live, because after mdel the first byte of the
    // alias "ROOTDE~1TXT" becomes 0xE5 and findEntry would no longer match it.
    const uint32_t deletedStart = image->entryCluster(*image->findEntry(rootCluster(), "ROOTDE~1TXT"));
    // Indices spread over the folder, so the deleted entries lie in different clusters of its
    // chain.
    const std::set<int> deleted = {3, 10, 17, 24, 29};
    for (int i : deleted) ASSERT_TRUE(image->del("::/DCIM/" + photoName(i)));
    ASSERT_TRUE(image->del("::/Root deleted file.txt"));

    ASSERT_EQ(scanDrive(), 0);
    // Only deleted files are expected: KEEP.TXT and the 25 live photos must not appear.
    std::set<std::string> expected = {"E\\Root deleted file.txt"};
    for (int i : deleted) expected.insert("E\\DCIM\\" + photoName(i));
    EXPECT_EQ(resultNames(), expected);

    const FindFileStruct* root = ReportRecorder::result("Root deleted file.txt");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->csLongFileName, "Root deleted file.txt");
    // Across these tests the bit string is one character longer for each folder level: "1" at the
    // root, "11" in DCIM.
    EXPECT_EQ(root->csBitString, "1");
    EXPECT_EQ(root->ulStartClustNo, deletedStart);
    EXPECT_EQ(root->ulFileSize, 4u);
    // A 4-byte file takes one sector; a 1500-byte photo takes three.
    EXPECT_EQ(root->ulTotSecOfFile, 1u);
    EXPECT_EQ(root->cDriveLetter, 'E');
    EXPECT_EQ(root->iAttr, 2);
    EXPECT_EQ(root->bTypeOfFile, 0);
    EXPECT_GT(root->tModificationTime, 1577836800);  // written today, well after 2020
    EXPECT_EQ(root->unicodeFilePath, u"E\\");
    // The entry's position names the 32-byte short entry on the medium.
    const std::vector<uint8_t> entry =
        image->read(root->uliSectorNo * 512 + root->ulOffset, 32);
    EXPECT_EQ(entry[0], 0xE5);
    // Bytes 1 to 10 still hold the alias after its first byte was overwritten.
    EXPECT_EQ(std::string(entry.begin() + 1, entry.begin() + 11), "OOTDE~1TXT");

    const FindFileStruct* photo = ReportRecorder::result(photoName(24));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->csBitString, "11");
    EXPECT_EQ(photo->ulTotSecOfFile, 3u);

    // The running count: one "No of Files" per kept file, counting up, and "finished scan" last.
    std::vector<uint32_t> counts;
    // Collects only the running-count reports, which must read 1, 2, ... up to the six kept files.
    for (const ScanReport& r : ReportRecorder::reports)
        if (r.kind == report::kFileCount) counts.push_back(r.value);
    ASSERT_EQ(counts.size(), expected.size());
    for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], i + 1);
    EXPECT_EQ(ReportRecorder::reports.back().kind, report::kFinishedScan);
    EXPECT_EQ(ReportRecorder::reports.back().value, expected.size());
    EXPECT_EQ(ReportRecorder::count(report::kProgress, report::kDirTable), 1u);
    EXPECT_EQ(ReportRecorder::count(report::kProgress, report::kFolder), 2u);
}

TEST_F(Fat32Scan, RootEntriesAreStepsOfTheProgress) {
    ASSERT_TRUE(image->put("::/A.TXT", "a"));
    ASSERT_TRUE(image->put("::/B.TXT", "b"));
    ASSERT_EQ(scanDrive(), 0);
    std::vector<uint32_t> steps;
    for (const ScanReport& r : ReportRecorder::reports)
        if (r.kind == report::kStepUp) steps.push_back(r.value);
    // Two root entries give two steps of 1, then a closing 0.
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 1, 0}));
}

TEST_F(Fat32Scan, KeepsADeletedFolderAndEverythingBelowIt) {
    // mtools reuses deleted slots, so everything is made before anything is deleted.
    ASSERT_TRUE(image->mkdir("::/TRIP"));
    ASSERT_TRUE(image->put("::/TRIP/LIVE.JPG", "live"));
    ASSERT_TRUE(image->mkdir("::/OLD"));
    ASSERT_TRUE(image->mkdir("::/OLD/SUB"));
    ASSERT_TRUE(image->put("::/OLD/inner file.txt", "inner"));
    ASSERT_TRUE(image->put("::/OLD/SUB/DEEP.TXT", "deep"));
    ASSERT_TRUE(image->deltree("::/OLD"));
    // A folder whose entry alone is marked deleted: its files are live entries, kept for their parent.
    const uint64_t trip = *image->findEntry(rootCluster(), "TRIP       ");
    const uint8_t mark = 0xE5;
    image->write(trip, std::span(&mark, 1));

    ASSERT_EQ(scanDrive(), 0);
    // A name with no long name loses its first character to "~" ("OLD" becomes "~LD", "DEEP.TXT"
    // becomes "~EEP.TXT"), while "inner file.txt" keeps its long name in full.
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\~LD", "E\\~LD\\inner file.txt", "E\\~LD\\~UB",
                                                    "E\\~LD\\~UB\\~EEP.TXT", "E\\~RIP", "E\\~RIP\\LIVE.JPG"}));
    const FindFileStruct* folder = ReportRecorder::result("~LD");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->bTypeOfFile, 1);
    EXPECT_EQ(folder->csBitString, "1");
    EXPECT_EQ(ReportRecorder::result("~EEP.TXT")->csBitString, "100");
    // LIVE.JPG is live but sits under a folder marked deleted; with inner file.txt and ~EEP.TXT it
    // makes the three counted files, while the three folders are not counted.
    EXPECT_EQ(ReportRecorder::result("LIVE.JPG")->csBitString, "10");
    // Folders are kept but not counted.
    EXPECT_EQ(ReportRecorder::count(report::kFileCount), 3u);
}

TEST_F(Fat32Scan, KeepsALiveFileWhoseClusterIsFree) {
    ASSERT_TRUE(image->put("::/FREECL.TXT", "free"));
    ASSERT_TRUE(image->put("::/ALLOC.TXT", "allocated"));
    // The FAT entry is cleared in every FAT copy while the directory entry stays live; ALLOC.TXT
    // keeps its chain and so is not reported.
    image->setFatEntry(image->entryCluster(*image->findEntry(rootCluster(), "FREECL  TXT")), 0);
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\FREECL.TXT"}));
}

// The same deleted TRACK.DAT sits under the root's System Volume Information and under DCIM's;
// only the one under DCIM may be reported.
TEST_F(Fat32Scan, SkipsSystemVolumeInformationAtTheRootOnly) {
    ASSERT_TRUE(image->mkdir("::/System Volume Information"));
    ASSERT_TRUE(image->put("::/System Volume Information/TRACK.DAT", "x"));
    ASSERT_TRUE(image->del("::/System Volume Information/TRACK.DAT"));
    ASSERT_TRUE(image->mkdir("::/DCIM"));
    ASSERT_TRUE(image->mkdir("::/DCIM/System Volume Information"));
    ASSERT_TRUE(image->put("::/DCIM/System Volume Information/TRACK.DAT", "x"));
    ASSERT_TRUE(image->del("::/DCIM/System Volume Information/TRACK.DAT"));
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\DCIM\\System Volume Information\\~RACK.DAT"}));
}

// Short names written in lower case carry marks in byte 12 of their entry (0x08 the base, 0x10 the
// extension) instead of a long name: they show as they were written, in file names and in folder paths.
TEST_F(Fat32Scan, ShortNamesShowTheCaseTheirEntryRecords) {
    ASSERT_TRUE(image->put("::/inner.txt", "a"));
    ASSERT_TRUE(image->put("::/UPPER.txt", "b"));
    // "UPPER.txt" lowers only the extension and "data.BIN" only the base, so each case mark is
    // checked alone.
    ASSERT_TRUE(image->put("::/data.BIN", "c"));
    ASSERT_TRUE(image->mkdir("::/lowdir"));
    ASSERT_TRUE(image->put("::/lowdir/note.txt", "d"));
    ASSERT_TRUE(image->put("::/free.bin", "e"));
    const uint64_t inner = *image->findEntry(rootCluster(), "INNER   TXT");
    // Stops here with a plain message if mtools writes the name without its case marks, instead of
    // failing further down.
    ASSERT_EQ(image->read(inner + 12, 1)[0], 0x18) << "mtools no longer marks the case";
    // free.bin stays live with a freed cluster, so it is kept under its full name.
    image->setFatEntry(image->entryCluster(*image->findEntry(rootCluster(), "FREE    BIN")), 0);
    for (const char* path : {"::/inner.txt", "::/UPPER.txt", "::/data.BIN"}) ASSERT_TRUE(image->del(path));
    ASSERT_TRUE(image->deltree("::/lowdir"));
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\~nner.txt", "E\\~PPER.txt", "E\\~ata.BIN", "E\\~owdir",
                                                    "E\\~owdir\\~ote.txt", "E\\free.bin"}));
    EXPECT_EQ(ReportRecorder::result("~ote.txt")->unicodeFilePath, u"E\\~owdir\\");
    EXPECT_EQ(ReportRecorder::result("free.bin")->unicodeFileName, u"free.bin");
    // No long name was written, so the lower case comes from byte 12 alone.
    EXPECT_EQ(ReportRecorder::result("~nner.txt")->csLongFileName, "");
}

// An image file is scanned to get its deleted files back: it keeps what a drive keeps (an empty answer
// while deleted files exist was a wrong result), named from the image's name instead of a drive letter.
TEST_F(Fat32Scan, ImageModeKeepsWhatADriveKeeps) {
    ASSERT_TRUE(image->mkdir("::/OLD"));
    ASSERT_TRUE(image->put("::/OLD/Inner file.txt", "inner"));
    ASSERT_TRUE(image->put("::/GONE.TXT", "x"));
    ASSERT_TRUE(image->put("::/LIVE.TXT", "y"));
    ASSERT_TRUE(image->del("::/GONE.TXT"));
    ASSERT_TRUE(image->deltree("::/OLD"));
    ASSERT_EQ(scanDrive(), 0);
    // The drive results are copied before the reset clears them.
    const std::vector<FindFileStruct> drive = ReportRecorder::results;

    ReportRecorder::reset();
    ASSERT_EQ(fs.InitialiseImage(image->path(), &ReportRecorder::callback), 0);
    ASSERT_EQ(fs.ScanDrive(), 0);
    EXPECT_EQ(ReportRecorder::finishedCount, 1);
    // Reports carry the image file's name where a drive scan has "E".
    EXPECT_EQ(ReportRecorder::reports[1].path, "card.img\\");
    EXPECT_EQ(resultNames(), (std::set<std::string>{"card.img\\~ONE.TXT", "card.img\\~LD",
                                                    "card.img\\~LD\\Inner file.txt"}));
    // Two files are counted, while the closing report's 3 also covers the folder ~LD.
    EXPECT_EQ(ReportRecorder::count(report::kFileCount), 2u);
    EXPECT_EQ(ReportRecorder::reports.back().value, 3u);
    ASSERT_EQ(ReportRecorder::results.size(), drive.size());
    for (size_t i = 0; i < drive.size(); ++i) {
        const FindFileStruct& d = drive[i];
        const FindFileStruct& f = ReportRecorder::results[i];
        EXPECT_EQ(f.csFileName, d.csFileName);
        // Only the leading drive letter is swapped, e.g. "E\\~LD\\" becomes "card.img\\~LD\\".
        EXPECT_EQ(f.csFilePath, "card.img" + d.csFilePath.substr(1));
        EXPECT_EQ(f.csBitString, d.csBitString);
        EXPECT_EQ(f.ulStartClustNo, d.ulStartClustNo);
        EXPECT_EQ(f.bTypeOfFile, d.bTypeOfFile);
        EXPECT_EQ(f.uliSectorNo, d.uliSectorNo);
        EXPECT_EQ(f.ulOffset, d.ulOffset);
        EXPECT_EQ(f.csLongFileName, d.csLongFileName);
        EXPECT_EQ(f.ulFileSize, d.ulFileSize);
        EXPECT_EQ(f.ulTotSecOfFile, d.ulTotSecOfFile);
        EXPECT_EQ(f.iAttr, d.iAttr);
        EXPECT_EQ(f.cDriveLetter, 0);
        EXPECT_EQ(f.csImagePath, image->path());
        EXPECT_EQ(f.unicodeFileName, d.unicodeFileName);
        // Without a drive letter the UTF-16 folder path starts at the bare backslash.
        EXPECT_EQ(f.unicodeFilePath, d.unicodeFilePath.substr(1));
    }
}

// A partition of a disk reports every folder of the volume as it is met, and every file a drive would keep
// (the deleted files are what the scan is for), each once, with the partition's place on the disk.
TEST_F(Fat32Scan, PartitionModeReportsEachFolderAndEachKeptFileAsAPartitionRecord) {
    ASSERT_TRUE(image->mkdir("::/Holiday photos"));
    ASSERT_TRUE(image->mkdir("::/Holiday photos/DAY1"));
    ASSERT_TRUE(image->put("::/Holiday photos/DAY1/GONE.JPG", "x"));
    ASSERT_TRUE(image->put("::/Holiday photos/DAY1/LIVE.JPG", "live"));
    ASSERT_TRUE(image->put("::/Deleted at the root.txt", "root"));
    ASSERT_TRUE(image->del("::/Holiday photos/DAY1/GONE.JPG"));
    ASSERT_TRUE(image->del("::/Deleted at the root.txt"));
    const uint32_t rootFileCluster = image->entryCluster(*image->findEntry(rootCluster(), "\xE5" "ELETE~1TXT"));
    // Maps disk 2 to the image, so the partition opened below reads this file, and each record's
    // header must name disk 2.
    setenv("KELVANE_DRIVES", ("PhysicalDrive2=" + image->path()).c_str(), 1);
    ASSERT_EQ(fs.InitialisePartition(2, 0, &ReportRecorder::partitionCallback), 0);
    ASSERT_EQ(fs.ScanDrive(), 0);
    std::vector<std::string> entries;
    std::u16string firstFolderUtf16;
    const PartitionFileRecord* rootFile = nullptr;
    size_t steps = 0;
    for (const PartitionFileRecord& r : ReportRecorder::partitionRecords) {
        EXPECT_EQ(r.file.iCondition, 101);
        // Step records are told apart by their file name and counted rather than listed.
        if (r.file.csFileName == report::kStepUp) {
            ++steps;
            continue;
        }
        EXPECT_EQ(r.header.diskNumber, 2);
        if (r.file.bTypeOfFile == 1 && firstFolderUtf16.empty()) firstFolderUtf16 = r.file.unicodeFileName;
        // Keeps a pointer into the record list, which is not changed again in this test.
        if (r.file.csLongFileName == "Deleted at the root.txt") rootFile = &r;
        entries.push_back(r.file.csFilePath + r.file.csFileName);
    }
    // A disk has neither a drive letter nor an image path: the root's path is a bare backslash.
    EXPECT_EQ(entries, (std::vector<std::string>{"\\Holiday photos", "\\Holiday photos\\DAY1",
                                                 "\\Holiday photos\\DAY1\\~ONE.JPG", "\\Deleted at the root.txt"}));
    EXPECT_EQ(steps, 7u);  // two long-name entries and a short entry each for the folder and the file, the end
    EXPECT_EQ(firstFolderUtf16, u"Holiday photos");
    ASSERT_NE(rootFile, nullptr);
    EXPECT_EQ(rootFile->file.bTypeOfFile, 0);
    EXPECT_EQ(rootFile->file.csLongFileName, "Deleted at the root.txt");
    EXPECT_EQ(rootFile->file.csBitString, "1");
    EXPECT_EQ(rootFile->file.ulStartClustNo, rootFileCluster);
    EXPECT_EQ(rootFile->file.ulFileSize, 4u);
    EXPECT_EQ(rootFile->file.unicodeFileName, u"Deleted at the root.txt");
    EXPECT_EQ(rootFile->file.unicodeFilePath, u"\\");
    // The partition record's position must name the deleted short entry, as in drive mode.
    const std::vector<uint8_t> entry = image->read(rootFile->file.uliSectorNo * 512 + rootFile->file.ulOffset, 32);
    EXPECT_EQ(entry[0], 0xE5);
    // Nothing is kept for a result array: the records went out one by one.
    EXPECT_TRUE(fs.KeptEntries().empty());
}

TEST_F(Fat32Scan, FatTimesConvertOverTheWholeRange) {
    ASSERT_TRUE(image->put("::/NEW.TXT", "x"));
    ASSERT_TRUE(image->put("::/LAST.TXT", "x"));
    ASSERT_TRUE(image->del("::/NEW.TXT"));
    ASSERT_TRUE(image->del("::/LAST.TXT"));
    const uint64_t fresh = *image->findEntry(rootCluster(), "\xE5" "EW     TXT");
    // A FAT date packs year minus 1980 in bits 9-15, month in 5-8 and day in 0-4; offset 24 is the
    // write date, read as the modification time.
    image->writeLe16(fresh + 24, static_cast<uint16_t>((45 << 9) | (6 << 5) | 15));  // 2025-06-15
    image->writeLe16(fresh + 22, static_cast<uint16_t>((12 << 11) | (30 << 5)));     // 12:30:00
    const uint64_t last = *image->findEntry(rootCluster(), "\xE5" "AST    TXT");
    // 127 is the largest 7-bit year, 1980 + 127 = 2107; offsets 16 and 14 are the creation date
    // and time.
    image->writeLe16(last + 16, static_cast<uint16_t>((127 << 9) | (12 << 5) | 31));  // 2107-12-31
    // Seconds are stored halved, so 29 reads as 58.
    image->writeLe16(last + 14, static_cast<uint16_t>((23 << 11) | (59 << 5) | 29));  // 23:59:58
    ASSERT_EQ(scanDrive(), 0);
    // FAT stamps are local wall-clock times.
    auto local = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // Lets mktime decide on daylight saving, as a local wall-clock stamp needs.
        parts.tm_isdst = -1;
        return static_cast<Time>(mktime(&parts));
    };
    ASSERT_NE(ReportRecorder::result("~EW.TXT"), nullptr);
    ASSERT_NE(ReportRecorder::result("~AST.TXT"), nullptr);
    EXPECT_EQ(ReportRecorder::result("~EW.TXT")->tModificationTime, local(2025, 6, 15, 12, 30, 0));
    EXPECT_EQ(ReportRecorder::result("~AST.TXT")->tCreationTime, local(2107, 12, 31, 23, 59, 58));
}

TEST_F(Fat32Scan, ASecondScanStartsFromNothing) {
    ASSERT_TRUE(image->put("::/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/GONE.TXT"));
    ASSERT_EQ(scanDrive(), 0);
    ASSERT_EQ(ReportRecorder::results.size(), 1u);
    // A second scan on the same object must not add to the first one's results.
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(ReportRecorder::results.size(), 1u);
    EXPECT_EQ(fs.KeptFileCount(), 1);
}

// The deleted-file walk enters a folder unless its short name's second character is a control character
// (the quick scan keeps the same rule): a one-character name and OEM letters from 0x80 on are folders.
TEST_F(Fat32Scan, FoldersAreEnteredUnlessTheSecondCharacterIsAControlCharacter) {
    struct Case {
        const char* folder;   // as made with mtools
        uint8_t second;       // then written as the name's second byte
        const char* path;     // where its deleted file shows; null when the folder is not entered
    };
    // "B" keeps its blank second byte; 0x90 is a letter from the OEM code page and shows as UTF-8
    // "É"; 0x1F and 0x01 are control characters.
    const Case cases[] = {{"AX", 0x1F, nullptr}, {"B", ' ', "E\\B\\"}, {"CX", 0x90, "E\\C\xC3\x89\\"},
                          {"EX", 0x01, nullptr}};
    for (const Case& c : cases) {
        const std::string folder = std::string("::/") + c.folder;
        ASSERT_TRUE(image->mkdir(folder));
        ASSERT_TRUE(image->put(folder + "/GONE.TXT", "x"));
        ASSERT_TRUE(image->del(folder + "/GONE.TXT"));
        std::string name11 = c.folder;
        name11.resize(11, ' ');
        const uint8_t second[1] = {c.second};
        // Only the second byte of the live folder entry changes, so the folder and its deleted
        // file stay where mtools put them.
        image->write(*image->findEntry(rootCluster(), name11) + 1, second);
    }
    ASSERT_EQ(scanDrive(), 0);
    const std::set<std::string> names = resultNames();
    for (const Case& c : cases) {
        if (c.path != nullptr) {
            EXPECT_TRUE(names.count(std::string(c.path) + "~ONE.TXT")) << c.folder << ::testing::PrintToString(names);
        } else {
            // For a folder that is not entered, no kept name may start below it, e.g. nothing
            // starting "E\\A" for "AX".
            for (const std::string& name : names) EXPECT_EQ(name.find(std::string("E\\") + c.folder[0]), std::string::npos) << name;
        }
    }
}

TEST_F(Fat32Scan, LongAndShortNamesConvertWithoutLoss) {
    ASSERT_TRUE(image->put("::/NOLONG.TXT", "x"));
    ASSERT_TRUE(image->put("::/Été à Kyoto 京都.jpg", "x"));
    ASSERT_TRUE(image->del("::/Été à Kyoto 京都.jpg"));
    const uint64_t entry = *image->findEntry(rootCluster(), "NOLONG  TXT");
    // The first two bytes of the live NOLONG entry are overwritten at once, marking it deleted and
    // making its second character non-ASCII.
    const uint8_t name[2] = {0xE5, 0x82};  // deleted, second character e-acute in code page 437
    image->write(entry, name);
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_NE(ReportRecorder::result("Été à Kyoto 京都.jpg"), nullptr);
    // The short name shows as UTF-8 after the "~", so the conversion from the code page loses
    // nothing.
    EXPECT_NE(ReportRecorder::result("~éLONG.TXT"), nullptr);
    EXPECT_EQ(ReportRecorder::result("Été à Kyoto 京都.jpg")->unicodeFileName, u"Été à Kyoto 京都.jpg");
}

TEST_F(Fat32Scan, ACancelGivesThePartialResultAndFinishedScan) {
    ASSERT_TRUE(image->mkdir("::/A"));
    ASSERT_TRUE(image->mkdir("::/B"));
    for (const char* folder : {"A", "B"}) {
        ASSERT_TRUE(image->put(std::string("::/") + folder + "/GONE.TXT", "x"));
        ASSERT_TRUE(image->del(std::string("::/") + folder + "/GONE.TXT"));
    }
    // The cancel event is set from the hook just as folder B is announced, so A's file is already
    // kept and B's is not.
    auto cancel = platform::Event::create(kCancelEventName, true, false);
    ReportRecorder::reset();
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    ReportRecorder::hook = [&](const ScanReport& r) {
        if (r.kind == report::kProgress && r.subKind == report::kFolder && r.path == "E\\B\\") cancel->set();
    };
    EXPECT_EQ(fs.ScanDrive(), kCancelled);
    // Even a cancelled scan sends exactly one finished report.
    EXPECT_EQ(ReportRecorder::finishedCount, 1);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\A\\~ONE.TXT"}));
}

TEST_F(Fat32Scan, AMediumThatGoesAwayReportsDisconnectedInsteadOfResults) {
    ASSERT_TRUE(image->mkdir("::/A"));
    ASSERT_TRUE(image->put("::/A/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/A/GONE.TXT"));
    ReportRecorder::reset();
    ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    ReportRecorder::hook = [&](const ScanReport& r) {
        // Removing the image file while folder A is announced makes the next read fail as a
        // vanished medium.
        if (r.kind == report::kProgress && r.subKind == report::kFolder && r.path == "E\\A\\")
            std::filesystem::remove(image->path());
    };
    const int result = fs.ScanDrive();
    EXPECT_TRUE(result == kDeviceGone || result == kDeviceRemoved) << result;
    EXPECT_EQ(ReportRecorder::count(report::kDisconnected), 1u);
    // A vanished medium gives a disconnected report and no finished report.
    EXPECT_EQ(ReportRecorder::finishedCount, 0);
}

TEST_F(Fat32Scan, AnUnreadableFolderIsPassedOverAndTheScanGoesOn) {
    ASSERT_TRUE(image->mkdir("::/CUT"));
    ASSERT_TRUE(image->mkdir("::/NEXT"));
    ASSERT_TRUE(image->put("::/NEXT/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/NEXT/GONE.TXT"));
    // CUT names a cluster that lies beyond the end of the image once the image is cut to 30 MiB.
    const uint64_t cut = *image->findEntry(rootCluster(), "CUT        ");
    // The first cluster is split into its low word at 26 and high word at 20: 80000 is 0x13880, so
    // 0x3880 and 0x0001.
    image->writeLe16(cut + 26, static_cast<uint16_t>(80000));
    image->writeLe16(cut + 20, static_cast<uint16_t>(80000 >> 16));
    // Marks cluster 80000 as the end of its chain, so the folder is one cluster.
    image->setFatEntry(80000, 0x0FFFFFFF);
    // 30 MiB is 31457280 bytes, while cluster 80000 of 512 bytes lies about 40 MB into the data
    // area, past the cut.
    std::filesystem::resize_file(image->path(), 30u << 20);
    // The read error is returned, yet NEXT, met after CUT, is still scanned and finished is
    // reported once.
    EXPECT_EQ(scanDrive(), kReadError);
    EXPECT_EQ(ReportRecorder::finishedCount, 1);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\NEXT\\~ONE.TXT"}));
}

// Hostile volumes: each must end, with a result, whatever the bytes say.
TEST_F(Fat32Scan, ALoopingDirectoryChainEnds) {
    ASSERT_TRUE(image->mkdir("::/LOOP"));
    ASSERT_TRUE(image->put("::/LOOP/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/LOOP/GONE.TXT"));
    const uint32_t loop = image->entryCluster(*image->findEntry(rootCluster(), "LOOP       "));
    // Both LOOP and the root now point to themselves in the FAT, so following either chain would
    // never reach an end mark.
    image->setFatEntry(loop, loop);
    image->setFatEntry(rootCluster(), rootCluster());
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\LOOP\\~ONE.TXT"}));
}

TEST_F(Fat32Scan, AFolderThatContainsItselfIsWalkedOnce) {
    ASSERT_TRUE(image->mkdir("::/SELF"));
    ASSERT_TRUE(image->mkdir("::/SELF/CHILD"));
    ASSERT_TRUE(image->put("::/SELF/GONE.TXT", "x"));
    ASSERT_TRUE(image->del("::/SELF/GONE.TXT"));
    const uint32_t self = image->entryCluster(*image->findEntry(rootCluster(), "SELF       "));
    // CHILD now names SELF's own cluster.
    const uint64_t child = *image->findEntry(self, "CHILD      ");
    // Writes SELF's cluster into CHILD's low and high words, so entering CHILD would enter SELF
    // again.
    image->writeLe16(child + 26, static_cast<uint16_t>(self));
    image->writeLe16(child + 20, static_cast<uint16_t>(self >> 16));
    ASSERT_EQ(scanDrive(), 0);
    EXPECT_EQ(resultNames(), (std::set<std::string>{"E\\SELF\\~ONE.TXT"}));
}

TEST_F(Fat32Scan, TwentyFiveLongNameEntriesDoNotMakeAName) {
    ASSERT_TRUE(image->put("::/VICTIM.TXT", "x"));
    ASSERT_TRUE(image->del("::/VICTIM.TXT"));
    const uint32_t root = rootCluster();
    const std::vector<uint8_t> shortEntry = image->read(*image->findEntry(root, "\xE5" "ICTIM  TXT"), 32);
    // The root becomes 25 long-name entries and the deleted short entry, over two clusters.
    std::vector<uint8_t> bytes(32 * 32, 0);
    for (int i = 0; i < 25; ++i) {
        uint8_t* e = bytes.data() + i * 32;
        std::fill(e, e + 32, 'A');
        // Long-name sequence numbers run down from 25 to 1; 25 entries of 13 characters would give
        // 325, more than a long name holds.
        e[0] = static_cast<uint8_t>(25 - i);
        e[11] = 0x0F;
        e[12] = e[26] = e[27] = 0;
    }
    std::copy(shortEntry.begin(), shortEntry.end(), bytes.begin() + 25 * 32);
    const uint32_t extra = 5000;
    // The root chain becomes the root cluster, then cluster 5000, then its end, so the entries run
    // on past the first cluster.
    image->setFatEntry(root, extra);
    image->setFatEntry(extra, 0x0FFFFFFF);
    image->write(image->clusterOffset(root), std::span(bytes).first(16 * 32));
    image->write(image->clusterOffset(extra), std::span(bytes).subspan(16 * 32));
    ASSERT_EQ(scanDrive(), 0);
    ASSERT_EQ(ReportRecorder::results.size(), 1u);
    EXPECT_EQ(ReportRecorder::results[0].csFileName, "~ICTIM.TXT");
    EXPECT_TRUE(ReportRecorder::results[0].csLongFileName.empty());
}

TEST_F(Fat32Scan, OutOfRangeClustersAreNeitherReadNorWalked) {
    ASSERT_TRUE(image->mkdir("::/FAR"));
    ASSERT_TRUE(image->mkdir("::/HIGH"));
    ASSERT_TRUE(image->put("::/FILE.TXT", "x"));
    const uint64_t far = *image->findEntry(rootCluster(), "FAR        ");
    // A high word of 0x0FFF puts FAR's first cluster at 0x0FFF0000 or above, far past this volume.
    image->writeLe16(far + 20, 0x0FFF);  // beyond the volume
    const uint64_t high = *image->findEntry(rootCluster(), "HIGH       ");
    image->writeLe16(high + 20, 0x8000);  // the high word's top bit
    const uint64_t file = *image->findEntry(rootCluster(), "FILE    TXT");
    // Both words at 0xFFFF make the start cluster 0xFFFFFFFF, and the 0xE5 below marks the file
    // deleted.
    image->writeLe16(file + 20, 0xFFFF);
    image->writeLe16(file + 26, 0xFFFF);
    const uint8_t mark = 0xE5;
    image->write(file, std::span(&mark, 1));
    ASSERT_EQ(scanDrive(), 0);
    // One folder announcement only, so neither FAR nor HIGH was entered.
    EXPECT_EQ(ReportRecorder::count(report::kProgress, report::kFolder), 1u);
    const FindFileStruct* kept = ReportRecorder::result("~ILE.TXT");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ulStartClustNo, 0xFFFFFFFFull);  // unsigned: never sign-extended to 64 bits
    EXPECT_EQ(ReportRecorder::results.size(), 1u);
}

TEST_F(Fat32Scan, AHostileDepthEndsAtTheCap) {
    // A chain of folders each of which names a fresh cluster holding "." ".." and the next folder.
    const test::ImageLayout layout = image->layout();
    const uint32_t first = 100;
    // Twenty levels past the cap, so a walk that did not stop would yield more results.
    const int depth = CFATFileSystem::kMaxFolderDepth + 20;
    auto dirEntry = [](const char* name, uint32_t cluster) {
        std::vector<uint8_t> e(32, 0);
        std::memcpy(e.data(), name, 11);
        e[11] = 0x10;
        e[20] = static_cast<uint8_t>(cluster >> 16);
        e[21] = static_cast<uint8_t>(cluster >> 24);
        e[26] = static_cast<uint8_t>(cluster);
        e[27] = static_cast<uint8_t>(cluster >> 8);
        return e;
    };
    for (int level = 0; level < depth; ++level) {
        const uint32_t cluster = first + level;
        std::vector<uint8_t> bytes = dirEntry(".          ", cluster);
        const std::vector<uint8_t> up = dirEntry("..         ", level == 0 ? 0 : cluster - 1);
        bytes.insert(bytes.end(), up.begin(), up.end());
        if (level + 1 < depth) {
            // Each level holds a deleted folder entry naming the next cluster, so each level below
            // the top adds one kept result.
            const std::vector<uint8_t> next = dirEntry("\xE5" "EEPER     ", cluster + 1);
            bytes.insert(bytes.end(), next.begin(), next.end());
        }
        image->write(image->clusterOffset(cluster), bytes);
        // Each level's cluster is its own whole chain.
        image->setFatEntry(cluster, 0x0FFFFFFF);
    }
    const std::vector<uint8_t> top = dirEntry("TOP        ", first);
    // Only the root's first 32 bytes are replaced, so TOP is a live folder leading into the chain.
    image->write(image->clusterOffset(layout.rootCluster), top);
    ASSERT_EQ(scanDrive(), 0);
    // The chain holds kMaxFolderDepth + 19 deleted folders, but the results stop at
    // kMaxFolderDepth.
    EXPECT_EQ(ReportRecorder::results.size(), static_cast<size_t>(CFATFileSystem::kMaxFolderDepth));
}


// FAT16 and FAT12 come from the same core: only the variant differs.
class VariantVolume : public CFATFileSystem {
public:
    // Builds the shared core with the variant given, FAT16 or FAT12.
    explicit VariantVolume(const FatVariant& variant) : CFATFileSystem(variant) {}
};

TEST(FatVariants, TheSameWalkScansFat16AndFat12Volumes) {
    struct Case {
        int bits;
        uint64_t sizeKiB;
        const FatVariant* variant;
    };
    // A 40 MiB FAT16 image and a 1440 KiB FAT12 image each go through the same steps.
    for (const Case& c : {Case{16, 40960, &kFat16Variant}, Case{12, 1440, &kFat12Variant}}) {
        test::TempDir dir;
        auto image = test::FatImage::make(dir.file("card.img"), c.bits, c.sizeKiB);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->mkdir("::/DCIM"));
        // Forty 700-byte files fill DCIM with more entries than one cluster holds.
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(image->put("::/DCIM/" + photoName(i), std::string(700, 'x')));
        ASSERT_TRUE(image->put("::/Root gone.txt", "x"));
        ASSERT_TRUE(image->del("::/DCIM/" + photoName(37)));
        ASSERT_TRUE(image->del("::/Root gone.txt"));
        setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
        ReportRecorder::reset();
        // Declared after `dir`, so it is destroyed before the temporary folder with the image is
        // removed.
        VariantVolume fs(*c.variant);
        ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0) << c.bits;
        EXPECT_EQ(fs.ScanDrive(), 0) << c.bits;
        std::set<std::string> names;
        for (const FindFileStruct& f : ReportRecorder::results) names.insert(f.csFilePath + f.csFileName);
        EXPECT_EQ(names, (std::set<std::string>{"E\\Root gone.txt", "E\\DCIM\\" + photoName(37)})) << c.bits;
        // The volume is closed and the drive mapping cleared before the next case maps E again.
        fs.DeInitialise();
        kv::test::noDrives();
    }
}

}  // namespace
}  // namespace kv::fat
