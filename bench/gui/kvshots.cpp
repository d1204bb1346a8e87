// kvshots: pictures of the window for a person to look at; it checks nothing, so it is no test.
//
// CARD (a FAT card image) is drive E. First every wizard page against a scripted engine that holds its scan
// half-way, so that the running display can be seen (LOCALE-wizard-*.png); then the results page of CARD
// scanned by the real engine, a file selected in the tree and in the list, each detail page, the folder
// picker, the save and the question for names already taken (LOCALE-card-*.png). KV_SCREENSHOT_LOCALE picks
// the language (default en_US.UTF-8). Then the tools page with drive E picked, the wipe's question over
// it, a wipe half-way, the suggestion at its end and the format dialog it leads to (LOCALE-tools-*.png);
// and, against the scripted engine, the search dialog with its hits over a few results and the preview
// page showing a picture (LOCALE-search-*.png). With NTFS_CARD, the end of a deleted-file scan of that NTFS card as drive E: the
// screen with the box that says the scan completed over the window, then the results, and the quick scan of
// the card cut past its MFT's records, which could not read the rest (LOCALE-ntfs-*.png).
// With EXFAT_CARD, the scans of that exFAT card that cannot run, each with its box and the box of Save after
// it: the deleted-file scan, the quick scan, and the deep scan from a program folder without the signature
// list (LOCALE-exfat-*.png). Then the scans of an all-zero card, which holds no file system
// (LOCALE-blank-*.png). With KV_SCREENSHOT_SLOW_CARD and KV_SCREENSHOT_SLOW_DISK naming a card and a
// partitioned disk whose every read is slow, the RAW page with both listed: at once, the disk's row still
// without its partitions, and once its read has ended (LOCALE-slow-*.png). With KV_SCREENSHOT_MOUNTED_CARD
// naming a card image and KV_SCREENSHOT_CARD_MOUNT the folder where it is mounted, that card as drive E and
// the save-options page's Next with a folder not made yet on it: the save's warning over the window, and
// the page it stays on after No (LOCALE-onto-card-*.png). Last, the tools page while the drive rule has not answered its Wipe
// yet, saying that it is checking (LOCALE-checking-1-wipe.png), the format's question over it
// (LOCALE-formatting-0-question.png), and while a format writes the card, saying that it formats
// (LOCALE-formatting-1-format.png). Run it under Xvfb with
// KELVANE_PROGRAM_DIR naming the program folder: bench/gui/kvshots does.
//
//   kvshots OUTDIR CARD [NTFS_CARD [EXFAT_CARD]]     (an empty NTFS_CARD skips the NTFS pictures)
#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/engine_api.h"
#include "fake_system.h"
#include "gui/forms/fake_engine.h"
#include "platform/platform_test_util.h"
#include "forms/main_window.h"
#include "forms/prompt.h"
#include "forms/search_dialog.h"
#include "forms/small_dialogs.h"
#include "forms/tool_dialogs.h"
#include "models/result_list_model.h"
#include "models/result_tree_model.h"

namespace fs = std::filesystem;
// The window asks the drive rule off its own thread (Next on the save-folder page, Save, Wipe, Format) and
// acts once the answer has come: the pictures after such a click wait for it.
using kv::gui::test::settle;
using kv::gui::test::waitFor;
using kv::platform::test::ScopedEnv;

namespace kv::gui {
namespace {

struct Shots {
    fs::path work;       // settings and the save folder, removed at the end
    std::string prefix;  // OUTDIR/LOCALE-
    lang::LocaleNames locale;

    // Each part starts from settings of its own.
    MainWindowOptions options(const char* part) const {
        MainWindowOptions options;
        options.settingsPath = (work / (std::string(part) + ".INI")).string();
        options.useEnvironmentLocale = false;
        options.locale = locale;
        return options;
    }
    // A picture for a person: the window is given time to paint first.
    void shoot(QWidget& widget, const std::string& name) const {
        waitFor([] { return false; }, 400);
        widget.grab().save(QString::fromStdString(prefix + name + ".png"));
    }
    // The whole screen, for a box over the window.
    void shootScreen(const std::string& name) const {
        waitFor([] { return false; }, 400);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString::fromStdString(prefix + name + ".png"));
    }
};

// The boxes the window shows, as the program shows them (modal, over the window): the screen is taken with
// the box on it, named after `name` as it stands then, and the box is answered with OK.
struct BoxShots {
    const Shots& shots;
    QWidget* window = nullptr;
    std::string name;

    lang::PromptService prompt() {
        return [this](const std::u16string& text, unsigned flags) {
            // Runs inside the box's own loop once it is up.
            QTimer::singleShot(0, [this] {
                if (!waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000)) return;
                shots.shootScreen(name);
                if (QWidget* box = QApplication::activeModalWidget()) box->close();
            });
            return messageBoxPrompt(window)(text, flags);
        };
    }
};

bool driveChosen(TfrmMain& window) {
    if (window.LVDrives->topLevelItemCount() < 1) return false;
    window.LVDrives->setCurrentItem(window.LVDrives->topLevelItem(0));
    // The drive's details may be read on a thread of their own: Next waits for them.
    return waitFor([&] { return window.btnNext->isEnabled(); }, 30000);
}

bool scanEnded(TfrmMain& window) {
    return waitFor([&] { return !window.jobActive && !window.scanRunning && !window.TimeScanningProgress.isActive(); },
                   30000);
}

// Every wizard page, with a scripted engine that holds the scan half-way until it is released.
void wizardPages(const Shots& shots) {
    test::FakeEngine fake;
    std::atomic<bool> release{false};
    fake.script = [&](Hwnd w) {
        platform::sendMessage(w, WM_SCAN_RANGE, kRangeFat, 1000);
        platform::sendMessage(w, WM_SCAN_PROGRESS, kFsFat32, kProgressBootSector);
        FindFileStruct folderRecord;
        folderRecord.csFilePath = "E:\\DCIM\\100CANON\\";
        platform::sendMessage(w, WM_SCAN_PROGRESS, reinterpret_cast<platform::WParam>(&folderRecord), kProgressFolder);
        platform::sendMessage(w, WM_SCAN_PROGRESS, 375, 0);
        platform::sendMessage(w, WM_FILE_COUNT, 12, 0);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<FindFileStruct> results(3);
        results[0].csFileName = "IMG_0001.JPG";
        results[1].csFileName = "IMG_0002.JPG";
        results[2].csFileName = "notes.txt";
        for (auto& r : results) r.csFilePath = "E:\\DCIM\\";
        platform::sendMessage(w, WM_SCAN_RESULTS, results.size(),
                              static_cast<platform::LParam>(reinterpret_cast<uintptr_t>(results.data())));
        platform::sendMessage(w, WM_JOB_DONE, kJobScan, 0);
    };
    auto window =
        std::make_unique<TfrmMain>(fake, [](const std::u16string&, unsigned) { return 1; }, shots.options("wizard"));
    window->show();
    const auto shoot = [&](const char* name) { shots.shoot(*window, std::string("wizard-") + name); };
    shoot("1-menu");
    window->btnScanClick();
    if (!driveChosen(*window)) std::fprintf(stderr, "kvshots: drive E is not listed or not ready\n");
    shoot("2-drive");
    window->btnNextClick();
    settle(*window);
    window->txtSaveFolder->setText(QString::fromStdString((shots.work / "out").string()));
    shoot("3-save-options");
    window->btnNextClick();
    settle(*window);
    shoot("4-scanning");
    release = true;
    scanEnded(*window);
    shoot("5-scanned");
    window->pgResults->setCurrentWidget(window->tabListView);
    shoot("5-scanned-list");
    window->chkLstRecoveredFile->setCurrentIndex(window->listModel->index(0));
    window->pgDetail->setCurrentWidget(window->tabHex);
    shoot("5-scanned-hex");
    window->btnNextClick();
    settle(*window);
    window->btnAdvanceScanClick();
    const auto drives = window->LVPartition->findItems("(E:)", Qt::MatchRecursive | Qt::MatchContains);
    if (!drives.isEmpty()) window->LVPartition->setCurrentItem(drives[0]);
    shoot("6-advanced-drive");
    window->btnToolsClick();
    shoot("7-tools");
    release = true;
    fake.joinWorker();
}

// The results page of the card at the window's own size, scanned and saved by the real engine.
int cardPages(const Shots& shots) {
    auto engine = makeSalvorEngine();
    auto window = std::make_unique<TfrmMain>(*engine, [](const std::u16string&, unsigned) { return 1; },
                                             shots.options("card"));
    window->show();
    const auto shoot = [&](const char* name) { shots.shoot(*window, std::string("card-") + name); };
    window->btnScanClick();
    if (!driveChosen(*window)) {
        std::fprintf(stderr, "kvshots: drive E is not listed or not ready\n");
        return 1;
    }
    shoot("1-drive");
    window->btnNextClick();
    settle(*window);
    window->txtSaveFolder->setText(QString::fromStdString((shots.work / "out").string()));
    // The dialogs are shown without a loop of their own, shot, and answered.
    const auto answer = [&](const char* name, const std::function<void(QDialog&)>& click) {
        return [&shots, name, click](QDialog& dialog) {
            dialog.show();
            shots.shoot(dialog, std::string("card-") + name);
            click(dialog);
            return dialog.result();
        };
    };
    window->runDialog =
        answer("1-picker", [](QDialog& dialog) { dynamic_cast<TfrmSelectFolder&>(dialog).btnOK->click(); });
    window->btnSelectFolder->click();
    window->btnNextClick();
    settle(*window);
    if (!scanEnded(*window) || !window->shownResults) {
        std::fprintf(stderr, "kvshots: the scan of the card gave no results\n");
        return 1;
    }
    shoot("2-scanned");
    ResultTreeModel& tree = *window->treeModel;
    QModelIndex file;
    for (int row = 0; row < tree.rowCount(tree.rootIndex()) && !file.isValid(); ++row) {
        const QModelIndex node = tree.index(row, 0, tree.rootIndex());
        tree.fetchMore(node);
        window->chkRecoveredTree->expand(node);
        if (tree.rowCount(node) > 0) file = tree.index(0, 0, node);
    }
    if (!file.isValid()) file = tree.index(tree.rowCount(tree.rootIndex()) - 1, 0, tree.rootIndex());
    window->chkRecoveredTree->setCurrentIndex(file);
    waitFor([&] { return window->previewPicture != TfrmMain::PreviewPicture::Preparing; });
    window->pgDetail->setCurrentWidget(window->tabPreview);
    shoot("3-tree-preview");
    window->pgDetail->setCurrentWidget(window->tabDetail);
    shoot("4-tree-details");
    window->pgDetail->setCurrentWidget(window->tabHex);
    shoot("5-tree-hex");
    window->pgDetail->setCurrentWidget(window->tabAscPreview);
    shoot("6-tree-ascii");
    window->pgResults->setCurrentWidget(window->tabListView);
    window->chkLstRecoveredFile->setCurrentIndex(window->listModel->index(0));
    waitFor([&] { return window->previewPicture != TfrmMain::PreviewPicture::Preparing; });
    window->pgDetail->setCurrentWidget(window->tabHex);
    shoot("7-list-hex");
    window->pgDetail->setCurrentWidget(window->tabAscPreview);
    shoot("8-list-ascii");
    window->listModel->setAllChecked(true);
    window->btnSaveClick();
    settle(*window);
    waitFor([&] { return window->m_iSaveProgress == 0; }, 30000);
    window->pgDetail->setCurrentWidget(window->tabStatus);
    shoot("9-saved");
    // Saved again into the same folder: one question for all of them.
    window->runDialog = answer("10-taken", [](QDialog& dialog) {
        auto& box = dynamic_cast<QMessageBox&>(dialog);
        box.buttons().at(1)->click();
    });
    window->btnSaveClick();
    settle(*window);
    waitFor([&] { return window->m_iSaveProgress == 0; }, 30000);
    return 0;
}

// The tools page with the card picked, a wipe held half-way by a scripted engine, the suggestion at its end
// and the format dialog that Format in the suggestion opens (cancelled: nothing is formatted).
void toolsPages(const Shots& shots) {
    test::FakeEngine fake;
    QWidget* host = nullptr;
    // The wipe's question as the program shows it, over the window with its default button: taken, then
    // answered Yes.
    auto question = [&shots, &host](const std::u16string& text, unsigned flags) {
        QTimer::singleShot(0, [&shots] {
            if (!waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000)) return;
            shots.shootScreen("tools-1-question");
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        });
        return messageBoxPrompt(host)(text, flags);
    };
    auto window = std::make_unique<TfrmMain>(fake, question, shots.options("tools"));
    host = window.get();
    window->runDialog = [&shots](QDialog& dialog) {
        const bool suggestion = dialog.objectName() == "frmSuggestion";
        dialog.show();
        shots.shoot(dialog, suggestion ? "tools-3-suggestion" : "tools-4-format");
        return suggestion ? int(TfrmSuggestion::kFormat) : int(QDialog::Rejected);
    };
    window->btnToolsClick();
    window->show();
    const int card = window->cmbCleanDrive->findData(QString('E'));
    if (card < 0) std::fprintf(stderr, "kvshots: drive E is not on the tools page\n");
    window->cmbCleanDrive->setCurrentIndex(card);
    shots.shoot(*window, "tools-1-page");
    std::atomic<bool> release{false};
    fake.script = [&](Hwnd w) {
        platform::sendMessage(w, WM_SCAN_RANGE, kRangeWipe, 10);
        for (int step = 0; step < 4; ++step) platform::sendMessage(w, WM_SCAN_PROGRESS, kRangeWipe, step);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int step = 4; step < 10; ++step) platform::sendMessage(w, WM_SCAN_PROGRESS, kRangeWipe, step);
        platform::sendMessage(w, WM_JOB_DONE, 0, 0);
    };
    window->btnWipeDriveClick();
    settle(*window);
    waitFor([&] { return window->pWipe.position == 4; }, 30000);
    shots.shoot(*window, "tools-2-wiping");
    release = true;
    // The format follows the suggestion a moment later.
    waitFor([&] { return fake.count("callFormatDrive 4 0 0") == 1; }, 30000);
    fake.joinWorker();
}

// The search dialog with its hits over a few results of the scripted engine, then the preview page of one
// of them showing a picture that the engine "saves".
void searchPages(const Shots& shots) {
    test::FakeEngine fake;
    auto window = std::make_unique<TfrmMain>(fake, [](const std::u16string&, unsigned) { return platform::kIdOk; },
                                             shots.options("search"));
    window->txtSaveFolder->setText(QString::fromStdString((shots.work / "out").string()));
    window->CurrentSelectedDrive = "E:\\";
    window->iFatNo = 3;
    window->ScanRootText = "E";
    const std::vector<FindFileStruct> records = test::dcimFiles(1700000000);
    window->ScanType = ScanKindDeleted;
    window->WMCaptureMessage10(records);
    window->lblFileFound->setText(QString::number(records.size()));

    auto* search = new TfrmSearch(*window, window.get());
    search->show();
    search->radFileName->click();
    search->txtFileName->setText("img");
    search->btnSearchRecoveredClick();
    waitFor([&] { return !search->searching(); }, 30000);
    if (search->chkSearchResult->count() > 1) search->chkSearchResult->item(1)->setCheckState(Qt::Checked);
    shots.shoot(*search, "search-1-hits");
    search->hide();

    // Whatever is previewed comes back as a picture drawn here.
    QImage picture(640, 480, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor(40, 110, 200));
        sky.setColorAt(1, QColor(250, 200, 120));
        painter.fillRect(picture.rect(), sky);
        painter.setBrush(QColor(60, 140, 60));
        painter.drawEllipse(-100, 330, 840, 300);
    }
    const fs::path jpeg = shots.work / "picture.jpg";
    picture.save(QString::fromStdString(jpeg.string()), "JPG");
    fake.saveScript = [jpeg](const std::string&, const std::string& target, platform::WhenTaken, std::string*) {
        std::ifstream in(jpeg, std::ios::binary);
        std::ofstream(target, std::ios::binary) << in.rdbuf();
        return 0;
    };
    window->show();
    // The results page shows what the scripted scan gave: the wizard is walked there and given them again.
    window->btnScanClick();
    window->pgRecovery->setCurrentWidget(window->tabRecoverProgress);
    window->WMCaptureMessage10(records);
    window->pgResults->setCurrentWidget(window->tabListView);
    window->chkLstRecoveredFile->setCurrentIndex(window->listModel->index(0));
    waitFor([&] { return window->previewPicture == TfrmMain::PreviewPicture::Shown; }, 30000);
    window->pgDetail->setCurrentWidget(window->tabPreview);
    window->fitPreview();
    shots.shoot(*window, "search-2-preview");
}

// The drive page set for a scan of drive E, the save folder given and the scan run to its end.
bool scanDriveE(TfrmMain& window, const Shots& shots, int kind) {
    if (kind == ScanKindDeleted) {
        window.btnScanClick();
        if (!driveChosen(window)) return false;
    } else {
        if (window.pgRecovery->currentWidget() == window.tabRecoverProgress) window.btnNextClick();  // home
        settle(window);
        window.btnAdvanceScanClick();
        const auto drives = window.LVPartition->findItems("(E:)", Qt::MatchRecursive | Qt::MatchContains);
        if (drives.isEmpty()) return false;
        window.LVPartition->setCurrentItem(drives[0]);
        if (!waitFor([&] { return window.btnNext->isEnabled(); }, 30000)) return false;
        (kind == ScanKindQuick ? window.rbQuickScan : window.rbDeepScan)->setChecked(true);
    }
    window.btnNextClick();
    settle(window);
    window.txtSaveFolder->setText(QString::fromStdString((shots.work / "out").string()));
    window.btnNextClick();
    settle(window);
    return scanEnded(window);
}

// The window over one card given as drive E, on the real engine, shown, its boxes taken as pictures named
// after `boxes.name` as it stands when each comes.
struct CardWindow {
    ScopedEnv drives;
    std::unique_ptr<EngineApi> engine;
    BoxShots boxes;
    std::unique_ptr<TfrmMain> window;

    CardWindow(const Shots& shots, const fs::path& card, const char* part, std::string firstBox)
        : drives("KELVANE_DRIVES", "E=" + card.string() + ",removable"),
          engine(makeSalvorEngine()),
          boxes{shots, nullptr, std::move(firstBox)},
          window(std::make_unique<TfrmMain>(*engine, boxes.prompt(), shots.options(part))) {
        boxes.window = window.get();
        window->show();
    }
    CardWindow(const CardWindow&) = delete;
    CardWindow& operator=(const CardWindow&) = delete;
};

// The end of a deleted-file scan of an NTFS card: the box over the window, then the results.
int ntfsPages(const Shots& shots, const fs::path& card) {
    CardWindow shown(shots, card, "ntfs", "ntfs-1-scanned-message");
    TfrmMain* const window = shown.window.get();
    if (!scanDriveE(*window, shots, ScanKindDeleted) || !window->shownResults) {
        std::fprintf(stderr, "kvshots: the deleted-file scan of the NTFS card did not end with results\n");
        return 1;
    }
    shots.shoot(*window, "ntfs-2-scanned");
    window->pgResults->setCurrentWidget(window->tabListView);
    shots.shoot(*window, "ntfs-3-scanned-list");
    return 0;
}

// The quick scan of the NTFS card cut 128 KiB past its MFT's start, as a card whose reads fail part-way: the
// files of the part that was read, and the box that says the rest could not be read.
void ntfsCutPages(const Shots& shots, const fs::path& card) {
    std::ifstream in(card, std::ios::binary);
    unsigned char boot[0x38] = {};
    if (!in.read(reinterpret_cast<char*>(boot), sizeof boot)) return;
    uint64_t mftCluster = 0;
    for (int at = 7; at >= 0; --at) mftCluster = mftCluster << 8 | boot[0x30 + at];
    const uint64_t cut = mftCluster * ((uint64_t{boot[0x0C]} << 8 | boot[0x0B]) * boot[0x0D]) + (128u << 10);
    const fs::path cutCard = shots.work / "ntfs-cut.img";
    std::error_code error;
    fs::copy_file(card, cutCard, fs::copy_options::overwrite_existing, error);
    if (error || cut >= fs::file_size(card) || ::truncate(cutCard.c_str(), static_cast<off_t>(cut)) != 0) return;
    CardWindow shown(shots, cutCard, "ntfscut", "ntfs-4-cut-quick-scan-message");
    TfrmMain* const window = shown.window.get();
    if (!scanDriveE(*window, shots, ScanKindQuick)) std::fprintf(stderr, "kvshots: the cut card's quick scan did not end\n");
    window->pgResults->setCurrentWidget(window->tabListView);
    shots.shoot(*window, "ntfs-4-cut-quick-scan");
}

// The scans of an exFAT card that cannot run, each with its box and the box that Save shows after it.
void exfatPages(const Shots& shots, const fs::path& card) {
    CardWindow shown(shots, card, "exfat", {});
    TfrmMain* const window = shown.window.get();
    BoxShots& boxes = shown.boxes;
    const auto scanAndSave = [&](int kind, const std::string& name) {
        boxes.name = "exfat-" + name + "-message";
        if (!scanDriveE(*window, shots, kind)) std::fprintf(stderr, "kvshots: the %s did not end\n", name.c_str());
        shots.shoot(*window, "exfat-" + name);
        boxes.name = "exfat-" + name + "-save-message";
        window->btnSave->click();
        settle(*window);
    };
    scanAndSave(ScanKindDeleted, "1-deleted-file-scan");
    scanAndSave(ScanKindQuick, "2-quick-scan");
    // A program folder with every library but the signature list.
    const char* programs = std::getenv("KELVANE_PROGRAM_DIR");
    const fs::path bare = shots.work / "program";
    fs::create_directories(bare);
    if (programs != nullptr)
        for (const auto& entry : fs::directory_iterator(programs))
            if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), bare / entry.path().filename());
    const ScopedEnv programDir("KELVANE_PROGRAM_DIR", bare.string());
    scanAndSave(ScanKindDeep, "3-deep-scan-without-signature-list");
}

// A slow card listed as a drive and its reader's slow disk: the window shows at once with the disk's row,
// whose partitions join it when its read ends.
void slowDiskPages(const Shots& shots, const std::string& card, const std::string& disk) {
    ::setenv("KELVANE_DRIVES", ("E=" + card + ",removable;PhysicalDrive1=" + disk + ",removable").c_str(), 1);
    const std::unique_ptr<EngineApi> engine = makeSalvorEngine();
    auto window = std::make_unique<TfrmMain>(*engine, [](const std::u16string&, unsigned) { return 1; }, shots.options("slow"));
    window->show();
    window->btnAdvanceScanClick();
    const QList<QTreeWidgetItem*> disks = window->LVPartition->findItems("PhysicalDrive1", Qt::MatchRecursive);
    if (disks.size() == 1) window->LVPartition->setCurrentItem(disks.front());
    shots.shoot(*window, "slow-1-listed");
    waitFor([&] { return disks.size() == 1 && disks.front()->childCount() > 0; }, 60000);
    shots.shoot(*window, "slow-2-filled");
}

// An all-zero card, which holds no file system: the deleted-file scan refused on the drive page, the quick
// scan that cannot run and what Save says after it, and the deep scan that carves it and finds nothing.
void blankPages(const Shots& shots) {
    const fs::path card = shots.work / "blank.img";
    std::ofstream(card, std::ios::binary).write(std::string(8u << 20, '\0').data(), 8u << 20);
    CardWindow shown(shots, card, "blank", "blank-1-deleted-file-scan-message");
    TfrmMain* const window = shown.window.get();
    BoxShots& boxes = shown.boxes;
    window->btnScanClick();
    if (driveChosen(*window)) window->btnNextClick();
    settle(*window);
    shots.shoot(*window, "blank-1-deleted-file-scan");
    boxes.name = "blank-2-quick-scan-message";
    if (!scanDriveE(*window, shots, ScanKindQuick)) std::fprintf(stderr, "kvshots: the blank card's quick scan did not end\n");
    shots.shoot(*window, "blank-2-quick-scan");
    boxes.name = "blank-2-quick-scan-save-message";
    window->btnSave->click();
    settle(*window);
    boxes.name = "blank-3-deep-scan-message";
    if (!scanDriveE(*window, shots, ScanKindDeep)) std::fprintf(stderr, "kvshots: the blank card's deep scan did not end\n");
    shots.shoot(*window, "blank-3-deep-scan");
}

// The save-options page's Next with a folder not made yet on the card being recovered, `card` mounted at
// `mount`: the page, the save's warning over the window (answered No, its default) and the page it stays on
// (LOCALE-onto-card-*.png).
void ontoCardPages(const Shots& shots, const fs::path& card, const fs::path& mount) {
    CardWindow shown(shots, card, "onto-card", "onto-card-2-next-message");
    TfrmMain& window = *shown.window;
    window.btnScanClick();
    if (!driveChosen(window)) {
        std::fprintf(stderr, "kvshots: drive E is not listed or not ready\n");
        return;
    }
    window.btnNextClick();
    settle(window);
    window.txtSaveFolder->setText(QString::fromStdString((mount / "new" / "deeper").string()));
    shots.shoot(window, "onto-card-1-save-options");
    window.btnNextClick();
    settle(window);
    shots.shoot(window, "onto-card-3-after-no");
    if (fs::exists(mount / "new")) std::fprintf(stderr, "kvshots: Next made a folder on the card\n");
}

// The tools page with drive E the card mounted by ntfs-3g from its image: Wipe and Format are refused before
// any question, the box saying that the drive is in use and what to do (LOCALE-in-use-*.png).
void inUsePages(const Shots& shots, const fs::path& mountedCard) {
    const ScopedEnv drives("KELVANE_DRIVES", "E=" + mountedCard.string() + ",removable");
    test::FakeEngine fake;
    BoxShots boxes{shots, nullptr, "in-use-1-wipe-refused"};
    auto window = std::make_unique<TfrmMain>(fake, boxes.prompt(), shots.options("in-use"));
    boxes.window = window.get();
    window->runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    window->btnToolsClick();
    window->show();
    const int card = window->cmbCleanDrive->findData(QString('E'));
    if (card < 0) std::fprintf(stderr, "kvshots: drive E is not on the tools page\n");
    window->cmbCleanDrive->setCurrentIndex(card);
    window->btnWipeDriveClick();
    settle(*window);
    boxes.name = "in-use-2-format-refused";
    window->btnFormatDriveClick();
    settle(*window);
    if (fake.count("wipeDrive E") != 0) std::fprintf(stderr, "kvshots: the wipe of a card in use was started\n");
}

// The save-options page's Next where the mount table cannot be read: the question says that it cannot be
// told whether the folder lies on the card, over the window (LOCALE-untold-*.png).
void untoldPages(const Shots& shots, const fs::path& card) {
    const ScopedEnv drives("KELVANE_DRIVES", "E=" + card.string() + ",removable");
    test::FakeEngine fake;
    BoxShots boxes{shots, nullptr, "untold-1-next-message"};
    MainWindowOptions options = shots.options("untold");
    options.systemRoots.mountTable = (shots.work / "no-mountinfo").string();
    auto window = std::make_unique<TfrmMain>(fake, boxes.prompt(), options);
    boxes.window = window.get();
    window->show();
    window->CurrentSelectedDrive = "E:\\";
    window->ScanType = ScanKindDeleted;
    window->pgMain->setCurrentWidget(window->tabRecovery);
    window->pgRecovery->setCurrentWidget(window->tabSelectSaveFolder);
    window->btnNext->setEnabled(true);
    window->txtSaveFolder->setText(QString::fromStdString((shots.work / "untold" / "deeper").string()));
    window->btnNextClick();
    settle(*window);
    shots.shoot(*window, "untold-2-after-no");
}

// The tools page's Wipe and Format of a free card while a FUSE mount whose source names nothing is up and
// the open files of its user's programs cannot be seen (a made-up system): both refused before any question,
// the box naming the mount and why nothing else could answer (LOCALE-untold-3-*.png, LOCALE-untold-4-*.png).
void untoldWipePages(const Shots& shots, const fs::path& card) {
    const ScopedEnv drives("KELVANE_DRIVES", "E=" + card.string() + ",removable");
    kv::test::FakeSystem sys;
    sys.add("sdm", 8, 192);
    sys.mount(0, 94, "/", sys.point("memory"), "fuse", "Memory", "rw,user_id=" + std::to_string(::getuid()));
    sys.hiddenProcess(4200);
    test::FakeEngine fake;
    BoxShots boxes{shots, nullptr, "untold-3-wipe-refused"};
    MainWindowOptions options = shots.options("untold-wipe");
    options.systemRoots = sys.roots();
    auto window = std::make_unique<TfrmMain>(fake, boxes.prompt(), options);
    boxes.window = window.get();
    window->runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    window->btnToolsClick();
    window->show();
    window->cmbCleanDrive->setCurrentIndex(window->cmbCleanDrive->findData(QString('E')));
    window->btnWipeDriveClick();
    settle(*window);
    boxes.name = "untold-4-format-refused";
    window->btnFormatDriveClick();
    settle(*window);
    if (fake.count("wipeDrive E") != 0) std::fprintf(stderr, "kvshots: a wipe that could not be told was started\n");
}

// The tools page while the drive rule has not answered the Wipe yet (its mount table a FIFO nobody writes to,
// as a rule would wait on a FUSE driver that stopped): the line that says it is checking, the greyed buttons
// and the wait cursor (LOCALE-checking-1-wipe.png); then the table is given and the question follows.
void checkingWipePage(const Shots& shots, const fs::path& card) {
    const ScopedEnv drives("KELVANE_DRIVES", "E=" + card.string() + ",removable");
    kv::test::FakeSystem sys;
    sys.add("sdm", 8, 192);
    platform::SystemRoots roots = sys.roots();
    const std::string fifo = roots.mountTable + ".held";
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0) return;
    std::ifstream in(roots.mountTable);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    roots.mountTable = fifo;
    test::FakeEngine fake;
    MainWindowOptions options = shots.options("checking");
    options.systemRoots = roots;
    auto window = std::make_unique<TfrmMain>(fake, [](const std::u16string&, unsigned) { return platform::kIdNo; },
                                             options);
    window->runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    window->btnToolsClick();
    window->show();
    window->cmbCleanDrive->setCurrentIndex(window->cmbCleanDrive->findData(QString('E')));
    window->btnWipeDriveClick();
    waitFor([] { return false; }, 400);
    if (!window->driveChecking()) std::fprintf(stderr, "kvshots: the wipe's check did not wait for the held system\n");
    shots.shoot(*window, "checking-1-wipe");
    // Opened for reading and writing, the FIFO lets the waiting reader go on; it reads the table.
    const int fd = ::open(fifo.c_str(), O_RDWR);
    if (fd >= 0) {
        if (::write(fd, table.data(), table.size()) < 0) std::fprintf(stderr, "kvshots: the held table was not given\n");
        ::close(fd);
    }
    settle(*window);
    ::unlink(fifo.c_str());
}

// The format's question over the tools page, the page's line saying nothing while the user is asked
// (LOCALE-formatting-0-question.png); then the tools page while the format the user said yes to writes the
// card (the engine held there): the line that says it formats, the greyed buttons and the wait cursor
// (LOCALE-formatting-1-format.png); then it ends.
void formattingPage(const Shots& shots, const fs::path& card) {
    const ScopedEnv drives("KELVANE_DRIVES", "E=" + card.string() + ",removable");
    test::FakeEngine fake;
    std::atomic<bool> writing{false};
    std::atomic<bool> letGo{false};
    fake.whileFormatting = [&] {
        writing = true;
        while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto window = std::make_unique<TfrmMain>(fake, [](const std::u16string&, unsigned) { return platform::kIdOk; },
                                             shots.options("formatting"));
    window->runDialog = [&shots](QDialog& dialog) {
        if (!qobject_cast<TfrmFormatDrive*>(&dialog)) return int(QDialog::Rejected);
        // Shown as the program shows it, modal over the window, and answered yes once it is taken.
        QTimer::singleShot(0, &dialog, [&shots, &dialog] {
            shots.shootScreen("formatting-0-question");
            dialog.accept();
        });
        return dialog.exec();
    };
    window->btnToolsClick();
    window->show();
    window->cmbCleanDrive->setCurrentIndex(window->cmbCleanDrive->findData(QString('E')));
    window->btnFormatDriveClick();
    if (!waitFor([&] { return writing.load(); }, 10000)) std::fprintf(stderr, "kvshots: the format did not start\n");
    shots.shoot(*window, "formatting-1-format");
    letGo = true;
    settle(*window);
}

}  // namespace
}  // namespace kv::gui

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: kvshots OUTDIR CARD [NTFS_CARD [EXFAT_CARD]]\n");
        return 2;
    }
    const fs::path outDir = fs::absolute(argv[1]);
    const fs::path card = fs::absolute(argv[2]);
    std::error_code error;
    fs::create_directories(outDir, error);
    if (!fs::is_directory(outDir) || !fs::is_regular_file(card)) {
        std::fprintf(stderr, "kvshots: %s is no folder or %s no image file\n", outDir.c_str(), card.c_str());
        return 2;
    }
    const char* locale = std::getenv("KV_SCREENSHOT_LOCALE");
    const std::string localeName = locale ? locale : "en_US.UTF-8";

    kv::gui::Shots shots;
    shots.work = fs::temp_directory_path() / ("kvshots_" + std::to_string(::getpid()));
    fs::create_directories(shots.work / "out");
    shots.prefix = (outDir / (localeName.substr(0, 5) + "-")).string();
    shots.locale = {localeName, localeName};
    ::setenv("KELVANE_DRIVES", ("E=" + card.string() + ",removable").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", shots.work.c_str(), 1);

    QApplication app(argc, argv);
    kv::gui::wizardPages(shots);
    const int status = kv::gui::cardPages(shots);
    kv::gui::toolsPages(shots);
    kv::gui::searchPages(shots);
    int more = 0;
    if (argc > 3 && argv[3][0] != '\0') {
        more |= kv::gui::ntfsPages(shots, fs::absolute(argv[3]));
        kv::gui::ntfsCutPages(shots, fs::absolute(argv[3]));
    }
    if (argc > 4) kv::gui::exfatPages(shots, fs::absolute(argv[4]));
    const char* slowCard = std::getenv("KV_SCREENSHOT_SLOW_CARD");
    const char* slowDisk = std::getenv("KV_SCREENSHOT_SLOW_DISK");
    if (slowCard != nullptr && slowDisk != nullptr) kv::gui::slowDiskPages(shots, slowCard, slowDisk);
    kv::gui::blankPages(shots);
    const char* mountedCard = std::getenv("KV_SCREENSHOT_MOUNTED_CARD");
    const char* cardMount = std::getenv("KV_SCREENSHOT_CARD_MOUNT");
    if (mountedCard != nullptr && cardMount != nullptr) {
        kv::gui::ontoCardPages(shots, mountedCard, cardMount);
        kv::gui::inUsePages(shots, mountedCard);
    }
    kv::gui::untoldPages(shots, card);
    kv::gui::untoldWipePages(shots, card);
    kv::gui::checkingWipePage(shots, card);
    kv::gui::formattingPage(shots, card);
    fs::remove_all(shots.work, error);
    return status != 0 ? status : more;
}
