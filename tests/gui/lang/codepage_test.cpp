// Round trips of texts through Windows code pages, and the per-language character settings.
#include <gtest/gtest.h>

#include <string>

#include "lang/codepage.h"
#include "lang/langtables.h"

namespace kv::lang {
namespace {

// Converts input into codePage and back to UTF-16, then compares the result with expected.
struct RoundTripCase {
    int32_t codePage;
    std::u16string input;
    std::u16string expected;
};

// A character that the page lacks becomes one '?', and a surrogate pair counts as one character,
// so "a", an emoji, "b" gives "a?b". UTF-8, code page 65001, replaces only unpaired surrogates,
// with U+FFFD. Numbers that are not code pages, such as 134 and 136, return the input unchanged;
// that is why the Chinese settings, whose codePage is 134 or 136, never alter text.
TEST(WideStrintToString, RoundTripsThroughTheCodePage) {
    const RoundTripCase cases[] = {
        {1251, u"Сохранить", u"Сохранить"},
        {1250, u"Vyberte zařízení pro obnovení", u"Vyberte zařízení pro obnovení"},
        {1254, u"Kurtarılacak sürücüyü seçin.", u"Kurtarılacak sürücüyü seçin."},
        {932, u"復元するドライヴを選択してください。", u"復元するドライヴを選択してください。"},
        {949, u"복구 드라이브 선택", u"복구 드라이브 선택"},
        // Characters the page lacks become its default character, one for each character.
        {1251, u"保存する", u"????"},
        {1252, u"Save Сохранить", u"Save ?????????"},
        {1250, u"Zapisz ü ö ß ł", u"Zapisz ü ö ß ł"},
        {1250, u"Zapisz ñ", u"Zapisz ?"},
        {1251, u"a\U0001F4BEb", u"a?b"},          // a surrogate pair is one character
        {1251, u"a\xD800" "b", u"a?b"},           // an unpaired surrogate too
        {932, u"end\xDBFF", u"end?"},             // also at the end of the text
        {65001, u"a\xDC00" "b", u"a\uFFFDb"},     // UTF-8 lacks only unpaired surrogates
        {65001, u"保存 Сохранить", u"保存 Сохранить"},
        {1251, u"", u""},
        // Numbers that name no code page leave the text as it is.
        {134, u"保存 Сохранить", u"保存 Сохранить"},
        {136, u"對恢复選驅動器", u"對恢复選驅動器"},
        {930, u"保存", u"保存"},
        {-1, u"Сохранить", u"Сохранить"},
        {123456, u"Сохранить", u"Сохранить"},
    };
    for (const RoundTripCase& c : cases) {
        EXPECT_EQ(WideStrintToString(c.codePage, c.input), c.expected) << "code page " << c.codePage;
    }
}

// The text is 5000 blocks of 22 letters and spaces plus one lone surrogate, 115000 units in all.
// Equal sizes show that nothing is cut off and that each lone surrogate becomes exactly one '?'.
TEST(WideStrintToString, LongTextsKeepEveryCharacter) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        text += u"Восстановление данных ";
        text += u'\xD83D';  // every 23rd character unpaired
    }
    const std::u16string converted = WideStrintToString(1251, text);
    ASSERT_EQ(converted.size(), text.size());
    EXPECT_EQ(converted.substr(0, 23), u"Восстановление данных ?");
}

// Checks every field of each language's settings. Languages without settings, and the numbers 13
// and -1, must give null. The hint window classes map to their own charsets, with 0 for the
// standard one.
TEST(LanguageCharset, SevenLanguagesHaveSettingsOfTheirOwn) {
    struct Expected {
        int32_t lang;
        int32_t charset;
        int32_t codePage;
        bool hintsAgain;
        HintWindowClass hintWindow;
    };
    const Expected expected[] = {
        {kLangRussian, 204, 1251, true, HintWindowClass::TRussianMyHintWindow},
        {kLangTurkish, 162, 1254, true, HintWindowClass::Standard},
        {kLangJapanese, 128, 932, false, HintWindowClass::Standard},
        {kLangChineseSimplified, 134, 134, false, HintWindowClass::Standard},
        {kLangChineseTraditional, 136, 136, false, HintWindowClass::Standard},
        {kLangKorean, 129, 949, false, HintWindowClass::Standard},
        {kLangPolish, 238, 1250, true, HintWindowClass::TPolishMyHintWindow},
        {kLangCzech, 238, 1250, true, HintWindowClass::TPolishMyHintWindow},
    };
    for (const Expected& e : expected) {
        const LanguageCharset* settings = languageCharset(e.lang);
        ASSERT_NE(settings, nullptr) << e.lang;
        EXPECT_EQ(settings->charset, e.charset) << e.lang;
        EXPECT_EQ(settings->codePage, e.codePage) << e.lang;
        EXPECT_EQ(settings->hintsAgain, e.hintsAgain) << e.lang;
        EXPECT_EQ(settings->hintWindow, e.hintWindow) << e.lang;
    }
    for (int32_t lang : {int32_t{kLangEnglish}, int32_t{kLangGerman}, int32_t{kLangFrench}, int32_t{kLangItalian}, int32_t{kLangSpanish}, 13, -1}) {
        EXPECT_EQ(languageCharset(lang), nullptr) << lang;
    }
    EXPECT_EQ(hintWindowCharset(HintWindowClass::TRussianMyHintWindow), 204);
    EXPECT_EQ(hintWindowCharset(HintWindowClass::TPolishMyHintWindow), 238);
    EXPECT_EQ(hintWindowCharset(HintWindowClass::Standard), 0);
}

}  // namespace
}  // namespace kv::lang
