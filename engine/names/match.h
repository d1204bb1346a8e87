// Wildcard matching of file names, shared by the engine's name filter and the utility library.
#pragma once

#include <string_view>

namespace kv {

// 1 when the whole text matches the pattern, else 0. '*' stands for any run of characters (also none),
// '?' for one character; two other ASCII characters are equal when they differ at most in bit 5 (so
// letters compare without case, as do '@' and '`', '[' and '{', '\' and '|', '^' and '~', and the digits
// and the control characters 16 to 25). Texts are UTF-8: '?' takes one whole character, and characters
// outside ASCII compare exactly.
int gu_IsMatch(std::string_view text, std::string_view pattern);

// gu_IsMatch(text, pattern), but a pattern made only of '*' and '?' (also an empty one) gets one '*'
// appended first, so it sets a minimum length instead of an exact one. Note the argument order.
int gu_ismatching(std::string_view pattern, std::string_view text);

}  // namespace kv
