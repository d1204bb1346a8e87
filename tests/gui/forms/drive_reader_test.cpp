// The drive reader with reads that block until the test lets them end: one read per path however often it is
// asked for, readings delivered only through the window's queue, forgotten on a refill, and a read that ends
// after the reader is gone delivers nothing. And what a read of a disk learns of a real partitioned image.
#include "forms/drive_reader.h"

#include "gated_read.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace kv::gui {
namespace {

using test::Gate;
using test::gatedRead;

class DriveReaderTest : public ::testing::Test {
protected:
    std::unique_ptr<DriveReader> makeReader(platform::DeviceAccess access = platform::DeviceAccess::Direct) {
        DriveReader::Read read = gatedRead(gate_, [access](const std::string& path, bool mayAsk) {
            DriveReading reading;
            reading.access = access;
            reading.detailsRead = access == platform::DeviceAccess::Direct || mayAsk;
            if (reading.detailsRead) {
                reading.details = volume::VolumeDetails{};
                reading.details->label = path == "/card" ? "SLOWCARD" : "OTHER";
            }
            return reading;
        });
        DriveReader::Post post = [gate = gate_](std::function<void()> call) {
            const std::lock_guard lock(gate->mutex);
            gate->posted.push_back(std::move(call));
            gate->changed.notify_all();
        };
        return std::make_unique<DriveReader>(std::move(read), std::move(post),
                                             [this](const std::string& path) { arrived_.push_back(path); });
    }
    void open() { gate_->openGate(); }
    // Runs the calls posted so far, as the window's loop would.
    void runPosted() {
        std::deque<std::function<void()>> calls;
        {
            const std::lock_guard lock(gate_->mutex);
            calls.swap(gate_->posted);
        }
        for (const std::function<void()>& call : calls) call();
    }

    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::vector<std::string> arrived_;
};

TEST_F(DriveReaderTest, OneReadPerPathAndItsReadingComesThroughTheWindowsQueue) {
    const std::unique_ptr<DriveReader> reader = makeReader();
    reader->request("/card", false);
    reader->request("/card", true);  // asked again while it reads: no second read
    reader->request("/other", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 2; }));
    EXPECT_TRUE(reader->reading("/card"));
    EXPECT_EQ(reader->known("/card"), nullptr);

    open();
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->posted.size() == 2; }));
    EXPECT_EQ(reader->known("/card"), nullptr);  // nothing arrives outside the window's own thread
    runPosted();
    ASSERT_NE(reader->known("/card"), nullptr);
    EXPECT_EQ(reader->known("/card")->details->label, "SLOWCARD");
    EXPECT_FALSE(reader->reading("/card"));
    EXPECT_EQ(arrived_.size(), 2u);

    // Known readings serve every list until the lists are filled afresh.
    reader->request("/card", true);
    reader->forget();
    EXPECT_EQ(reader->known("/card"), nullptr);
    reader->request("/card", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 3 && gate_->posted.size() == 1; }));
    runPosted();
    EXPECT_NE(reader->known("/card"), nullptr);
}

TEST_F(DriveReaderTest, AReadBegunBeforeTheMediaMayHaveChangedIsFollowedByAFreshOne) {
    const std::unique_ptr<DriveReader> reader = makeReader();
    reader->request("/card", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 1; }));
    reader->forget(true);             // the card was formatted while its read hung
    reader->request("/card", false);  // still one read of it at a time
    EXPECT_EQ(gate_->read(gate_->readsBegun), 1);
    open();
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->posted.size() == 1; }));
    runPosted();                      // what the older read brought is dropped, and a fresh read begins
    EXPECT_EQ(reader->known("/card"), nullptr);
    EXPECT_TRUE(reader->reading("/card"));
    EXPECT_TRUE(arrived_.empty());
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 2 && gate_->posted.size() == 1; }));
    runPosted();
    ASSERT_NE(reader->known("/card"), nullptr);
    EXPECT_EQ(arrived_, std::vector<std::string>{"/card"});

    // Without a request since, the read's end is simply dropped: nobody lists the path.
    reader->request("/other", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->posted.size() == 1; }));
    reader->forget(true);
    runPosted();
    EXPECT_FALSE(reader->reading("/other"));
    EXPECT_EQ(reader->known("/other"), nullptr);
    EXPECT_EQ(arrived_.size(), 1u);
}

TEST_F(DriveReaderTest, ADeviceThatNeedsRightsIsReadOnceTheUserAsks) {
    const std::unique_ptr<DriveReader> reader = makeReader(platform::DeviceAccess::ViaUdisks);
    open();
    reader->request("/card", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->posted.size() == 1; }));
    runPosted();
    ASSERT_NE(reader->known("/card"), nullptr);
    EXPECT_FALSE(reader->known("/card")->detailsRead);
    reader->request("/card", false);  // the lists ask nobody
    reader->request("/card", true);   // the user chose it
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 2 && gate_->posted.size() == 1; }));
    runPosted();
    EXPECT_TRUE(reader->known("/card")->detailsRead);
    EXPECT_EQ(reader->known("/card")->details->label, "SLOWCARD");
    reader->request("/card", true);
    EXPECT_FALSE(reader->reading("/card"));
}

TEST_F(DriveReaderTest, AReadThatEndsAfterTheReaderIsGoneDeliversNothing) {
    std::unique_ptr<DriveReader> reader = makeReader();
    reader->request("/card", false);
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->readsBegun == 1; }));
    reader.reset();  // returns at once: the read still hangs
    {
        const std::lock_guard lock(gate_->mutex);
        EXPECT_EQ(gate_->threadsEnded, 0);
    }
    open();
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->threadsEnded == 1; }));
    EXPECT_TRUE(gate_->posted.empty());
    EXPECT_TRUE(arrived_.empty());
}

// A disk image with a FAT partition and an extended one holding a logical drive, made by sfdisk.
TEST(ReadDisk, ReadsTheGeometryAndPartitionTableOfTheNamedDisk) {
    if (std::system("command -v sfdisk >/dev/null 2>&1") != 0) GTEST_SKIP() << "sfdisk (fdisk) is not installed";
    namespace fs = std::filesystem;
    const fs::path image = fs::temp_directory_path() / ("kv_readdisk_" + std::to_string(::getpid()) + ".img");
    std::ofstream(image).close();
    fs::resize_file(image, 16 * 1024 * 1024);
    const std::string layout = "label: dos\nstart=2048, size=8192, type=c\nstart=10240, type=5\nstart=12288, type=7\n";
    ASSERT_EQ(std::system(("printf '" + layout + "' | sfdisk -q '" + image.string() + "' >/dev/null 2>&1").c_str()), 0);
    ::setenv("KELVANE_DRIVES", ("PhysicalDrive3=" + image.string() + ";PhysicalDrive4=/nonexistent/gone.img").c_str(), 1);

    const DriveReading disk = readDisk("PhysicalDrive3", false);
    EXPECT_EQ(disk.access, platform::DeviceAccess::Direct);
    ASSERT_TRUE(disk.disk);
    EXPECT_EQ(disk.disk->geometry.totalBytes, 16u * 1024 * 1024);
    std::vector<std::string> names;
    for (const PartitionEntry& entry : disk.disk->partitions) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Physical Drives:\\PhysicalDrive3", "Physical Drives:\\PhysicalDrive3\\1-Partition(FAT32)",
                                               "Physical Drives:\\PhysicalDrive3\\2-Partition(Extended)",
                                               "Physical Drives:\\PhysicalDrive3\\2-Partition(Extended)\\1-Partition(NTFS)"}));
    ASSERT_EQ(disk.disk->partitions.size(), 4u);
    EXPECT_EQ(disk.disk->partitions[1].firstSector, 2048u);
    EXPECT_EQ(disk.disk->partitions[1].sectorCount, 8192u);

    // A disk whose image is gone, and a name that is no disk's, are read as nothing that opens.
    for (const char* name : {"PhysicalDrive4", "PhysicalDrive9", "E"}) {
        const DriveReading none = readDisk(name, false);
        EXPECT_FALSE(none.disk) << name;
        EXPECT_EQ(none.access, platform::DeviceAccess::NotReady) << name;
    }
    kv::test::noDrives();
    fs::remove(image);
}

}  // namespace
}  // namespace kv::gui
