// The tools page: format and wipe of removable drives, the suggestion to format after a wipe, the delayed
// format, and the secure-delete switch with its pass count. The format dialog is the confirmation the
// engine's format asks before it writes anything.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringList>
#include <QThread>
#include <QVBoxLayout>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "forms/form_helpers.h"
#include "forms/main_window.h"
#include "forms/picture_button.h"
#include "forms/tool_dialogs.h"
#include "platform/devices.h"
#include "platform/drive_guard.h"
#include "platform/legacy.h"
#include "platform/rawio.h"
#include "platform/system.h"

namespace kv::gui {
namespace {

// The shell format's answers.
constexpr int kFormatDone = 0xFFFF;
constexpr int kFormatError = -1;
constexpr int kFormatNotPossible = -3;

QLabel* description(QWidget* parent, const char* name) {
    auto* label = named<QLabel>(parent, name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

// The format's questions asked from other threads, each answered on the window's thread; once the window
// ends, a question still waiting is answered no, so a format's worker never waits on a window that is gone.
struct TfrmMain::FormatAsks {
    std::mutex mutex;
    std::condition_variable answered;
    bool gone = false;
};

void TfrmMain::buildToolsPage() {
    tabTools = named<QWidget>(pgMain, "tabTools");
    auto* layout = new QVBoxLayout(tabTools);
    layout->setContentsMargins(24, 16, 24, 16);

    gbxSelectDrive = named<QGroupBox>(tabTools, "gbxSelectDrive");
    auto* select = new QHBoxLayout(gbxSelectDrive);
    cmbCleanDrive = named<QComboBox>(gbxSelectDrive, "cmbCleanDrive");
    cmbCleanDrive->setMinimumWidth(420);
    btnRefreshCleanDrive = named<QPushButton>(gbxSelectDrive, "btnRefreshCleanDrive");
    select->addWidget(cmbCleanDrive, 1);
    select->addWidget(btnRefreshCleanDrive);
    layout->addWidget(gbxSelectDrive);

    auto* row = new QHBoxLayout;
    gbxFormat = named<QGroupBox>(tabTools, "gbxFormat");
    auto* format = new QVBoxLayout(gbxFormat);
    lbFormatDescription = description(gbxFormat, "lbFormatDescription");
    btnFormatDrive = named<QPushButton>(gbxFormat, "btnFormatDrive");
    format->addWidget(lbFormatDescription, 1);
    format->addWidget(btnFormatDrive, 0, Qt::AlignRight);
    row->addWidget(gbxFormat, 1);

    gbxWipe = named<QGroupBox>(tabTools, "gbxWipe");
    auto* wipe = new QVBoxLayout(gbxWipe);
    lbWipeDescription = description(gbxWipe, "lbWipeDescription");
    pWipeBar = named<QProgressBar>(gbxWipe, "pWipe");
    pWipeBar->setRange(0, 100);
    pWipeBar->setValue(0);
    btnWipeDrive = named<QPushButton>(gbxWipe, "btnWipeDrive");
    wipe->addWidget(lbWipeDescription, 1);
    wipe->addWidget(pWipeBar);
    wipe->addWidget(btnWipeDrive, 0, Qt::AlignRight);
    row->addWidget(gbxWipe, 1);
    layout->addLayout(row, 1);

    gbxSecureDelete = named<QGroupBox>(tabTools, "gbxSecureDelete");
    auto* secure = new QVBoxLayout(gbxSecureDelete);
    lbSecureDeleteDescription = description(gbxSecureDelete, "lbSecureDeleteDescription");
    secure->addWidget(lbSecureDeleteDescription);
    auto* passes = new QHBoxLayout;
    chkSecureDelete = named<QCheckBox>(gbxSecureDelete, "chkSecureDelete");
    lbNoOfPasses = named<QLabel>(gbxSecureDelete, "lbNoOfPasses");
    txtPasses = named<QSpinBox>(gbxSecureDelete, "txtPasses");
    txtPasses->setRange(1, 255);
    txtPasses->setValue(1);
    passes->addWidget(chkSecureDelete);
    passes->addSpacing(24);
    passes->addWidget(lbNoOfPasses);
    passes->addWidget(txtPasses);
    passes->addStretch(1);
    secure->addLayout(passes);
    layout->addWidget(gbxSecureDelete);

    auto* bottom = new QHBoxLayout;
    lbDriveCheck = named<QLabel>(tabTools, "lbDriveCheck");
    lbDriveCheck->setVisible(false);
    bottom->addWidget(lbDriveCheck);
    bottom->addStretch(1);
    btnHomeFromTool = named<QPushButton>(tabTools, "btnHomeFromTool");
    btnHomeFromTool->setMinimumWidth(110);
    bottom->addWidget(btnHomeFromTool);
    layout->addLayout(bottom);
    btnPassValue = named<QPushButton>(tabTools, "btnPassValue");
    btnPassValue->setText("Pass");
    btnPassValue->setVisible(false);
    pgMain->addWidget(tabTools);

    TimeWaitForFormat.setInterval(100);
    connect(&TimeWaitForFormat, &QTimer::timeout, this, &TfrmMain::TimeWaitForFormatTimer);
    connect(btnRefreshCleanDrive, &QPushButton::clicked, this, &TfrmMain::btnRefreshCleanDriveClick);
    connect(btnFormatDrive, &QPushButton::clicked, this, &TfrmMain::btnFormatDriveClick);
    connect(btnWipeDrive, &QPushButton::clicked, this, &TfrmMain::btnWipeDriveClick);
    connect(btnPassValue, &QPushButton::clicked, this, &TfrmMain::btnPassValueClick);
    connect(chkSecureDelete, &QCheckBox::clicked, this, &TfrmMain::chkSecureDeleteClick);
    connect(txtPasses, &QSpinBox::valueChanged, this, &TfrmMain::changeValue);
    connect(btnHomeFromTool, &QPushButton::clicked, this, &TfrmMain::btnHomeFromToolClick);
    FillCleanDrives();

    // The engine's format asks this window's format dialog; it may ask from any thread, the dialog opens
    // on the window's own. Nothing is formatted without a yes, and a window that is gone answers no: one
    // asked from another thread is not waited for once the window ends (endFormatAsks).
    QPointer<TfrmMain> self(this);
    formatAsks_ = std::make_shared<FormatAsks>();
    platform::setFormatConfirmHandler([self, asks = formatAsks_](platform::FormatRequest& request) {
        if (QThread::currentThread() == qApp->thread()) return self && self->FormatDialog(request);
        struct Question {
            platform::FormatRequest request;
            bool done = false;
            bool answer = false;
        };
        auto question = std::make_shared<Question>();
        question->request = request;
        QMetaObject::invokeMethod(qApp, [self, asks, question] {
            const bool answer = self && self->FormatDialog(question->request);
            const std::lock_guard lock(asks->mutex);
            question->done = true;
            question->answer = answer;
            asks->answered.notify_all();
        }, Qt::QueuedConnection);
        std::unique_lock lock(asks->mutex);
        asks->answered.wait(lock, [&] { return question->done || asks->gone; });
        if (!question->done) return false;
        request = question->request;
        return question->answer;
    });
    connect(this, &QObject::destroyed, [] { platform::setFormatConfirmHandler({}); });
}

void TfrmMain::setToolsCaptions() {
    const std::array<std::pair<QGroupBox*, const lang::LangTable*>, 4> groups{{
        {gbxSelectDrive, &tables_.g_SelectDrive}, {gbxFormat, &tables_.g_Format}, {gbxWipe, &tables_.g_Wipe},
        {gbxSecureDelete, &tables_.g_SecureDelete}}};
    for (const auto& [group, table] : groups) group->setTitle(qtext(*table, true));
    const std::array<std::pair<QWidget*, const lang::LangTable*>, 9> hints{{
        {btnRefreshCleanDrive, &tables_.g_Refresh}, {lbFormatDescription, &tables_.g_WARNING},
        {btnFormatDrive, &tables_.g_Format}, {lbWipeDescription, &tables_.g_WARNINGCompletelyerases},
        {btnWipeDrive, &tables_.g_Wipe}, {lbSecureDeleteDescription, &tables_.g_DescSecureDelete},
        {lbNoOfPasses, &tables_.g_NoOfPasses}, {chkSecureDelete, &tables_.g_EnableSecureDelete},
        {btnHomeFromTool, &tables_.g_Home}}};
    for (const auto& [widget, table] : hints) widget->setToolTip(qtext(*table, true));
    // The descriptions say in words what the hints say.
    lbFormatDescription->setText(qtext(tables_.g_WARNING, true));
    lbWipeDescription->setText(qtext(tables_.g_WARNINGCompletelyerases, true));
    lbSecureDeleteDescription->setText(qtext(tables_.g_DescSecureDelete, true));
    lbNoOfPasses->setText(qtext(tables_.g_NoOfPasses, true));
    btnRefreshCleanDrive->setText(qtext(tables_.g_Refresh, true));
    btnFormatDrive->setText(qtext(tables_.g_Format, true));
    btnWipeDrive->setText(qtext(tables_.g_Wipe, true));
}

void TfrmMain::btnToolsClick() {
    setToolsCaptions();
    // The drives as they are now, named in the language of the run (the list made with the page had no
    // texts yet); the chosen drive stays chosen.
    if (!wipeRunning) FillCleanDrives();
    pgMain->setCurrentWidget(tabTools);
    if (cmbCleanDrive->count() > 0 && cmbCleanDrive->currentIndex() < 0) cmbCleanDrive->setCurrentIndex(0);
    if (!wipeRunning) {
        pWipe.position = 0;
        pWipeBar->setValue(0);
    }
}

void TfrmMain::btnHomeFromToolClick() { pgMain->setCurrentWidget(tabMenu); }

// ---- drives ----

void TfrmMain::FillCleanDrives() {
    const QString current = cmbCleanDrive->currentData().toString();
    cmbCleanDrive->clear();
    // Each drive by the name the drive page gives it, with the device it stands for: a wipe or format
    // must never go to a card the user mistook for another. What the drive page read serves here; a drive
    // not read yet is read in the background and renamed when its reading arrives.
    cleanDrives_ = candidateDrives();
    for (const LogicalDrive& drive : cleanDrives_) {
        cmbCleanDrive->addItem(QString::fromStdU16String(drive.naming.line()), QString(QChar(drive.letter)));
        cmbCleanDrive->setItemData(cmbCleanDrive->count() - 1, plainToolTip(drive.naming.hint()), Qt::ToolTipRole);
    }
    const int index = cmbCleanDrive->findData(current);
    cmbCleanDrive->setCurrentIndex(index >= 0 ? index : (cmbCleanDrive->count() > 0 ? 0 : -1));
}

void TfrmMain::btnRefreshCleanDriveClick() {
    rereadCleanDrives();  // a card may have been changed
    cmbCleanDrive->update();
}

// Every drive is read afresh and renamed as its reading arrives: after a card was changed, formatted (a new
// label and file system) or wiped (none left).
void TfrmMain::rereadCleanDrives() {
    driveReader_->forget(true);
    FillCleanDrives();
}

char TfrmMain::cleanDriveLetter() const {
    const QString letter = cmbCleanDrive->currentData().toString();
    return letter.isEmpty() ? '\0' : letter.at(0).toUpper().toLatin1();
}

int TfrmMain::IndexOfDrive(char cDrive) {
    const int number = platform::legacy::driveNumberOf(cDrive);
    return number != 0 ? number : -1;
}

bool TfrmMain::isRemovableDrive(char letter) const {
    return letter != '\0' && platform::driveKind(letter) == platform::DriveKind::Removable;
}

namespace {

// The drive holds the running system, the program or the save folder: never formatted or wiped. Unknown,
// with what could not be followed, when that cannot be told.
platform::FolderHolding protectedHolding(const std::string& drive, const platform::WipePlan& plan,
                                         const std::vector<std::string>& folders, const platform::SystemRoots& roots) {
    if (plan.way == platform::WipeWay::HoldsSystem) return {platform::Holds::Yes, {}};
    platform::FolderHolding answer{plan.way == platform::WipeWay::Untellable ? platform::Holds::Unknown : platform::Holds::No,
                                   plan.untold};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const platform::FolderHolding holds = platform::folderHolding(drive, folder, roots);
        if (holds.holds == platform::Holds::Yes) return holds;
        if (holds.holds == platform::Holds::Unknown && answer.holds == platform::Holds::No) answer = holds;
    }
    return answer;
}

// The in-use box's words, followed by the processes seen using the drive, each by the name the system gives
// it and its number ("vlc (4711)"), so the user knows what to close; the words alone where no process was
// seen (a mount, a loop device, the kernel's claim).
std::u16string inUseText(std::u16string text, const std::vector<int>& users, const platform::SystemRoots& roots) {
    QStringList named;
    for (const int pid : users) {
        const std::string name = platform::processName(pid, roots);
        named << (name.empty() ? QString::number(pid) : QString::fromStdString(name) + " (" + QString::number(pid) + ")");
    }
    if (!named.isEmpty()) text += u"\n\n" + named.join(", ").toStdU16String();
    return text;
}

// Everything the wipe (or the format) decides on, asked in one go on a thread of its own: the rule's walks
// and the opening of the drive may take long, or hang on a FUSE driver that stopped.
CleanVerdict askCleanVerdict(char letter, bool forFormat, const std::vector<std::string>& folders,
                             const platform::SystemRoots& roots) {
    CleanVerdict verdict;
    const std::optional<platform::DeviceEntry> drive = platform::resolveDrive(letter);
    if (!drive) return verdict;
    verdict.path = drive->path;
    verdict.plan = platform::planWipe(drive->path, roots);
    verdict.holds = protectedHolding(drive->path, verdict.plan, folders, roots);
    if (verdict.holds.holds != platform::Holds::No) return verdict;  // refused before anything else is asked
    if (forFormat) {
        verdict.use = platform::driveUse(drive->path, roots);
    } else if (verdict.plan.way == platform::WipeWay::Overwrite || verdict.plan.way == platform::WipeWay::FreeSpace) {
        platform::RawDevice device;
        verdict.readable = device.open(drive->path, platform::RawDevice::Access::Read) == 0 && device.sizeBytes() != 0;
    }
    return verdict;
}

}  // namespace

bool TfrmMain::checkCleanDrive(char letter, bool forFormat, std::function<void(CleanVerdict)> done) {
    // The work holds copies of all it reads: the window may be gone when it ends.
    const std::vector<std::string> folders{txtSaveFolder->text().trimmed().toStdString(), settings.saveFolder};
    return startDriveCheck(
        tabTools, tables_.g_Checkingwhetherthedriveisinuse, {btnRefreshCleanDrive, btnFormatDrive, btnWipeDrive, cmbCleanDrive},
        [letter, forFormat, folders, roots = options_.systemRoots] { return askCleanVerdict(letter, forFormat, folders, roots); },
        std::move(done));
}

std::optional<CleanVerdict> TfrmMain::waitForCleanVerdict(char letter) {
    // A check of its own, beside any the page runs: the engine's question must be answered.
    QPointer<TfrmMain> self(this);
    const std::vector<std::string> folders{txtSaveFolder->text().trimmed().toStdString(), settings.saveFolder};
    std::optional<CleanVerdict> answer;
    QEventLoop loop;
    DriveCheck check([&loop](std::function<void()> call) { QMetaObject::invokeMethod(&loop, std::move(call), Qt::QueuedConnection); });
    check.start([letter, folders, roots = options_.systemRoots] { return askCleanVerdict(letter, true, folders, roots); },
                [&](CleanVerdict verdict) {
                    answer = std::move(verdict);
                    loop.quit();
                });
    const bool showing = !driveCheck_->running();
    if (showing) showDriveCheck(tabTools, &tables_.g_Checkingwhetherthedriveisinuse, {btnRefreshCleanDrive, btnFormatDrive, btnWipeDrive, cmbCleanDrive});
    // The window keeps answering; closing it ends the wait, and formats nothing.
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    if (self && showing) endDriveCheck();
    return answer;
}

QString TfrmMain::untoldText(const platform::Untold& untold) const {
    const lang::LangTable* what = &tables_.g_UntoldSystem;
    switch (untold.what) {
        case platform::Unfollowed::Nothing:
        case platform::Unfollowed::System: break;
        case platform::Unfollowed::DriveHidden: what = &tables_.g_UntoldDriveHidden; break;
        case platform::Unfollowed::DriveUnresolved: what = &tables_.g_UntoldDriveUnresolved; break;
        case platform::Unfollowed::Source: what = &tables_.g_UntoldSource; break;
        case platform::Unfollowed::Layer: what = &tables_.g_UntoldLayer; break;
        case platform::Unfollowed::Loop: what = &tables_.g_UntoldLoop; break;
        case platform::Unfollowed::Limit: what = &tables_.g_UntoldLimit; break;
    }
    QString text = messageWith(*what, QString::fromStdString(untold.where));
    switch (untold.unsettled) {
        case platform::Unsettled::Nothing: break;
        case platform::Unsettled::ClaimUnasked: text += QString::fromStdU16String(lang::LocalizedMessageText(tables_, tables_.g_UnsettledClaim)); break;
        case platform::Unsettled::DriveHeld: text += QString::fromStdU16String(lang::LocalizedMessageText(tables_, tables_.g_UnsettledHeld)); break;
        case platform::Unsettled::OthersUnseen: text += QString::fromStdU16String(lang::LocalizedMessageText(tables_, tables_.g_UnsettledUnseen)); break;
    }
    return text;
}

void TfrmMain::promptInUse(const std::vector<int>& users) {
    if (prompt_)
        prompt_(inUseText(lang::LocalizedMessageText(tables_, tables_.g_Thisdriveisinuse), users, options_.systemRoots),
                platform::kMbOk | platform::kMbIconWarning);
}

bool TfrmMain::refuseProtectedDrive(const platform::FolderHolding& holds) {
    switch (holds.holds) {
        case platform::Holds::No: return false;
        case platform::Holds::Yes:
            prompt(tables_.g_Thisdriveholdsthesystemorthesavefolder, platform::kMbOk | platform::kMbIconWarning);
            return true;
        case platform::Holds::Unknown:
            promptWith(tables_.g_Whatthisdriveholdscannotbetold, untoldText(holds.untold), platform::kMbOk | platform::kMbIconWarning);
            return true;
    }
    return true;
}

// ---- format ----

void TfrmMain::mayClean(const lang::LangTable& notRemovable, bool forFormat,
                        std::function<void(char, const CleanVerdict&)> then) {
    if (driveCheck_->running()) return;  // the check of a click before: asked once
    const char letter = cleanDriveLetter();
    if (!isRemovableDrive(letter)) {
        prompt(notRemovable, platform::kMbOk | platform::kMbIconWarning);
        return;
    }
    checkCleanDrive(letter, forFormat, [this, letter, then = std::move(then)](const CleanVerdict& verdict) {
        if (!refuseProtectedDrive(verdict.holds)) then(letter, verdict);
    });
}

void TfrmMain::btnFormatDriveClick() {
    mayClean(tables_.g_Youcanformatonlyremovabledrivetype, true,
             [this](char letter, const CleanVerdict& verdict) { formatChecked(letter, verdict); });
}

void TfrmMain::formatChecked(char letter, const CleanVerdict& verdict) { startFormat(letter, verdict, true); }

void TfrmMain::FormatDriveAfterWipe() {
    mayClean(tables_.g_Youcanformatonlyremovabledrivetype, true,
             [this](char letter, const CleanVerdict& verdict) { startFormat(letter, verdict, false); });
}

void TfrmMain::startFormat(char letter, const CleanVerdict& verdict, bool sayOutcome) {
    // The format dialog the engine asks now decides on this answer: the rule is not asked twice.
    checkedFormat_.emplace(letter, verdict);
    // The engine's format (its check, the dialog it asks on this thread, a second check and the formatter,
    // minutes on a full format) runs beside the window, which keeps answering, says so and starts no other
    // wipe or format meanwhile. The work holds copies of what it reads; the window waits for its end before
    // it is gone.
    const bool started = driveCheck_->startAwaited(
        [engine = &engine_, window = hwnd(), drive = static_cast<unsigned>(IndexOfDrive(letter) - 1)] {
            return engine->callFormatDrive(window, drive, 0, 0);
        },
        [this, sayOutcome](int result) { formatEnded(result, sayOutcome); });
    if (!started) {
        checkedFormat_.reset();
        return;
    }
    formatting_ = true;
    showDriveCheck(tabTools, &tables_.g_Checkingwhetherthedriveisinuse,
                   {btnRefreshCleanDrive, btnFormatDrive, btnWipeDrive, cmbCleanDrive, btnHomeFromTool});
}

void TfrmMain::formatEnded(int result, bool sayOutcome) {
    endDriveCheck();
    formatting_ = false;
    checkedFormat_.reset();
    rereadCleanDrives();
    if (!sayOutcome) return;
    // The dialog stands for the shell's, which tells the outcome itself.
    if (result == kFormatDone) prompt(tables_.g_FormatComplete, platform::kMbOk | platform::kMbIconInformation);
    else if (result == kFormatError || result == kFormatNotPossible)
        prompt(tables_.g_Thedrivecouldnotbeformatted, platform::kMbOk | platform::kMbIconError);
}

void TfrmMain::endFormatAsks() {
    if (!formatAsks_) return;
    const std::lock_guard lock(formatAsks_->mutex);
    formatAsks_->gone = true;
    formatAsks_->answered.notify_all();
}

bool TfrmMain::FormatDialog(platform::FormatRequest& request) {
    // Whoever asks, a drive that is not removable or holds the system or the save folder is never formatted.
    if (!isRemovableDrive(request.driveLetter)) return false;
    // The Format button's check answers for its own format; any other asker waits for one of its own.
    std::optional<CleanVerdict> verdict;
    if (checkedFormat_ && checkedFormat_->first == request.driveLetter) verdict = std::exchange(checkedFormat_, std::nullopt)->second;
    else verdict = waitForCleanVerdict(request.driveLetter);
    if (!verdict) return false;  // the window closed while it was asked
    if (refuseProtectedDrive(verdict->holds)) return false;
    // The format refuses a drive that anything uses, or whose use cannot be told; the user learns which, in
    // the wipe's words, before choosing anything: what is known to use it first, as the wipe says it.
    if (!verdict->path.empty()) {
        const platform::DriveUse& use = verdict->use;
        if (use.knownInUse()) {
            promptInUse(use.users());
            return false;
        }
        if (!use.known) {
            promptWith(tables_.g_Whatthisdriveholdscannotbetold, untoldText(use.untold), platform::kMbOk | platform::kMbIconWarning);
            return false;
        }
    }
    // While the question is up the window waits for the user, not for a check or a write: the page's line
    // says nothing and the page has its ordinary cursor (its buttons stay greyed: the format is under way).
    const auto formatOwnsThePage = [this] { return formatting_ && driveCheckPage_ == tabTools; };
    if (formatOwnsThePage()) {
        lbDriveCheck->setVisible(false);
        tabTools->unsetCursor();
    }
    TfrmFormatDrive dialog(tables_, request, QString::fromStdString(verdict->path), this);
    if (runDialog(dialog) != QDialog::Accepted) return false;
    request = dialog.request();
    // From the yes on, the page's line says what the window waits for.
    if (formatOwnsThePage()) {
        lbDriveCheck->setText(qtext(tables_.g_Formattingthedrive, true));
        lbDriveCheck->setVisible(true);
        tabTools->setCursor(Qt::WaitCursor);
    }
    return true;
}

// ---- wipe ----

void TfrmMain::setWipeControlsEnabled(bool enabled) {
    btnScan->setButtonEnabled(enabled);
    btnTools->setButtonEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{btnRefreshCleanDrive, btnFormatDrive, btnWipeDrive, btnHomeFromTool, cmbCleanDrive})
        w->setEnabled(enabled);
}

void TfrmMain::btnWipeDriveClick() {
    if (driveCheck_->running()) return;
    pWipe.position = 0;
    pWipeBar->setValue(0);
    mayClean(tables_.g_Youcanwipeonlyremovabledrivetype, false,
             [this](char letter, const CleanVerdict& verdict) { wipeChecked(letter, verdict); });
}

void TfrmMain::wipeChecked(char letter, const CleanVerdict& verdict) {
    // What the engine's wipe would refuse is refused before the question, with the reason.
    if (!verdict.path.empty()) {
        switch (verdict.plan.way) {
            case platform::WipeWay::Overwrite:
            case platform::WipeWay::FreeSpace: break;
            case platform::WipeWay::Untellable:
                promptWith(tables_.g_Whatthisdriveholdscannotbetold, untoldText(verdict.plan.untold),
                           platform::kMbOk | platform::kMbIconWarning);
                return;
            case platform::WipeWay::HoldsSystem:
                prompt(tables_.g_Thisdriveholdsthesystemorthesavefolder, platform::kMbOk | platform::kMbIconWarning);
                return;
            case platform::WipeWay::InUse:
                promptInUse(verdict.plan.users);
                return;
        }
    }
    // A drive without a readable medium has nothing to wipe.
    if (verdict.path.empty() || !verdict.readable) {
        prompt(tables_.g_PleaseFormatorInsertthedisktocontinuewiping, platform::kMbOk | platform::kMbIconWarning);
        return;
    }
    setWipeControlsEnabled(false);
    ScanType = ScanKindWipe;
    IsProcess = ScanKindWipe;
    sDrive = std::string(1, letter);
    const std::u16string question = lang::LocalizedMessageText(tables_, tables_.g_Areyousureyouwanttocompletelywipedrive) +
                                    std::u16string(1, static_cast<char16_t>(letter)) + u": ?\r\n" +
                                    lang::LocalizedMessageText(tables_, tables_.g_Alldatawillbeoverwrittenandlost);
    // Enter answers No: nothing is wiped by a stray key.
    const int answer =
        prompt_ ? prompt_(question, platform::kMbYesNo | platform::kMbIconQuestion | platform::kMbDefButton2) : platform::kIdNo;
    if (answer == platform::kIdYes) {
        // The window stays open until the wipe has ended: it cannot be cancelled half-way.
        wipeRunning = true;
        wipeFinished = false;
        jobActive = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        engine_.wipeDrive(hwnd(), letter);
        QApplication::restoreOverrideCursor();
    } else {
        setWipeControlsEnabled(true);
        repaint();
    }
    QApplication::processEvents();
}

void TfrmMain::WipeProgress(int64_t step) {
    pWipe.setPosition(static_cast<uint64_t>(std::max<int64_t>(step, 0)) + 1);
    pWipeBar->setValue(barPercent(percentOf(pWipe.position, pWipe.maximum)));
    if (pWipe.atEnd() && wipeRunning && !wipeFinished) {
        wipeFinished = true;
        setWipeControlsEnabled(true);
        for (TEzRgnBtn* b : {btnLiveUpdate, btnHelp, btnExitProgram}) b->setButtonEnabled(true);
        engine_.cancelEvent();
    }
}

void TfrmMain::WipeEnded() {
    if (!wipeRunning) return;
    wipeRunning = false;
    setWipeControlsEnabled(true);
    rereadCleanDrives();  // what was overwritten no longer names the drive
    if (wipeFinished) {
        pWipeBar->setValue(100);
        // The suggestion opens once this message has been answered: the engine's worker is not held
        // while the user reads it.
        QMetaObject::invokeMethod(this, &TfrmMain::btnPassValueClick, Qt::QueuedConnection);
        return;
    }
    // Refused or stopped before the last step: the page is usable again and the user learns that the
    // drive was not wiped whole.
    pWipe.position = 0;
    pWipeBar->setValue(0);
    ScanType = ScanKindDeleted;
    IsProcess = ScanKindDeleted;
    prompt(tables_.g_Thewipeendedbeforethewholedrivewasoverwritten, platform::kMbOk | platform::kMbIconWarning);
}

void TfrmMain::WipeDisconnected() {
    prompt(tables_.g_DriveisDisconnected, platform::kMbOk);
    wipeRunning = false;
    setWipeControlsEnabled(true);
    pWipe.position = 0;
    pWipeBar->setValue(0);
    ScanType = ScanKindDeleted;
    IsProcess = ScanKindDeleted;
}

// ---- after the wipe ----

void TfrmMain::btnPassValueClick() {
    TfrmSuggestion frmSuggestion(tables_, this);
    if (runDialog(frmSuggestion) == TfrmSuggestion::kFormat) {
        Count = 0;
        TimeWaitForFormat.start();
    }
}

void TfrmMain::TimeWaitForFormatTimer() {
    const int32_t before = Count++;
    if (before != 2) return;
    // Stopped first: the format dialog runs its own loop, and later ticks must not start a second one.
    TimeWaitForFormat.stop();
    btnFormatDriveClick();
}

// ---- secure delete ----

void TfrmMain::chkSecureDeleteClick() {
    const int enable = chkSecureDelete->isChecked() ? 1 : 0;
    engine_.secureDelete(enable, txtPasses->value());
    engine_.writeToRegistry(enable);
}

void TfrmMain::changeValue() { engine_.writeNoPasses(txtPasses->value(), 1); }

}  // namespace kv::gui
