// SetCaptions and the shared rules by which the windows show a table's text in the interface language.
#include "lang/captions.h"

#include <array>
#include <span>

namespace kv::lang {
namespace {

// Writes the main window's texts and fonts in the language of the run, and gives the other windows
// the same rules for showing a table's text. Each control is bound to its text by a ControlText:
// the control's object name and a pointer to a member table of TLangTables. SetCaptions first
// refills its own rows and writes every caption and hint as stored. For a language that has a
// LanguageCharset, it then sets the fonts' character set and writes the texts again through that
// language's code page. LocalizedText, SetLanguageCharset, LocalizedMessageText and
// ShowLocalizedMessage apply the same lookup and conversion to single texts.
struct ControlText {
    std::string_view control;
    LangTable TLangTables::*table;
};

// Captions of the main window's labels and its select-all box; the title is written first, on its own.
constexpr std::array<ControlText, 42> kCaptions{{
    {"RzLabel43", &TLangTables::g_ScanningFiles},
    {"RzLabel45", &TLangTables::g_Utilities},
    {"RzLabel44", &TLangTables::g_Descriptions},
    {"lbSelectDrive", &TLangTables::g_SelectDriveToRecover},
    {"lbMediaDetails", &TLangTables::g_MediaDetails},
    {"RzLabel6", &TLangTables::g_Media},
    {"RzLabel7", &TLangTables::g_MediaType},
    {"RzLabel8", &TLangTables::g_SectorsPerCluster},
    {"RzLabel3", &TLangTables::g_VolumeName},
    {"RzLabel22", &TLangTables::g_DriveType},
    {"RzLabel25", &TLangTables::g_SerialNumber},
    {"RzLabel9", &TLangTables::g_BytesPerSector},
    {"RzLabel10", &TLangTables::g_NumberOfFreeClusters},
    {"RzLabel16", &TLangTables::g_TotalNumberOfClusters},
    {"RzLabel29", &TLangTables::g_DiskFreeSpace},
    {"RzLabel30", &TLangTables::g_TotalDiskSpace},
    {"RzLabel28", &TLangTables::g_SaveOptions},
    {"RzLabel15", &TLangTables::g_SavePath},
    {"RzLabel36", &TLangTables::g_Scanning},
    {"chkSelectAll", &TLangTables::g_SelectAllFiles},
    {"Label2", &TLangTables::g_FilesFound},
    {"RzLabel12", &TLangTables::g_FilesFound},
    {"RzLabel13", &TLangTables::g_CompletedSave},
    {"RzLabel14", &TLangTables::g_FailedSave},
    {"RzLabel18", &TLangTables::g_ImagePreview},
    {"RzLabel19", &TLangTables::g_Name},
    {"RzLabel4", &TLangTables::g_AsciiPreview},
    {"RzLabel11", &TLangTables::g_FileDetails},
    {"RzLabel24", &TLangTables::g_File},
    {"RzLabel31", &TLangTables::g_Size},
    {"RzLabel26", &TLangTables::g_Description},
    {"RzLabel32", &TLangTables::g_Location},
    {"RzLabel33", &TLangTables::g_Created},
    {"RzLabel35", &TLangTables::g_Modified},
    {"RzLabel37", &TLangTables::g_Recoverable},
    {"labelwidth", &TLangTables::g_Width},
    {"labelheight", &TLangTables::g_Height},
    {"labelmake", &TLangTables::g_Maker},
    {"labelmodel", &TLangTables::g_Model},
    {"labeltime", &TLangTables::g_Takenon},
    {"RzLabel23", &TLangTables::g_HexDump},
    {"RzLabel21", &TLangTables::g_Scanningstatus},
}};

// Hints of the tab sheets of the details pages; whether they show is the form's choice.
constexpr std::array<ControlText, 5> kTabHints{{
    {"tabStatus", &TLangTables::g_Scanningstatus},
    {"tabPreview", &TLangTables::g_ImagePreview},
    {"tabAscPreview", &TLangTables::g_AsciiPreview},
    {"tabDetail", &TLangTables::g_Details},
    {"tabHex", &TLangTables::g_HexDump},
}};

// Hints of the bit buttons, switched on.
constexpr std::array<ControlText, 9> kButtonHints{{
    {"btnRefreshDrive", &TLangTables::g_Refresh},
    {"btnNext", &TLangTables::g_Next},
    {"btnBack", &TLangTables::g_Home},
    {"RzBitBtn3", &TLangTables::g_Search},
    {"btnOpenRecoveredFolder", &TLangTables::g_Browse},
    {"btnSave", &TLangTables::g_Save},
    {"btnPause", &TLangTables::g_Pause},
    {"btnStop", &TLangTables::g_Stop},
    {"btnCancel", &TLangTables::g_Cancel},
}};

// Hints of the main menu's picture buttons, switched on. Their fonts keep the form's character set.
constexpr std::array<ControlText, 5> kMenuHints{{
    {"btnAdvanceScan", &TLangTables::g_RAWorFormattedFileSearch},
    {"btnScan", &TLangTables::g_ScanforDeletedFiles},
    {"btnTools", &TLangTables::g_ApplicationTools},
    {"EzRgnBtn2", &TLangTables::g_Help},
    {"btnExit", &TLangTables::g_ExitProgram},
}};

// Column 0 of the drive list and the recovery-method group are single controls, so each is written
// by its own calls rather than through an array.
constexpr ControlText kDriveColumn{"LVDrives", &TLangTables::g_ReadyDriveForScanning};
constexpr ControlText kRecoveryMethod{"grpTabSequence", &TLangTables::g_RecoveryMethod};

using Controls = std::span<const ControlText>;

// The entry of the language of the run; a number outside the tables reads the English entry.
const std::u16string& entryOf(const TLangTables& tables, const LangTable& table) {
    // Any id below 0 or at or above kLangSlots (24) reads the English entry; for example, id 9
    // (Polish) reads table[9].
    const int32_t id = tables.g_iLangID;
    return (id >= 0 && id < kLangSlots) ? table[static_cast<size_t>(id)] : table[kLangEnglish];
}

// The control's text in the language of the run, passed through the code page when one is given.
std::u16string textOf(const TLangTables& tables, const ControlText& item, const int32_t* codePage) {
    // `.*` selects the member table the item is bound to, such as g_Save, within this TLangTables.
    const std::u16string& entry = entryOf(tables, tables.*item.table);
    // A null code page returns a copy of the entry as stored. Otherwise the text goes through
    // WideStrintToString, which turns characters the page lacks into its default character.
    return codePage != nullptr ? WideStrintToString(*codePage, entry) : entry;
}

// The writeCaptions, writeHints and setCharsets helpers each apply one setter to every control of
// the span, in array order.
void writeCaptions(const TLangTables& tables, CaptionTarget& window, Controls controls, const int32_t* codePage) {
    for (const ControlText& item : controls) {
        window.setCaption(item.control, textOf(tables, item, codePage));
    }
}

void writeHints(const TLangTables& tables, CaptionTarget& window, Controls controls, const int32_t* codePage) {
    for (const ControlText& item : controls) {
        window.setHint(item.control, textOf(tables, item, codePage));
    }
}

void setCharsets(CaptionTarget& window, Controls controls, int32_t charset) {
    for (const ControlText& item : controls) {
        window.setFontCharset(item.control, charset);
    }
}

}  // namespace

// The order matters: the stored texts go first, and the charset and code-page pass may then
// overwrite them. A language without settings stops after the first pass.
void TLangTables::SetCaptions(CaptionTarget& window) {
    // The eight rows that SetCaptions owns are filled anew on each call, including the second call
    // from LoadStrings.
    fillTables(*this, setCaptionsRows());

    // kCaptions does not list kMainWindow, so the title is written here on its own.
    window.setCaption(kMainWindow, entryOf(*this, g_KelvaneDigitalPhotoandDataRecovery));
    writeCaptions(*this, window, kCaptions, nullptr);
    writeHints(*this, window, kTabHints, nullptr);
    // Bit buttons get their hint switched on before it is written. The menu buttons below are all
    // switched on first and then written together.
    for (const ControlText& button : kButtonHints) {
        window.setShowHint(button.control, true);
        window.setHint(button.control, textOf(*this, button, nullptr));
    }
    window.setColumnCaption(kDriveColumn.control, 0, textOf(*this, kDriveColumn, nullptr));
    for (const ControlText& button : kMenuHints) {
        window.setShowHint(button.control, true);
    }
    writeHints(*this, window, kMenuHints, nullptr);
    window.setCaption(kRecoveryMethod.control, textOf(*this, kRecoveryMethod, nullptr));

    // Russian, Turkish, Japanese, both Chinese scripts, Korean, Polish and Czech have settings.
    // English, German, French, Italian and Spanish get nullptr and keep the form's fonts.
    const LanguageCharset* settings = languageCharset(g_iLangID);
    if (settings == nullptr) {
        return;  // the form's fonts already cover the script
    }
    const int32_t* codePage = &settings->codePage;
    // kMenuHints is left out of the charset pass, so the menu buttons' fonts keep the form's
    // character set.
    window.setFontCharset(kMainWindow, settings->charset);
    setCharsets(window, kCaptions, settings->charset);
    setCharsets(window, kTabHints, settings->charset);
    setCharsets(window, kButtonHints, settings->charset);
    window.setFontCharset(kDriveColumn.control, settings->charset);
    window.setFontCharset(kRecoveryMethod.control, settings->charset);

    // The title bar is drawn by the system in its own font, which need not cover the script: these
    // languages show the English title there.
    window.setCaption(kMainWindow, WideStrintToString(*codePage, g_KelvaneDigitalPhotoandDataRecovery[kLangEnglish]));
    // The captions are rewritten over the stored ones. For 134 and 136 (Chinese), iconvNameOf
    // finds no page, so the text stays unchanged.
    writeCaptions(*this, window, kCaptions, codePage);
    // hintsAgain holds only for Russian, Turkish, Polish and Czech; the other languages keep the
    // hints written in the first pass.
    if (settings->hintsAgain) {
        writeHints(*this, window, kTabHints, codePage);
        writeHints(*this, window, kButtonHints, codePage);
    }
    window.setColumnCaption(kDriveColumn.control, 0, textOf(*this, kDriveColumn, codePage));
    if (settings->hintsAgain) {
        writeHints(*this, window, kMenuHints, codePage);
    }
    window.setCaption(kRecoveryMethod.control, textOf(*this, kRecoveryMethod, codePage));
}
// With convert false, or for a language without settings, the result is the entry as stored. For
// example, Turkish with convert true passes through code page 1254.
std::u16string LocalizedText(const TLangTables& tables, const LangTable& table, bool convert) {
    const std::u16string& entry = entryOf(tables, table);
    const LanguageCharset* settings = convert ? languageCharset(tables.g_iLangID) : nullptr;
    return settings != nullptr ? WideStrintToString(settings->codePage, entry) : entry;
}

// Languages without settings leave the control's font untouched.
void SetLanguageCharset(const TLangTables& tables, CaptionTarget& window, std::string_view control) {
    if (const LanguageCharset* settings = languageCharset(tables.g_iLangID)) {
        window.setFontCharset(control, settings->charset);
    }
}

// Russian shows the English entry unconverted. Polish (9) and Czech (4) index their own entry
// directly and go through 1250. Every other language, Turkish included, gets the stored entry
// without its code page.
std::u16string LocalizedMessageText(const TLangTables& tables, const LangTable& table) {
    switch (tables.g_iLangID) {
        case kLangRussian:
            return table[kLangEnglish];
        case kLangPolish:
        case kLangCzech:
            return WideStrintToString(1250, table[static_cast<size_t>(tables.g_iLangID)]);
        default:
            return entryOf(tables, table);
    }
}

// An empty PromptService shows nothing and returns 0, which the caller must treat as no button
// pressed.
int ShowLocalizedMessage(const TLangTables& tables, const LangTable& table, unsigned flags,
                         const PromptService& prompt) {
    return prompt ? prompt(LocalizedMessageText(tables, table), flags) : 0;  // no service: no box, no answer
}

}  // namespace kv::lang
