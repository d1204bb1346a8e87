// libauxutil.so: wildcard matching, folder creation and word-to-text conversion for other programs.
//
// Plain C exports; texts are UTF-8 and zero-terminated. Nothing in Kelvane loads this library: the
// engine carries the same matchers and CreatePath itself (the library is built from that code).
#pragma once

#include <stdint.h>

#include "kelvane/export.h"

// 1 when the whole text matches the pattern, else 0 (also when either is null). '*' stands for any run
// of characters, also none; '?' for one character; letters compare without case.
KV_EXPORT int gu_IsMatch(const char* text, const char* pattern);

// gu_IsMatch(text, pattern), but a pattern made only of '*' and '?' (also an empty one) gets one '*'
// appended first, so it sets a minimum length. Note the argument order. Null texts answer 0.
KV_EXPORT int gu_ismatching(const char* pattern, const char* text);

// Creates every missing parent folder of a POSIX path (a path ending in '/' names a folder and creates
// it too). 1 when they all exist afterwards; 0 for a null path, a path with a ".." component (nothing
// is created) or a folder that could not be made.
KV_EXPORT int CreatePath(const char* path);

// Turns words[first] .. words[last] into text: from the low 16 bits of each, the high byte and then the
// low byte, as identify data stores its strings. Trailing blanks are cut, never the first character;
// the characters up to the first zero byte are copied to destination without a terminator (a caller
// that wants a terminated text zeroes the destination first). At most 511 words are taken (the first
// 511 of a longer range), so the destination needs at most 1,022 bytes. first above last, a negative
// index or a null pointer writes nothing. Answers 1.
KV_EXPORT int ConvertToString(char* destination, const uint32_t* words, int first, int last);
