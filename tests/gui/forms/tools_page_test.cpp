// The tools page against the fake engine: removable drives only, the format dialog as the format's
// confirmation, the wipe's question, its end, its early end and the suggestion with the delayed format,
// and the secure-delete switch and pass count.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "card_mounts.h"
#include "platform/own_mounts.h"
#include "platform/platform_test_util.h"
#include "fake_engine.h"
#include "forms/main_window.h"
#include "gui/lang/fake_window.h"
#include "fake_system.h"
#include "held_system.h"
#include "forms/picture_button.h"
#include "forms/tool_dialogs.h"
#include "test_host.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using platform::sendMessage;
using test::FakeEngine;
using test::HeldSystem;
using test::waitFor;

class ToolsPage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_tools_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        for (const char* name : {"fixed.img", "card.img"}) {
            std::ofstream out(dir_ / name, std::ios::binary);
            out << std::string(4096, 'x');
        }
        ::setenv("KELVANE_DRIVES",
                 ("F=" + (dir_ / "fixed.img").string() + ";R=" + (dir_ / "card.img").string() + ",removable").c_str(), 1);
        open();
    }
    // The window on its tools page; `roots` are where it reads the mount table and sysfs (the test's own
    // system, unless a test asks for another).
    void open(const platform::SystemRoots& roots = platform::systemRoots()) {
        window_.reset();
        MainWindowOptions options;
        options.systemRoots = roots;
        options.settingsPath = "/nonexistent/kelvane.INI";
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned flags) {
            prompts_.push_back(text);
            promptFlags_.push_back(flags);
            return (flags & 0x0F) == platform::kMbYesNo ? answer_ : platform::kIdOk;
        }, options);
        window_->runDialog = [this](QDialog& dialog) {
            dialogs_.push_back(dialog.objectName().toStdString());
            std::string defaultButton;
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->isDefault()) defaultButton = button->objectName().toStdString();
            defaultButtons_[dialog.objectName().toStdString()] = defaultButton;
            if (auto* format = qobject_cast<TfrmFormatDrive*>(&dialog)) {
                if (!acceptFormat_) return int(QDialog::Rejected);
                format->cmbFileSystem->setCurrentText("FAT");
                format->txtLabel->setText("HOLIDAY");
                format->chkQuick->setChecked(false);
                if (formatWrites_) formatWrites_();  // what the engine's format then writes
                return int(QDialog::Accepted);
            }
            return suggestionAnswer_;
        };
        window_->btnToolsClick();
    }
    void TearDown() override {
        waitFor([&] { return engine_.workerDone() || !window_->jobActive; }, 5000);
        engine_.joinWorker();
        window_.reset();
        kv::test::noDrives();
        fs::remove_all(dir_);
    }
    void pick(char letter) {
        const int index = window_->cmbCleanDrive->findData(QString(QChar(letter)));
        ASSERT_GE(index, 0) << letter;
        window_->cmbCleanDrive->setCurrentIndex(index);
    }
    // The format of R as any other program asks for it (the engine's question to the window): whether the
    // window lets it through.
    bool formatAsked() {
        platform::FormatRequest request;
        request.driveLetter = 'R';
        request.fileSystem = "FAT32";
        return window_->FormatDialog(request);
    }
    // A click on Wipe with R picked, its check let end.
    void wipeClicked() {
        pick('R');
        window_->btnWipeDriveClick();
        test::settle(*window_);
    }
    bool pageEnabled() const {
        for (QWidget* w : std::initializer_list<QWidget*>{window_->btnRefreshCleanDrive, window_->btnFormatDrive,
                                                          window_->btnWipeDrive, window_->btnHomeFromTool, window_->cmbCleanDrive})
            if (!w->isEnabled()) return false;
        return window_->btnScan->isButtonEnabled() && window_->btnTools->isButtonEnabled();
    }
    // Wipes R: with the script as the engine's messages and waits for the job's end.
    void wipe(FakeEngine::Script script) {
        engine_.script = std::move(script);
        pick('R');
        window_->btnWipeDriveClick();
        test::settle(*window_);
        ASSERT_TRUE(waitFor([&] { return engine_.workerDone() && !window_->wipeRunning; }));
        QApplication::processEvents();
    }
    static void wipeSteps(Hwnd w, int64_t last) {
        sendMessage(w, WM_SCAN_RANGE, kRangeWipe, 4);
        for (int64_t step = 0; step <= last; ++step) sendMessage(w, WM_SCAN_PROGRESS, kRangeWipe, step);
    }

    // The drives are image files nobody uses: the machine's own mounts must not decide over them.
    kv::test::ProcessIdleSystem system_;
    fs::path dir_;
    FakeEngine engine_;
    std::unique_ptr<TfrmMain> window_;
    std::vector<std::u16string> prompts_;
    std::vector<unsigned> promptFlags_;
    std::vector<std::string> dialogs_;
    std::map<std::string, std::string> defaultButtons_;  // of each dialog run, by its name
    int answer_ = platform::kIdYes;
    bool acceptFormat_ = true;
    std::function<void()> formatWrites_;
    int suggestionAnswer_ = TfrmSuggestion::kClose;
};

TEST_F(ToolsPage, TheDriveListShowsEveryLetter) {
    ASSERT_EQ(window_->cmbCleanDrive->count(), 2);
    EXPECT_EQ(window_->cmbCleanDrive->currentData().toString(), "F");
    // Each drive by its kind and letter, with the image it stands for and its size.
    EXPECT_EQ(window_->cmbCleanDrive->itemText(0),
              QString::fromStdString("Local Disk (F:)  \u2013  " + (dir_ / "fixed.img").string() + ", 4 KB"));
    EXPECT_TRUE(window_->cmbCleanDrive->itemText(1).startsWith("Removable Disk (R:)  \u2013  "));
    EXPECT_TRUE(window_->cmbCleanDrive->itemData(1, Qt::ToolTipRole).toString().contains("card.img"));
    EXPECT_EQ(window_->gbxFormat->title(), "Format");
    EXPECT_EQ(window_->btnWipeDrive->text(), "Wipe");
}

TEST_F(ToolsPage, AFixedDriveIsNeitherFormattedNorWiped) {
    pick('F');
    window_->btnFormatDriveClick();
    test::settle(*window_);
    window_->btnWipeDriveClick();
    test::settle(*window_);
    EXPECT_EQ(prompts_, (std::vector<std::u16string>{u"You can format only removable drive type.",
                                                     u"You can wipe only removable drive type."}));
    EXPECT_EQ(engine_.count("callFormatDrive 5 0 0"), 0);
    EXPECT_EQ(engine_.count("wipeDrive F"), 0);
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_TRUE(pageEnabled());
}

TEST_F(ToolsPage, IndexOfDriveCountsLettersFromOne) {
    const std::pair<char, int> cases[] = {{'A', 1}, {'a', 1}, {'E', 5}, {'z', 26}, {'Z', 26}, {'1', -1}, {'\0', -1}, {'[', -1}};
    for (const auto& [letter, index] : cases) EXPECT_EQ(TfrmMain::IndexOfDrive(letter), index) << int(letter);
}

TEST_F(ToolsPage, TheFormatDialogIsTheFormatsConfirmation) {
    pick('R');
    acceptFormat_ = false;
    window_->btnFormatDriveClick();
    test::settle(*window_);
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 1);
    EXPECT_EQ(dialogs_, std::vector<std::string>{"frmFormatDrive"});
    EXPECT_TRUE(engine_.formatsConfirmed.empty());  // Cancel: the engine answered -2 and formatted nothing
    EXPECT_TRUE(prompts_.empty());

    acceptFormat_ = true;
    window_->btnFormatDriveClick();
    test::settle(*window_);
    ASSERT_EQ(engine_.formatsConfirmed.size(), 1u);
    const platform::FormatRequest& request = engine_.formatsConfirmed[0];
    EXPECT_EQ(request.driveLetter, 'R');
    EXPECT_EQ(request.fileSystem, "FAT");
    EXPECT_EQ(request.label, "HOLIDAY");
    EXPECT_FALSE(request.quick);
    EXPECT_EQ(prompts_, std::vector<std::u16string>{u"Format Complete."});

    prompts_.clear();
    engine_.formatAnswer = -1;
    window_->btnFormatDriveClick();
    test::settle(*window_);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_NE(prompts_[0].find(u"could not be formatted"), std::u16string::npos);
}

// A formatted card has a new label and file system: the page names it by what the format wrote, not by what
// it read before.
TEST_F(ToolsPage, AFormattedDriveIsReadAgainAndNamedByItsNewLabel) {
    if (std::system("command -v mkfs.fat >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.fat (dosfstools) is not installed";
    const std::string card = (dir_ / "card.img").string();
    const auto makeFat = [card](const char* type, const char* label) {
        return std::system(("rm -f '" + card + "' && mkfs.fat -C -F " + type + " -n " + label + " '" + card + "' 40960 >/dev/null").c_str()) == 0;
    };
    ASSERT_TRUE(makeFat("16", "KVOLD"));
    window_->btnRefreshCleanDriveClick();
    pick('R');
    const int index = window_->cmbCleanDrive->currentIndex();
    ASSERT_TRUE(waitFor([&] { return window_->cmbCleanDrive->itemText(index).startsWith("KVOLD (R:)"); }));

    formatWrites_ = [&] { ASSERT_TRUE(makeFat("32", "FMTTEST")); };
    window_->btnFormatDriveClick();
    test::settle(*window_);
    ASSERT_EQ(engine_.formatsConfirmed.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return window_->cmbCleanDrive->itemText(index).startsWith("FMTTEST (R:)"); }));
    EXPECT_EQ(window_->cmbCleanDrive->currentData().toString(), "R");  // the formatted drive stays the one chosen
}

TEST_F(ToolsPage, TheFormatDialogRefusesWhatIsNotRemovable) {
    platform::FormatRequest request;
    request.driveLetter = 'F';
    EXPECT_FALSE(window_->FormatDialog(request));
    request.driveLetter = 'Q';  // not in the table
    EXPECT_FALSE(window_->FormatDialog(request));
    EXPECT_TRUE(dialogs_.empty());
    // Asked from another thread, the dialog still opens on the window's thread.
    bool answer = false;
    std::thread asker([&] {
        platform::FormatRequest card;
        card.driveLetter = 'R';
        card.fileSystem = "FAT32";
        answer = platform::confirmFormat(card);
    });
    ASSERT_TRUE(waitFor([&] { return !dialogs_.empty(); }));
    asker.join();
    EXPECT_TRUE(answer);
}

// The format runs beside the window: while the formatter writes, the window's loop goes round, the page says
// that it formats with a wait cursor and its buttons greyed, a second click starts nothing and the window
// does not close half-way; once it ends the outcome is told as before.
TEST_F(ToolsPage, TheWindowKeepsAnsweringWhileItFormats) {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool letGo = false;
    engine_.whileFormatting = [&] {
        std::unique_lock lock(mutex);
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
    };
    const auto stillWriting = [&] {
        const std::lock_guard lock(mutex);
        return writing;
    };
    // While the question is up nothing is checked or written: the line says neither, nor does the cursor.
    bool lineShownAtQuestion = true;
    Qt::CursorShape cursorAtQuestion = Qt::WaitCursor;
    bool buttonsGreyedAtQuestion = false;
    formatWrites_ = [&] {
        lineShownAtQuestion = window_->lbDriveCheck->isVisibleTo(window_.get());
        cursorAtQuestion = window_->tabTools->cursor().shape();
        buttonsGreyedAtQuestion = !window_->btnFormatDrive->isEnabled() && !window_->btnWipeDrive->isEnabled();
    };
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    pick('R');
    window_->btnFormatDriveClick();
    ASSERT_TRUE(waitFor(stillWriting));
    const int before = ticks;
    ASSERT_TRUE(waitFor([&] { return ticks >= before + 3; }));  // the loop goes round while the formatter writes
    EXPECT_FALSE(lineShownAtQuestion) << "the line said the drive was still being checked while the user was asked";
    EXPECT_NE(cursorAtQuestion, Qt::WaitCursor);
    EXPECT_TRUE(buttonsGreyedAtQuestion);
    EXPECT_TRUE(window_->formatting());
    EXPECT_TRUE(window_->driveChecking());
    EXPECT_FALSE(window_->lbDriveCheck->isHidden());
    EXPECT_EQ(window_->lbDriveCheck->text(), QString::fromUtf8("Formatting the drive…"));
    EXPECT_EQ(window_->tabTools->cursor().shape(), Qt::WaitCursor);
    for (QWidget* w : std::initializer_list<QWidget*>{window_->btnRefreshCleanDrive, window_->btnFormatDrive,
                                                      window_->btnWipeDrive, window_->btnHomeFromTool, window_->cmbCleanDrive})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    window_->btnFormatDriveClick();
    window_->btnWipeDriveClick();
    window_->FormatDriveAfterWipe();
    EXPECT_FALSE(window_->close());
    QApplication::processEvents();
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 1);
    EXPECT_EQ(engine_.count("wipeDrive R"), 0);
    EXPECT_EQ(dialogs_, std::vector<std::string>{"frmFormatDrive"});
    EXPECT_TRUE(prompts_.empty());

    {
        const std::lock_guard lock(mutex);
        letGo = true;
    }
    changed.notify_all();
    test::settle(*window_);
    EXPECT_EQ(prompts_, std::vector<std::u16string>{u"Format Complete."});
    EXPECT_EQ(engine_.formatsConfirmed.size(), 1u);
    EXPECT_FALSE(window_->formatting());
    EXPECT_TRUE(window_->lbDriveCheck->isHidden());
    EXPECT_EQ(window_->tabTools->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(pageEnabled());
}

// A window destroyed while its format is about to ask waits for the format's end, and the question it
// then asks is answered no: nothing is formatted and nothing is left running.
TEST_F(ToolsPage, AWindowGoneWhileItsFormatChecksFormatsNothing) {
    std::promise<void> letGo;
    const std::shared_future<void> go = letGo.get_future().share();
    std::atomic<bool> checking{false};
    engine_.beforeAsking = [&] {
        checking = true;
        go.wait();
    };
    pick('R');
    window_->btnFormatDriveClick();
    ASSERT_TRUE(waitFor([&] { return checking.load(); }));
    std::thread release([&] { letGo.set_value(); });
    window_.reset();
    release.join();
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 1);
    EXPECT_TRUE(engine_.formatsConfirmed.empty());
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_TRUE(prompts_.empty());
    QApplication::processEvents();  // the question queued for the window finds it gone
    EXPECT_TRUE(dialogs_.empty());
    engine_.beforeAsking = nullptr;
    open();
}

TEST_F(ToolsPage, NoToTheWipeQuestionLeavesEverythingAsItWas) {
    answer_ = platform::kIdNo;
    pick('R');
    window_->btnWipeDriveClick();
    test::settle(*window_);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0], u"Are you sure you want to completely wipe drive : R: ?\r\nAll data will be overwritten and lost!");
    EXPECT_EQ(engine_.count("wipeDrive R"), 0);
    EXPECT_TRUE(pageEnabled());
    EXPECT_FALSE(window_->wipeRunning);
}

TEST_F(ToolsPage, AFinishedWipeSuggestsAFormatThatStartsAMomentLater) {
    suggestionAnswer_ = TfrmSuggestion::kFormat;
    QElapsedTimer sinceSuggestion;
    engine_.script = [&](Hwnd w) {
        wipeSteps(w, 3);
        sendMessage(w, WM_SCAN_RANGE, kRangeWipe, 4);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    };
    pick('R');
    window_->btnWipeDriveClick();
    test::settle(*window_);
    EXPECT_FALSE(pageEnabled());
    ASSERT_TRUE(waitFor([&] { return !dialogs_.empty(); }));
    sinceSuggestion.start();
    EXPECT_EQ(dialogs_.front(), "frmSuggestion");
    EXPECT_EQ(window_->pWipeBar->value(), 100);
    EXPECT_TRUE(pageEnabled());
    EXPECT_EQ(prompts_.size(), 1u);  // the question only: nothing ended early
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 0);
    ASSERT_TRUE(waitFor([&] { return engine_.count("callFormatDrive 17 0 0") == 1; }));
    EXPECT_GE(sinceSuggestion.elapsed(), 250);
    test::settle(*window_);  // the format runs beside the window: its dialog comes once it asks
    EXPECT_EQ(dialogs_, (std::vector<std::string>{"frmSuggestion", "frmFormatDrive"}));
    EXPECT_FALSE(window_->TimeWaitForFormat.isActive());
    QTest::qWait(400);
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 1);  // once
}

// Every box that asks before the tools page writes onto a drive leaves Enter on the answer that writes
// nothing: the wipe's question (No), the suggestion to format (Close) and the format dialog (Cancel).
TEST_F(ToolsPage, EveryBoxBeforeAWriteOntoADriveDefaultsToNo) {
    suggestionAnswer_ = TfrmSuggestion::kFormat;
    acceptFormat_ = false;
    wipe([](Hwnd w) {
        wipeSteps(w, 3);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    });
    ASSERT_TRUE(waitFor([&] { return dialogs_.size() == 2; }));
    ASSERT_EQ(promptFlags_.size(), 1u);
    EXPECT_EQ(dialogs_, (std::vector<std::string>{"frmSuggestion", "frmFormatDrive"}));
    struct Row {
        const char* box;
        std::string defaultButton;  // what Enter presses
        std::string writesNothing;  // the button that answers No
    };
    const bool wipeNo = (promptFlags_[0] & 0x0F) == platform::kMbYesNo && (promptFlags_[0] & platform::kMbDefButton2) != 0;
    const std::vector<Row> rows{
        {"wipe question", wipeNo ? "No" : "Yes", "No"},
        {"suggestion to format", defaultButtons_["frmSuggestion"], "RzBitBtn1"},
        {"format dialog", defaultButtons_["frmFormatDrive"], "btnCancel"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.defaultButton, row.writesNothing) << row.box;
    EXPECT_EQ(engine_.count("wipeDrive R"), 1);
}

// Where the mount table or sysfs cannot be read, whether the drive holds the system or the save folder
// cannot be told: neither the wipe nor the format starts, whoever asks, and the page says why.
TEST_F(ToolsPage, AMountTableOrSysfsThatCannotBeReadRefusesWipeAndFormat) {
    platform::SystemRoots noTable = system_.roots();
    noTable.mountTable = (dir_ / "no-mountinfo").string();
    platform::SystemRoots noSys = system_.roots();
    noSys.sys = (dir_ / "no-sys").string();
    for (const platform::SystemRoots& roots : {noTable, noSys}) {
        open(roots);
        prompts_.clear();
        dialogs_.clear();
        wipeClicked();
        window_->btnFormatDriveClick();
        test::settle(*window_);
        EXPECT_FALSE(formatAsked());
        ASSERT_EQ(prompts_.size(), 3u);
        for (const std::u16string& text : prompts_)
            EXPECT_EQ(QString::fromStdU16String(text).toStdString().rfind("Kelvane cannot tell whether this drive is in use", 0), 0u)
                << QString::fromStdU16String(text).toStdString();
        EXPECT_TRUE(dialogs_.empty());
        EXPECT_EQ(engine_.count("wipeDrive R"), 0);
        const std::vector<std::string> calls = engine_.calls();
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("callFormatDrive", 0) == 0; }));
    }
}

// What the engine's wipe would refuse for who uses the drive is refused before the wipe's question, with
// words that say why and what to do; so is a format. A card whose own file system is mounted whole may
// still be wiped (its free space): the question comes. Real loop devices and a real mount: the window reads
// the machine's own system, and only root can make them. A mount elsewhere that the rule cannot follow (a
// FUSE pool of bare branch names, an overlay whose layers are gone) may show the mounted card's folders, so
// beside it the card's use cannot be told and no question comes: the test runs in a mount namespace of its
// own, from which it takes away whatever of the machine's the rule names as not followed.
TEST_F(ToolsPage, AWipeOrFormatOfADriveInUseIsRefusedBeforeAnyQuestion) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    ASSERT_TRUE(platform::test::ownMountNamespace()) << "the machine's mounts would be taken away for every process";
    test::CardMounts card("kv_tools_in_use");
    const std::string image = card.image("ext.img", 16, {"mkfs.ext4", "-F", "-q"});
    const std::string mounted = image.empty() ? "" : card.attach(image);
    const std::string point = mounted.empty() ? "" : card.mount(mounted, "ext", "ext4");
    const std::string unused = card.image("unused.img", 1, {});
    const std::string attached = unused.empty() ? "" : card.attach(unused);
    if (point.empty() || attached.empty()) GTEST_SKIP() << "the card mounts could not be made: " << card.whyNot();
    if (const std::string untold = platform::test::withoutMountsTheRuleCannotFollow(mounted, {point}); !untold.empty())
        GTEST_SKIP() << "the machine's " << untold << " leaves the card untold and cannot be taken away";
    constexpr const char* kInUse = "This drive is in use: a file system on it is mounted, or a loop device reads it.";
    constexpr const char* kQuestion = "Are you sure you want to completely wipe drive : R: ?";
    struct Row {
        const char* label;
        std::string drive;
        const char* wipeSays;  // the wipe's first box; the format is refused with kInUse in every row
    };
    const Row rows[] = {
        {"an image file behind a loop device", unused, kInUse},
        {"the image of a mounted card", image, kInUse},
        {"a card mounted whole, given as its loop device", mounted, kQuestion},
    };
    const std::string fixtureDrives = ::getenv("KELVANE_DRIVES");
    for (const Row& row : rows) {
        ::setenv("KELVANE_DRIVES", ("R=" + row.drive + ",removable").c_str(), 1);
        answer_ = platform::kIdNo;
        open(platform::SystemRoots{});
        prompts_.clear();
        dialogs_.clear();
        engine_.clearCalls();
        wipeClicked();
        ASSERT_EQ(prompts_.size(), 1u) << row.label;
        EXPECT_EQ(QString::fromStdU16String(prompts_[0]).toStdString().rfind(row.wipeSays, 0), 0u)
            << row.label << ": " << QString::fromStdU16String(prompts_[0]).toStdString();
        EXPECT_EQ(engine_.count("wipeDrive R"), 0) << row.label;
        EXPECT_TRUE(pageEnabled()) << row.label;
        prompts_.clear();
        EXPECT_FALSE(formatAsked()) << row.label;
        EXPECT_TRUE(dialogs_.empty()) << row.label;
        ASSERT_EQ(prompts_.size(), 1u) << row.label;
        EXPECT_EQ(QString::fromStdU16String(prompts_[0]).toStdString().rfind(kInUse, 0), 0u) << row.label;
    }
    // A program holding a file of the card mounted whole keeps it busy, as umount says: the wipe is refused
    // before its question, and both boxes name the program.
    std::ofstream(point + "/movie.mp4") << "movie";
    const std::string hold = "exec sleep 60 3<'" + point + "/movie.mp4'";
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::execl("/bin/sh", "sh", "-c", hold.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string named = "sleep (" + std::to_string(holder) + ")";
    for (int wait = 0; wait < 100 && platform::processName(holder, platform::SystemRoots{}) != "sleep"; ++wait) ::usleep(20000);
    for (int wait = 0; wait < 100 && platform::driveUse(mounted, platform::SystemRoots{}).filesOpenBy.empty(); ++wait) ::usleep(20000);
    ::setenv("KELVANE_DRIVES", ("R=" + mounted + ",removable").c_str(), 1);
    open(platform::SystemRoots{});
    prompts_.clear();
    engine_.clearCalls();
    wipeClicked();
    EXPECT_FALSE(formatAsked());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_EQ(prompts_.size(), 2u);
    for (const std::u16string& text : prompts_) {
        const std::string box = QString::fromStdU16String(text).toStdString();
        EXPECT_EQ(box.rfind(kInUse, 0), 0u) << box;
        EXPECT_NE(box.find(named), std::string::npos) << box;
    }
    EXPECT_EQ(engine_.count("wipeDrive R"), 0);
    // The window lets the card go before its mounts are undone.
    ::setenv("KELVANE_DRIVES", fixtureDrives.c_str(), 1);
    open();
}

// Enter in the dialogs themselves, whichever button has the focus, starts no format.
TEST_F(ToolsPage, EnterInTheFormatDialogsStartsNothing) {
    platform::FormatRequest request;
    request.driveLetter = 'R';
    request.fileSystem = "FAT32";
    const auto enter = [](QDialog& dialog) {
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
        QApplication::processEvents();
    };
    for (bool focusOnStart : {false, true}) {
        TfrmFormatDrive format(window_->tables(), request, "card.img");
        format.show();
        if (focusOnStart) format.btnStart->setFocus();
        enter(format);
        EXPECT_FALSE(format.isVisible()) << "focus on Start: " << focusOnStart;
        EXPECT_EQ(format.result(), int(QDialog::Rejected)) << "focus on Start: " << focusOnStart;
        TfrmSuggestion suggestion(window_->tables());
        suggestion.show();
        if (focusOnStart) suggestion.RzBitBtn2->setFocus();
        enter(suggestion);
        EXPECT_FALSE(suggestion.isVisible()) << "focus on Format: " << focusOnStart;
        EXPECT_EQ(suggestion.result(), TfrmSuggestion::kClose) << "focus on Format: " << focusOnStart;
    }
}

TEST_F(ToolsPage, CloseInTheSuggestionFormatsNothing) {
    wipe([](Hwnd w) {
        wipeSteps(w, 3);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    });
    ASSERT_TRUE(waitFor([&] { return !dialogs_.empty(); }));
    QTest::qWait(400);
    EXPECT_EQ(dialogs_, std::vector<std::string>{"frmSuggestion"});
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 0);
}

TEST_F(ToolsPage, AWipeThatEndsEarlyRestoresThePageAndSaysSo) {
    wipe([](Hwnd w) {
        wipeSteps(w, 1);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    });
    EXPECT_TRUE(pageEnabled());
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1], u"The wipe ended before the whole drive was overwritten. Data on it may still be readable.");
    EXPECT_EQ(window_->pWipeBar->value(), 0);
    EXPECT_EQ(window_->IsProcess, ScanKindDeleted);
    QTest::qWait(50);
    EXPECT_TRUE(dialogs_.empty());  // no suggestion
}

TEST_F(ToolsPage, ARefusedWipeRestoresThePage) {
    wipe([](Hwnd w) { sendMessage(w, WM_JOB_DONE, 0, 0); });
    EXPECT_TRUE(pageEnabled());
    EXPECT_EQ(prompts_.size(), 2u);
}

TEST_F(ToolsPage, AWipedDriveThatGoesAwayRestoresThePage) {
    wipe([](Hwnd w) {
        wipeSteps(w, 0);
        sendMessage(w, WM_DRIVE_DISCONNECTED, 0, 0);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    });
    EXPECT_TRUE(pageEnabled());
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1], u"Drive is Disconnected");
}

TEST_F(ToolsPage, TheWindowStaysOpenWhileAWipeRuns) {
    std::atomic<bool> release{false};
    engine_.script = [&](Hwnd w) {
        wipeSteps(w, 0);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        wipeSteps(w, 3);
        sendMessage(w, WM_JOB_DONE, 0, 0);
    };
    pick('R');
    window_->btnWipeDriveClick();
    test::settle(*window_);
    ASSERT_TRUE(waitFor([&] { return window_->pWipe.position == 1; }));
    window_->show();
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    release = true;
    ASSERT_TRUE(waitFor([&] { return !window_->wipeRunning; }));
    EXPECT_TRUE(window_->close());
}

// While the rule is asked about the drive, and does not answer, the window keeps answering: its timers fire,
// the page says what it checks, and a second click asks nothing more. Once the rule answers, the wipe and the
// format decide as over a system that answers at once: the same boxes, in the same order.
TEST_F(ToolsPage, WhileTheDriveRuleDoesNotAnswerTheWindowDoes) {
    answer_ = platform::kIdNo;
    acceptFormat_ = false;
    struct Row {
        const char* label;
        void (TfrmMain::*click)();
    };
    const Row rows[] = {{"wipe", &TfrmMain::btnWipeDriveClick}, {"format", &TfrmMain::btnFormatDriveClick}};
    for (const Row& row : rows) {
        // What the page decides over a system that answers at once.
        open(system_.roots());
        prompts_.clear();
        dialogs_.clear();
        engine_.clearCalls();
        pick('R');
        (window_.get()->*row.click)();
        test::settle(*window_);
        const std::vector<std::u16string> promptsAtOnce = prompts_;
        const std::vector<std::string> dialogsAtOnce = dialogs_;
        const std::vector<std::string> callsAtOnce = engine_.calls();
        ASSERT_FALSE(promptsAtOnce.empty() && dialogsAtOnce.empty()) << row.label;

        HeldSystem held(system_);
        open(held.roots());
        prompts_.clear();
        dialogs_.clear();
        engine_.clearCalls();
        pick('R');
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        const uint64_t before = window_->driveChecksStarted();
        (window_.get()->*row.click)();
        EXPECT_TRUE(window_->driveChecking()) << row.label;
        EXPECT_EQ(window_->driveChecksStarted(), before + 1) << row.label;
        // The rule answers only once the test lets it: every tick is a round of the window's loop while it is asked.
        EXPECT_TRUE(waitFor([&] { return ticks >= 4; })) << row.label << ": the window's loop came round while the rule was asked";
        EXPECT_TRUE(window_->driveChecking()) << row.label;
        EXPECT_TRUE(window_->lbDriveCheck->isVisibleTo(window_.get())) << row.label;
        EXPECT_EQ(window_->lbDriveCheck->text(), QString::fromUtf8("Checking whether the drive is in use\u2026")) << row.label;
        EXPECT_EQ(window_->tabTools->cursor().shape(), Qt::WaitCursor) << row.label;
        for (QWidget* w : std::initializer_list<QWidget*>{window_->btnWipeDrive, window_->btnFormatDrive,
                                                          window_->btnRefreshCleanDrive, window_->cmbCleanDrive})
            EXPECT_FALSE(w->isEnabled()) << row.label << ": " << w->objectName().toStdString();
        EXPECT_TRUE(window_->btnHomeFromTool->isEnabled()) << row.label << ": the page may be left";
        // Clicks while it is asked start nothing more.
        window_->btnWipeDriveClick();
        window_->btnFormatDriveClick();
        EXPECT_EQ(window_->driveChecksStarted(), before + 1) << row.label;
        EXPECT_TRUE(prompts_.empty() && dialogs_.empty()) << row.label;

        held.letGo();
        test::settle(*window_);
        EXPECT_EQ(prompts_, promptsAtOnce) << row.label;
        EXPECT_EQ(dialogs_, dialogsAtOnce) << row.label;
        EXPECT_EQ(engine_.calls(), callsAtOnce) << row.label;
        // The format dialog took the button's answer: the rule was asked once, and the format itself ran beside
        // the window after it.
        EXPECT_EQ(window_->driveChecksStarted(), before + (row.click == &TfrmMain::btnFormatDriveClick ? 2 : 1)) << row.label;
        EXPECT_FALSE(window_->lbDriveCheck->isVisibleTo(window_.get())) << row.label;
        EXPECT_NE(window_->tabTools->cursor().shape(), Qt::WaitCursor) << row.label;
        EXPECT_TRUE(pageEnabled()) << row.label;
        open(system_.roots());  // the window lets the held system go before it is gone
    }
}

// Leaving the page or closing the window while the rule is asked drops its answer: no question comes, nothing
// is wiped, and an answer that comes after the window is gone finds nothing to act on.
TEST_F(ToolsPage, AnAnswerThatComesAfterThePageWasLeftIsDropped) {
    HeldSystem held(system_);
    open(held.roots());
    pick('R');
    const std::set<pid_t> before = test::liveThreads();
    window_->btnWipeDriveClick();
    ASSERT_TRUE(window_->driveChecking());
    window_->btnHomeFromToolClick();
    EXPECT_FALSE(window_->driveChecking());
    EXPECT_FALSE(window_->lbDriveCheck->isVisibleTo(window_.get()));
    EXPECT_NE(window_->tabTools->cursor().shape(), Qt::WaitCursor);

    // Back on the page a new check may start, and the window may close while it runs.
    window_->btnToolsClick();
    EXPECT_TRUE(pageEnabled());
    window_->btnFormatDriveClick();
    ASSERT_TRUE(window_->driveChecking());
    const std::set<pid_t> checking = test::threadsSince(before);
    ASSERT_FALSE(checking.empty());
    window_->show();
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(window_->driveChecking());
    window_.reset();
    held.letGo();
    // Both checks answer and end after the window is gone; whatever they posted finds nothing to act on.
    ASSERT_TRUE(waitFor([&] { return test::allEnded(checking); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(prompts_.empty());
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(engine_.count("wipeDrive R"), 0);
    EXPECT_EQ(engine_.count("callFormatDrive 17 0 0"), 0);
    open();
}

TEST_F(ToolsPage, SecureDeleteSwitchAndPassCountGoToTheEngineAtOnce) {
    engine_.clearCalls();
    window_->txtPasses->setValue(9);
    window_->chkSecureDelete->click();
    window_->chkSecureDelete->click();
    EXPECT_EQ(engine_.calls(), (std::vector<std::string>{"writeNoPasses 9 1", "secureDelete 1 9", "writeToRegistry 1",
                                                         "secureDelete 0 9", "writeToRegistry 0"}));
    EXPECT_EQ(window_->txtPasses->maximum(), 255);
    EXPECT_EQ(window_->txtPasses->minimum(), 1);
}

// The dialogs themselves: what each button answers.
TEST(ToolDialogs, TheFormatDialogAnswersWithTheUsersChoices) {
    lang::TLangTables tables;
    lang::test::FakeWindow target;
    tables.LoadStrings(target, {"en_US.UTF-8", "en_US.UTF-8"});
    platform::FormatRequest request;
    request.driveLetter = 'E';
    request.fileSystem = "exFAT";
    request.label = "CARD";
    {
        TfrmFormatDrive dialog(tables, request, "/dev/sdz1");
        EXPECT_EQ(dialog.cmbFileSystem->currentText(), "exFAT");
        EXPECT_TRUE(dialog.chkQuick->isChecked());
        EXPECT_TRUE(dialog.btnCancel->isDefault());  // Enter alone formats nothing
        dialog.cmbFileSystem->setCurrentText("NTFS");
        dialog.txtLabel->setText(QString(40, 'L'));
        EXPECT_EQ(dialog.txtLabel->text().size(), 32);
        dialog.cmbFileSystem->setCurrentText("FAT32");
        EXPECT_EQ(dialog.txtLabel->maxLength(), 11);
        dialog.txtLabel->setText("  MY CARD ");
        dialog.show();
        QTest::mouseClick(dialog.btnStart, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.request().fileSystem, "FAT32");
        EXPECT_EQ(dialog.request().label, "MY CARD");
        EXPECT_EQ(dialog.request().driveLetter, 'E');
    }
    {
        TfrmFormatDrive dialog(tables, request, "/dev/sdz1");
        dialog.show();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        TfrmFormatDrive dialog(tables, request, "/dev/sdz1");
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    for (const auto& [button, code] : {std::pair{&TfrmSuggestion::RzBitBtn2, TfrmSuggestion::kFormat},
                                       std::pair{&TfrmSuggestion::RzBitBtn1, TfrmSuggestion::kClose}}) {
        TfrmSuggestion suggestion(tables);
        suggestion.show();
        QTest::mouseClick(suggestion.*button, Qt::LeftButton);
        EXPECT_EQ(suggestion.result(), code);
    }
}

}  // namespace
}  // namespace kv::gui
