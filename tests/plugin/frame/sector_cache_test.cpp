// The disk source and the sector cache over it: what is read, when, and what a failed read leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/disk_source.h"
#include "kelvane/blockrw.h"
#include "plugin/frame/fake_source.h"

namespace kv::frame {
namespace {

using test::FakeSource;
using test::numberedSectors;

// numberedSectors fills each sector with its own number, so Data()[0] names the sector the buffer
// holds. The first Read of sector 5 costs one transfer, the second is served from the buffer, and
// only sector 6 needs a new one; reading sector 0 afterwards shows the buffer then holds sector 0.
TEST(SectorCache, RepeatedReadsOfTheHeldRunCostNoIo) {
    auto source = std::make_shared<FakeSource>(numberedSectors(64));
    CSectorBuffer cache(source, 512);
    ASSERT_EQ(cache.Read(5), 0);
    ASSERT_EQ(cache.Read(5), 0);
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(cache.Data()[0], 5);
    ASSERT_EQ(cache.Read(6), 0);
    EXPECT_EQ(source->reads, 2);
    ASSERT_EQ(cache.Read(0), 0);
    EXPECT_EQ(cache.Data()[0], 0);
}

// Sector 7 is made to fail after sector 3 is held, and the read answers FakeSource's failCode of
// 23. The read count of three (3, then 7, then 3 again) shows the held sector 3 was dropped by the
// failed read rather than served from the buffer.
TEST(SectorCache, AFailedReadNeverLeavesOldBytesBehindAKey) {
    auto source = std::make_shared<FakeSource>(numberedSectors(64));
    CSectorBuffer cache(source, 512);
    ASSERT_EQ(cache.Read(3), 0);
    source->failSectors = {7};
    EXPECT_EQ(cache.Read(7), 23);
    EXPECT_FALSE(cache.HasCached());
    // Sector 3 is read again: after the failure the buffer's bytes belong to nothing.
    ASSERT_EQ(cache.Read(3), 0);
    EXPECT_EQ(source->reads, 3);
    EXPECT_EQ(cache.Data()[0], 3);
}

TEST(SectorCache, RunsAreReadWholeAndServeEverySectorInThem) {
    auto source = std::make_shared<FakeSource>(numberedSectors(64));
    CSectorBuffer cache(source, 512);
    ASSERT_EQ(cache.SetBufferSize(8 * 512), 0);
    std::span<const uint8_t> bytes;
    ASSERT_EQ(cache.Fetch(10, 0, 4, bytes), 0);
    EXPECT_EQ(source->lastReadBytes, 8u * 512);
    for (uint64_t s = 10; s < 18; ++s) {
        ASSERT_EQ(cache.Fetch(s, 508, 4, bytes), 0);
        EXPECT_EQ(bytes[0], s);
    }
    EXPECT_EQ(source->reads, 1);
    ASSERT_EQ(cache.Fetch(18, 0, 4, bytes), 0);
    EXPECT_EQ(source->reads, 2);
    // A request larger than the buffer is refused instead of overrunning it.
    EXPECT_NE(cache.Fetch(18, 0, 8 * 512 + 1, bytes), 0);
    // A buffer size above kMaxBufferSize is refused with a nonzero code.
    EXPECT_NE(cache.SetBufferSize(CSectorBuffer::kMaxBufferSize + 1), 0);
}

// The source has 4096-byte sectors while the cache starts at 512. SetSectorSize(4096) leaves a
// buffer of exactly one such sector, all zeros, and a later Read then transfers 4096 bytes. Zero
// and 3000 are refused, and the buffer keeps its 4096 bytes.
TEST(SectorCache, SectorSizeGivesAZeroedBufferOfOneSector) {
    auto source = std::make_shared<FakeSource>(numberedSectors(16, 4096), 4096);
    CSectorBuffer cache(source, 512);
    ASSERT_EQ(cache.SetSectorSize(4096), 0);
    EXPECT_EQ(cache.BufferSize(), 4096u);
    EXPECT_TRUE(std::all_of(cache.Data().begin(), cache.Data().end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(cache.Read(2), 0);
    EXPECT_EQ(source->lastReadBytes, 4096u);
    EXPECT_NE(cache.SetSectorSize(0), 0);
    EXPECT_NE(cache.SetSectorSize(3000), 0);
    EXPECT_EQ(cache.BufferSize(), 4096u);
    SetSectorSize(512);
}

// A default-constructed CDiskSource has nothing behind it: Close answers 0 although nothing was
// opened, while Open and ReadRun answer nonzero codes.
TEST(DiskSource, ClosingWhatWasNeverOpenedAnswersZero) {
    CDiskSource none;
    EXPECT_EQ(none.Close(), 0);
    EXPECT_NE(none.Open(), 0);
    std::vector<uint8_t> buffer(512);
    EXPECT_NE(none.ReadRun(0, buffer), 0);
}

}  // namespace
}  // namespace kv::frame
