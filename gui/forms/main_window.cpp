// The main window: its controls, the captions the language tables write, start-up, the menu and exit.
#include "forms/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "forms/form_helpers.h"
#include "forms/picture_button.h"
#include "forms/small_dialogs.h"
#include "forms/save_job.h"
#include "forms/scan_math.h"
#include "platform/library.h"
#include "platform/system.h"

namespace kv::gui {
namespace {

// The media-details rows: caption label and value label names, in row order.
constexpr std::array<const char*, 11> kMediaCaptionNames{"RzLabel6", "RzLabel7", "RzLabel3", "RzLabel22",
                                                         "RzLabel25", "RzLabel8", "RzLabel9", "RzLabel10",
                                                         "RzLabel16", "RzLabel29", "RzLabel30"};
// Index i here pairs with index i of kMediaCaptionNames. buildDrivePage loops over mediaCaption's
// size and indexes both arrays with it, so all four must keep the same length and order.
constexpr std::array<const char*, 11> kMediaValueNames{
    "lblStatus", "lblMedia", "lblVolName", "lblDriveType", "lblSerialNumber", "lblSectorsPerCluster",
    "lblBytesPerSector", "lblNumberOfFreeClusters", "lblTotalNumberOfClusters", "lblDiskFreeSpace",
    "lblTotalDiskSpace"};

const char* const kHomePage = "https://kelvane.org/";

// Builds a bold title two points larger than the label's default font, dark blue and word-wrapped.
// It starts with no text, and setCaption fills it later by its object name.
QLabel* heading(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 2);
    label->setFont(font);
    label->setStyleSheet("color: #1f3f7a;");
    label->setWordWrap(true);
    return label;
}

QString toQt(const std::u16string& text) { return QString::fromStdU16String(text); }

QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// showOnDesktop tries this first. A false answer from Qt, meaning no handler opened the file,
// makes it go on to xdgOpen.
bool desktopHandler(const std::string& path) { return QDesktopServices::openUrl(fileUrl(path)); }

// Without a desktop session Qt finds no handler of its own; xdg-open asks the desktop's settings. The
// path is one argument: nothing in it is read by a shell.
bool xdgOpen(const std::string& path) { return QProcess::startDetached("xdg-open", {fileUrl(path).toString()}); }

}  // namespace

// Builds the whole widget tree before InitMainWindow loads the language tables. The tables reach
// controls through findChild by object name, so every named control must exist before that call.
// startDesktopHandler and startXdgOpen are held as members, and showOnDesktop skips one that is
// empty.
TfrmMain::TfrmMain(EngineApi& engine, lang::PromptService prompt, MainWindowOptions options)
    : startDesktopHandler(desktopHandler), startXdgOpen(xdgOpen), engine_(engine), prompt_(std::move(prompt)),
      options_(std::move(options)), bridge_(std::make_unique<EngineBridge>()) {
    setObjectName("frmMain");
    // Each drive's reading comes back to this thread as a queued call; one still running when the window
    // closes finds the reader gone and delivers nothing.
    const DriveReader::Post post = [this](std::function<void()> call) {
        // The window is the context object, so the call runs later on the window's own thread.
        // Reader results therefore never touch widgets from the reader's thread.
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    // Both readers share the same post. Drives come back by path to driveReadArrived and disks by
    // name to diskReadArrived.
    driveReader_ = std::make_unique<DriveReader>(options_.readDrive, post,
                                                 [this](const std::string& path) { driveReadArrived(path); });
    diskReader_ = std::make_unique<DriveReader>(options_.readDisk, post,
                                                [this](const std::string& name) { diskReadArrived(name); });
    driveCheck_ = std::make_unique<DriveCheck>(post);
    setWindowTitle(QApplication::applicationName());
    // This is only a floor while the pages are built; it is raised again at the end once the
    // captions are known.
    setMinimumSize(820, 580);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header panel: the product's banner, the help picture with its menu, and the hidden trace memo.
    auto* panelHead = named<QWidget>(this, "panelHead");
    panelHead->setAutoFillBackground(true);
    // The id selector keeps the gradient on the panel itself, so the labels and the help button
    // inside it do not inherit it.
    panelHead->setStyleSheet("#panelHead { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #17366b, stop:1 #3f78c8); }");
    auto* head = new QHBoxLayout(panelHead);
    head->setContentsMargins(16, 10, 12, 10);
    auto* Image1 = named<QLabel>(panelHead, "Image1");
    Image1->setText("Kelvane");
    Image1->setStyleSheet("color: white; font-size: 22pt; font-weight: bold;");
    auto* Image3 = named<QLabel>(panelHead, "Image3");
    Image3->setText("Digital Photo and Data Recovery");
    Image3->setStyleSheet("color: #dce8ff; font-size: 11pt;");
    head->addWidget(Image1);
    head->addSpacing(12);
    // A stretch of 1 on the subtitle pushes the help button, added after it, to the right edge of
    // the header.
    head->addWidget(Image3, 1);
    img = named<QToolButton>(panelHead, "img");
    img->setText("?");
    img->setToolTip("Help");
    img->setStyleSheet("QToolButton { color: white; font-weight: bold; font-size: 14pt; border: 1px solid white; border-radius: 12px; min-width: 24px; min-height: 24px; }");
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction* homePage = PopupMenu1->addAction("Home Page");
    QAction* help = PopupMenu1->addAction("Kelvane Help");
    QAction* liveUpdate = PopupMenu1->addAction("Live Update ...");
    liveUpdate->setVisible(false);
    QAction* about = PopupMenu1->addAction("About Kelvane");
    connect(homePage, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
    connect(help, &QAction::triggered, this, &TfrmMain::Help1Click);
    connect(about, &QAction::triggered, this, [this] {
        // The dialog is built on the stack for each click from the tables as they are at that
        // moment. It is given the version file's path in the program's folder.
        TfrmAbout frmAbout(tables_, platform::programDir() + "/kelvane.version", this);
        runDialog(frmAbout);
    });
    // The menu opens at the mouse position rather than under the button.
    connect(img, &QToolButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    head->addWidget(img);
    mmoStatus = named<QPlainTextEdit>(panelHead, "mmoStatus");
    // trace() keeps appending to the memo while it is hidden.
    mmoStatus->setVisible(false);
    root->addWidget(panelHead);

    pgMain = named<QStackedWidget>(this, "pgMain");
    root->addWidget(pgMain, 1);
    // Each builder adds its page to pgMain in this order. pgRecovery, which the loop below
    // connects to, exists only after buildRecoveryPage.
    buildMenuPage();
    buildRecoveryPage();
    buildToolsPage();
    // A check of the drive rule belongs to the page that shows it: leaving the page drops its answer.
    for (QStackedWidget* pages : {pgMain, pgRecovery})
        connect(pages, &QStackedWidget::currentChanged, this, [this] {
            // A check survives a page change while a format runs. Otherwise it is dropped once its
            // page is no longer visible inside the window, whether its own stack or pgMain moved
            // away.
            if (driveCheck_->running() && !formatting_ && driveCheckPage_ && !driveCheckPage_->isVisibleTo(this))
                abandonDriveCheck();
        });

    // Both timers are only set up here. They run at 100 ms and 1 s once started.
    TimeScanningProgress.setInterval(100);
    timeProgress.setInterval(1000);
    connect(&TimeScanningProgress, &QTimer::timeout, this, &TfrmMain::TimeScanningProgressTimer);
    connect(&timeProgress, &QTimer::timeout, this, &TfrmMain::timeProgressTimer);
    // The engine signals are wired before InitMainWindow starts enumerating drives.
    connectBridge();
    InitMainWindow();
    // The window opens as wide as its pages need in the language chosen; wrapping texts may ask for more
    // height than they need, so the height is the pages' least one.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(820, 580)));
    // The width comes from the hint and the height starts at 640, then both are raised to the
    // minimum. For example, a hint 900 wide with a minimum of 820x700 opens at 900x700.
    resize(QSize(sizeHint().width(), 640).expandedTo(minimumSize()));
}

TfrmMain::~TfrmMain() {
    driveReader_.reset();  // a read that ends from now on delivers nothing
    diskReader_.reset();
    endFormatAsks();       // a format asking from its thread is answered no,
    driveCheck_.reset();   // and its end is waited for; a check of the drive rule delivers nothing
    // The workers copy from the window's results: they end before the window does.
    if (saveJob_) saveJob_->cancel();
    if (previewJob_) previewJob_->cancel();
    saveJob_.reset();
    previewJob_.reset();
    endPreview();
}

void TfrmMain::buildMenuPage() {
    // The left column holds the painted menu buttons under two headings. The right column holds
    // the description box, which paintMenuButtons' hover handlers fill.
    tabMenu = named<QWidget>(pgMain, "tabMenu");
    auto* layout = new QHBoxLayout(tabMenu);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    auto* RzLabel43 = heading(tabMenu, "RzLabel43");
    buttons->addWidget(RzLabel43);
    // These hints are English defaults. setHint replaces any of them that a language table names.
    const auto add = [&](TEzRgnBtn*& button, const char* name, const char* hint) {
        button = named<TEzRgnBtn>(tabMenu, name);
        button->setToolTip(hint);
        buttons->addWidget(button);
    };
    add(btnScan, "btnScan", "Scan for Deleted File(s).");
    add(btnAdvanceScan, "btnAdvanceScan", "RAW or Formatted File Search.");
    auto* RzLabel45 = heading(tabMenu, "RzLabel45");
    buttons->addSpacing(8);
    buttons->addWidget(RzLabel45);
    add(btnTools, "btnTools", "Application Tools.");
    add(EzRgnBtn2, "EzRgnBtn2", "Help.");
    add(btnExit, "btnExit", "Exit Program.");
    buttons->addStretch(1);
    // Three buttons that are never shown; the scan code enables and disables them.
    for (auto [button, name] : {std::pair{&btnExitProgram, "btnExitProgram"}, {&btnHelp, "btnHelp"}, {&btnLiveUpdate, "btnLiveUpdate"}}) {
        *button = named<TEzRgnBtn>(tabMenu, name);
        (*button)->setVisible(false);
    }
    layout->addLayout(buttons);
    layout->addSpacing(24);

    auto* right = new QVBoxLayout;
    auto* RzLabel44 = heading(tabMenu, "RzLabel44");
    right->addWidget(RzLabel44);
    lblDescriptions = named<QLabel>(tabMenu, "lblDescriptions");
    lblDescriptions->setWordWrap(true);
    lblDescriptions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescriptions->setMinimumWidth(300);
    lblDescriptions->setStyleSheet("QLabel { background: #f3f6fb; border: 1px solid #c9d4e5; padding: 10px; font-size: 11pt; }");
    right->addWidget(lblDescriptions, 1);
    lblRunningOn = named<QLabel>(tabMenu, "lblRunningOn");
    right->addWidget(lblRunningOn);
    layout->addLayout(right, 1);
    pgMain->addWidget(tabMenu);

    connect(btnScan, &TEzRgnBtn::clicked, this, &TfrmMain::btnScanClick);
    connect(btnAdvanceScan, &TEzRgnBtn::clicked, this, &TfrmMain::btnAdvanceScanClick);
    connect(btnTools, &TEzRgnBtn::clicked, this, &TfrmMain::btnToolsClick);
    connect(EzRgnBtn2, &TEzRgnBtn::clicked, this, &TfrmMain::Help1Click);
    connect(btnExit, &TEzRgnBtn::clicked, this, &TfrmMain::btnExitClick);
    // Even this hidden button goes through close(), so closeEvent's checks still apply.
    connect(btnExitProgram, &TEzRgnBtn::clicked, this, [this] { close(); });
}

void TfrmMain::buildRecoveryPage() {
    // There are three sub-pages, in the order drive, save folder and progress. The Back/Next bar
    // below them is shared by all three.
    tabRecovery = named<QWidget>(pgMain, "tabRecovery");
    auto* layout = new QVBoxLayout(tabRecovery);
    layout->setContentsMargins(16, 12, 16, 12);
    pgRecovery = named<QStackedWidget>(tabRecovery, "pgRecovery");
    tabSelectDrive = named<QWidget>(pgRecovery, "tabSelectDrive");
    tabSelectSaveFolder = named<QWidget>(pgRecovery, "tabSelectSaveFolder");
    tabRecoverProgress = named<QWidget>(pgRecovery, "tabRecoverProgress");
    buildDrivePage(tabSelectDrive);
    buildSaveFolderPage(tabSelectSaveFolder);
    buildProgressPage(tabRecoverProgress);
    pgRecovery->addWidget(tabSelectDrive);
    pgRecovery->addWidget(tabSelectSaveFolder);
    pgRecovery->addWidget(tabRecoverProgress);
    layout->addWidget(pgRecovery, 1);

    auto* bar = new QHBoxLayout;
    // showDriveCheck writes its status here for every page other than tabTools.
    lblDriveCheck = named<QLabel>(tabRecovery, "lblDriveCheck");
    lblDriveCheck->setVisible(false);
    bar->addWidget(lblDriveCheck);
    bar->addStretch(1);
    btnBack = named<QPushButton>(tabRecovery, "btnBack");
    // This is an English default; setButtonCaptions replaces it with the g_Home text.
    btnBack->setText("Home");
    btnNext = named<QPushButton>(tabRecovery, "btnNext");
    btnNext->setText("Next");
    btnBack->setMinimumWidth(110);
    btnNext->setMinimumWidth(110);
    bar->addWidget(btnBack);
    bar->addWidget(btnNext);
    layout->addLayout(bar);
    pgMain->addWidget(tabRecovery);
    connect(btnBack, &QPushButton::clicked, this, &TfrmMain::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
}

void TfrmMain::buildDrivePage(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(heading(page, "lbSelectDrive"));
    LVDrives = named<QTreeWidget>(page, "LVDrives");
    LVDrives->setColumnCount(2);
    LVDrives->setRootIsDecorated(false);
    LVDrives->setHeaderLabels({"Ready Drive(s) for scanning", "Device or image"});
    // InitMainWindow shows LVDrives and hides this list, so only one of the two is visible at
    // start.
    LVPartition = named<QTreeWidget>(page, "LVPartition");
    LVPartition->setColumnCount(2);
    LVPartition->setHeaderHidden(true);
    left->addWidget(LVDrives, 1);
    left->addWidget(LVPartition, 1);
    grpTabSequence = named<QGroupBox>(page, "grpTabSequence");
    grpTabSequence->setTitle("Recovery Method");
    auto* methods = new QVBoxLayout(grpTabSequence);
    rbQuickScan = named<QRadioButton>(grpTabSequence, "rbQuickScan");
    rbQuickScan->setText("Quick Scan");
    rbQuickScan->setChecked(true);
    rbDeepScan = named<QRadioButton>(grpTabSequence, "rbDeepScan");
    rbDeepScan->setText("Deep Scan");
    methods->addWidget(rbQuickScan);
    methods->addWidget(rbDeepScan);
    left->addWidget(grpTabSequence);
    btnRefreshDrive = named<QPushButton>(page, "btnRefreshDrive");
    btnRefreshDrive->setText("Refresh");
    left->addWidget(btnRefreshDrive, 0, Qt::AlignLeft);
    layout->addLayout(left, 3);

    auto* panelStatus = named<QWidget>(page, "panelStatus");
    panelStatus->setStyleSheet("#panelStatus { background: #f3f6fb; border: 1px solid #c9d4e5; }");
    auto* details = new QVBoxLayout(panelStatus);
    details->addWidget(heading(panelStatus, "lbMediaDetails"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    // Values come from the medium (a label may hold anything): plain text only.
    const auto addRow = [&](QLabel*& caption, QLabel*& value, const char* captionName, const char* valueName, int at) {
        caption = named<QLabel>(panelStatus, captionName);
        caption->setWordWrap(true);
        value = named<QLabel>(panelStatus, valueName);
        // Plain text keeps a volume label such as "<b>x" from being read as markup.
        value->setTextFormat(Qt::PlainText);
        value->setStyleSheet("color: #1a4fd0;");
        value->setText("-");
        value->setWordWrap(true);
        grid->addWidget(caption, at, 0, Qt::AlignTop);
        grid->addWidget(value, at, 1, Qt::AlignTop);
    };
    // The device row stands below the media type, so the letter is never the only name shown.
    for (size_t row = 0; row < mediaCaption.size(); ++row)
        addRow(mediaCaption[row], mediaValue[row], kMediaCaptionNames[row], kMediaValueNames[row],
               static_cast<int>(row < 2 ? row : row + 1));
    addRow(lblDeviceCaption, lblDevice, "lbDeviceCaption", "lblDevice", 2);
    lblDeviceCaption->setVisible(false);
    lblDevice->setVisible(false);
    // This is an English default for the first caption, RzLabel6, until a table writes it.
    mediaCaption[0]->setText("Media");
    details->addLayout(grid);
    details->addStretch(1);
    layout->addWidget(panelStatus, 2);

    connect(LVDrives, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::LVDrivesSelectItem);
    // currentItemChanged passes the new current item. That item may be null when the list is
    // cleared.
    connect(LVPartition, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { ItemChanging(node); });
    connect(btnRefreshDrive, &QPushButton::clicked, this, &TfrmMain::btnRefreshDriveClick);
}

void TfrmMain::buildSaveFolderPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "RzLabel28"));
    auto* RzLabel15 = named<QLabel>(page, "RzLabel15");
    RzLabel15->setWordWrap(true);
    layout->addWidget(RzLabel15);
    auto* row = new QHBoxLayout;
    txtSaveFolder = named<QLineEdit>(page, "txtSaveFolder");
    btnSelectFolder = named<QToolButton>(page, "btnSelectFolder");
    btnSelectFolder->setText("...");
    row->addWidget(txtSaveFolder, 1);
    row->addWidget(btnSelectFolder);
    layout->addLayout(row);
    // Settings the file fills but the page never shows.
    txtPrefix = named<QLineEdit>(page, "txtPrefix");
    txtPrefix->setText("Recovered_");
    txtPrefix->setVisible(false);
    ckbFilter = named<QCheckBox>(page, "ckbFilter");
    ckbFilter->setText("Filter");
    ckbFilter->setVisible(false);
    cklFileFilter = named<QListWidget>(page, "cklFileFilter");
    // LoadIni sets each entry's check from settings.fileFilter at the same index, so this order is
    // the index order.
    for (const char* item : {"EXE (Window Application)", "JPEG (JPEG Image)", "GIF (GIF Image)", "AVI (Media File)", "BMP (Bitmap Image)"}) {
        auto* entry = new QListWidgetItem(item, cklFileFilter);
        entry->setCheckState(Qt::Unchecked);
    }
    cklFileFilter->setVisible(false);
    layout->addStretch(1);
    // With the box unchecked the list is greyed out.
    connect(ckbFilter, &QCheckBox::toggled, cklFileFilter, &QWidget::setEnabled);
    connect(btnSelectFolder, &QToolButton::clicked, this, &TfrmMain::RzBitBtn1Click);
}

void TfrmMain::buildProgressPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    RzLabel36 = heading(page, "RzLabel36");
    layout->addWidget(RzLabel36);
    auto* split = new QHBoxLayout;

    // The result views (results_page.cpp).
    pgResults = named<QTabWidget>(page, "pgResults");
    tabTreeView = named<QWidget>(pgResults, "tabTreeView");
    tabListView = named<QWidget>(pgResults, "tabListView");
    // The result tabs must exist before buildResultViews fills them.
    buildResultViews();
    auto* results = new QVBoxLayout;
    pgResults->setMinimumWidth(280);  // room for the names beside the detail pages
    results->addWidget(pgResults, 1);
    auto* resultBar = new QHBoxLayout;
    chkSelectAll = named<QCheckBox>(page, "chkSelectAll");
    RzBitBtn3 = named<QPushButton>(page, "RzBitBtn3");
    RzBitBtn3->setText("Search");
    btnSave = named<QPushButton>(page, "btnSave");
    btnSave->setText("Save");
    btnOpenRecoveredFolder = named<QPushButton>(page, "btnOpenRecoveredFolder");
    btnOpenRecoveredFolder->setText("Browse");
    resultBar->addWidget(chkSelectAll, 1);
    resultBar->addWidget(RzBitBtn3);
    resultBar->addWidget(btnSave);
    resultBar->addWidget(btnOpenRecoveredFolder);
    results->addLayout(resultBar);
    split->addLayout(results, 1);

    pgDetail = named<QTabWidget>(page, "pgDetail");
    tabStatus = named<QWidget>(pgDetail, "tabStatus");
    auto* status = new QVBoxLayout(tabStatus);
    status->addWidget(heading(tabStatus, "RzLabel21"));
    lblStatus1 = named<QLabel>(tabStatus, "lblStatus1");
    lblStatus1->setWordWrap(true);
    ScanningProgress = named<QProgressBar>(tabStatus, "ScanningProgress");
    ScanningProgress->setRange(0, 100);
    Label2 = named<QLabel>(tabStatus, "Label2");
    Label3 = named<QLabel>(tabStatus, "Label3");
    Label4 = named<QLabel>(tabStatus, "Label4");
    for (QLabel* label : {Label2, Label3, Label4}) label->setWordWrap(true);
    StatusMemo = named<QLineEdit>(tabStatus, "StatusMemo");
    StatusMemo->setReadOnly(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblStatus1, ScanningProgress, Label2, Label3, Label4, StatusMemo}) status->addWidget(w);
    auto* after = new QFormLayout;
    RzLabel12 = named<QLabel>(tabStatus, "RzLabel12");
    RzLabel13 = named<QLabel>(tabStatus, "RzLabel13");
    RzLabel14 = named<QLabel>(tabStatus, "RzLabel14");
    lblFileFound = named<QLabel>(tabStatus, "lblFileFound");
    lblCompletedSave = named<QLabel>(tabStatus, "lblCompletedSave");
    lblFailedSave = named<QLabel>(tabStatus, "lblFailedSave");
    after->addRow(RzLabel12, lblFileFound);
    after->addRow(RzLabel13, lblCompletedSave);
    after->addRow(RzLabel14, lblFailedSave);
    status->addLayout(after);
    status->addStretch(1);
    auto* controls = new QHBoxLayout;
    btnPause = named<QPushButton>(tabStatus, "btnPause");
    btnPause->setText("Pause");
    btnResume = named<QPushButton>(tabStatus, "btnResume");
    btnResume->setText("Resume");
    btnStop = named<QPushButton>(tabStatus, "btnStop");
    btnStop->setText("Stop");
    controls->addWidget(btnPause);
    controls->addWidget(btnResume);
    controls->addWidget(btnStop);
    status->addLayout(controls);
    for (QWidget* w : std::initializer_list<QWidget*>{RzLabel12, RzLabel13, RzLabel14, lblFileFound, lblCompletedSave, lblFailedSave, btnPause, btnResume, btnStop})
        w->setVisible(false);
    // Status must be tab 0. setButtonCaptions sets the text of index 0, and buildDetailPages adds
    // its tabs after this one.
    pgDetail->addTab(tabStatus, "Status");
    buildDetailPages();
    pgDetail->setMinimumWidth(300);
    split->addWidget(pgDetail, 1);
    layout->addLayout(split, 1);

    connect(btnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);
    connect(btnPause, &QPushButton::clicked, this, &TfrmMain::btnPauseClick);
    connect(btnResume, &QPushButton::clicked, this, &TfrmMain::btnResumeClick);
    connect(btnOpenRecoveredFolder, &QPushButton::clicked, this, &TfrmMain::btnOpenRecoveredFolderClick);
}

// ---- CaptionTarget: the language tables write through the controls' object names ----

void TfrmMain::setCaption(std::string_view control, const std::u16string& value) {
    const QString text = toQt(value);
    // The window itself has no matching child, so its name is caught here and sets the title.
    if (control == lang::kMainWindow) {
        setWindowTitle(text);
        return;
    }
    // findChild searches the whole child tree and returns one match, so object names must stay
    // unique. A name with no widget, or a widget that is not a label, button or group box, changes
    // nothing.
    QWidget* widget = findChild<QWidget*>(QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size())));
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
}

void TfrmMain::setHint(std::string_view control, const std::u16string& value) {
    if (QWidget* widget = findChild<QWidget*>(QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size())))) {
        widget->setToolTip(toQt(value));
        // Tab sheets show their hint on the tab.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr)) {
            const int index = tabs->indexOf(widget);
            if (index >= 0) tabs->setTabToolTip(index, toQt(value));
        }
    }
}

void TfrmMain::setShowHint(std::string_view, bool) {}  // tool tips show wherever a hint is set

void TfrmMain::setColumnCaption(std::string_view control, int column, const std::u16string& value) {
    // This also writes to trees whose header is hidden, such as LVPartition.
    if (auto* tree = findChild<QTreeWidget*>(QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()))))
        tree->headerItem()->setText(column, toQt(value));
}

// Fonts: the system's font configuration supplies glyphs of every script, so a character set needs no
// font of its own here.
void TfrmMain::setFontCharset(std::string_view, int32_t) {}
void TfrmMain::setHintWindowClass(lang::HintWindowClass) {}

std::u16string TfrmMain::text(const lang::LangTable& table, bool convert) const {
    return lang::LocalizedText(tables_, table, convert);
}

// Same as text(), converted to a QString for the widgets.
QString TfrmMain::qtext(const lang::LangTable& table, bool convert) const { return toQt(text(table, convert)); }

int TfrmMain::prompt(const lang::LangTable& table, unsigned flags) {
    return lang::ShowLocalizedMessage(tables_, table, flags, prompt_);
}

// Every "%1" in the message is replaced. For example, "Cannot open %1" with "/a" gives "Cannot
// open /a".
QString TfrmMain::messageWith(const lang::LangTable& table, const QString& value) const {
    return toQt(lang::LocalizedMessageText(tables_, table)).replace("%1", value);
}

int TfrmMain::promptWith(const lang::LangTable& table, const QString& value, unsigned flags) {
    return prompt_ ? prompt_(messageWith(table, value).toStdU16String(), flags) : 0;  // no service: no box, no answer
}

void TfrmMain::trace(const char* step) {
    // The step text follows the time with nothing in between, so a step brings its own separator.
    mmoStatus->appendPlainText(QTime::currentTime().toString("HH:mm:ss") + QString::fromLatin1(step));
}

// ---- start-up ----

void TfrmMain::InitMainWindow() {
    m_iStopClicked = 0;
    // The tables are loaded first. This window is their CaptionTarget, and every step below reads
    // tables_ or the captions they wrote.
    if (options_.useEnvironmentLocale) tables_.LoadStrings(*this);
    else tables_.LoadStrings(*this, options_.locale);
    setNumberLanguage(tables_.g_iLangID);
    paintMenuButtons();
    setButtonCaptions();
    SpecificationDescriptions();
    pgRecovery->setCurrentWidget(tabSelectDrive);
    pgMain->setCurrentWidget(tabMenu);

    // Physical drives are enumerated before the list is filled. The logical tree starts from an
    // empty LPhyList.
    EnumPhysicalDrives();
    NormalScanMode = 0;
    LVDrives->setVisible(true);
    LVPartition->setVisible(false);
    FillDriveList();
    LPhyList.clear();
    FillLogicalDriveTree();  // each disk's partitions join it as the disk's reading arrives
    // This runs last, so stored settings override the defaults set while building, such as the
    // "Recovered_" prefix.
    LoadIni();
}

// The push buttons and the tools page show their table's text: these controls carried pictures with a
// hint, and a text button says in words what the picture said.
void TfrmMain::setButtonCaptions() {
    // This needs all three builders to have run: btnHomeFromTool and chkSecureDelete come from
    // buildToolsPage.
    const std::array<std::pair<QAbstractButton*, const lang::LangTable*>, 11> buttons{{
        {btnRefreshDrive, &tables_.g_Refresh}, {btnNext, &tables_.g_Next}, {btnBack, &tables_.g_Home},
        {RzBitBtn3, &tables_.g_Search}, {btnSave, &tables_.g_Save}, {btnOpenRecoveredFolder, &tables_.g_Browse},
        {btnPause, &tables_.g_Pause}, {btnResume, &tables_.g_Resume}, {btnStop, &tables_.g_Stop},
        {btnHomeFromTool, &tables_.g_Home},
        {chkSecureDelete, &tables_.g_EnableSecureDelete}}};
    for (const auto& [button, table] : buttons) button->setText(qtext(*table, true));
    setToolsCaptions();
    pgDetail->setTabText(0, qtext(tables_.g_Scanningstatus, true));
    setResultCaptions();
}

void TfrmMain::paintMenuButtons() {
    const QSize size(300, 54);
    const auto paint = [&](TEzRgnBtn* button, const lang::LangTable& table, const QColor& face) {
        // Each caption is drawn into the pictures themselves, so every state picture carries the
        // table's text.
        const ButtonPictures pictures = drawButtonPictures(qtext(table), size, face);
        button->setPicIdle(pictures.idle);
        button->setPicUp(pictures.up);
        button->setPicDown(pictures.down);
        button->setPicDsbld(pictures.disabled);
        button->setPaintMode(TEzRgnBtn::pmTransparent);  // the rounded face without its white corners
    };
    paint(btnScan, tables_.g_ScanforDeletedFiles, QColor(0x2d, 0x6c, 0xc0));
    paint(btnAdvanceScan, tables_.g_RAWorFormattedFileSearch, QColor(0x2d, 0x6c, 0xc0));
    paint(btnTools, tables_.g_ApplicationTools, QColor(0x3b, 0x8a, 0x5a));
    paint(EzRgnBtn2, tables_.g_Help, QColor(0x3b, 0x8a, 0x5a));
    paint(btnExit, tables_.g_ExitProgram, QColor(0xa0, 0x3a, 0x3a));

    // Hovering a menu button shows its description.
    const std::array<std::pair<TEzRgnBtn*, const lang::LangTable*>, 5> descriptions{{
        {btnScan, &tables_.g_ScanOption}, {btnAdvanceScan, &tables_.g_AdvScanOption}, {btnTools, &tables_.g_UtilitiesOption},
        {EzRgnBtn2, &tables_.g_HelpforusingKelvane}, {btnExit, &tables_.g_ExitProgram}}};
    for (const auto& [button, table] : descriptions) {
        // Any earlier hover handler to this window is removed first, so calling this again does
        // not stack handlers.
        disconnect(button, &TEzRgnBtn::mouseEntered, this, nullptr);
        // Captured as a copy: clang before 16 cannot capture a structured binding.
        connect(button, &TEzRgnBtn::mouseEntered, this, [this, text = table] {
            lang::SetLanguageCharset(tables_, *this, "lblDescriptions");
            lblDescriptions->setText(qtext(*text, true));
        });
    }
}

void TfrmMain::SpecificationDescriptions() {
    lblDescriptions->setText(qtext(tables_.g_ScanOption, true));
    // The stored switch and pass count go into the tools page without raising the change handlers; when
    // the switch is on, secure delete is applied once, with the stored count.
    const int enabled = engine_.readFromRegistry();
    int passes = engine_.readNoPasses();
    // Out-of-range counts fall back to one pass. For example, 0 or 300 becomes 1, and 7 stays 7.
    if (passes < 1 || passes > 255) passes = 1;
    {
        // The blockers end at the closing brace, so the handlers react again to later edits by the
        // user.
        const QSignalBlocker blockCheck(chkSecureDelete);
        const QSignalBlocker blockPasses(txtPasses);
        chkSecureDelete->setChecked(enabled == 1);
        txtPasses->setValue(passes);
    }
    if (enabled == 1) engine_.secureDelete(1, passes);
}

void TfrmMain::LoadIni() {
    // Without a path in the options, the settings file sits in the program's folder.
    const std::string path = options_.settingsPath.empty() ? settingsFilePath(platform::programDir(), "kelvane")
                                                           : options_.settingsPath;
    settings = loadSaveSettings(path);
    txtSaveFolder->setText(QString::fromStdString(settings.saveFolder));
    txtPrefix->setText(QString::fromStdString(settings.prefix));
    ckbFilter->setChecked(settings.filter);
    for (int i = 0; i < cklFileFilter->count(); ++i)
        cklFileFilter->item(i)->setCheckState(settings.fileFilter[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    // setChecked emits toggled only when the state changes. When the stored value matches the
    // start state, the list's enabled state would not follow without this line.
    cklFileFilter->setEnabled(settings.filter);
}

// ---- help and the desktop ----

std::string TfrmMain::helpPagePath() { return platform::programDir() + "/html/index.html"; }

// The help is a page of our own beside the program, shown by the desktop's web browser.
void TfrmMain::Help1Click() {
    const std::string page = helpPagePath();
    // A missing page is reported with its path and no open is tried. Only an existing regular file
    // goes to showOnDesktop, which has its own failure message.
    if (!std::filesystem::is_regular_file(page))
        promptWith(tables_.g_Thehelppagecouldnotbefound, QString::fromStdString(page), platform::kMbOk | platform::kMbIconWarning);
    else
        showOnDesktop(page, tables_.g_Thehelppagecouldnotbeopened);
}

void TfrmMain::showOnDesktop(const std::string& path, const lang::LangTable& notShown) {
    // The launchers are tried in order, and the first that reports success ends the search. An
    // empty one is skipped. The warning shows only when none succeeds.
    for (const auto* start : {&startDesktopHandler, &startXdgOpen})
        if (*start && (*start)(path)) return;
    promptWith(notShown, QString::fromStdString(path), platform::kMbOk | platform::kMbIconWarning);
}

// ---- the save-folder picker ----

// Shown until a folder is chosen: OK without one says so and shows the picker again; Cancel leaves the
// save folder as it was. Answers the folder chosen, or an empty text for Cancel.
std::string TfrmMain::RzBitBtn1Click() {
    for (;;) {
        // The dialog is rebuilt on each pass and given the window's save-folder field.
        TfrmSelectFolder frmSelectFolder(tables_, *txtSaveFolder, this);
        if (runDialog(frmSelectFolder) != QDialog::Accepted) return {};
        // Surrounding spaces are dropped, so an answer of only spaces counts as empty and shows
        // the picker again.
        const QString chosen = frmSelectFolder.txtSaveFolder->text().trimmed();
        if (!chosen.isEmpty()) return chosen.toStdString();
        prompt(tables_.g_Pleaseselect, platform::kMbOk);
    }
}

// ---- menu and exit ----

void TfrmMain::btnExitClick() { close(); }

void TfrmMain::writeSecureDeleteState() {
    // Each call releases one array; the carving and the deleted-file arrays may both be held.
    for (int i = 0; i < 4 && engine_.freeMemory() == 1; ++i) {
    }
    // The switch is stored as 1 or 0, the same values SpecificationDescriptions compares with 1 at
    // start-up.
    engine_.writeToRegistry(chkSecureDelete->isChecked() ? 1 : 0);
    engine_.writeNoPasses(txtPasses->value(), 0);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Close is greyed while a save runs (Cancel ends it first) and while a wipe or a format runs, which
    // cannot be stopped half-way.
    if (m_iSaveProgress == 1 || wipeRunning || formatting_) {
        event->ignore();
        return;
    }
    // The stop sequence runs once. waitForJobEnd spins an event loop, so another close can arrive
    // during the wait, and that close is then just accepted.
    if (!closing_) {
        closing_ = true;
        abandonDriveCheck();  // what it would answer is no longer asked for
        TimeScanningProgress.stop();
        timeProgress.stop();
        if (jobActive) {
            // A running job is told to stop, and its end is awaited before its arrays are released.
            engine_.cancelEvent();
            // A quick scan is also paused on the selected drive's letter.
            if (IsProcess == ScanKindQuick) engine_.pauseQuickScan(driveLetter(), 2);
            // The wait is at most five seconds.
            waitForJobEnd(5000);
        }
        // This runs after the wait, because it releases the engine's arrays.
        writeSecureDeleteState();
    }
    event->accept();
}

void TfrmMain::showDriveCheck(QWidget* page, const lang::LangTable* status, std::vector<QWidget*> disable) {
    driveCheckPage_ = page;
    // The wait cursor stays on the page until endDriveCheck unsets it.
    page->setCursor(Qt::WaitCursor);
    // The tools page has its own status line. endDriveCheck makes the same choice, so both must
    // agree.
    QLabel* line = page == tabTools ? lbDriveCheck : lblDriveCheck;
    line->setText(qtext(*status, true));
    line->setVisible(true);
    driveCheckGreyed_.clear();
    // Only controls that were enabled are greyed and recorded. endDriveCheck then re-enables those
    // and leaves controls that were already disabled as they were.
    for (QWidget* w : disable)
        if (w->isEnabled()) {
            w->setEnabled(false);
            driveCheckGreyed_.push_back(w);
        }
}

void TfrmMain::endDriveCheck() {
    // With no check shown there is nothing to undo, so a second call does nothing.
    if (!driveCheckPage_) return;
    driveCheckPage_->unsetCursor();
    (driveCheckPage_ == tabTools ? lbDriveCheck : lblDriveCheck)->setVisible(false);
    for (QWidget* w : driveCheckGreyed_) w->setEnabled(true);
    driveCheckGreyed_.clear();
    driveCheckPage_ = nullptr;
}

void TfrmMain::abandonDriveCheck() {
    // The check is abandoned before its display is cleared.
    driveCheck_->abandon();
    endDriveCheck();
}

void TfrmMain::waitForJobEnd(int milliseconds) {
    if (!jobActive) return;
    // The nested loop keeps the window handling events while it waits. It quits on jobDone or on
    // the time limit, whichever comes first.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop and timer live on the stack, so these connections end when the function returns.
    connect(bridge_.get(), &EngineBridge::jobDone, &loop, &QEventLoop::quit);
    limit.start(milliseconds);
    if (jobActive) loop.exec();
    // A job cancelled in its first moments ends without a done message: the wait is bounded.
    jobActive = false;
}

// This answers '\0' when no drive is selected, otherwise the first character of the selection.
char TfrmMain::driveLetter() const { return CurrentSelectedDrive.empty() ? '\0' : CurrentSelectedDrive.front(); }

void TfrmMain::connectBridge() {
    EngineBridge* b = bridge_.get();
    // Each engine message has one handler. The partition-file signal only collects its records
    // into LPoint.
    connect(b, &EngineBridge::foundFile, this, &TfrmMain::WMCaptureMessage1);
    connect(b, &EngineBridge::foundPartitionFile, this, [this](const PartitionFileRecord& record) {
        LPoint.push_back(record.file);
    });
    connect(b, &EngineBridge::scanRange, this, &TfrmMain::WMCaptureMessage3);
    connect(b, &EngineBridge::scanProgress, this, &TfrmMain::WMCaptureMessage4);
    connect(b, &EngineBridge::scanFolder, this, &TfrmMain::WMCaptureMessage4Folder);
    connect(b, &EngineBridge::quickStep, this, &TfrmMain::WMCaptureMessage4QuickStep);
    connect(b, &EngineBridge::jobDone, this, &TfrmMain::WMCaptureMessage5);
    connect(b, &EngineBridge::scanResults, this, &TfrmMain::WMCaptureMessage10);
    connect(b, &EngineBridge::carveResults, this, &TfrmMain::WMCaptureMessage11);
    connect(b, &EngineBridge::fileCount, this, &TfrmMain::WMCaptureMessage12);
    connect(b, &EngineBridge::driveDisconnected, this, &TfrmMain::WMCaptureMessage13);
    connect(b, &EngineBridge::partitionTable, this, &TfrmMain::WMCaptureMessage14);
    connect(b, &EngineBridge::carvedFileName, this, &TfrmMain::WMCaptureMessage15);
    connect(b, &EngineBridge::quickResults, this, &TfrmMain::WMCaptureMessage17);
}

}  // namespace kv::gui
