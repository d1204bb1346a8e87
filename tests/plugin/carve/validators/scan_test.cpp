// The forward pattern searches: bytes handed over piece by piece give the matches a reader's walk gives.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "carve/validators/scan.h"
#include "../memory_device.h"

namespace {

using kv::carve::PatternFeed;
using kv::carve::PatternScan;

// Collects every match of the reader-based PatternScan over the whole buffer as (offset, pattern
// index) pairs; this is the reference the fed search must reproduce.
std::vector<std::pair<uint64_t, size_t>> scanned(const std::vector<uint8_t>& bytes,
                                                 std::span<const std::string_view> patterns) {
    kv::test::MemoryDevice device(bytes);
    kv::carve::ByteReader reader(device, 0, bytes.size());
    PatternScan scan(reader, 0, bytes.size(), patterns, bytes.size());
    std::vector<std::pair<uint64_t, size_t>> out;
    while (const auto match = scan.Next()) out.emplace_back(match->offset, match->pattern);
    return out;
}

// Hands the same bytes to PatternFeed in pieces of pieceBytes, the last one shorter when the size
// is no multiple: 12325 bytes in pieces of 4096 go as 4096, 4096, 4096 and 37.
std::vector<std::pair<uint64_t, size_t>> fed(const std::vector<uint8_t>& bytes, std::span<const std::string_view> patterns,
                                             size_t pieceBytes) {
    PatternFeed feed(patterns);
    std::vector<std::pair<uint64_t, size_t>> out;
    const auto found = [&out](const PatternScan::Match& match) { out.emplace_back(match.offset, match.pattern); };
    for (size_t at = 0; at < bytes.size(); at += pieceBytes)
        feed.Feed(std::span<const uint8_t>(bytes).subspan(at, std::min(pieceBytes, bytes.size() - at)), found);
    // Finish gets the callback too, so it can still report matches after the last piece.
    feed.Finish(found);
    // Fed must count every byte handed over, however the bytes were split.
    EXPECT_EQ(feed.Fed(), bytes.size());
    return out;
}

// The PDF's marks, and patterns that share lead bytes and lie inside one another (at one position the first
// given wins), planted at every offset around the boundaries of the pieces and at the very end.
TEST(PatternFeed, FindsWhatTheReadersWalkFinds) {
    static constexpr std::array<std::string_view, 2> kPdf{"startxref", "%%EOF"};
    // "ab" is a prefix of "abcab" and "bca" starts inside it, so these matches overlap.
    static constexpr std::array<std::string_view, 3> kNested{"abcab", "ab", "bca"};
    const struct {
        std::span<const std::string_view> patterns;
        std::string planted;
    } kCases[] = {
        {kPdf, "startxref\n1234\n%%EOF\n"},
        {kPdf, "%%EOF"},
        {kNested, "abcabca"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bytes(3 * 4096 + 37, 'x');
        // The step grows with at % 7, giving plant offsets 0, 4083, 8168 and 12257; copies lie
        // back to back within 16 bytes, so some straddle the 4096 and 8192 boundaries.
        for (size_t at = 0; at + c.planted.size() <= bytes.size(); at += 4096 - 13 + at % 7)
            for (size_t i = 0; i < 16 && at + i + c.planted.size() <= bytes.size(); i += c.planted.size())
                std::copy(c.planted.begin(), c.planted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + i));
        // One more copy ends exactly at the buffer's end, so a match in the final piece is
        // checked.
        std::copy(c.planted.begin(), c.planted.end(), bytes.end() - static_cast<std::ptrdiff_t>(c.planted.size()));
        const auto wanted = scanned(bytes, c.patterns);
        // An empty reference would let every comparison pass without finding anything.
        ASSERT_FALSE(wanted.empty());
        // Sizes near the pattern lengths split patterns across calls; the whole size feeds
        // everything at once.
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{8}, size_t{9},
                                   size_t{10}, size_t{512}, size_t{4096}, bytes.size()})
            EXPECT_EQ(fed(bytes, c.patterns, piece), wanted) << c.planted << " in pieces of " << piece;
    }
}

}  // namespace
