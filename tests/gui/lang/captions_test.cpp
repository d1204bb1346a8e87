// SetCaptions on a stand-in window, and the rules for localized texts, charsets and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"
#include "lang/captions.h"
#include "lang/language.h"

namespace kv::lang {
namespace {

using test::FakeWindow;

// Locale names that choose each language.
const char* localeOf(int32_t lang) {
    static const char* const kLocales[kLanguageCount] = {
        "en_US.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "cs_CZ.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8",
        "ja_JP.UTF-8", "ko_KR.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8", "tr_TR.UTF-8"};
    return kLocales[lang];
}

struct Loaded {
    FakeWindow window;
    TLangTables tables;
    explicit Loaded(int32_t lang) { tables.LoadStrings(window, LocaleNames{localeOf(lang), localeOf(lang)}); }
};

// Labels and the check box that every language must caption; the charset test also expects each of
// them to take the language's font charset.
const std::vector<std::string> kCaptionControls = {
    "RzLabel43", "RzLabel45", "RzLabel44", "lbSelectDrive", "lbMediaDetails", "RzLabel6", "RzLabel7", "RzLabel8",
    "RzLabel3", "RzLabel22", "RzLabel25", "RzLabel9", "RzLabel10", "RzLabel16", "RzLabel29", "RzLabel30",
    "RzLabel28", "RzLabel15", "RzLabel36", "chkSelectAll", "Label2", "RzLabel12", "RzLabel13", "RzLabel14",
    "RzLabel18", "RzLabel19", "RzLabel4", "RzLabel11", "RzLabel24", "RzLabel31", "RzLabel26", "RzLabel32",
    "RzLabel33", "RzLabel35", "RzLabel37", "labelwidth", "labelheight", "labelmake", "labelmodel", "labeltime",
    "RzLabel23", "RzLabel21"};
// Tab sheets get hints and, where the language has one, its charset, but SetCaptions must leave
// their showHint off.
const std::vector<std::string> kTabs = {"tabStatus", "tabPreview", "tabAscPreview", "tabDetail", "tabHex"};
// Buttons whose hints must be shown and whose font takes the language's charset.
const std::vector<std::string> kBitButtons = {"btnRefreshDrive", "btnNext", "btnBack", "RzBitBtn3",
                                              "btnOpenRecoveredFolder", "btnSave", "btnPause", "btnStop",
                                              "btnCancel"};
// Picture buttons: their hints are shown, but their font charset stays 0, the form's, in every
// language.
const std::vector<std::string> kPictureButtons = {"btnAdvanceScan", "btnScan", "btnTools", "EzRgnBtn2", "btnExit"};

// Runs a whole load for each language number, so each failure message carries the control and the
// language.
TEST(SetCaptions, EveryLanguageWritesItsOwnTexts) {
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        Loaded run(lang);
        const TLangTables& t = run.tables;
        const FakeWindow& w = run.window;
        // Confirms that localeOf picked this language before any text is compared by index.
        ASSERT_EQ(t.g_iLangID, lang);
        for (const std::string& control : kCaptionControls) {
            // at() hands back an empty default state for a control that was never written, so a
            // missing write shows up here as an empty caption.
            EXPECT_FALSE(w.at(control).caption.empty()) << control << " language " << lang;
        }
        EXPECT_EQ(w.at("lbSelectDrive").caption, t.g_SelectDriveToRecover[lang]) << lang;
        // The status row is the medium's, the row below it its type: no two rows share a caption.
        EXPECT_EQ(w.at("RzLabel6").caption, t.g_Media[lang]) << lang;
        EXPECT_EQ(w.at("RzLabel7").caption, t.g_MediaType[lang]) << lang;
        EXPECT_EQ(w.at("labeltime").caption, t.g_Takenon[lang]) << lang;
        EXPECT_EQ(w.at("RzLabel21").caption, t.g_Scanningstatus[lang]) << lang;
        EXPECT_EQ(w.at("tabDetail").hint, t.g_Details[lang]) << lang;
        EXPECT_EQ(w.at("btnBack").hint, t.g_Home[lang]) << lang;
        EXPECT_EQ(w.at("btnSave").hint, t.g_Save[lang]) << lang;
        EXPECT_EQ(w.at("EzRgnBtn2").hint, t.g_Help[lang]) << lang;
        // columns.at throws when no caption was written to column 0, and the exception fails the
        // test.
        EXPECT_EQ(w.at("LVDrives").columns.at(0), t.g_ReadyDriveForScanning[lang]) << lang;
        EXPECT_EQ(w.at("grpTabSequence").caption, t.g_RecoveryMethod[lang]) << lang;
        for (const auto& button : kBitButtons) {
            EXPECT_TRUE(w.at(button).showHint) << button;
        }
        for (const auto& button : kPictureButtons) {
            EXPECT_TRUE(w.at(button).showHint) << button;
        }
        for (const auto& tab : kTabs) {
            EXPECT_FALSE(w.at(tab).showHint) << tab << ": the form decides";
        }
    }
}

// Two branches: a language with no charset settings keeps its own title and leaves every control's
// charset at 0, while one with settings keeps the English title and moves the window and its
// controls to its charset.
TEST(SetCaptions, TitleAndCharsetsFollowTheLanguage) {
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        Loaded run(lang);
        const FakeWindow& w = run.window;
        const LanguageCharset* settings = languageCharset(lang);
        const std::u16string& english = run.tables.g_KelvaneDigitalPhotoandDataRecovery[kLangEnglish];
        // languageCharset is null for English, German, French, Italian and Spanish, as the
        // codepage tests show, so these runs write no charset anywhere.
        if (settings == nullptr) {
            EXPECT_EQ(w.at(kMainWindow).caption, run.tables.g_KelvaneDigitalPhotoandDataRecovery[lang]) << lang;
            for (const auto& [name, state] : w.controls) {
                EXPECT_EQ(state.charset, 0) << name << " language " << lang;
            }
            continue;
        }
        // Here the title is the English entry, not the language's own, even though the window's
        // font takes the language's charset.
        EXPECT_EQ(w.at(kMainWindow).caption, english) << lang;
        EXPECT_EQ(w.at(kMainWindow).charset, settings->charset) << lang;
        for (const auto& group : {kCaptionControls, kTabs, kBitButtons}) {
            for (const std::string& control : group) {
                EXPECT_EQ(w.at(control).charset, settings->charset) << control << " language " << lang;
            }
        }
        EXPECT_EQ(w.at("LVDrives").charset, settings->charset) << lang;
        EXPECT_EQ(w.at("grpTabSequence").charset, settings->charset) << lang;
        // Even where the language has a charset, the picture buttons are left at 0.
        for (const auto& button : kPictureButtons) {
            EXPECT_EQ(w.at(button).charset, 0) << button << " language " << lang;
        }
    }
}

// Each case gives how many times one SetCaptions call writes every hint, which hint window class
// ends up in place and how many times a class is installed during the whole load.
TEST(SetCaptions, HintsAreWrittenAgainOnlyWhereTheHintFontNeedsIt) {
    struct Expected {
        int32_t lang;
        // Two writes per call match the languages whose settings ask for the hints to be written
        // again.
        int hintWrites;  // per hint of each SetCaptions call
        HintWindowClass hintWindow;
        int installs;
    };
    // Turkish writes its hints twice but keeps the standard hint window and installs none;
    // Russian, Polish and Czech install their own class only once in the load, even though the
    // captions are applied twice.
    const Expected cases[] = {
        {kLangEnglish, 1, HintWindowClass::Standard, 0},
        {kLangGerman, 1, HintWindowClass::Standard, 0},
        {kLangRussian, 2, HintWindowClass::TRussianMyHintWindow, 1},
        {kLangPolish, 2, HintWindowClass::TPolishMyHintWindow, 1},
        {kLangCzech, 2, HintWindowClass::TPolishMyHintWindow, 1},
        {kLangTurkish, 2, HintWindowClass::Standard, 0},
        {kLangJapanese, 1, HintWindowClass::Standard, 0},
        {kLangKorean, 1, HintWindowClass::Standard, 0},
        {kLangChineseSimplified, 1, HintWindowClass::Standard, 0},
        {kLangChineseTraditional, 1, HintWindowClass::Standard, 0},
    };
    for (const Expected& c : cases) {
        Loaded run(c.lang);
        EXPECT_EQ(run.window.hintWindow, c.hintWindow) << c.lang;
        EXPECT_EQ(run.window.hintWindowInstalls, c.installs) << c.lang;
        // LoadStrings applies the captions twice.
        for (const auto& group : {kTabs, kBitButtons, kPictureButtons}) {
            for (const std::string& control : group) {
                // Example: Polish writes each hint twice per call, and LoadStrings makes two
                // calls, so each control records 4 writes.
                EXPECT_EQ(run.window.at(control).hintWrites, 2 * c.hintWrites) << control << " language " << c.lang;
            }
        }
    }
}

// Calling SetCaptions again on a loaded window must leave every caption, hint, flag, column and
// charset as it was, along with the hint window.
TEST(SetCaptions, ASecondCallChangesNothing) {
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        Loaded run(lang);
        FakeWindow before = run.window;
        run.tables.SetCaptions(run.window);
        // hintWrites rise with every call and are part of ControlState's ==, so they are copied
        // back from the snapshot; only a real change of state can then fail the comparison.
        for (auto& [name, state] : run.window.controls) {
            state.hintWrites = before.at(name).hintWrites;
        }
        EXPECT_EQ(run.window.controls, before.controls) << lang;
        EXPECT_EQ(run.window.hintWindow, before.hintWindow) << lang;
    }
}

// Calling SetCaptions on fresh tables with no load still fills these two message tables for every
// language.
TEST(SetCaptions, FillsTheTablesItOwns) {
    FakeWindow window;
    TLangTables tables;
    tables.SetCaptions(window);
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        EXPECT_FALSE(tables.g_Newfilename[lang].empty()) << lang;
        EXPECT_FALSE(tables.g_SelectedMediaisCorrupted[lang].empty()) << lang;
    }
}

// LocalizedText takes the entry for g_iLangID and, when convert is set and the language has a code
// page, passes it through WideStrintToString. Characters that page lacks turn into '?'. German has
// no settings, so its Cyrillic entry comes back unchanged.
TEST(LocalizedText, ConvertsOnlyInLanguagesWithACodePage) {
    TLangTables tables;
    tables.g_Save[kLangEnglish] = u"Save";
    tables.g_Save[kLangGerman] = u"Сохранить";     // not German, but shows that German converts nothing
    tables.g_Save[kLangPolish] = u"Zapisz ñ";       // ñ is not in code page 1250
    tables.g_Save[kLangJapanese] = u"Сохранить 保存";  // Cyrillic is in 932, so it survives
    tables.g_Save[kLangTurkish] = u"Сохранить";     // Cyrillic is not in 1254
    struct Case {
        int32_t lang;
        bool convert;
        std::u16string expected;
    };
    // Turkish: 9 Cyrillic letters give 9 '?'. Simplified Chinese returns its empty entry. Language
    // 99 is out of range and gives the English entry.
    const Case cases[] = {
        {kLangGerman, true, u"Сохранить"},      {kLangPolish, false, u"Zapisz ñ"},
        {kLangPolish, true, u"Zapisz ?"},       {kLangJapanese, true, u"Сохранить 保存"},
        {kLangTurkish, true, u"?????????"},     {kLangTurkish, false, u"Сохранить"},
        {kLangChineseSimplified, true, u""},    {99, false, u"Save"},
    };
    for (const Case& c : cases) {
        tables.g_iLangID = c.lang;
        EXPECT_EQ(LocalizedText(tables, tables.g_Save, c.convert), c.expected) << c.lang;
    }
}

// SetLanguageCharset writes a charset only for languages that have settings. A French call neither
// resets the earlier Korean value nor touches a control it has not seen.
TEST(SetLanguageCharset, SetsTheLanguagesCharsetOnly) {
    TLangTables tables;
    FakeWindow window;
    tables.g_iLangID = kLangKorean;
    SetLanguageCharset(tables, window, "lblDescriptions");
    EXPECT_EQ(window.at("lblDescriptions").charset, 129);
    tables.g_iLangID = kLangFrench;
    SetLanguageCharset(tables, window, "lblDescriptions");
    EXPECT_EQ(window.at("lblDescriptions").charset, 129) << "French leaves the font as it is";
    SetLanguageCharset(tables, window, "lblOther");
    // The count, rather than at(), proves that no entry was created, because at() would return a
    // default state for an unknown name anyway.
    EXPECT_EQ(window.controls.count("lblOther"), 0u);
}

// The message shows English for Russian, and the Polish and Czech entries go through their code
// page, so ñ becomes '?'. German and Turkish entries are shown as they are, and in every case the
// flags reach the prompt unchanged.
TEST(ShowLocalizedMessage, RussianShowsEnglishAndCentralEuropeConverts) {
    TLangTables tables;
    tables.g_Save = LangTable{u"Save", u"Speichern ñ", u"", u"", u"Uložit ñ", u"", u"", u"", u"", u"Zapisz ñ",
                              u"Сохранить", u"", u"Kaydet"};
    struct Case {
        int32_t lang;
        std::u16string shown;
    };
    const Case cases[] = {
        {kLangEnglish, u"Save"},  {kLangGerman, u"Speichern ñ"}, {kLangRussian, u"Save"},
        {kLangPolish, u"Zapisz ?"}, {kLangCzech, u"Uložit ?"},   {kLangTurkish, u"Kaydet"},
    };
    for (const Case& c : cases) {
        tables.g_iLangID = c.lang;
        std::u16string shown;
        unsigned flagsSeen = 0;
        // The prompt records what it was given and answers 2, which ShowLocalizedMessage must
        // return as its own result.
        const int answer = ShowLocalizedMessage(tables, tables.g_Save, 0x31, [&](const std::u16string& text, unsigned flags) {
            shown = text;
            flagsSeen = flags;
            return 2;
        });
        EXPECT_EQ(shown, c.shown) << c.lang;
        EXPECT_EQ(flagsSeen, 0x31u);
        EXPECT_EQ(answer, 2);
    }
    // A default-constructed PromptService holds no callable, and the call then returns 0.
    EXPECT_EQ(ShowLocalizedMessage(tables, tables.g_Save, 0, PromptService{}), 0);
}

}  // namespace
}  // namespace kv::lang
