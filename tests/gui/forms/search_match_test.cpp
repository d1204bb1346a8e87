// The search's tests: names and extensions, sizes above 2^31 and 2^32, and dates by the day.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/search_match.h"

namespace kv::gui {
namespace {

// Matching ignores case. A pattern with '*' compares the extension exactly, so "photo.jpeg" misses
// "*.jpg". A pattern without one is a substring of the file name alone: "E:\IMG\x.bmp" misses
// "img" though its folder holds it. "*." matches only a name that ends in a dot, and an empty name
// never matches.
TEST(SearchMatch, NamesAndExtensions) {
    const struct {
        const char* pattern;
        const char* name;
        bool hit;
    } cases[] = {
        {"*.jpg", "E:\\DCIM\\IMG_0001.JPG", true}, {"*.jpg", "photo.jpeg", false}, {"*.JPG", "a.jpg", true},
        {"img", "IMG_0001.JPG", true},             {"img", "PIMG.BMP", true},       {"img", "E:\\IMG\\x.bmp", false},
        {"C:\\photos\\*.jpg", "IMG_0001.JPG", true},  // the pattern's folder part is cut off
        {"*.jpg", "noextension", false},           {"*.", "trailing.", true},        {"*.", "none", false},
        {"0001.J", "IMG_0001.JPG", true},          {"x", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchNameMatches(c.pattern, c.name), c.hit) << c.pattern << " / " << c.name;
    // CutName keeps what follows the last backslash; a name without one comes back whole.
    EXPECT_EQ(CutName("E:\\DCIM\\100CANON\\IMG.JPG"), "IMG.JPG");
    EXPECT_EQ(CutName("plain"), "plain");
}

TEST(SearchMatch, SizesAreCompared64Bit) {
    // huge is 4294967303; truncated to 32 bits it would read 7, so the false row for 7 with kEqual
    // shows no truncation.
    const uint64_t big = (uint64_t(1) << 31) + 5;    // above 2^31
    const uint64_t huge = (uint64_t(1) << 32) + 7;   // above 2^32: would wrap to 7 in 32 bits
    const struct {
        uint64_t size;
        int64_t wanted;
        int condition;
        bool hit;
    } cases[] = {
        {big, 2147483648, kBiggerThan, true},  {big, 2147483653, kEqual, true},     {big, 2147483654, kSmallerThan, true},
        {huge, 7, kEqual, false},              {huge, 4294967303, kEqual, true},    {huge, 8, kSmallerThan, false},
        {huge, 4294967296, kBiggerThan, true}, {0, 0, kSmallerThan, false},         {5, 0, kSmallerThan, false},
        {0, -1, kBiggerThan, true},            {huge, -1, kBiggerThan, true},       {0, -1, kEqual, false},
        {10, 10, kEqual, true},                {10, 11, kSmallerThan, true},        {10, 10, kBiggerThan, false},
    };
    // A wanted size of -1 with kBiggerThan matches every size, 0 included, while kEqual never
    // matches it. kSmallerThan 0 matches nothing.
    for (const auto& c : cases)
        EXPECT_EQ(SearchSizeMatches(c.size, c.wanted, c.condition), c.hit) << c.size << " " << c.wanted << " " << c.condition;
}

TEST(SearchMatch, TheSizeBoxHoldsAWholeNumber) {
    // Surrounding spaces and a leading sign are accepted.
    EXPECT_EQ(parseSearchSize("  4294967303 "), 4294967303);
    EXPECT_EQ(parseSearchSize("-1"), -1);
    EXPECT_EQ(parseSearchSize("+12"), 12);
    // Blanks, units, fractions, hex, inner spaces and a value past the 64-bit signed range give an
    // empty optional instead of a number.
    for (const char* bad : {"", "  ", "12kb", "1.5", "0x10", "99999999999999999999", "1 2"})
        EXPECT_FALSE(parseSearchSize(bad).has_value()) << bad;
}

// TZ is forced to UTC so that localDay does not depend on the machine's zone, and it is cleared
// afterwards.
TEST(SearchMatch, DatesCompareByTheDayBothEndsIncluded) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const Day day = localDay(1700000000);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(day, (Day{2023, 11, 14}));
    const Day same{2023, 11, 14};
    EXPECT_EQ(SearchDateMatches(day, same, same), DateTest::Hit);  // both limits on that day
    // 22:13:20 plus 7200 seconds is 00:13:20 on the 15th, one day past both limits.
    EXPECT_EQ(SearchDateMatches(localDay(1700000000 + 7200), same, same), DateTest::Miss);  // the next day
    EXPECT_EQ(SearchDateMatches(day, Day{2023, 11, 15}, std::nullopt), DateTest::Miss);
    EXPECT_EQ(SearchDateMatches(day, std::nullopt, Day{2023, 11, 14}), DateTest::Hit);
    EXPECT_EQ(SearchDateMatches(day, std::nullopt, Day{2023, 11, 13}), DateTest::Miss);
    // With neither limit set the result is NoLimit, which differs from Hit.
    EXPECT_EQ(SearchDateMatches(day, std::nullopt, std::nullopt), DateTest::NoLimit);
    // A start later than the end is reported as AfterPastBefore, not as a miss.
    EXPECT_EQ(SearchDateMatches(day, Day{2023, 11, 15}, Day{2023, 11, 14}), DateTest::AfterPastBefore);
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace kv::gui
