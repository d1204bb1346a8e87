// The drive rule's answer belongs to the page that asked: a Wipe, a Format, the save-folder page's Next or a
// Save whose page the user left while the rule was asked (the window staying open) acts on nothing when the
// answer comes, and a check started after leaving acts on its own answer only. The rule is held on a mount
// table that answers when the test lets it; the test knows an answer was posted by the end of its thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "fake_system.h"
#include "forms/main_window.h"
#include "held_system.h"
#include "test_host.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;
using test::HeldSystem;
using test::waitFor;

// Waits for `done` with the window's loop standing still: what a thread posts to the window stays
// posted until the test takes it. The bound only guards against a hang.
bool waitWithoutEvents(const std::function<bool()>& done) {
    const timespec pause{0, 1000000};
    for (int i = 0; i < 120000; ++i) {
        if (done()) return true;
        ::nanosleep(&pause, nullptr);
    }
    return done();
}

// What a click made the window do: the boxes it showed, the dialogs it ran and what it asked the engine.
struct Effects {
    std::vector<std::u16string> prompts;
    std::vector<std::string> dialogs;
    std::vector<std::string> calls;
    std::vector<std::string> saved;
    uint64_t checks = 0;  // checks the window ran beside it (a format runs on one of its own after the rule's)
};

class WindowDriveCheck : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_drive_check_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "out");
        std::ofstream(dir_ / "card.img", std::ios::binary) << std::string(4096, 'x');
        ::setenv("KELVANE_DRIVES", ("E=" + (dir_ / "card.img").string() + ",removable").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        close();
        kv::test::noDrives();
        fs::remove_all(dir_);
    }
    // The window, reading the mount table and sysfs of `roots`. Every question is answered No, every format
    // dialog cancelled.
    void open(const platform::SystemRoots& roots) {
        close();
        MainWindowOptions options;
        options.systemRoots = roots;
        options.settingsPath = (dir_ / "kelvane.INI").string();
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned flags) {
            effects_.prompts.push_back(text);
            return (flags & 0x0F) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
        }, options);
        window_->runDialog = [this](QDialog& dialog) {
            effects_.dialogs.push_back(dialog.objectName().toStdString());
            return int(QDialog::Rejected);
        };
        window_->CurrentSelectedDrive = "E:\\";
        window_->ScanRootText = "E";
        window_->iFatNo = 3;
        window_->ScanType = ScanKindDeleted;
        window_->txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
    }
    void close() {
        if (!window_) return;
        waitFor([&] { return window_->m_iSaveProgress == 0 && (engine_.workerDone() || !window_->jobActive); }, 5000);
        engine_.joinWorker();
        window_.reset();
    }
    // What the window did from now on.
    void forget() {
        effects_ = Effects{};
        engine_.clearCalls();
        savedBefore_ = engine_.savedTargets().size();
    }
    Effects effects() const {
        Effects now = effects_;
        now.calls = engine_.calls();
        const std::vector<std::string> saved = engine_.savedTargets();
        now.saved.assign(saved.begin() + static_cast<std::ptrdiff_t>(std::min(savedBefore_, saved.size())), saved.end());
        return now;
    }
    bool checkShown() const {
        return window_->lbDriveCheck->isVisibleTo(window_.get()) || window_->lblDriveCheck->isVisibleTo(window_.get());
    }

    // The pages that ask the rule, how each is reached, asks and is left.
    struct Page {
        const char* label;
        std::function<void(WindowDriveCheck&)> show;
        std::function<void(TfrmMain&)> click;
        std::function<void(TfrmMain&)> leave;
    };
    static void toolsPage(WindowDriveCheck& test) {
        test.window_->btnToolsClick();
        const int index = test.window_->cmbCleanDrive->findData(QString("E"));
        ASSERT_GE(index, 0);
        test.window_->cmbCleanDrive->setCurrentIndex(index);
    }
    static void saveFolderPage(WindowDriveCheck& test) {
        TfrmMain& window = *test.window_;
        window.pgMain->setCurrentWidget(window.tabRecovery);
        window.pgRecovery->setCurrentWidget(window.tabSelectSaveFolder);
        window.btnNext->setEnabled(true);
        window.txtSaveFolder->setText(QString::fromStdString((test.dir_ / "new").string()));
    }
    static void resultsPage(WindowDriveCheck& test) {
        TfrmMain& window = *test.window_;
        window.pgMain->setCurrentWidget(window.tabRecovery);
        window.pgRecovery->setCurrentWidget(window.tabRecoverProgress);
        FindFileStruct found;
        found.csFilePath = "E\\";
        found.csFileName = "a.jpg";
        found.ulFileSize = 5;
        window.WMCaptureMessage10({found});
        if (!window.chkSelectAll->isChecked()) window.chkSelectAll->click();
    }
    static std::vector<Page> pages() {
        const auto home = [](TfrmMain& w) { w.btnHomeFromToolClick(); };
        const auto back = [](TfrmMain& w) { w.btnBackClick(); };
        return {
            {"wipe", toolsPage, [](TfrmMain& w) { w.btnWipeDriveClick(); }, home},
            {"format", toolsPage, [](TfrmMain& w) { w.btnFormatDriveClick(); }, home},
            {"next", saveFolderPage, [](TfrmMain& w) { w.btnNextClick(); }, back},
            {"save", resultsPage, [](TfrmMain& w) { w.btnSaveClick(); }, back},
        };
    }

    // What the page's click does over a system that answers at once.
    Effects atOnce(const Page& page) {
        open(system_.roots());
        page.show(*this);
        forget();
        const uint64_t started = window_->driveChecksStarted();
        page.click(*window_);
        test::settle(*window_);
        waitFor([&] { return window_->m_iSaveProgress == 0; });
        Effects done = effects();
        done.checks = window_->driveChecksStarted() - started;
        close();
        fs::remove_all(dir_ / "new");
        return done;
    }

    // The drives are image files nobody uses: the machine's own mounts must not decide over them.
    kv::test::ProcessIdleSystem system_;
    fs::path dir_;
    FakeEngine engine_;
    std::unique_ptr<TfrmMain> window_;
    Effects effects_;
    size_t savedBefore_ = 0;
};

// Each page left while the rule is asked: when the answer comes the window asks nothing, runs no dialog and
// has the engine do nothing (no wipe, no format, no scan, no save, no folder made), and the page is as it
// was before the click.
TEST_F(WindowDriveCheck, AnAnswerForAPageLeftIsDroppedWhileTheWindowStaysOpen) {
    for (const Page& page : pages()) {
        SCOPED_TRACE(page.label);
        const Effects answered = atOnce(page);
        ASSERT_FALSE(answered.prompts.empty() && answered.dialogs.empty() && answered.calls.empty())
            << "the click does something once the rule answers";

        HeldSystem held(system_);
        open(held.roots());
        page.show(*this);
        forget();
        const std::set<pid_t> before = test::liveThreads();
        page.click(*window_);
        ASSERT_TRUE(window_->driveChecking());
        const std::set<pid_t> checking = test::threadsSince(before);
        ASSERT_FALSE(checking.empty()) << "the rule is asked on a thread of its own";
        page.leave(*window_);
        EXPECT_FALSE(window_->driveChecking());
        EXPECT_FALSE(checkShown());
        const Effects left = effects();

        held.letGo();
        ASSERT_TRUE(waitFor([&] { return test::allEnded(checking); }));
        QCoreApplication::sendPostedEvents();  // the answer posted before its thread ended
        const Effects after = effects();
        EXPECT_EQ(after.prompts, left.prompts);
        EXPECT_EQ(after.dialogs, left.dialogs);
        EXPECT_EQ(after.calls, left.calls);
        EXPECT_TRUE(after.saved.empty());
        EXPECT_FALSE(fs::exists(dir_ / "new"));
        EXPECT_FALSE(window_->driveChecking());
        EXPECT_FALSE(checkShown());
        close();
    }
}

// A check started after the page was left, while the left check's answer is still to come: that answer
// comes while the new check runs and is dropped; the new check's answer alone acts, as over a system that
// answers at once.
TEST_F(WindowDriveCheck, ACheckStartedAfterLeavingActsOnItsOwnAnswerOnly) {
    const std::vector<Page> all = pages();
    const Page& wipe = all[0];
    const Page& format = all[1];
    const std::pair<const Page*, const Page*> orders[] = {{&wipe, &format}, {&format, &wipe}};
    for (const auto& [left, next] : orders) {
        SCOPED_TRACE(std::string(left->label) + " left, then " + next->label);
        const Effects answered = atOnce(*next);

        HeldSystem held(system_);
        open(held.roots());
        left->show(*this);
        forget();
        const std::set<pid_t> before = test::liveThreads();
        left->click(*window_);
        ASSERT_TRUE(window_->driveChecking());
        const std::set<pid_t> checking = test::threadsSince(before);
        ASSERT_FALSE(checking.empty());
        left->leave(*window_);
        // The left check answers and ends; its answer waits in the window's queue.
        held.letGo();
        ASSERT_TRUE(waitWithoutEvents([&] { return test::allEnded(checking); }));

        held.hold();
        next->show(*this);
        forget();
        const uint64_t started = window_->driveChecksStarted();
        next->click(*window_);
        ASSERT_TRUE(window_->driveChecking());
        EXPECT_EQ(window_->driveChecksStarted(), started + 1);
        QCoreApplication::sendPostedEvents();  // the left check's answer, while the new one is asked
        EXPECT_TRUE(effects().prompts.empty());
        EXPECT_TRUE(effects().dialogs.empty());
        EXPECT_TRUE(effects().calls.empty());
        EXPECT_TRUE(window_->driveChecking());
        EXPECT_TRUE(checkShown());

        held.letGo();
        test::settle(*window_);
        const Effects after = effects();
        EXPECT_EQ(after.prompts, answered.prompts);
        EXPECT_EQ(after.dialogs, answered.dialogs);
        EXPECT_EQ(after.calls, answered.calls);
        EXPECT_EQ(window_->driveChecksStarted(), started + answered.checks);
        EXPECT_FALSE(checkShown());
        close();
    }
}

}  // namespace
}  // namespace kv::gui
