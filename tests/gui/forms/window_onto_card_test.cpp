// Nothing is written onto the card being recovered before the user has said Yes, as a user meets it: real
// card images mounted by ntfs-3g and through loop devices, the card given as its image file or as a loop
// device, and the real message boxes answered with Enter. The save-options page's Next asks before it
// makes a folder there, and the save asks before it writes there; Enter answers No and nothing is made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card_mounts.h"
#include "fake_engine.h"
#include "forms/main_window.h"
#include "forms/prompt.h"
#include "test_host.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::CardMounts;
using test::FakeEngine;

constexpr const char* kOnMedium = "The save folder lies on the medium being recovered.";
constexpr const char* kCannotTell = "Kelvane cannot tell whether the save folder lies on the medium being recovered: "
                                    "the mount table or /sys cannot be read.";

// What a real box showed and which button Enter pressed.
struct Shown {
    std::string text;
    std::string enterPressed;
};

class WindowOntoCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting card images needs root";
        // An NTFS card image mounted by ntfs-3g straight from the file, and given as a loop device of its own.
        ntfsImage_ = card_.image("ntfs.img", 8, {"mkntfs", "--force", "--fast", "--quiet"});
        ntfsPoint_ = ntfsImage_.empty() ? "" : card_.mount(ntfsImage_, "ntfs", "ntfs-3g");
        ntfsLoop_ = ntfsPoint_.empty() ? "" : card_.attach(ntfsImage_);
        // An ext4 card image mounted through one loop device and given as a second one.
        extImage_ = card_.image("ext.img", 16, {"mkfs.ext4", "-F", "-q"});
        const std::string mounted = extImage_.empty() ? "" : card_.attach(extImage_);
        extPoint_ = mounted.empty() ? "" : card_.mount(mounted, "ext", "ext4");
        extLoop_ = extPoint_.empty() ? "" : card_.attach(extImage_);
        if (ntfsLoop_.empty() || extLoop_.empty()) GTEST_SKIP() << "the card mounts could not be made: " << card_.whyNot();
        fs::create_directories(card_.path("config"));
        ::setenv("XDG_CONFIG_HOME", card_.path("config").c_str(), 1);
    }
    void TearDown() override {
        test::waitFor([&] { return engine_.workerDone() || !window_ || !window_->jobActive; }, 5000);
        engine_.joinWorker();
        window_.reset();
        kv::test::noDrives();
    }

    // The window with the card `drive` as drive E:, on the save-options page of a deleted-file scan, its
    // boxes the real ones.
    void openWith(const std::string& drive) {
        window_.reset();
        ::setenv("KELVANE_DRIVES", ("E=" + drive + ",removable").c_str(), 1);
        MainWindowOptions options;
        options.settingsPath = card_.path("kelvane.INI").string();
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned flags) {
            return messageBoxPrompt(window_.get())(text, flags);
        }, options);
        window_->CurrentSelectedDrive = "E:\\";
        window_->ScanRootText = "E";
        window_->iFatNo = 4;
        window_->ScanType = ScanKindDeleted;
        window_->pgMain->setCurrentWidget(window_->tabRecovery);
        window_->pgRecovery->setCurrentWidget(window_->tabSelectSaveFolder);
        window_->btnNext->setEnabled(true);
    }
    // Runs `act` and answers every box it shows with Enter, as a user in a hurry.
    std::vector<Shown> enterOnEveryBox(const std::function<void()>& act) {
        std::vector<Shown> shown;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible()) continue;
                const QAbstractButton* pressed = box->defaultButton();
                shown.push_back({box->text().toStdString(), pressed ? pressed->text().remove('&').toStdString() : ""});
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
        });
        timer.start();
        act();
        QApplication::processEvents();
        timer.stop();
        return shown;
    }

    CardMounts card_{"kv_onto_card"};
    std::string ntfsImage_, ntfsPoint_, ntfsLoop_, extImage_, extPoint_, extLoop_;
    FakeEngine engine_;
    std::unique_ptr<TfrmMain> window_;
};

struct Row {
    const char* label;
    std::string drive;
    std::string mountPoint;
};

// Next on the save-options page with a folder not made yet on the card: the save's warning comes first,
// with No the default; Enter leaves the card untouched (no folder, no parent) and the wizard on the page.
TEST_F(WindowOntoCard, NextAsksBeforeMakingAFolderOnTheCardAndEnterMakesNothing) {
    const std::vector<Row> rows{
        {"image file, ntfs-3g on it", ntfsImage_, ntfsPoint_},
        {"loop device, ntfs-3g on its image file", ntfsLoop_, ntfsPoint_},
        {"loop device, a second loop device of its image mounted", extLoop_, extPoint_},
    };
    for (const Row& row : rows) {
        openWith(row.drive);
        const std::string folder = row.mountPoint + "/new/deeper";
        window_->txtSaveFolder->setText(QString::fromStdString(folder));
        const std::vector<Shown> shown = enterOnEveryBox([&] { window_->btnNext->click(); test::settle(*window_); });
        ASSERT_EQ(shown.size(), 1u) << row.label;
        EXPECT_EQ(shown[0].text.rfind(kOnMedium, 0), 0u) << row.label << ": " << shown[0].text;
        EXPECT_EQ(shown[0].enterPressed, "No") << row.label;
        EXPECT_FALSE(fs::exists(row.mountPoint + "/new")) << row.label << ": a folder was made on the card";
        EXPECT_EQ(window_->pgRecovery->currentWidget(), window_->tabSelectSaveFolder) << row.label;
        EXPECT_EQ(engine_.count("scanForDeletedFiles E"), 0) << row.label;
    }
}

// Next with the folder elsewhere asks nothing and keeps the check that makes the parents.
TEST_F(WindowOntoCard, NextWithTheFolderElsewhereAsksNothingAndScans) {
    openWith(ntfsLoop_);
    const std::string folder = card_.path("elsewhere/new/deeper").string();
    window_->txtSaveFolder->setText(QString::fromStdString(folder));
    const std::vector<Shown> shown = enterOnEveryBox([&] { window_->btnNext->click(); test::settle(*window_); });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().text);
    EXPECT_TRUE(fs::is_directory(card_.path("elsewhere/new")));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(window_->pgRecovery->currentWidget(), window_->tabRecoverProgress);
    EXPECT_EQ(engine_.count("scanForDeletedFiles E"), 1);
}

// The save into a folder on the card given as a loop device: warned of, Enter is No, nothing written.
TEST_F(WindowOntoCard, SaveOntoTheCardGivenAsALoopDeviceAsksAndEnterWritesNothing) {
    const std::vector<Row> rows{
        {"loop device, ntfs-3g on its image file", ntfsLoop_, ntfsPoint_},
        {"loop device, a second loop device of its image mounted", extLoop_, extPoint_},
    };
    for (const Row& row : rows) {
        openWith(row.drive);
        FindFileStruct found;
        found.csFilePath = "E\\";
        found.csFileName = "a.jpg";
        found.ulFileSize = 5;
        found.cDriveLetter = 'E';
        found.iAttr = 2;
        window_->WMCaptureMessage10({found});
        window_->txtSaveFolder->setText(QString::fromStdString(row.mountPoint + "/out"));
        window_->chkSelectAll->click();
        const std::vector<Shown> shown = enterOnEveryBox([&] { window_->btnSaveClick(); test::settle(*window_); });
        ASSERT_EQ(shown.size(), 1u) << row.label;
        EXPECT_EQ(shown[0].text.rfind(kOnMedium, 0), 0u) << row.label << ": " << shown[0].text;
        EXPECT_EQ(shown[0].enterPressed, "No") << row.label;
        EXPECT_TRUE(engine_.savedTargets().empty()) << row.label;
        EXPECT_FALSE(fs::exists(row.mountPoint + "/out")) << row.label;
    }
}

// The wizard's save-folder page of a deleted-file scan of E:, the save folder given.
void onSaveFolderPage(TfrmMain& window, const fs::path& folder) {
    window.CurrentSelectedDrive = "E:\\";
    window.ScanType = ScanKindDeleted;
    window.pgMain->setCurrentWidget(window.tabRecovery);
    window.pgRecovery->setCurrentWidget(window.tabSelectSaveFolder);
    window.btnNext->setEnabled(true);
    window.txtSaveFolder->setText(QString::fromStdString(folder.string()));
}

// A free card image as drive E in `dir`, settings there too: the window's options, in English.
MainWindowOptions freeCardIn(const fs::path& dir) {
    fs::create_directories(dir / "config");
    { std::ofstream(dir / "card.img") << "card"; }
    ::setenv("KELVANE_DRIVES", ("E=" + (dir / "card.img").string() + ",removable").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    MainWindowOptions options;
    options.settingsPath = (dir / "kelvane.INI").string();
    options.useEnvironmentLocale = false;
    options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
    return options;
}

// Where the mount table or sysfs cannot be read, Next cannot tell whether the folder lies on the card: it
// asks in words that say so (never that the folder lies on the card), with No the default, and No makes
// nothing. Needs no root.
TEST(WindowOntoCardUntold, NextAsksWhenTheMountTableCannotBeRead) {
    const fs::path dir = fs::temp_directory_path() / ("kv_untold_" + std::to_string(::getpid()));
    MainWindowOptions options = freeCardIn(dir);
    platform::SystemRoots noTable;
    noTable.mountTable = (dir / "no-mountinfo").string();
    platform::SystemRoots noSys;
    noSys.sys = (dir / "no-sys").string();
    FakeEngine engine;
    std::unique_ptr<TfrmMain> window;
    std::vector<std::string> prompts;
    std::vector<unsigned> flags;
    for (const platform::SystemRoots& roots : {noTable, noSys}) {
        options.systemRoots = roots;
        prompts.clear();
        flags.clear();
        window.reset();
        window = std::make_unique<TfrmMain>(engine, [&](const std::u16string& text, unsigned boxFlags) {
            prompts.push_back(QString::fromStdU16String(text).toStdString());
            flags.push_back(boxFlags);
            return static_cast<int>(platform::kIdNo);
        }, options);
        onSaveFolderPage(*window, dir / "new" / "deeper");
        window->btnNext->click();
        test::settle(*window);
        ASSERT_EQ(prompts.size(), 1u) << roots.mountTable << " " << roots.sys;
        EXPECT_EQ(prompts[0].rfind(kCannotTell, 0), 0u) << prompts[0];
        EXPECT_EQ(prompts[0].find(kOnMedium), std::string::npos) << prompts[0];
        EXPECT_NE(flags[0] & platform::kMbDefButton2, 0u);
        EXPECT_FALSE(fs::exists(dir / "new"));
        EXPECT_EQ(window->pgRecovery->currentWidget(), window->tabSelectSaveFolder);
    }
    window.reset();
    kv::test::noDrives();
    fs::remove_all(dir);
}

// Next asks the rule beside the window: while the mount table does not answer (a FIFO nobody writes to, as a
// FUSE driver that stopped would hold it), the window's loop goes round, the page says that it is checking
// with Next greyed, a second click asks nothing more, and once the table comes (empty: it cannot be told)
// the question is the one a system that answers at once gives.
TEST(WindowOntoCardUntold, NextChecksBesideTheWindowWhileTheRuleWaits) {
    const fs::path dir = fs::temp_directory_path() / ("kv_held_" + std::to_string(::getpid()));
    MainWindowOptions options = freeCardIn(dir);
    const std::string fifo = (dir / "mountinfo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    options.systemRoots.mountTable = fifo;
    FakeEngine engine;
    std::vector<std::string> prompts;
    auto window = std::make_unique<TfrmMain>(engine, [&](const std::u16string& text, unsigned) {
        prompts.push_back(QString::fromStdU16String(text).toStdString());
        return static_cast<int>(platform::kIdNo);
    }, options);
    onSaveFolderPage(*window, dir / "new");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    const uint64_t before = window->driveChecksStarted();
    window->btnNext->click();
    // The table answers only once the test writes it: every tick is a round of the window's loop while it is asked.
    EXPECT_TRUE(test::waitFor([&] { return ticks >= 4; })) << "the window's loop came round while the rule was asked";
    EXPECT_TRUE(window->driveChecking());
    EXPECT_TRUE(window->lblDriveCheck->isVisibleTo(window.get()));
    EXPECT_EQ(window->lblDriveCheck->text(),
              QString::fromUtf8("Checking whether the save folder lies on the drive being recovered\u2026"));
    EXPECT_FALSE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(window->driveChecksStarted(), before + 1);
    EXPECT_TRUE(prompts.empty());

    // Opened for writing and closed, the FIFO gives the waiting reader an empty table; an empty file in its
    // place gives any later reader the same.
    const int fd = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    { std::ofstream(fifo + ".empty").close(); }
    fs::rename(fifo + ".empty", fifo);
    ::close(fd);
    test::settle(*window);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].rfind(kCannotTell, 0), 0u) << prompts[0];
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(window->pgRecovery->currentWidget(), window->tabSelectSaveFolder);
    EXPECT_FALSE(window->lblDriveCheck->isVisibleTo(window.get()));
    window.reset();
    kv::test::noDrives();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::gui
