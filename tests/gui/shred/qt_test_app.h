// One offscreen QApplication for the GoogleTest cases of the secure-delete dialogs, made on first use.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv::test {

inline void ensureQtApplication() {
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvane-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole test program
}

// Calls act on the first visible top-level widget of type W as soon as one shows (a modal dialog runs its
// own loop, so this is how a test answers it).
template <typename W>
void whenShown(std::function<void(W*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* wanted = qobject_cast<W*>(widget); wanted && wanted->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(wanted);
                return;
            }
        }
    });
    timer->start();
}

}  // namespace kv::test
