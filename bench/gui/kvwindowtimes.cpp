// kvwindowtimes: how long the window keeps a person waiting on the drives it lists, with the real engine.
//
//   KELVANE_DRIVES="E=slow.img;PhysicalDrive1=slow.img" kvwindowtimes
//
// Prints the seconds from the program's start to the window shown, how long Refresh on the RAW page holds
// the window (the longest time its loop did not come round, while Refresh runs and for a second after),
// and when every listed disk's row had its partitions. Run it under Xvfb (or QT_QPA_PLATFORM=offscreen)
// with a slow card: bench/gui/slowfs.py serves image files whose every read is slow.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/engine_api.h"
#include "forms/main_window.h"

namespace {

// Runs the loop until `done` or `limitMs`; answers whether `done` came true.
template <typename Done>
bool runUntil(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Every listed disk has its entries in the partition list (a disk without a partition table has its own).
bool disksFilled(const kv::gui::TfrmMain& window) {
    return std::all_of(window.PhyDrives.begin(), window.PhyDrives.end(), [&](const kv::gui::PhysicalDrives& disk) {
        const std::string name = "Physical Drives:\\" + disk.caption;
        return std::any_of(window.LPhyList.begin(), window.LPhyList.end(),
                           [&](const kv::PartitionEntry& entry) { return entry.name == name; });
    });
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    const std::unique_ptr<kv::gui::EngineApi> engine = kv::gui::makeSalvorEngine();
    kv::gui::TfrmMain window(*engine, [](const std::u16string&, unsigned) { return 1; });
    window.show();
    runUntil([&] { return window.isVisible(); }, 60000);
    QApplication::processEvents();
    std::printf("window shown after %.2f s\n", sinceStart.elapsed() / 1000.0);

    window.btnAdvanceScanClick();
    runUntil([&] { return disksFilled(window); }, 60000);
    // Ticks every 10 ms: a gap between two ticks is a time the window did not answer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QElapsedTimer sinceRefresh;
    sinceRefresh.start();
    sinceTick.start();
    ticker.start();
    QTimer::singleShot(0, &window, [&] { window.btnRefreshDriveClick(); });
    runUntil([] { return false; }, 1000);
    longestGap = std::max(longestGap, sinceTick.elapsed());
    std::printf("Refresh on the RAW page held the window %.2f s\n", longestGap / 1000.0);
    const bool filled = runUntil([&] { return disksFilled(window); }, 60000);
    std::printf("disk rows filled in %.2f s after Refresh%s\n", sinceRefresh.elapsed() / 1000.0, filled ? "" : " (not within 60 s)");
    ticker.stop();
    return 0;
}
