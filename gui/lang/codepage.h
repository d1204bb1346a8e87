// Per-language character settings and the round trip of a text through a Windows code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::lang {

// The hint window the application draws hints with: the standard one, or one whose font carries the
// Cyrillic (204) or Central European (238) character set.
enum class HintWindowClass { Standard, TRussianMyHintWindow, TPolishMyHintWindow };

// The font character set a hint window of the class sets on its canvas; 0 for the standard one.
int32_t hintWindowCharset(HintWindowClass cls);

// The character settings of the seven languages that need their own; the other languages keep the
// fonts of the form and convert nothing.
struct LanguageCharset {
    int32_t charset;   // font character set (Windows numbering: 204 Cyrillic, 238 Central European...)
    int32_t codePage;  // the number handed to WideStrintToString
    bool hintsAgain;   // hints are written again through the code page
    HintWindowClass hintWindow;
};

// nullptr for a language without settings of its own.
const LanguageCharset* languageCharset(int32_t langId);

// The text as the code page represents it: converted into the page and decoded back. Characters the page
// lacks become its default character ('?'). A number that names no code page (such as 134 and 136, which
// are character sets) leaves the text unchanged.
std::u16string WideStrintToString(int32_t ACodePage, std::u16string_view AValue);

}  // namespace kv::lang
