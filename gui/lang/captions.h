// Captions, hints and character sets of the main window, and the rules every window shows a table's text by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lang/codepage.h"
#include "lang/langtables.h"

namespace kv::lang {

// The object name that stands for the main window itself (its title, its font).
inline constexpr std::string_view kMainWindow = "frmMain";

// The controls SetCaptions writes to, by their object names. The main window implements this over its
// widgets; a control it does not know is ignored.
class CaptionTarget {
public:
    virtual ~CaptionTarget() = default;
    // A label's or check box's caption, a group's title, or (kMainWindow) the window title.
    virtual void setCaption(std::string_view control, const std::u16string& text) = 0;
    virtual void setHint(std::string_view control, const std::u16string& text) = 0;
    virtual void setShowHint(std::string_view control, bool show) = 0;
    // The caption of one column of a list view.
    virtual void setColumnCaption(std::string_view control, int column, const std::u16string& text) = 0;
    // The font character set (Windows numbering); the window picks a font that covers its script.
    virtual void setFontCharset(std::string_view control, int32_t charset) = 0;
    // Makes `cls` the application's hint window and recreates the hint window from it.
    virtual void setHintWindowClass(HintWindowClass cls) = 0;
};

// The table's entry in the language of the run, as stored or (convert) passed through the language's
// code page as WideStrintToString gives it; a language without a code page of its own is never converted.
std::u16string LocalizedText(const TLangTables& tables, const LangTable& table, bool convert = false);

// Sets the control's font character set for the language of the run; other languages leave it alone.
void SetLanguageCharset(const TLangTables& tables, CaptionTarget& window, std::string_view control);

// Shows a message box and answers the button pressed. `flags` and the answer are those of
// platform/system.h (kMbOk..., kIdOk...). Every box of the window goes through one such service, so a
// test answers it without a window.
using PromptService = std::function<int(const std::u16string& text, unsigned flags)>;

// The text a message box shows for a table: English in Russian, the entry through code page 1250 in
// Polish and Czech, the entry as stored otherwise.
std::u16string LocalizedMessageText(const TLangTables& tables, const LangTable& table);

// Shows the table's text by LocalizedMessageText; the kind of box and its buttons are the caller's.
int ShowLocalizedMessage(const TLangTables& tables, const LangTable& table, unsigned flags,
                         const PromptService& prompt);

}  // namespace kv::lang
