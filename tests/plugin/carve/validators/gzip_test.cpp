// gzip by its deflate stream and trailer: the sample, files gzip makes (with and without a name, large,
// members back to back), a trailer that does not match, a stream the medium's end cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckGzip;
using kv::test::measureAt;

TEST(CheckGzip, SampleWithNameAndComment) {
    const auto gz = kv::test::sample("ZIP.gz");
    if (gz.empty()) GTEST_SKIP() << "no samples";
    EXPECT_EQ(measureAt(CheckGzip, gz).length, gz.size());
}

class GzipMade : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::test::haveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
        // Text with long runs of zero bytes (many 00 00 pairs in the header and the stream), random data that
        // deflate stores, and a large mixed file across many reader windows.
        ASSERT_TRUE(dir.Run("seq 1 20000 > text && head -c 300000 /dev/zero >> text && seq 1 500 >> text"));
        ASSERT_TRUE(dir.Run("head -c 200000 /dev/urandom > random"));
        ASSERT_TRUE(dir.Run("seq 1 400000 > large && head -c 3000000 /dev/urandom >> large"));
        ASSERT_TRUE(dir.Run("gzip -n -c text > text.gz && gzip -c -9 text > named.gz && gzip -c -1 random > random.gz"));
        ASSERT_TRUE(dir.Run("gzip -c large > large.gz && cat text.gz random.gz > members.gz"));
    }
    std::vector<uint8_t> file(const std::string& name) const { return kv::test::readFile(dir / name); }
    kv::test::ScratchDir dir{"kv_gzip"};
};

TEST_F(GzipMade, EndsAfterItsTrailer) {
    for (const char* name : {"text.gz", "named.gz", "random.gz", "large.gz", "members.gz"}) {
        const auto gz = file(name);
        ASSERT_GT(gz.size(), 18u) << name;
        EXPECT_EQ(measureAt(CheckGzip, gz).length, gz.size()) << name;
    }
    // The second member of members.gz is the file's own record, not a start of a file of its own.
    EXPECT_EQ(measureAt(CheckGzip, file("members.gz")).ownRecords, (std::vector<uint64_t>{file("text.gz").size()}));
    EXPECT_TRUE(measureAt(CheckGzip, file("text.gz")).ownRecords.empty());
    // The name flag is what tells the two start codes apart: GZ (no flags) and GZIP (a name).
    EXPECT_EQ(file("text.gz")[3], 0x00);
    EXPECT_EQ(file("named.gz")[3], 0x08);
}

TEST_F(GzipMade, ATrailerThatDoesNotMatchRejects) {
    for (const size_t fromEnd : {size_t{8}, size_t{1}}) {   // the CRC-32, then the size
        auto gz = file("text.gz");
        gz[gz.size() - fromEnd] ^= 0x01;
        EXPECT_EQ(measureAt(CheckGzip, gz).length, 0u) << fromEnd;
    }
    // Another file's bytes in the middle of the stream (a fragmented file): never kept as this one.
    auto torn = file("large.gz");
    std::fill(torn.begin() + 600'000, torn.begin() + 700'000, 0x5A);
    EXPECT_EQ(measureAt(CheckGzip, torn).length, 0u);
    // A broken second member ends the file after the first.
    auto members = file("members.gz");
    const size_t first = file("text.gz").size();
    members[first + 20] ^= 0xFF;
    EXPECT_EQ(measureAt(CheckGzip, members).length, first);
}

TEST_F(GzipMade, CutByTheMediumsEndKeepsWhatIsThere) {
    auto gz = file("large.gz");
    gz.resize(gz.size() / 2);
    EXPECT_EQ(measureAt(CheckGzip, gz, 0).length, kv::test::roundedUp(gz.size()));
    gz.resize(5);   // not even a whole header
    EXPECT_EQ(measureAt(CheckGzip, gz, 0).length, 0u);
}

TEST(CheckGzip, HeaderFields) {
    // The member of an empty input: stored "1F 8B 08", flags, an empty final block, CRC 0 and size 0.
    const std::vector<uint8_t> empty = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(measureAt(CheckGzip, empty).length, empty.size());
    // An extra field and a header CRC move the stream on.
    std::vector<uint8_t> extra = {0x1F, 0x8B, 0x08, 0x06, 0, 0, 0, 0, 0x00, 0x03, 0x04, 0x00, 'B', 'C', 0x02, 0x00, 0xAA, 0xBB};
    extra.insert(extra.end(), empty.begin() + 10, empty.end());
    EXPECT_EQ(measureAt(CheckGzip, extra).length, extra.size());
    // Reserved flags and another method are not gzip.
    for (const auto& [at, value] : {std::pair<size_t, uint8_t>{3, 0x20}, {2, 0x07}}) {
        auto wrong = empty;
        wrong[at] = value;
        EXPECT_EQ(measureAt(CheckGzip, wrong).length, 0u);
    }
}

}  // namespace
