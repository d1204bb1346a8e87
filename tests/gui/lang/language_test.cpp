// The choice of the interface language from locale names and from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lang/langtables.h"
#include "lang/language.h"

namespace kv::lang {
namespace {

// The two locale names handed to chooseLanguage, with the language number it must return.
struct ChoiceCase {
    const char* interfaceLocale;
    const char* userLocale;
    int32_t expected;
};

// Only the code before '_' counts, in any letter case, so "RU_ru.utf8" gives Russian. "deu" and
// "_DE.UTF-8" give English. For Chinese, only a user locale of zh_CN gives Simplified, so zh_TW
// with zh_CN does too, and zh_CN with en_US or an empty user locale gives Traditional.
TEST(LanguageChoice, LocaleNamesChooseTheLanguageNumber) {
    const ChoiceCase cases[] = {
        {"en_US.UTF-8", "en_US.UTF-8", kLangEnglish},
        {"en_GB", "en_GB", kLangEnglish},
        {"de_DE.UTF-8", "de_DE.UTF-8", kLangGerman},
        {"de_AT@euro", "de_AT@euro", kLangGerman},
        {"de", "", kLangGerman},
        {"cs_CZ.UTF-8", "cs_CZ.UTF-8", kLangCzech},
        {"fr_CA.UTF-8", "fr_CA.UTF-8", kLangFrench},
        {"it_IT", "it_IT", kLangItalian},
        {"ja_JP.eucJP", "ja_JP.eucJP", kLangJapanese},
        {"ko_KR.EUC-KR", "ko_KR.EUC-KR", kLangKorean},
        {"pl_PL.UTF-8", "pl_PL.UTF-8", kLangPolish},
        {"ru_RU.KOI8-R", "ru_RU.KOI8-R", kLangRussian},
        {"ru_UA", "uk_UA", kLangRussian},
        {"es_MX.UTF-8", "es_MX.UTF-8", kLangSpanish},
        {"tr_TR.UTF-8", "tr_TR.UTF-8", kLangTurkish},
        {"RU_ru.utf8", "", kLangRussian},
        // Chinese: the user's locale decides between Simplified and Traditional.
        {"zh_CN.UTF-8", "zh_CN.UTF-8", kLangChineseSimplified},
        {"zh_CN.GB18030", "zh_CN.GB18030", kLangChineseSimplified},
        {"zh_TW.UTF-8", "zh_CN.UTF-8", kLangChineseSimplified},
        {"zh_TW.UTF-8", "zh_TW.UTF-8", kLangChineseTraditional},
        {"zh_HK.UTF-8", "zh_HK.UTF-8", kLangChineseTraditional},
        {"zh_SG.UTF-8", "zh_SG.UTF-8", kLangChineseTraditional},
        {"zh_MO", "zh_MO", kLangChineseTraditional},
        {"zh_CN.UTF-8", "en_US.UTF-8", kLangChineseTraditional},
        {"zh_CN.UTF-8", "", kLangChineseTraditional},
        {"zh", "C", kLangChineseTraditional},
        // Everything outside the thirteen runs in English.
        {"pt_BR.UTF-8", "pt_BR.UTF-8", kLangEnglish},
        {"nl_NL.UTF-8", "nl_NL.UTF-8", kLangEnglish},
        {"sr_RS@latin", "sr_RS@latin", kLangEnglish},
        {"C", "C", kLangEnglish},
        {"C.UTF-8", "C.UTF-8", kLangEnglish},
        {"POSIX", "POSIX", kLangEnglish},
        {"", "", kLangEnglish},
        {"deu", "", kLangEnglish},
        {"_DE.UTF-8", "", kLangEnglish},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(chooseLanguage({c.interfaceLocale, c.userLocale}), c.expected)
            << "interface " << c.interfaceLocale << ", user " << c.userLocale;
    }
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment : public ::testing::Test {
protected:
    // The variables that the fixture clears before each test and restores after it.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};

    // Saves each value, or nullopt when the variable is unset, and then unsets it, so every test
    // starts from an empty locale environment whatever the shell has set.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Restores the saved values and unsets any variable that was unset before the test.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An empty LC_ALL is passed over, so the interface locale comes from LC_MESSAGES and the user
// locale from LC_CTYPE. A non-empty LC_ALL then wins for both.
TEST_F(LocaleEnvironment, FirstNonEmptyVariableNamesEachLocale) {
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    setenv("LC_CTYPE", "zh_CN.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    LocaleNames names = environmentLocaleNames();
    EXPECT_EQ(names.interfaceLocale, "ru_RU.UTF-8");
    EXPECT_EQ(names.userLocale, "zh_CN.UTF-8");

    setenv("LC_ALL", "pl_PL.UTF-8", 1);
    names = environmentLocaleNames();
    EXPECT_EQ(names.interfaceLocale, "pl_PL.UTF-8");
    EXPECT_EQ(names.userLocale, "pl_PL.UTF-8");
}

// With only LANG set, both names come from it, so zh_TW gives Traditional. Adding LC_CTYPE zh_CN
// changes only the user locale, and that alone switches the choice to Simplified.
TEST_F(LocaleEnvironment, LangAloneDecidesBoth) {
    setenv("LANG", "zh_TW.UTF-8", 1);
    EXPECT_EQ(chooseLanguage(environmentLocaleNames()), kLangChineseTraditional);
    setenv("LC_CTYPE", "zh_CN.UTF-8", 1);
    EXPECT_EQ(chooseLanguage(environmentLocaleNames()), kLangChineseSimplified);
}

// With all four unset, both names are empty, and an empty pair chooses English.
TEST_F(LocaleEnvironment, NoVariableGivesEnglish) {
    EXPECT_EQ(chooseLanguage(environmentLocaleNames()), kLangEnglish);
}

}  // namespace
}  // namespace kv::lang
