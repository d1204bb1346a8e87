// The wildcard matcher: the stated cases and equivalences, UTF-8 characters, and a pattern of many '*'.
#include <gtest/gtest.h>

#include <string>

#include "match.h"

namespace kv {
namespace {

struct MatchCase {
    std::string text;
    std::string pattern;
    int expected;
};

TEST(Match, IsMatchTable) {
    const MatchCase cases[] = {
        {"readme.txt", "*.TXT", 1},
        {"readme.txt", "*.doc", 0},
        {"a", "a*", 1},
        {"a", "a*b", 0},
        {"", "*", 1},
        {"", "?", 0},
        {"", "", 1},
        {"abc", "", 0},
        {"[1]", "{1}", 1},
        {"abc", "a?c", 1},
        {"abc", "a?", 0},
        {"abc", "a**c", 1},
        {"abc", "*c*", 1},
        {"abcbc", "*bc", 1},
        {"ab", "a*?*", 1},
        {"a", "a*?", 0},
        {"aXb", "a*b*c", 0},
        // Characters that differ only in bit 5 are equal, as the matcher has always compared them.
        {"@", "`", 1},
        {"[\\]^", "{|}~", 1},
        {std::string("\x10\x19"), "09", 1},
        {"a", "b", 0},
        {"1", "!", 0},  // 0x31 and 0x21 differ in bit 4
        // '?' takes one whole UTF-8 character; characters beyond ASCII compare exactly.
        {"\xC3\xA9t\xC3\xA9", "?t?", 1},
        {"\xC3\xA9", "\xC3\x89", 0},
        {"\xC3\xA9", "??", 0},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(gu_IsMatch(c.text, c.pattern), c.expected) << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

TEST(Match, IsMatchingWidensPatternsOfWildcardsOnly) {
    const MatchCase cases[] = {
        // {text, pattern, expected}; gu_ismatching takes the pattern first.
        {"anything.at.all", "", 1},
        {"", "", 1},
        {"a", "??", 0},
        {"ab", "??", 1},
        {"abc", "??", 1},
        {"", "*", 1},
        {"abc", "ab", 0},  // a pattern with other characters stays exact
        {"ab", "ab", 1},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(gu_ismatching(c.pattern, c.text), c.expected) << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

// A pattern of many stars against a long text that almost matches: the retry from every star position
// would take exponential time; the matcher answers at once. (No timing here: the run itself shows it.)
TEST(Match, ManyStarsStayFast) {
    const std::string text = std::string(20'000, 'a') + "b";
    std::string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += "*a";
    EXPECT_EQ(gu_IsMatch(text, pattern + "*c"), 0);
    EXPECT_EQ(gu_IsMatch(text, pattern + "*b"), 1);
    EXPECT_EQ(gu_IsMatch(text, pattern + "?"), 1);
}

}  // namespace
}  // namespace kv
