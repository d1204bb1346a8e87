// The text tables after LoadStrings: complete in thirteen languages, the fixed texts exact, every text
// representable in its language's code page.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "fake_window.h"
#include "lang/codepage.h"
#include "lang/langtables.h"
#include "lang/language.h"

namespace kv::lang {
namespace {

using test::FakeWindow;

// Each test gets its own fixture, so every case reads tables that a single LoadStrings call has
// just filled through a FakeWindow.
class LoadedTables : public ::testing::Test {
protected:
    // Both locale names are the same English UTF-8 locale, but the tests below read every language
    // slot, not only the one the locale picks.
    void SetUp() override { tables.LoadStrings(window, LocaleNames{"en_US.UTF-8", "en_US.UTF-8"}); }

    // Every row of both owners.
    static std::vector<TextRow> allRows() {
        // The two row lists are joined as they are, with no merging, so a name or table listed by
        // both owners is still seen twice by the uniqueness test.
        std::vector<TextRow> rows(loadStringsRows().begin(), loadStringsRows().end());
        rows.insert(rows.end(), setCaptionsRows().begin(), setCaptionsRows().end());
        return rows;
    }

    FakeWindow window;
    TLangTables tables;
};

// A name may appear only once, and no two rows may point at the same member table; the inner loop
// skips a row's comparison with itself by address.
TEST_F(LoadedTables, EveryTableHasARowOfItsOwn) {
    const std::vector<TextRow> rows = allRows();
    std::set<std::string> names;
    for (const TextRow& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << "two rows for " << row.name;
        for (const TextRow& other : rows) {
            EXPECT_TRUE(&other == &row || other.table != row.table) << row.name << " and " << other.name;
        }
    }
    // The captions owner holds exactly eight rows; the rest belong to LoadStrings.
    EXPECT_EQ(setCaptionsRows().size(), 8u);
    // The tables fill the structure apart from the language number: no table is left without a row.
    EXPECT_GE(sizeof(TLangTables), rows.size() * sizeof(LangTable));
    // With N rows the structure must be at least N tables and less than N+1, so one member table
    // without a row would make it N+1 tables and fail this bound.
    EXPECT_LT(sizeof(TLangTables), (rows.size() + 1) * sizeof(LangTable));
}

// Every table must have text for languages 0 up to kLanguageCount-1, and every slot from
// kLanguageCount up to kLangSlots must stay empty.
TEST_F(LoadedTables, ThirteenLanguagesFilledAndTheRestEmpty) {
    for (const TextRow& row : allRows()) {
        // row.table is a pointer to a member of TLangTables, applied here to the loaded object.
        const LangTable& table = tables.*row.table;
        for (int lang = 0; lang < kLangSlots; ++lang) {
            if (lang < kLanguageCount) {
                EXPECT_FALSE(table[lang].empty()) << row.name << " language " << lang;
            } else {
                EXPECT_TRUE(table[lang].empty()) << row.name << " language " << lang;
            }
        }
    }
}

// One entry per language in language-number order: the title, the drive prompt and the Save
// caption.
TEST_F(LoadedTables, FixedTextsStandAsGiven) {
    const std::array<std::array<std::u16string_view, 3>, kLanguageCount> given{{
        {u"Kelvane - Digital Photo and Data Recovery", u"Select drive to recover", u"Save"},
        {u"Kelvane - Wiedererschtellen von digitalen Photos und Daten", u"Disk für Wiederherstellen wählen",
         u"Behalten"},
        {u"Kelvane - 恢复数字照相和数据", u"对恢复选驱动器", u"保存"},
        {u"Kelvane - 恢复數字照相和數据", u"對恢复選驅動器", u"保存"},
        {u"Kelvane -  Obnovení digitálních fotografií a údajů", u"Vyberte zařízení pro obnovení", u"Uchovat "},
        {u"Kelvane -Restauration des photos et des données numériques", u"Sélectionnez  le support. ",
         u"Enregistrer."},
        {u"Kelvane - Foto di Digital e recupero di dati", u"Selezioni del dispositivo per recuperare",
         u"conservare"},
        {u"Kelvane-デジタル写真およびデータの復元", u"復元するドライヴを選択してください。", u"保存する"},
        {u"Kelvane - 디지털 사진 및 데이터 복구", u"복구 드라이브 선택", u"저장"},
        {u"Kelvane - odzyskiwanie zdjęć cyfrowych i innych mediów", u"Wybierz dysk do odzyskiwania", u"Zapisz"},
        {u"Kelvane - Восстановление цифровых фотографий и данных", u"Выберите устройство для восстановления",
         u"Сохранить"},
        {u"Kelvane - Fotografia Digital y Recuperación de Dato", u"Seleccionar disco para recuperar", u"Guardar"},
        {u"Kelvane - Dijital Fotoğraf ve Veri Kurtarma", u"Kurtarılacak sürücüyü seçin.", u"Sakla"},
    }};
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        // The comparison is exact, so doubled spaces, a trailing space such as in "Uchovat " and
        // final periods must match as given.
        EXPECT_EQ(tables.g_KelvaneDigitalPhotoandDataRecovery[lang], given[lang][0]) << lang;
        EXPECT_EQ(tables.g_SelectDriveToRecover[lang], given[lang][1]) << lang;
        EXPECT_EQ(tables.g_Save[lang], given[lang][2]) << lang;
    }
    // A few English texts, odd spellings and all.
    EXPECT_EQ(tables.g_WARNING[kLangEnglish],
              u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects "
              u"corrupted digital camera media. Run the Format option and then perform a Scan to recover files "
              u"from a corruped media card.");
    EXPECT_EQ(tables.g_SelectedMediaisCorrupted[kLangEnglish],
              u"Selected Media is Corrupted.Use Advance Scan to recover files");
    EXPECT_EQ(tables.g_Newfilename[kLangEnglish], u"New filename");
}

// Three texts must keep the product name "Kelvane" untranslated in every filled language.
TEST_F(LoadedTables, ProductNameStaysInEveryLanguage) {
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        EXPECT_NE(tables.g_KelvaneDigitalPhotoandDataRecovery[lang].find(u"Kelvane"), std::u16string::npos) << lang;
        EXPECT_NE(tables.g_HelpforusingKelvane[lang].find(u"Kelvane"), std::u16string::npos) << lang;
        EXPECT_NE(tables.g_DescSecureDelete[lang].find(u"Kelvane"), std::u16string::npos) << lang;
    }
}

// A text the language's code page cannot hold would show default characters wherever the window converts.
// The Western languages have no page of their own and are held to Windows-1252; the two Chinese numbers
// convert nothing, so Simplified is held to GBK (936) and Traditional to Big5 (950).
int32_t pageHolding(int lang) {
    // The two Chinese languages get fixed pages here; every other language takes the page from
    // languageCharset, or 1252 when it returns null.
    switch (lang) {
        case kLangChineseSimplified:
            return 936;
        case kLangChineseTraditional:
            return 950;
        default: {
            const LanguageCharset* settings = languageCharset(lang);
            return settings != nullptr ? settings->codePage : 1252;
        }
    }
}

// Each text of each filled language goes through its language's code page and must come back
// equal. A character the page cannot hold would be replaced and fail that row and language.
TEST_F(LoadedTables, EveryTextSurvivesItsLanguagesCodePage) {
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        const int32_t codePage = pageHolding(lang);
        for (const TextRow& row : allRows()) {
            // The same member table is read once per language.
            const std::u16string& text = (tables.*row.table)[lang];
            EXPECT_EQ(WideStrintToString(codePage, text), text) << row.name << " language " << lang;
        }
    }
}

}  // namespace
}  // namespace kv::lang
