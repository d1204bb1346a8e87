// What the window's forms share when they build their widgets: a child widget with its form name, and a
// language table's text as the widgets show it.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "lang/captions.h"

namespace kv::gui {

template <typename T>
T* named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

// The table's text in the chosen language, converted for display.
inline QString localized(const lang::TLangTables& tables, const lang::LangTable& table) {
    return QString::fromStdU16String(lang::LocalizedText(tables, table, true));
}

// A hint that shows its text as it stands, one line per line: tool tips take markup on their own, and a
// text from a medium (a volume label) must never be read as markup.
inline QString plainToolTip(const std::u16string& text) {
    return "<p style='white-space:pre-wrap'>" + QString::fromStdU16String(text).toHtmlEscaped().replace('\n', "<br>") + "</p>";
}

}  // namespace kv::gui
