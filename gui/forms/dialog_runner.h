// How the window shows its modal dialogs: exec() in the program, an answer of the test's in tests, so no
// test blocks on a dialog.
#pragma once

#include <QDialog>

#include <functional>

namespace kv::gui {

// Shows the dialog modally and answers its result (QDialog::Accepted, Rejected or a done() value).
using DialogRunner = std::function<int(QDialog& dialog)>;

inline DialogRunner execDialogs() {
    return [](QDialog& dialog) { return dialog.exec(); };
}

}  // namespace kv::gui
