// Kelvane's start-up: one running instance, the application title, the main window and the message loop.
#include <QApplication>
#include <QMessageBox>

#include "bridge/engine_api.h"
#include "forms/main_window.h"
#include "forms/prompt.h"
#include "platform/system.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane - Digital Photo and Data Recovery"));

    // The platform's lock file stands for the single-instance mutex; it is held until the program ends.
    const kv::platform::SingleInstance instance("ASingleInstanceMutex");
    if (instance.alreadyRunning()) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QStringLiteral("Application is already running"));
        return 1;
    }

    const std::unique_ptr<kv::gui::EngineApi> engine = kv::gui::makeSalvorEngine();
    kv::gui::TfrmMain frmMain(*engine, kv::gui::messageBoxPrompt());
    kv::gui::routeEngineMessageBoxes(frmMain);
    frmMain.show();
    const int code = QApplication::exec();
    kv::platform::setMessageBoxHandler({});
    return code;
}
