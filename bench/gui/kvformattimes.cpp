// kvformattimes: how long the window keeps a person waiting while it formats a card, with the real engine.
//
//   KELVANE_DRIVES="E=card.img,removable" kvformattimes FILESYSTEM [quick]
//
// Picks drive E on the tools page, clicks Format and says yes to the format dialog with FILESYSTEM ("FAT32",
// "exFAT" or "NTFS") and a full format unless "quick" is given. Prints the seconds from the click to the
// outcome's box, the box's text, and the longest time the window's loop did not come round meanwhile (a
// timer ticks every 50 ms). Run it under Xvfb (or QT_QPA_PLATFORM=offscreen) with KELVANE_PROGRAM_DIR naming
// the program folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/engine_api.h"
#include "forms/main_window.h"
#include "forms/tool_dialogs.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvformattimes FILESYSTEM [quick]\n");
        return 2;
    }
    const QString fileSystem = QString::fromLocal8Bit(argv[1]);
    const bool quick = argc > 2 && std::string(argv[2]) == "quick";
    QApplication app(argc, argv);
    const std::unique_ptr<kv::gui::EngineApi> engine = kv::gui::makeSalvorEngine();
    std::u16string outcome;
    kv::gui::TfrmMain window(*engine, [&](const std::u16string& text, unsigned) {
        outcome = text;
        return 1;
    });
    window.runDialog = [&](QDialog& dialog) {
        auto* format = qobject_cast<kv::gui::TfrmFormatDrive*>(&dialog);
        if (format == nullptr) return int(QDialog::Rejected);
        format->cmbFileSystem->setCurrentText(fileSystem);
        format->chkQuick->setChecked(quick);
        return int(QDialog::Accepted);
    };
    window.btnToolsClick();
    window.show();
    const int index = window.cmbCleanDrive->findData(QString('E'));
    if (index < 0) {
        std::fprintf(stderr, "kvformattimes: no drive E\n");
        return 2;
    }
    window.cmbCleanDrive->setCurrentIndex(index);
    QApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QElapsedTimer sinceClick;
    sinceClick.start();
    sinceTick.start();
    ticker.start();
    window.btnFormatDriveClick();
    while (outcome.empty() && sinceClick.elapsed() < 3600 * 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 took = sinceClick.elapsed();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    std::printf("outcome after %.2f s: %s\n", took / 1000.0, QString::fromStdU16String(outcome).toUtf8().constData());
    std::printf("longest time the window did not answer: %lld ms\n", static_cast<long long>(longestGap));
    return 0;
}
