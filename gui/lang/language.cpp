// The choice of the interface language: parses POSIX locale names (language[_territory][.codeset][@modifier]).
#include "lang/language.h"

#include <array>
#include <cstdlib>

#include "lang/langtables.h"

namespace kv::lang {
namespace {

std::string firstNonEmptyVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The language part of a locale name: everything before the territory, codeset or modifier.
std::string_view languagePart(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

// The territory part, empty when the name has none.
std::string_view territoryPart(std::string_view locale) {
    const size_t underscore = locale.find('_');
    const size_t end = locale.find_first_of(".@");
    if (underscore == std::string_view::npos || (end != std::string_view::npos && end < underscore)) {
        return {};
    }
    const std::string_view rest = locale.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

struct LanguageCode {
    std::string_view code;
    int32_t id;
};

// Chinese is not here: it needs the territory of the user's locale.
constexpr std::array<LanguageCode, 11> kLanguageCodes{{
    {"en", kLangEnglish},
    {"de", kLangGerman},
    {"cs", kLangCzech},
    {"fr", kLangFrench},
    {"it", kLangItalian},
    {"ja", kLangJapanese},
    {"ko", kLangKorean},
    {"pl", kLangPolish},
    {"ru", kLangRussian},
    {"es", kLangSpanish},
    {"tr", kLangTurkish},
}};

}  // namespace

LocaleNames environmentLocaleNames() {
    return LocaleNames{firstNonEmptyVariable({"LC_ALL", "LC_MESSAGES", "LANG"}),
                       firstNonEmptyVariable({"LC_ALL", "LC_CTYPE", "LANG"})};
}

int32_t chooseLanguage(const LocaleNames& locale) {
    const std::string_view language = languagePart(locale.interfaceLocale);
    if (equalsIgnoringCase(language, "zh")) {
        // The user's locale decides, not the interface's: only mainland China writes Simplified.
        return equalsIgnoringCase(territoryPart(locale.userLocale), "CN") ? kLangChineseSimplified
                                                                          : kLangChineseTraditional;
    }
    for (const LanguageCode& entry : kLanguageCodes) {
        if (equalsIgnoringCase(language, entry.code)) {
            return entry.id;
        }
    }
    return kLangEnglish;
}

}  // namespace kv::lang
