// Message boxes for the window and for the engine's few boxes of its own.
#include "forms/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "platform/system.h"

namespace kv::gui {
namespace {

// Builds a modal box from the flags and maps the pressed button back to a platform answer code.
// Any button other than Cancel, Yes or No answers kIdOk, including Ok itself and an Ok-only box
// that is closed.
int showBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) {
    using namespace platform;
    QMessageBox box(parent);
    // An empty caption falls back to the application's name.
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    // The upper nibble of the flags picks the icon and the lower nibble the buttons; an icon value
    // that matches none below shows no icon.
    const unsigned icon = flags & 0xF0;
    box.setIcon(icon == kMbIconError ? QMessageBox::Critical
                : icon == kMbIconQuestion ? QMessageBox::Question
                : icon == kMbIconWarning ? QMessageBox::Warning
                : icon == kMbIconInformation ? QMessageBox::Information : QMessageBox::NoIcon);
    // A button code that matches none of the three cases gets a single Ok button.
    switch (flags & 0x0F) {
        case kMbOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case kMbYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        case kMbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The second-button default applies only where a second button exists; an Ok-only box keeps Ok
    // as its default.
    if ((flags & kMbDefButton2) != 0) {
        switch (flags & 0x0F) {
            case kMbOkCancel: box.setDefaultButton(QMessageBox::Cancel); break;
            case kMbYesNoCancel:
            case kMbYesNo: box.setDefaultButton(QMessageBox::No); break;
            default: break;
        }
    }
    switch (box.exec()) {
        case QMessageBox::Cancel: return kIdCancel;
        case QMessageBox::Yes: return kIdYes;
        case QMessageBox::No: return kIdNo;
        default: return kIdOk;
    }
}

}  // namespace

lang::PromptService messageBoxPrompt(QWidget* parent) {
    // Through the QPointer, a box raised after the window is gone gets a null parent instead of a
    // dangling one.
    QPointer<QWidget> owner(parent);
    return [owner](const std::u16string& text, unsigned flags) {
        return showBox(owner, QString::fromStdU16String(text), QString(), flags);
    };
}

void routeEngineMessageBoxes(QWidget& window) {
    QPointer<QWidget> owner(&window);
    // The box always runs on the GUI thread. Called there, it is shown directly; a blocking queued
    // call from that same thread would never return. From any other thread, the caller waits until
    // the box is answered, so `answer`, captured by reference, is still alive when it is written.
    platform::setMessageBoxHandler([owner](const std::string& text, const std::string& caption, unsigned flags) {
        int answer = platform::kIdOk;
        const auto show = [&] { answer = showBox(owner, QString::fromStdString(text), QString::fromStdString(caption), flags); };
        if (QThread::currentThread() == qApp->thread()) show();
        else QMetaObject::invokeMethod(qApp, show, Qt::BlockingQueuedConnection);
        return answer;
    });
}

}  // namespace kv::gui
