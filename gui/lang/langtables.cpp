// LoadStrings: fills the text tables, chooses the language of the run and applies the captions.
#include "lang/langtables.h"

#include <vector>

#include "lang/captions.h"
#include "lang/language.h"
#include "lang/texts.h"

namespace kv::lang {

std::span<const TextRow> loadStringsRows() {
    static const std::vector<TextRow> rows = [] {
        std::vector<TextRow> all;
        for (std::span<const TextRow> group : {windowTexts(), resultTexts(), toolTexts(), messageTexts(), driveToolTexts(), dialogTexts(),
                                                  driveTexts()}) {
            all.insert(all.end(), group.begin(), group.end());
        }
        return all;
    }();
    return rows;
}

void fillTables(TLangTables& tables, std::span<const TextRow> rows) {
    for (const TextRow& row : rows) {
        LangTable& table = tables.*row.table;
        for (int lang = 0; lang < kLanguageCount; ++lang) {
            table[static_cast<size_t>(lang)] = std::u16string(row.texts[static_cast<size_t>(lang)]);
        }
    }
}

void TLangTables::LoadStrings(CaptionTarget& window, const LocaleNames& locale) {
    g_iLangID = kLangEnglish;
    fillTables(*this, loadStringsRows());
    g_iLangID = chooseLanguage(locale);
    SetCaptions(window);
    // Hints in Cyrillic and Central European scripts need a hint window whose font carries that script;
    // the captions are written again once it stands.
    const LanguageCharset* settings = languageCharset(g_iLangID);
    if (settings != nullptr && settings->hintWindow != HintWindowClass::Standard) {
        window.setHintWindowClass(settings->hintWindow);
    }
    SetCaptions(window);
}

void TLangTables::LoadStrings(CaptionTarget& window) { LoadStrings(window, environmentLocaleNames()); }

}  // namespace kv::lang
