// UTF-16 and code page 437 conversions and FAT time stamps.
#include <gtest/gtest.h>

#include <utility>

#include "platform/text.h"
#include "time_zone_env.h"

namespace kv::platform {
namespace {

// The text reaches every UTF-8 length: one byte for 'A' and 'z', two for U+00E9, three for U+4E2D,
// and four for U+1F600, which lies outside the BMP and so is a surrogate pair in the UTF-16 string
// that must survive the round trip.
TEST(Utf16, RoundTripsEveryPlane) {
    const std::u16string text = u"A\u00E9\u4E2D\U0001F600z";
    const std::string utf8 = utf16ToUtf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
    EXPECT_EQ(utf8ToUtf16(utf8), text);
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
    struct Case { std::u16string input; std::string expected; };
    const Case cases[] = {
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},                  // lone high
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},                  // lone low
        {std::u16string{char16_t(0xD800), u'a'}, "\xEF\xBF\xBD" "a"},           // high then a letter
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
    };
    // Each of these cases turns every unpaired surrogate unit into exactly one U+FFFD and keeps
    // whatever follows it, so a lone high surrogate before 'a' costs only itself.
    for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.input), c.expected);
}

TEST(Utf16, MalformedUtf8BecomesReplacementAndDecodingGoesOn) {
    struct Case { std::string input; std::u16string expected; };
    const Case cases[] = {
        {"\x80" "a", u"\uFFFD" "a"},                 // stray continuation
        {"\xC3", u"\uFFFD"},                         // truncated
        {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    // Each case expects one U+FFFD per byte of the rejected sequence: one for a truncated lead
    // byte, two for the overlong form, three for the encoded surrogate and four past U+10FFFF. The
    // streamed input labels a failure.
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << c.input;
}

TEST(Cp437, EveryByteRoundTrips) {
    std::string all;
    // An int counter is needed to reach 256; a char counter would wrap before it ended.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = cp437ToUtf8(all);
    EXPECT_EQ(utf8ToCp437(utf8), all);
    // 256 distinct characters: no two bytes share one.
    EXPECT_EQ(utf8ToUtf16(utf8).size(), 256u);
}

TEST(Cp437, KnownCharacters) {
    EXPECT_EQ(cp437ToUtf8("\x80"), "\xC3\x87");          // C cedilla
    EXPECT_EQ(cp437ToUtf8("\x9E"), "\xE2\x82\xA7");      // peseta sign
    EXPECT_EQ(cp437ToUtf8("\xE1"), "\xC3\x9F");          // sharp s
    EXPECT_EQ(cp437ToUtf8("\xFF"), "\xC2\xA0");          // no-break space
    // ASCII passes through cp437ToUtf8 unchanged.
    EXPECT_EQ(cp437ToUtf8("CAFE.TXT"), "CAFE.TXT");
    // A character with no place on the page becomes '_' rather than failing the conversion.
    EXPECT_EQ(utf8ToCp437("\xE2\x82\xAC"), "_");         // the euro sign is not on the page
}

// The clamping of damaged fields, in UTC so that the moments are plain arithmetic.
TEST(FatTime, Table) {
    // With TZ set to UTC, local wall-clock time equals UTC, so each expected value is date
    // arithmetic alone.
    const kv::test::ScopedTimeZone zone("UTC");
    // Year offset from 1980 goes in bits 9 to 15, month in bits 5 to 8, and day in bits 0 to 4;
    // for example, date(2024, 2, 29) is (44 << 9) | (2 << 5) | 29.
    auto date = [](unsigned y, unsigned m, unsigned d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); };
    // Unlike kv::test::fatTime, this lambda takes seconds already halved, so time(23, 59, 29)
    // means 23:59:58 and time(12, 34, 28) means 12:34:56.
    auto time = [](unsigned h, unsigned m, unsigned s2) { return uint16_t((h << 11) | (m << 5) | s2); };
    struct Case { const char* what; uint16_t date; uint16_t time; int64_t expected; };
    // A zero date word yields 0 whatever the time. The seven-bit year field ends at 1980 + 127 =
    // 2107. The raw words with offset 19 or 21 are 1999 and 2001. In the February case, hour 31,
    // minute 63, day 31 and the seconds field 31 are clamped to 23:59:58 on the 28th, one second
    // pair before 1 March, which is 1677628800. Day 29 in 2100 is clamped in the same way.
    const Case cases[] = {
        {"no date", 0, time(12, 0, 0), 0},
        {"first moment", date(1980, 1, 1), 0, 315532800},
        {"last moment", date(2107, 12, 31), time(23, 59, 29), 4354819198},
        {"leap day after 2020", date(2024, 2, 29), time(12, 34, 28), 1709210096},
        {"month 0 is January", uint16_t((19 << 9) | (0 << 5) | 1), 0, 915148800},
        {"month 15 is December", uint16_t((21 << 9) | (15 << 5) | 31), 0, 1009756800},
        {"day 0 is the first", uint16_t((19 << 9) | (1 << 5) | 0), 0, 915148800},
        {"day 31 in February is its last", date(2023, 2, 31), time(31, 63, 31), 1677628798},
        {"2100 is no leap year", date(2100, 2, 29), 0, 4107456000},
    };
    // The case label is streamed so that a failure names its row.
    for (const Case& c : cases) EXPECT_EQ(fatTimeToTime(c.date, c.time), c.expected) << c.what;
}

// FAT keeps local wall-clock time: the same words are another moment in another zone, and the offset is
// the one in force on the stamp's own date (daylight saving included), not today's.
TEST(FatTime, LocalWallClockWithTheZonesDaylightRule) {
    using kv::test::fatDate;
    using kv::test::fatTime;
    struct Case { const char* zone; uint16_t date; uint16_t time; int64_t expected; const char* what; };
    const Case cases[] = {
        {"UTC", fatDate(2024, 7, 1), fatTime(12, 30, 0), 1719837000, "UTC: the words as they stand"},
        {"Europe/Berlin", fatDate(2024, 1, 15), fatTime(12, 30, 0), 1705318200, "winter, UTC+1"},
        {"Europe/Berlin", fatDate(2024, 7, 1), fatTime(12, 30, 0), 1719829800, "summer, UTC+2"},
        {"Europe/Berlin", fatDate(2024, 3, 31), fatTime(1, 30, 0), 1711845000, "before the spring change"},
        {"Europe/Berlin", fatDate(2024, 7, 1), fatTime(12, 59, 58), 1719831598, "summer, later in the same hour"},
        {"Europe/Berlin", fatDate(2024, 3, 31), fatTime(2, 30, 0), 1711848600, "skipped by the spring change"},
        {"Europe/Berlin", fatDate(2024, 3, 31), fatTime(3, 30, 0), 1711848600, "after the spring change"},
        {"Europe/Berlin", fatDate(2024, 10, 27), fatTime(3, 30, 0), 1729996200, "after the autumn change"},
        {"America/New_York", fatDate(2024, 1, 15), fatTime(12, 30, 0), 1705339800, "winter, UTC-5"},
        {"America/New_York", fatDate(2024, 7, 1), fatTime(12, 30, 0), 1719851400, "summer, UTC-4"},
        {"America/New_York", fatDate(2024, 11, 3), fatTime(0, 30, 0), 1730608200, "before the autumn change"},
        {"America/New_York", fatDate(2024, 11, 3), fatTime(3, 0, 0), 1730620800, "after the autumn change"},
    };
    for (const Case& c : cases) {
        // The zone is set and tzset is run for each case, and both are undone when the iteration
        // ends, so no case inherits another's zone.
        const kv::test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(fatTimeToTime(c.date, c.time), c.expected) << c.zone << ": " << c.what;
    }
}

TEST(FatTime, BackToTheSameWordsInEveryZone) {
    using kv::test::fatDate;
    using kv::test::fatTime;
    const std::pair<uint16_t, uint16_t> stamps[] = {
        {fatDate(1980, 1, 1), 0},
        {fatDate(2024, 2, 29), fatTime(23, 59, 58)},
        {fatDate(2024, 3, 31), fatTime(1, 59, 58)},   // the last wall-clock seconds before Berlin's spring change
        {fatDate(2024, 3, 31), fatTime(3, 0, 0)},
        {fatDate(2024, 7, 1), fatTime(0, 30, 0)},     // midnight's neighbours move days when read as UTC
        {fatDate(2024, 7, 1), fatTime(23, 30, 0)},
        {fatDate(2024, 11, 3), fatTime(3, 0, 0)},
        {fatDate(2107, 12, 31), fatTime(23, 59, 58)},
    };
    for (const char* zoneName : {"UTC", "Europe/Berlin", "America/New_York"}) {
        const kv::test::ScopedTimeZone zone(zoneName);
        // Each stamp holds an even second, because the FAT time word keeps only two-second steps
        // and an odd second could not come back unchanged.
        for (const auto& [date, time] : stamps) {
            uint16_t backDate = 0;
            uint16_t backTime = 0;
            // The stamp goes to a moment and back in the same zone, so the words must match even
            // across days and daylight-saving changes.
            timeToFatTime(fatTimeToTime(date, time), backDate, backTime);
            EXPECT_EQ(backDate, date) << zoneName << " " << date << " " << time;
            EXPECT_EQ(backTime, time) << zoneName << " " << date << " " << time;
        }
    }
}

TEST(FatTime, MomentsOutsideTheFatRange) {
    const kv::test::ScopedTimeZone zone("Europe/Berlin");
    // These start non-zero so that the zeros checked next must have been written by timeToFatTime.
    uint16_t date = 1;
    uint16_t time = 1;
    timeToFatTime(0, date, time);
    EXPECT_EQ(date, 0);  // no time
    EXPECT_EQ(time, 0);
    timeToFatTime(100000000, date, time);  // 1973
    EXPECT_EQ(date, kv::test::fatDate(1980, 1, 1));
    EXPECT_EQ(time, 0);
    timeToFatTime(int64_t{5000000000}, date, time);  // 2128
    EXPECT_EQ(date, kv::test::fatDate(2107, 12, 31));
    EXPECT_EQ(time, kv::test::fatTime(23, 59, 58));
    // 1719829800 is 12:30:00 in Berlin on 1 July 2024, as the summer case in the zone test shows.
    // One second later is still stored as 12:30:00.
    timeToFatTime(1719829801, date, time);  // an odd second is kept to the two before it
    EXPECT_EQ(time, kv::test::fatTime(12, 30, 0));
}

}  // namespace
}  // namespace kv::platform
