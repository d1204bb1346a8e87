// Wildcard matching: one pass with a single backtrack point, so a pattern of many '*' stays linear per star.
#include "match.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {
namespace {

// One character of a UTF-8 text; a byte that does not start a well-formed sequence stands alone.
std::vector<char32_t> decodeCharacters(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        char32_t value = lead;
        if (lead >= 0xC2 && lead <= 0xF4) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            value = lead & (0x3F >> (length - 1));
            bool wellFormed = length <= text.size() - i;
            for (size_t k = 1; wellFormed && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                wellFormed = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
            if (!wellFormed) {
                length = 1;
                value = lead;
            }
        }
        // Bytes that start no sequence are kept apart from real code points above the ASCII range.
        out.push_back(length == 1 && lead >= 0x80 ? (0x110000u + lead) : value);
        i += length;
    }
    return out;
}

bool sameCharacter(char32_t textChar, char32_t patternChar) {
    if (textChar < 0x80 && patternChar < 0x80)
        return (textChar | 0x20) == (patternChar | 0x20);
    return textChar == patternChar;
}

}  // namespace

int gu_IsMatch(std::string_view text, std::string_view pattern) {
    const std::vector<char32_t> t = decodeCharacters(text);
    const std::vector<char32_t> p = decodeCharacters(pattern);
    size_t ti = 0;
    size_t pi = 0;
    // Where the last '*' was and the text position it has swallowed up to. Retrying only from the
    // latest star is enough: an earlier star can never need to take more once a later one matched.
    size_t starPattern = SIZE_MAX;
    size_t starText = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            starPattern = pi++;
            starText = ti;
        } else if (pi < p.size() && (p[pi] == U'?' || sameCharacter(t[ti], p[pi]))) {
            ++ti;
            ++pi;
        } else if (starPattern != SIZE_MAX) {
            pi = starPattern + 1;
            ti = ++starText;
        } else {
            return 0;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size() ? 1 : 0;
}

int gu_ismatching(std::string_view pattern, std::string_view text) {
    bool onlyWildcards = true;
    for (char c : pattern)
        onlyWildcards = onlyWildcards && (c == '*' || c == '?');
    if (!onlyWildcards)
        return gu_IsMatch(text, pattern);
    std::string widened(pattern);
    widened += '*';
    return gu_IsMatch(text, widened);
}

}  // namespace kv
