// The search's tests.
#include "forms/search_match.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kv::gui {
namespace {

// Each byte goes through unsigned char so that bytes above 127 never reach std::toupper as
// negative values; only ASCII letters change, and the bytes of multi-byte UTF-8 letters pass
// through unchanged.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// After the last dot; empty when there is none.
std::string_view extensionOf(std::string_view name) {
    // rfind takes the last dot, so "a.tar.gz" gives "gz", and a name ending in '.' gives an empty
    // extension.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string CutName(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool SearchNameMatches(std::string_view pattern, std::string_view itemName) {
    const std::string wanted = CutName(pattern);
    const std::string name = CutName(itemName);
    // rfind with a start of 0 only tests the prefix: "C:\pics\*.jpg" is cut to "*.jpg", and its
    // "JPG" is compared with the item's upper-cased extension.
    if (wanted.rfind("*.", 0) == 0) {
        const size_t dot = name.rfind('.');
        // A name without any dot never matches an extension pattern; a bare "*." pattern only
        // matches names that end in a dot.
        return dot != std::string::npos && upper(extensionOf(name)) == upper(std::string_view(wanted).substr(2));
    }
    // An empty pattern is found in every name, so it matches all items.
    return upper(name).find(upper(wanted)) != std::string::npos;
}

bool SearchSizeMatches(uint64_t size, int64_t wanted, int condition) {
    switch (condition) {
        // A negative `wanted` is never reached by an unsigned size: smaller and equal then fail,
        // and bigger always holds. Smaller than 0 also fails, because no size is below 0.
        case kSmallerThan: return wanted > 0 && size < static_cast<uint64_t>(wanted);
        case kEqual: return wanted >= 0 && size == static_cast<uint64_t>(wanted);
        case kBiggerThan: return wanted < 0 || size > static_cast<uint64_t>(wanted);
        default: return false;
    }
}

std::optional<int64_t> parseSearchSize(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // std::from_chars takes a leading '-' but no '+', so the '+' is removed first: " +42 " parses
    // as 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A trailing unit ("42kb") stops from_chars before the end and gives nullopt, and so does a
    // value out of the int64_t range; a blank text gives nullopt as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Day localDay(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // A time that localtime_r cannot convert gives Day{0, 0, 0}, which sorts before every real
    // day.
    if (localtime_r(&t, &local) == nullptr) return {};
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers.
    return Day{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

DateTest SearchDateMatches(const Day& date, const std::optional<Day>& after, const std::optional<Day>& before) {
    if (!after && !before) return DateTest::NoLimit;
    // A reversed range is reported before the date is tested, so no date can be a Hit against it.
    // The defaulted <=> compares year, then month, then day.
    if (after && before && *after > *before) return DateTest::AfterPastBefore;
    if (after && date < *after) return DateTest::Miss;
    if (before && date > *before) return DateTest::Miss;
    return DateTest::Hit;
}

}  // namespace kv::gui
