// The search in the results: the name, size and date tests, Qt-free.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kv::gui {

// The file-name part of a path: after its last '\' (or '/').
std::string CutName(std::string_view path);

// A name hit: with a pattern whose file-name part starts with "*.", the item's extension equals the
// pattern's without regard to case ("*.jpg" finds IMG_0001.JPG, not photo.jpeg); otherwise the pattern's
// file-name part occurs anywhere in the item's file-name part, without regard to case.
bool SearchNameMatches(std::string_view pattern, std::string_view itemName);

// The size comparisons of the three choices, in 64 bits: 0 smaller than, 1 equal, 2 bigger than.
enum SizeCondition : int { kSmallerThan = 0, kEqual = 1, kBiggerThan = 2 };
bool SearchSizeMatches(uint64_t size, int64_t wanted, int condition);

// The whole number the size box holds (blanks around it allowed); nullopt for anything else.
std::optional<int64_t> parseSearchSize(std::string_view text);

// A calendar day in local time; days compare in order.
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Day&) const = default;
};
Day localDay(int64_t time);

// The date test: on or after `after`, on or before `before` (both ends included).
enum class DateTest { Hit, Miss, NoLimit, AfterPastBefore };
DateTest SearchDateMatches(const Day& date, const std::optional<Day>& after, const std::optional<Day>& before);

}  // namespace kv::gui
