// The choice of the interface language from the locale names of the environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::lang {

// The two locales the choice reads: the interface language (messages) and the user's locale (formats),
// which tells Simplified from Traditional Chinese.
struct LocaleNames {
    std::string interfaceLocale;  // first non-empty of LC_ALL, LC_MESSAGES, LANG
    std::string userLocale;       // first non-empty of LC_ALL, LC_CTYPE, LANG
};

// Read from this process's environment. The names are parsed as text, so a locale that was never
// generated on this system still chooses its language.
LocaleNames environmentLocaleNames();

// The language number for the locale names: "de_DE.UTF-8" gives German, Chinese is Simplified when the
// user's locale is in the territory CN and Traditional otherwise; C, POSIX, an empty name and every
// language without texts of its own give English.
int32_t chooseLanguage(const LocaleNames& locale);

}  // namespace kv::lang
