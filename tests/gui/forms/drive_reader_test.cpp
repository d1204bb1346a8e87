// The drive reader with reads that block until the test lets them end: one read per path however often it is
// asked for, readings delivered only through the window's queue, forgotten on a refill, and a read that ends
// after the reader is gone delivers nothing.
#include "forms/drive_reader.h"

#include "gated_read.h"

#include <gtest/gtest.h>

#include <deque>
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

}  // namespace
}  // namespace kv::gui
