// The partition listing on disk images made with sfdisk, the lost-partition search over disks holding
// FAT32 and NTFS volumes, and the partition scan against a scripted plug-in.
#include <gtest/gtest.h>

#include <algorithm>

#include "kelvane/codes.h"
#include "partition/lost_partition_record.h"
#include "partitiontable/disk_partitions.h"
#include "platform/events.h"
#include "recover_test_util.h"
#include "salvor/salvor.h"

namespace kv::test {
namespace {

// The name the listing gives PhysicalDrive0; each partition's name is built below it with a
// backslash, its number and its type.
const std::string D0 = "Physical Drives:\\PhysicalDrive0";

// ---- Listing ----

class PartitionListing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("sfdisk")) GTEST_SKIP() << "sfdisk not installed";
        window_.onMessage = [this](const Message& m) {
            if (m.message != WM_PARTITION_TABLE) return;
            ++tables_;
            // The table arrives as a pointer in lParam with its entry count in wParam; first_
            // keeps the pointer so a later listing can be compared with it, while entries_ copies
            // the entries out.
            first_ = reinterpret_cast<const PartitionEntry*>(m.lParam);
            entries_.assign(first_, first_ + m.wParam);
        };
    }

    // A sparse disk image of `sectors` 512-byte sectors partitioned by an sfdisk script.
    fs::path disk(const std::string& name, uint64_t sectors, const std::string& script) {
        const fs::path path = folder_.path() / name;
        // Creating an empty file and then resizing it gives an image of the right size without
        // writing its sectors.
        std::ofstream(path).close();
        fs::resize_file(path, sectors * 512);
        const fs::path scriptFile = folder_.path() / (name + ".sfdisk");
        // The dos label and sector units make every start and size in the script a count of
        // 512-byte sectors.
        std::ofstream(scriptFile) << "label: dos\nunit: sectors\n" << script;
        EXPECT_TRUE(run("sfdisk -q --no-reread '" + path.string() + "' < '" + scriptFile.string() + "'")) << script;
        return path;
    }

    // The six-entry layout: NTFS, then an extended partition with a FAT32 drive and a link to a FAT16 drive.
    fs::path exampleDisk() {
        // 3000100 sectors: NTFS at 63 for 1000000, the extended partition at 1000063 for 2000000,
        // FAT32 at 1000126 and FAT16 at 1500189.
        const fs::path path = disk("example.img", 3000100,
                                   "start=63, size=1000000, type=7\n"
                                   "start=1000063, size=2000000, type=f\n"
                                   "start=1000126, size=500000, type=b\n"
                                   "start=1500189, size=400000, type=6\n");
        // sfdisk puts the second extended record right before its drive; lay it out as the layout has it.
        writeAt(path, 1000063ull * 512 + 446 + 16 + 8, concat(le32(500063), le32(600000)));
        // With the first record's link rewritten to start 500063 sectors past the extended base
        // with size 600000, the second record sfdisk left at 1500188 is cleared.
        writeAt(path, 1500188ull * 512, std::vector<uint8_t>(512, 0));
        // The new second record sits at 1000063 + 500063 = 1500126; byte 446 + 4 is the type of
        // its first entry.
        writeAt(path, 1500126ull * 512 + 446 + 4, {6});
        // Start and size as two little-endian 32-bit fields; the start is relative to this record,
        // so the FAT16 drive begins at 1500126 + 63 = 1500189.
        writeAt(path, 1500126ull * 512 + 446 + 8, concat(le32(63), le32(400000)));
        // Without the 0x55AA signature at byte 510 the sector would not count as a partition
        // record.
        writeAt(path, 1500126ull * 512 + 510, {0x55, 0xAA});
        return path;
    }

    // Takes the first part by value and appends the second, so one write can lay down a start and
    // a size together.
    static std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // The names of the last listing received, in the order the engine sent them.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : entries_) out.push_back(e.name);
        return out;
    }

    TempFolder folder_{"kv_partitions"};
    RecordingWindow window_;
    std::vector<PartitionEntry> entries_;
    // Points into the engine's table, not into entries_; only compared, never read after the
    // message.
    const PartitionEntry* first_ = nullptr;
    // Counts WM_PARTITION_TABLE messages, so a test can tell no listing from an empty one.
    int tables_ = 0;
};

TEST_F(PartitionListing, TheSixEntryLayout) {
    // The drive table string pairs PhysicalDrive0 with the example image for the duration of the
    // test.
    DriveTable drives("PhysicalDrive0=" + exampleDisk().string());
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    ASSERT_EQ(tables_, 1);
    const std::string X = D0 + "\\2-Partition(Extended)";
    // The whole disk comes first with 0 and 0; the link inside X carries the 1500126 and 600000
    // written by exampleDisk, and the FAT16 drive nests under it.
    const std::vector<PartitionEntry> expected = {
        {D0, 0, 0},
        {D0 + "\\1-Partition(NTFS)", 63, 1000000},
        {X, 1000063, 2000000},
        {X + "\\1-Partition(FAT32)", 1000126, 500000},
        {X + "\\2-Partition(Extended)", 1500126, 600000},
        {X + "\\2-Partition(Extended)\\1-Partition(FAT16)", 1500189, 400000},
    };
    ASSERT_EQ(entries_.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries_[i].name, expected[i].name) << i;
        EXPECT_EQ(entries_[i].firstSector, expected[i].firstSector) << i;
        EXPECT_EQ(entries_[i].sectorCount, expected[i].sectorCount) << i;
    }

    // The window keeps pointers into the engine's table: a second listing refills the same entries.
    const PartitionEntry* before = first_;
    // The same first_ after a second call shows the engine reuses one table instead of sending a
    // new one.
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    EXPECT_EQ(first_, before);
    EXPECT_EQ(entries_.size(), expected.size());
}

TEST_F(PartitionListing, PrimariesExtendedInTheMiddleAndAnEmptyFirstEntry) {
    // Types 7, b, c and 83 give NTFS, FAT32 twice and Unknown.
    const fs::path four = disk("four.img", 20000,
                               "start=100, size=1000, type=7\nstart=2000, size=1000, type=b\n"
                               "start=4000, size=1000, type=c\nstart=6000, size=1000, type=83\n");
    // Type 5 in the second slot makes an extended partition between the FAT16 and NTFS primaries,
    // holding a type 1 FAT12 drive at 2100.
    const fs::path middle = disk("middle.img", 20000,
                                 "start=100, size=1000, type=6\nstart=2000, size=4000, type=5\n"
                                 "start=2100, size=1000, type=1\nstart=8000, size=1000, type=7\n");
    // Disks separated by ';' are listed in order, each disk's entry before its partitions.
    DriveTable drives("PhysicalDrive0=" + four.string() + ";PhysicalDrive1=" + middle.string());
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    const std::string D1 = "Physical Drives:\\PhysicalDrive1";
    EXPECT_EQ(names(), (std::vector<std::string>{
                           D0, D0 + "\\1-Partition(NTFS)", D0 + "\\2-Partition(FAT32)", D0 + "\\3-Partition(FAT32)",
                           D0 + "\\4-Partition(Unknown)", D1, D1 + "\\1-Partition(FAT16)",
                           D1 + "\\2-Partition(Extended)", D1 + "\\2-Partition(Extended)\\1-Partition(FAT12)",
                           D1 + "\\3-Partition(NTFS)"}));
    // Index 8 is the FAT12 drive inside the middle disk's extended partition.
    EXPECT_EQ(entries_[8].firstSector, 2100u);

    // An empty first entry ends the disk's walk: only the whole disk is listed.
    writeAt(four, 446 + 4, {0});
    // After zeroing the type byte of four's first entry, disk four gives its own entry only and
    // the middle disk its five: 1 + 5 = 6.
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    EXPECT_EQ(entries_.size(), 6u);
    EXPECT_EQ(entries_[0].name, D0);
    EXPECT_EQ(entries_[1].name, D1);
}

TEST_F(PartitionListing, AChainThatLoopsEnds) {
    const fs::path path = exampleDisk();
    DriveTable drives("PhysicalDrive0=" + path.string());
    // The second record links back to the first (offset 0 from the extended base), then to itself.
    for (const uint32_t back : {0u, 500063u}) {
        // Turns the second entry of the record at 1500126 into a link (type 5) whose start,
        // relative to the extended base 1000063, is back.
        writeAt(path, 1500126ull * 512 + 446 + 16 + 4, {5});
        // 0 points at the first record at 1000063; 500063 points at this record itself.
        writeAt(path, 1500126ull * 512 + 446 + 16 + 8, le32(back));
        EXPECT_EQ(GetPartitions(window_.handle()), 0);
        // Both loops end with the same six entries as the unchanged disk.
        EXPECT_EQ(entries_.size(), 6u) << back;
    }
}

TEST_F(PartitionListing, AChainLeavingTheDiskEndsThatDiskOnlyAndIsAnswered) {
    const fs::path bad = exampleDisk();
    // 1000063 + 4000000 lies far beyond the image's 3000100 sectors.
    writeAt(bad, 1000063ull * 512 + 446 + 16 + 8, le32(4000000));  // past the end of the disk
    const fs::path good = disk("good.img", 4000, "start=100, size=1000, type=7\n");
    DriveTable drives("PhysicalDrive0=" + bad.string() + ";PhysicalDrive1=" + good.string());
    // The failed read makes the call's result nonzero, yet the table is still sent.
    EXPECT_NE(GetPartitions(window_.handle()), 0);
    // The broken disk's walk stops at the bad link and the good disk after it is still listed.
    ASSERT_EQ(entries_.size(), 7u);
    EXPECT_EQ(entries_[3].name, D0 + "\\2-Partition(Extended)\\1-Partition(FAT32)");
    EXPECT_EQ(entries_[5].name, "Physical Drives:\\PhysicalDrive1");
    EXPECT_EQ(entries_[6].name, "Physical Drives:\\PhysicalDrive1\\1-Partition(NTFS)");
}

TEST_F(PartitionListing, LongChainsStopAtFiftyRecordsAndTheTableAtTwoHundred) {
    // One extended partition of 14000 sectors from 2048, then 55 FAT16 drives of 100 sectors
    // placed every 101 sectors, leaving sfdisk one sector before each for its record.
    std::string script = "start=2048, size=14000, type=f\n";
    for (int i = 0; i < 55; ++i)
        script += "start=" + std::to_string(2049 + i * 101) + ", size=100, type=6\n";
    const fs::path first = disk("chain.img", 16384, script);
    std::string table;
    // Three copies of one image make three identical disks.
    for (int n = 0; n < 3; ++n) {
        const fs::path copy = folder_.path() / ("chain" + std::to_string(n) + ".img");
        fs::copy_file(first, copy);
        table += "PhysicalDrive" + std::to_string(n) + "=" + copy.string() + ";";
    }
    DriveTable drives(table);
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    // Each disk needs 1 + 1 + 50 × 2 = 102 entries, so disk 0 fills 0 to 101, disk 1 starts at
    // 102, and the cap ends the table partway through disk 1.
    ASSERT_EQ(entries_.size(), kv::partition::kMaxPartitionEntries);
    // Per disk: the disk, the extended partition, and 50 records each with a drive and a link.
    EXPECT_EQ(entries_[102].name, "Physical Drives:\\PhysicalDrive1");
    const auto drivesOfDisk0 = std::count_if(entries_.begin(), entries_.begin() + 102, [](const PartitionEntry& e) {
        return e.name.ends_with("-Partition(FAT16)");
    });
    // Only 50 of the 55 drives on disk 0 are listed.
    EXPECT_EQ(drivesOfDisk0, 50);
}

TEST_F(PartitionListing, ADiskWithoutAPartitionTableIsListedAlone) {
    if (!haveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat not installed";
    // Cards formatted whole carry a volume boot sector, with boot code where the entries would be.
    std::string table;
    int n = 0;
    // Whole-card images without a partition table; mkfs.fat -C creates the file, and 40960 is a
    // count of 1 KiB blocks.
    for (const char* options : {"-F 32", "-F 16", "-F 12"}) {
        const fs::path card = folder_.path() / ("card" + std::to_string(n) + ".img");
        ASSERT_TRUE(run(std::string("mkfs.fat -C ") + options + " '" + card.string() + "' 40960")) << options;
        // The messages a camera's or another system's boot code keeps near the end of the sector.
        const std::string messages = "\r\nRemove disks or other media.\xff\r\nDisk error\xff\r\nPress any key to restart\r\n";
        // The text runs from 0x1AC (428) to about 500, across the partition entries at 446 that
        // must not be read as entries.
        writeAt(card, 0x1AC, std::vector<uint8_t>(messages.begin(), messages.end()));
        table += "PhysicalDrive" + std::to_string(n++) + "=" + card.string() + ";";
    }
    // A partition table whose signature is gone is no table either.
    const fs::path unsigned_ = disk("unsigned.img", 4000, "start=100, size=1000, type=7\n");
    // Zeroing the 0x55AA signature at byte 510 leaves valid-looking entries in place.
    writeAt(unsigned_, 510, {0, 0});
    table += "PhysicalDrive3=" + unsigned_.string();
    DriveTable drives(table);
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    // Each of the four disks is listed with no partitions below it.
    EXPECT_EQ(names(), (std::vector<std::string>{D0, "Physical Drives:\\PhysicalDrive1", "Physical Drives:\\PhysicalDrive2",
                                                 "Physical Drives:\\PhysicalDrive3"}));
}

TEST_F(PartitionListing, NoDiskSendsNothing) {
    // No drives: GetPartitions still returns 0 but sends no table message.
    DriveTable drives("");
    EXPECT_EQ(GetPartitions(window_.handle()), 0);
    EXPECT_EQ(tables_, 0);
}

// ---- Lost-partition search ----

struct Found {
    // Copies of a LostPartitionRecord's fields, taken while the message is handled; the names are
    // copied through data(), so they end at the first NUL.
    uint64_t lba;
    int16_t index;
    std::string fileSystem;
    std::string label;
    uint64_t totalSectors;
    uint8_t fats;
};

class LostPartitionSearch : public ::testing::Test {
protected:
    // 98341 sectors, so the last 100-sector block holds only 41 of them.
    static constexpr uint64_t kDiskSectors = 98304 + 37;  // not a multiple of the 100-sector block
    // Lies past the FAT32 volume, which ends at sector 63 + 72000 = 72063.
    static constexpr uint64_t kNtfsLba = 80000;

    void SetUp() override {
        if (!haveTool("mkfs.fat") || !haveTool("mkntfs")) GTEST_SKIP() << "mkfs.fat or mkntfs not installed";
        // Collects each lost partition found and counts each single progress step, firing the
        // cancel event when the count reaches cancelAt_.
        window_.onMessage = [this](const Message& m) {
            if (m.message == WM_FOUND_ITEM && m.wParam == kFoundLostPartition) {
                const auto* r = reinterpret_cast<const LostPartitionRecord*>(m.lParam);
                found_.push_back({r->lba, r->index, r->fileSystem.data(), r->label.data(), r->totalSectors,
                                  r->numberOfFats});
            }
            if (m.message == WM_SCAN_PROGRESS && m.wParam == 1) {
                ++steps_;
                if (steps_ == cancelAt_) cancel_->set();
            }
        };
    }

    fs::path makeDisk() {
        const fs::path path = folder_.path() / "disk.img";
        std::ofstream(path).close();
        fs::resize_file(path, kDiskSectors * 512);
        // 36000 is in 1 KiB blocks, that is 72000 sectors from sector 63, with one sector per
        // cluster.
        EXPECT_TRUE(run("mkfs.fat -F 32 -s 1 -n KVLOST --offset 63 '" + path.string() + "' 36000"));
        const fs::path ntfs = folder_.path() / "ntfs.img";
        std::ofstream(ntfs).close();
        // 8 MiB is 16384 sectors of 512 bytes.
        fs::resize_file(ntfs, 8 << 20);
        EXPECT_TRUE(run("mkntfs -F --fast --quiet -s 512 '" + ntfs.string() + "'"));
        // dd's seek counts bs units, so the NTFS volume starts at sector 80000; notrunc keeps the
        // disk at its full size.
        EXPECT_TRUE(run("dd if='" + ntfs.string() + "' of='" + path.string() + "' bs=512 seek=" +
                        std::to_string(kNtfsLba) + " conv=notrunc"));
        return path;
    }

    TempFolder folder_{"kv_lost"};
    RecoverPrograms programs_;
    RecordingWindow window_;
    // While this handle lives the event named kCancelEventName exists; resetting it leaves the
    // search without a cancel event.
    platform::Event::Handle cancel_ = platform::Event::create(kCancelEventName, true, false);
    std::vector<Found> found_;
    uint64_t steps_ = 0;
    // Zero never cancels, since steps_ is at least 1 when compared.
    uint64_t cancelAt_ = 0;
};

TEST_F(LostPartitionSearch, FindsFat32AndItsBackupAndNtfsAndEndsAtTheDisksEnd) {
    const fs::path path = makeDisk();
    const auto ntfsSector = readAt(path, kNtfsLba * 512, 512);
    uint64_t serial = 0;
    // Offset 72 of an NTFS boot sector holds the 8-byte volume serial in little-endian order;
    // looping from byte 7 down shifts in the highest byte first.
    for (int i = 7; i >= 0; --i) serial = (serial << 8) | ntfsSector[72 + i];
    DriveTable drives("PhysicalDrive0=" + path.string());

    EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), 0);
    ASSERT_GE(found_.size(), 3u);
    EXPECT_EQ(found_[0].lba, 63u);
    EXPECT_EQ(found_[0].index, 0);
    // The FAT type field and volume label keep their space padding to 8 and 11 characters.
    EXPECT_EQ(found_[0].fileSystem, "FAT32   ");
    EXPECT_EQ(found_[0].label, "KVLOST     ");
    EXPECT_EQ(found_[0].fats, 2);
    // 63 + 6 = 69, reported with index 1 to tell it from the primary boot sector.
    EXPECT_EQ(found_[1].lba, 69u);  // the backup boot sector, six sectors on
    EXPECT_EQ(found_[1].index, 1);
    EXPECT_EQ(found_[1].label, found_[0].label);
    EXPECT_EQ(found_[2].lba, kNtfsLba);
    EXPECT_EQ(found_[2].fileSystem, "NTFS");
    EXPECT_EQ(found_[2].fats, 0);
    // The NTFS boot sector counts one sector fewer than the 16384 in the volume: 16383.
    EXPECT_EQ(found_[2].totalSectors, (8u << 20) / 512 - 1);
    // With no FAT label, the NTFS record's label is the serial in decimal cut to 11 characters.
    EXPECT_EQ(found_[2].label, std::to_string(serial).substr(0, 11));

    // Every sector of the disk is examined once, the range is the disk's real size, and the end is sent.
    EXPECT_EQ(steps_, kDiskSectors);
    const auto& messages = window_.messages();
    // The first message announces the range in sectors; a progress message with wParam 0 marks the
    // end.
    EXPECT_EQ(messages.front(), (Message{WM_SCAN_RANGE, kRangeFat, static_cast<platform::LParam>(kDiskSectors)}));
    EXPECT_EQ(messages.back(), (Message{WM_SCAN_PROGRESS, 0, 0}));
}

TEST_F(LostPartitionSearch, CancelEndsWithoutTheEndMessage) {
    const fs::path path = makeDisk();
    DriveTable drives("PhysicalDrive0=" + path.string());
    // The handler sets the cancel event on the 150th step.
    cancelAt_ = 150;
    EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), kCancelled);
    // The last message is a single step, with no end message after it.
    EXPECT_EQ(window_.messages().back(), (Message{WM_SCAN_PROGRESS, 1, 0}));
    EXPECT_EQ(steps_, 150u);
}

TEST_F(LostPartitionSearch, FailuresBeforeTheSearch) {
    // The image file does not exist, so drive 0 cannot be opened.
    DriveTable drives("PhysicalDrive0=" + (folder_.path() / "missing.img").string());
    EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), kDeviceGone);
    // Disk 300 is refused as a parameter before any file is touched.
    EXPECT_EQ(ScanDiskForPartitions(300, window_.handle()), kInvalidParameter);
    {
        RecoverPrograms noBlockRw({}, false);
        EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), 1);
    }
    // Without a job's worker there is no cancel event: the search does not start.
    const fs::path path = folder_.path() / "small.img";
    // Ten sectors, enough to search if the search started.
    writeFile(path, {}, 512 * 10);
    DriveTable small("PhysicalDrive0=" + path.string());
    cancel_.reset();
    EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), kCancelled);
    // Nothing is sent at all, not even the range.
    EXPECT_TRUE(window_.messages().empty());
}

TEST_F(LostPartitionSearch, RunsAsAJobOfItsOwn) {
    const fs::path path = folder_.path() / "small.img";
    std::ofstream(path).close();
    // 8192 sectors, and FAT16 at sector 63 over 3000 KiB.
    fs::resize_file(path, 8192 * 512);
    ASSERT_TRUE(run("mkfs.fat -F 16 -s 1 --offset 63 '" + path.string() + "' 3000"));
    DriveTable drives("PhysicalDrive0=" + path.string());
    cancel_.reset();  // the job's worker makes its own event
    // Starts the search as a job and returns 0 at once; finds and progress arrive later as window
    // messages.
    ASSERT_EQ(KV_EnumeratePartitions(0, window_.handle(), ""), 0);
    // Pumps messages until the job reports done, giving up after 60 seconds.
    ASSERT_TRUE(window_.pumpUntil([&] { return window_.count(WM_JOB_DONE) == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(window_.messages().back(), (Message{WM_JOB_DONE, kJobLostPartitions, 0}));
    // One find: FAT16 keeps no backup boot sector.
    ASSERT_EQ(found_.size(), 1u);
    EXPECT_EQ(found_[0].lba, 63u);
    EXPECT_EQ(found_[0].fileSystem, "FAT16   ");
    EXPECT_EQ(steps_, 8192u);
}

TEST_F(LostPartitionSearch, AMediumShorterThanASectorHasNothingToSearch) {
    const fs::path path = folder_.path() / "tiny.img";
    // 100 bytes opening with 0xEB, a jump opcode that starts boot sectors, yet too short to hold
    // one sector.
    writeFile(path, std::vector<uint8_t>(100, 0xEB));
    DriveTable drives("PhysicalDrive0=" + path.string());
    EXPECT_EQ(ScanDiskForPartitions(0, window_.handle()), 0);
    // A range of 0 and the end message follow each other directly.
    EXPECT_EQ(window_.messages(), (std::vector<Message>{{WM_SCAN_RANGE, kRangeFat, 0}, {WM_SCAN_PROGRESS, 0, 0}}));
}

TEST_F(LostPartitionSearch, CountsInTheSectorSizeInUse) {
    // A plug-in that parsed a 4096-byte volume left blockrw at that size: the search's blocks, steps and
    // LBAs follow it.
    const fs::path volume = folder_.path() / "big-sectors.img";
    // A FAT16 volume with 4096-byte logical sectors over 20000 KiB.
    ASSERT_TRUE(run("mkfs.fat -C -S 4096 -s 1 -F 16 '" + volume.string() + "' 20000"));
    const fs::path path = folder_.path() / "disk4k.img";
    std::ofstream(path).close();
    // 6000 whole 4096-byte sectors plus 512 bytes that do not count.
    fs::resize_file(path, 6000 * 4096 + 512);  // a partial last 4096-byte sector is no sector
    // seek counts 4096-byte units, so the volume starts at 4096-byte LBA 10.
    ASSERT_TRUE(run("dd if='" + volume.string() + "' of='" + path.string() + "' bs=4096 seek=10 conv=notrunc"));
    auto blockrw = platform::Library::loadPath(programs_.path() / "blockrw.so");
    ASSERT_TRUE(blockrw);
    const auto setSectorSize = blockrw->get<int (*)(int)>("SetSectorSize");
    // SetSectorSize answers with the size now in use.
    ASSERT_EQ(setSectorSize(4096), 4096);
    DriveTable drives("PhysicalDrive0=" + path.string());
    const int rc = ScanDiskForPartitions(0, window_.handle());
    // Restored before any check, so a failing assertion cannot leave later tests at 4096 bytes.
    setSectorSize(512);
    EXPECT_EQ(rc, 0);
    ASSERT_GE(found_.size(), 1u);
    EXPECT_EQ(found_[0].lba, 10u);
    // 6000 steps, the trailing 512 bytes excluded.
    EXPECT_EQ(steps_, 6000u);
}

TEST(LostPartitionRecords, OnlyUsableBootSectorsBecomeRecords) {
    // A valid FAT boot sector that both checks accept before any case changes it.
    std::vector<uint8_t> fat = bootSector(false);
    ASSERT_TRUE(engine::looksLikeBootSector(fat));
    ASSERT_TRUE(engine::makeLostPartitionRecord(fat, 1, 10, 0).has_value());
    // Each case overwrites bytes at offset and states what looksLikeBootSector and
    // makeLostPartitionRecord should answer; the two can disagree, as a sector without a jump or
    // signature still makes a record.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool bootSector;
        bool record;
    } cases[] = {
        {"near jump", 0, {0xE9}, true, true},
        {"no jump", 0, {0x33}, false, true},
        {"no signature", 510, {0x55, 0x00}, false, true},
        {"0 bytes per sector", 11, {0x00, 0x00}, true, false},
        {"3000 bytes per sector", 11, {0xB8, 0x0B}, true, false},
        {"4096 bytes per sector", 11, {0x00, 0x10}, true, true},
        {"exFAT", 3, {'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> s = fat;
        // Patches a fresh copy of fat, so the cases never add up.
        std::copy(c.bytes.begin(), c.bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(engine::looksLikeBootSector(s), c.bootSector) << c.what;
        EXPECT_EQ(engine::makeLostPartitionRecord(s, 1, 10, 0).has_value(), c.record) << c.what;
    }
}

// ---- Partition scan ----

class PartitionScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat not installed";
        disk_ = folder_.path() / "disk.img";
        std::ofstream(disk_).close();
        // 20 MiB, with FAT16 at sector 2048 over 16384 KiB.
        fs::resize_file(disk_, 20 << 20);
        ASSERT_TRUE(run("mkfs.fat -F 16 --offset 2048 '" + disk_.string() + "' 16384"));
        // Gives the engine this window for its messages; TearDown's Initialise(0, "") takes it
        // back so later tests start without it.
        Initialise(window_.handle(), "");
        window_.onMessage = [this](const Message& m) {
            // Copies each record out of the message as it is handled.
            if (m.message == WM_FOUND_ITEM && m.wParam == kFoundPartitionFile)
                files_.push_back(*reinterpret_cast<const PartitionFileRecord*>(m.lParam));
        };
    }
    void TearDown() override { Initialise(0, ""); }

    // A file report at LBA 2048; the 300-character Unicode name checks the length limit on
    // forwarding.
    static PartitionFileRecord file(const std::string& shortName, const std::string& longName, uint64_t cluster) {
        PartitionFileRecord r;
        r.header.diskNumber = 0;
        r.header.lba = 2048;
        r.header.totalSectors = 9;
        r.header.index = 4;
        r.file.csFileName = shortName;
        r.file.csLongFileName = longName;
        r.file.ulStartClustNo = cluster;
        r.file.ulFileSize = 1000;
        r.file.unicodeFileName = std::u16string(300, u'x');
        return r;
    }
    // Every string field set to report::kStepUp makes this a progress report, carrying its value
    // in ulOffset.
    static PartitionFileRecord progress(uint32_t value) {
        PartitionFileRecord r;
        r.file.csFileName = r.file.csBitString = r.file.csFilePath = r.file.csLongFileName = r.file.csImagePath =
            report::kStepUp;
        r.file.ulOffset = value;
        return r;
    }

    TempFolder folder_{"kv_partscan"};
    fs::path disk_;
    // A program folder holding fsfat16 only, so other FAT plug-ins are absent.
    RecoverPrograms programs_{{"fsfat16"}};
    // Records each call into its log and answers with the values set through answer.
    ScriptedPlugIn plugIn_{"fsfat16"};
    RecordingWindow window_;
    std::vector<PartitionFileRecord> files_;
};

TEST_F(PartitionScan, ForwardsEachReportedFileWithItsRecoverability) {
    DriveTable drives("PhysicalDrive0=" + disk_.string());
    plugIn_.addReport(progress(1));
    plugIn_.addReport(progress(500));
    plugIn_.addReport(file("LONGNA~1.TXT", "Long name.txt", 5));
    plugIn_.addReport(file("SHORT.TXT", "", 0));
    plugIn_.addReport(file("SHORT2.TXT", "", 7));
    plugIn_.answer("DeInitializePlugIn", 6);

    EXPECT_EQ(ScanDisk(0, 2048, 0, 0), 6);  // the scan went well: the de-initialisation's answer
    // CheckCrossLinks runs only for files whose start cluster is nonzero, SHORT.TXT at cluster 0
    // being skipped, and gets the long name when there is one, otherwise the short name.
    EXPECT_EQ(plugIn_.log(),
              "InitialisePlugInP(0,2048);CheckCrossLinks(5,Long name.txt,1000,0);CheckCrossLinks(7,SHORT2.TXT,1000,0);"
              "ScanDisk();DeInitializePlugIn();");
    const auto& m = window_.messages();
    ASSERT_GE(m.size(), 3u);
    // The range comes from the FAT16 root folder's 512 entries.
    EXPECT_EQ(m[0], (Message{WM_SCAN_RANGE, kRangeFat, 512}));  // the FAT16 root entries
    // The progress report of 1 becomes a single step; the one of 500 becomes a new range of 500
    // steps.
    EXPECT_EQ(m[1], (Message{WM_SCAN_PROGRESS, 1, 0}));
    EXPECT_EQ(m[2], (Message{WM_SCAN_RANGE, kRangeSteps, 500}));

    ASSERT_EQ(files_.size(), 3u);
    EXPECT_EQ(files_[0].header.lba, 2048u);
    EXPECT_EQ(files_[0].header.totalSectors, 9u);
    EXPECT_EQ(files_[0].header.index, 4);
    EXPECT_EQ(files_[0].file.iCondition, 40);
    // The cluster chain starting at 5, written as "- " before each cluster number.
    EXPECT_EQ(files_[0].file.csFATList, "- 5 - 6");
    EXPECT_EQ(files_[0].file.csTempFilePath, "Long name.txt");
    EXPECT_EQ(files_[0].file.ulTotSecOfFile, 3u);
    // The 300-character name arrives cut to 259.
    EXPECT_EQ(files_[0].file.unicodeFileName.size(), 259u);
    EXPECT_EQ(files_[1].file.iCondition, 101);
    EXPECT_EQ(files_[1].file.csTempFilePath, "");
    EXPECT_EQ(files_[2].file.csTempFilePath, "SHORT2.TXT");
}

TEST_F(PartitionScan, FailuresAreAnswered) {
    DriveTable drives("PhysicalDrive0=" + disk_.string());
    // A start sector past the disk's end cannot be read: its error, and no plug-in is loaded.
    EXPECT_NE(ScanDisk(0, 1ull << 40, 0, 0), 0);
    EXPECT_EQ(plugIn_.log(), "");

    plugIn_.answer("InitialisePlugInP", 5);
    // The initialiser's 5 is returned and nothing else in the plug-in is called.
    EXPECT_EQ(ScanDisk(0, 2048, 0, 0), 5);
    EXPECT_EQ(plugIn_.log(), "InitialisePlugInP(0,2048);");

    plugIn_.answer("InitialisePlugInP", 0);
    plugIn_.answer("ScanDisk", kCancelled);
    // The scan's own answer comes back unchanged.
    EXPECT_EQ(ScanDisk(0, 2048, 0, 0), kCancelled);

    // Sector 0 of this disk is empty: it classifies as FAT12, whose plug-in this program folder lacks.
    EXPECT_EQ(ScanDisk(0, 0, 0, 0), kPluginMissing);
}

}  // namespace
}  // namespace kv::test

// ---- With the real fsfat32 ----

namespace kv::test {
namespace {

// A partitioned disk whose FAT32 partition lost a folder tree and a file: the partition scan through the job
// reports the folders and the deleted files the plug-in finds (with the partition's place on the disk), each
// once, and the partition-file recovery copies each deleted file back byte for byte from the record as it
// arrived. The disk is not changed by either.
// The same on FAT32, FAT16 and FAT12 partitions, each through its own plug-in.
struct PartitionKind {
    const char* module;
    int fatBits;
    const char* partitionType;
    int fsType;
};

// Makes gtest print the module name instead of the struct's bytes.
void PrintTo(const PartitionKind& kind, std::ostream* out) { *out << kind.module; }

class PartitionScanWithFat : public ::testing::TestWithParam<PartitionKind> {};

TEST_P(PartitionScanWithFat, ReportsThePartitionsFoldersAndDeletedFilesAndRecoversThemByteForByte) {
    const PartitionKind kind = GetParam();
    // Built plug-ins are looked for under KV_BIN_DIR; a missing one skips the case.
    if (!fs::exists(std::string(KV_BIN_DIR) + "/" + kind.module + ".so")) GTEST_SKIP() << kind.module << " not built";
    if (!haveTool("sfdisk") || !haveTool("mkfs.fat") || !haveTool("mcopy")) GTEST_SKIP() << "tools missing";
    TempFolder folder(std::string("kv_partscan_real_") + kind.module);
    const fs::path disk = folder.path() / "disk.img";
    std::ofstream(disk).close();
    fs::resize_file(disk, 80ull << 20);
    // One partition from sector 2048 to the end of the disk, with the type code taken from the
    // case.
    ASSERT_TRUE(run("echo 'start=2048, type=" + std::string(kind.partitionType) + "' | sfdisk -q '" + disk.string() + "'"));
    // The file system starts at the partition's 2048 sectors and covers 79000 KiB.
    ASSERT_TRUE(run("mkfs.fat -F " + std::to_string(kind.fatBits) + " --offset 2048 '" + disk.string() + "' 79000"));
    const auto pattern = [](size_t size, unsigned seed) {
        std::vector<uint8_t> bytes(size);
        // i / 97 shifts the byte sequence, so the pattern does not repeat every 256 bytes.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * seed + i / 97);
        return bytes;
    };
    // Below the root, and inside a folder deleted with everything in it.
    const std::vector<uint8_t> photo = pattern(123457, 131), letter = pattern(5000, 7);
    writeFile(folder.path() / "PHOTO.JPG", photo);
    writeFile(folder.path() / "Letter to Anna.txt", letter);
    // mtools' @@ offset addresses the partition at byte 2048 × 512 = 1048576.
    const std::string volume = "'" + disk.string() + "@@1048576'";
    ASSERT_TRUE(run("mcopy -i " + volume + " '" + (folder.path() / "PHOTO.JPG").string() + "' ::/PHOTO.JPG"));
    ASSERT_TRUE(run("mmd -i " + volume + " ::/KEEP ::/OLD"));
    ASSERT_TRUE(run("mcopy -i " + volume + " '" + (folder.path() / "Letter to Anna.txt").string() +
                    "' '::/OLD/Letter to Anna.txt'"));
    ASSERT_TRUE(run("mdel -i " + volume + " ::/PHOTO.JPG"));
    ASSERT_TRUE(run("mdeltree -i " + volume + " ::/OLD"));
    // A copy of the whole disk before the scan, to show at the end that neither step wrote to it.
    const auto before = readAt(disk, 0, fs::file_size(disk));

    // The real built plug-ins are used instead of a scripted one.
    ProgramFolder programs(KV_BIN_DIR);
    DriveTable drives("PhysicalDrive0=" + disk.string());
    RecordingWindow window;
    std::vector<PartitionFileRecord> found;
    window.onMessage = [&](const Message& m) {
        if (m.message == WM_FOUND_ITEM && m.wParam == kFoundPartitionFile)
            found.push_back(*reinterpret_cast<const PartitionFileRecord*>(m.lParam));
    };
    ASSERT_EQ(KV_ScanPartition(window.handle(), 0, 2048, 0, 0), 0);
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_JOB_DONE) == 1; }, std::chrono::seconds(30)));
    std::vector<std::string> names;
    for (const PartitionFileRecord& r : found) names.push_back(r.file.csFilePath + r.file.csFileName);
    std::sort(names.begin(), names.end());
    // Deleted entries show '~' in place of their lost first character; the letter inside the
    // deleted OLD folder keeps its long name, and KEEP is listed though never deleted.
    EXPECT_EQ(names, (std::vector<std::string>{"\\KEEP", "\\~HOTO.JPG", "\\~LD", "\\~LD\\Letter to Anna.txt"}));
    const auto named = [&](const char* name) {
        return std::find_if(found.begin(), found.end(),
                            [&](const PartitionFileRecord& r) { return r.file.csFileName == name; });
    };
    ASSERT_NE(named("~LD"), found.end()) << found.size() << " records";
    EXPECT_EQ(named("~LD")->header.lba, 2048u);
    EXPECT_EQ(named("~LD")->file.bTypeOfFile, 1);  // a deleted folder's name has lost its first letter

    const std::vector<std::pair<const char*, const std::vector<uint8_t>*>> files = {
        {"~HOTO.JPG", &photo}, {"Letter to Anna.txt", &letter}};
    for (const auto& [name, bytes] : files) {
        const auto record = named(name);
        ASSERT_NE(record, found.end()) << name;
        EXPECT_EQ(record->header.lba, 2048u) << name;
        EXPECT_EQ(record->file.bTypeOfFile, 0) << name;
        EXPECT_EQ(record->file.ulFileSize, bytes->size()) << name;
        // Sectors rounded up: 123457 bytes give 242, 5000 bytes give 10.
        EXPECT_EQ(record->file.ulTotSecOfFile, (bytes->size() + 511) / 512) << name;
        EXPECT_EQ(record->file.iCondition, 100) << name;  // nothing has taken its clusters
        const fs::path target = folder.path() / "out" / name;
        // Recovery works from the record as it arrived in the message, not from a fresh scan.
        EXPECT_EQ(KV_RecoverFileFromPhysical(kind.fsType, target.c_str(), &*record), 0) << name;
        // Reading one byte more than expected shows the recovered file has no extra bytes.
        EXPECT_EQ(readAt(target, 0, bytes->size() + 1), *bytes) << name;
    }
    // The disk matches its earlier copy byte for byte.
    EXPECT_EQ(readAt(disk, 0, fs::file_size(disk)), before);
}

// Partition types c, e and 1 are the MBR codes for FAT32 LBA, FAT16 LBA and FAT12; each case is
// named after its module.
INSTANTIATE_TEST_SUITE_P(Fat, PartitionScanWithFat,
                         ::testing::Values(PartitionKind{"fsfat32", 32, "c", kFsFat32},
                                           PartitionKind{"fsfat16", 16, "e", kFsFat16},
                                           PartitionKind{"fsfat12", 12, "1", kFsFat12}),
                         [](const auto& param) { return std::string(param.param.module); });

}  // namespace
}  // namespace kv::test
