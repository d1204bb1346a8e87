// The TIFF walker: both byte orders, the chain of IFDs and its bounds (a loop, a cut file, a visitor
// that stops), over a small file built here.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "kelvane/tiff.h"

namespace kv::tiff {
namespace {

// A file with `ifds` IFDs, each of (tag, value) entries, chained in order; the last links to `lastLink`.
std::vector<uint8_t> makeTiff(bool bigEndian, const std::vector<std::vector<std::pair<uint16_t, uint32_t>>>& ifds,
                              uint32_t lastLink = 0) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
        out.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(bigEndian ? v >> 16 : v));
        put16(static_cast<uint16_t>(bigEndian ? v : v >> 16));
    };
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    for (size_t i = 0; i < ifds.size(); ++i) {
        put16(static_cast<uint16_t>(ifds[i].size()));
        for (const auto& [tag, value] : ifds[i]) {
            put16(tag);
            put16(4);   // LONG
            put32(1);
            put32(value);
        }
        const uint32_t next = static_cast<uint32_t>(out.size() + 4);
        put32(i + 1 < ifds.size() ? next : lastLink);
    }
    return out;
}

std::map<uint16_t, uint32_t> walkAll(const std::vector<uint8_t>& file, int* visits = nullptr) {
    std::map<uint16_t, uint32_t> seen;
    Walker walker(spanSource(file));
    if (!walker.readHeader()) return seen;
    walker.walkChain([&](const Entry& e) {
        seen[e.tag] = e.value;
        if (visits) ++*visits;
        return true;
    });
    return seen;
}

TEST(TiffWalker, ReadsBothByteOrdersAndLaterIfdsOverrideEarlierOnes) {
    for (const bool bigEndian : {false, true}) {
        const auto file = makeTiff(bigEndian, {{{513, 0x1000}, {514, 77}}, {{514, 0x00ABCDEF}}});
        Walker walker(spanSource(file));
        ASSERT_TRUE(walker.readHeader());
        EXPECT_EQ(walker.bigEndian(), bigEndian);
        EXPECT_EQ(walker.magic(), 42);
        EXPECT_EQ(walker.firstIfd(), 8u);
        EXPECT_EQ(walkAll(file), (std::map<uint16_t, uint32_t>{{513, 0x1000}, {514, 0x00ABCDEF}})) << bigEndian;
    }
}

TEST(TiffWalker, AChainThatLoopsIsWalkedOnce) {
    int visits = 0;
    const auto file = makeTiff(false, {{{1, 1}}, {{2, 2}}}, 8);   // the last IFD links back to the first
    walkAll(file, &visits);
    EXPECT_EQ(visits, 2);
}

TEST(TiffWalker, ACutFileKeepsWhatLayBeforeTheCutAndAnythingElseIsNoTiff) {
    auto file = makeTiff(false, {{{513, 5}, {514, 6}}});
    file.resize(8 + 2 + 12 + 6);   // the second entry is cut
    EXPECT_EQ(walkAll(file), (std::map<uint16_t, uint32_t>{{513, 5}}));
    for (const std::vector<uint8_t>& notTiff :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0}, std::vector<uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0},
          std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}}) {
        Walker walker(spanSource(notTiff));
        EXPECT_FALSE(walker.readHeader()) << notTiff.size();
    }
}

TEST(TiffWalker, AVisitorThatStopsEndsTheWalkAndEntriesAreCapped) {
    const auto file = makeTiff(false, {{{1, 1}, {2, 2}, {3, 3}}, {{4, 4}}});
    Walker walker(spanSource(file));
    ASSERT_TRUE(walker.readHeader());
    int visits = 0;
    walker.walkChain([&](const Entry&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
    visits = 0;
    const auto next = walker.walkIfd(8, [&](const Entry&) { return ++visits > 0; }, 2);
    EXPECT_EQ(visits, 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 8u + 2 + 3 * 12 + 4);   // the link after all three entries, not after the two visited
}

}  // namespace
}  // namespace kv::tiff
