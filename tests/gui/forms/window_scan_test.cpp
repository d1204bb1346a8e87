// End to end with the real engine: a FAT32 card image with deleted files mapped as drive E through
// KELVANE_DRIVES; the user picks the drive, gives a save folder, scans, sees the found files, stops a
// scan and starts again cleanly. A deep scan without the signature list says why it could not run, never
// that it completed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>


#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QRadioButton>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "models/result_list_model.h"
#include "platform/platform_test_util.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

using test::haveTools;

// The window's options over `card` as drive E:, its settings in `dir`, in English.
MainWindowOptions cardWindowOptions(const std::string& card, const fs::path& dir) {
    ::setenv("KELVANE_DRIVES", ("E=" + card + ",removable").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    MainWindowOptions options;
    options.settingsPath = (dir / "kelvane.INI").string();
    options.useEnvironmentLocale = false;
    options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
    return options;
}

class WindowScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
        dir_ = fs::temp_directory_path() / ("kv_winscan_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "out");
        fs::create_directories(dir_ / "config");
        image_ = (dir_ / "card.img").string();
        const std::string d = dir_.string();
        std::ofstream(dir_ / "holiday.jpg") << std::string(70000, 'J');
        std::ofstream(dir_ / "notes.txt") << "notes";
        const std::string script = "cd " + d + " && mkfs.fat -F 32 -C card.img 40960 >/dev/null && "
                                   "mcopy -i card.img holiday.jpg notes.txt ::/ && mmd -i card.img ::/DCIM && "
                                   "mcopy -i card.img holiday.jpg ::/DCIM/IMG_0001.JPG && "
                                   "mdel -i card.img ::/holiday.jpg ::/DCIM/IMG_0001.JPG";
        ASSERT_EQ(std::system(script.c_str()), 0);
        const MainWindowOptions options = cardWindowOptions(image_, dir_);
        engine_ = makeSalvorEngine();
        window_ = std::make_unique<TfrmMain>(*engine_, [this](const std::u16string& text, unsigned) {
            prompts_.push_back(text);
            return 1;
        }, options);
    }
    void TearDown() override {
        if (window_) {
            window_->close();
            window_.reset();
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    bool scanEnded() { return waitFor([&] { return !window_->jobActive && !window_->scanRunning && !window_->TimeScanningProgress.isActive(); }, 30000); }
    std::vector<std::string> foundNames() const {
        std::vector<std::string> names;
        if (const auto& shown = window_->shownResults)
            for (size_t i = 0; i < shown->size(); ++i) names.push_back(shown->deleted(i).csFileName);
        return names;
    }

    fs::path dir_;
    std::string image_;
    std::unique_ptr<EngineApi> engine_;
    std::unique_ptr<TfrmMain> window_;
    std::vector<std::u16string> prompts_;
};

TEST_F(WindowScan, PickTheDriveScanSeeTheFoundFilesStopAndStartAgain) {
    window_->btnScanClick();
    ASSERT_EQ(window_->LVDrives->topLevelItemCount(), 1);
    window_->LVDrives->setCurrentItem(window_->LVDrives->topLevelItem(0));
    // The drive is read on a thread of its own; Next waits for its details.
    ASSERT_TRUE(waitFor([&] { return window_->btnNext->isEnabled(); }, 30000));
    EXPECT_EQ(window_->CurrentSelectedDrive, "E:\\");
    EXPECT_EQ(window_->mediaValue[0]->text(), "Ready");
    EXPECT_EQ(window_->mediaValue[3]->text(), "FAT32");
    EXPECT_EQ(window_->mediaValue[6]->text(), "512");
    EXPECT_EQ(window_->iFatNo, 3);
    // The letter is never the only name: the list and the details show the image behind it.
    EXPECT_EQ(window_->LVDrives->topLevelItem(0)->text(0), "Removable Disk (E:)");
    EXPECT_EQ(window_->LVDrives->topLevelItem(0)->text(1), QString::fromStdString(image_ + ", 40 MB"));
    EXPECT_EQ(window_->mediaValue[1]->text(), "Removable");
    EXPECT_FALSE(window_->lblDevice->isHidden());
    EXPECT_EQ(window_->lblDevice->text(), QString::fromStdString(image_ + ", 40 MB"));
    // A label comes from the medium: it is never read as markup.
    EXPECT_EQ(window_->mediaValue[2]->textFormat(), Qt::PlainText);
    ASSERT_TRUE(window_->btnNext->isEnabled());

    window_->btnNextClick();
    test::settle(*window_);
    ASSERT_EQ(window_->pgRecovery->currentWidget(), window_->tabSelectSaveFolder);
    window_->txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
    window_->btnNextClick();
    test::settle(*window_);
    ASSERT_EQ(window_->pgRecovery->currentWidget(), window_->tabRecoverProgress);
    EXPECT_EQ(window_->RzLabel36->text(), "Scanning");
    ASSERT_TRUE(scanEnded());
    EXPECT_EQ(window_->RzLabel36->text(), "Scan Results");
    const std::vector<std::string> first = foundNames();
    ASSERT_GE(first.size(), 2u);
    const auto has = [](const std::vector<std::string>& names, const std::string& part) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            std::string upper = n;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(first, "OLIDAY.JPG")) << "holiday.jpg was deleted";
    EXPECT_TRUE(has(first, "MG_0001.JPG")) << "IMG_0001.JPG was deleted";
    EXPECT_EQ(window_->chkLstRecoveredFile->model()->rowCount(), static_cast<int>(first.size()));
    EXPECT_EQ(window_->lblStatus1->text(), "Completed Scan...");

    // Start again, stop at once, start again: the last scan finds what the first found.
    window_->btnBackClick();
    window_->btnNextClick();
    test::settle(*window_);
    window_->btnStopClick();
    EXPECT_FALSE(window_->scanRunning);
    EXPECT_EQ(window_->RzLabel36->text(), "Scan Results");
    window_->btnBackClick();
    window_->btnNextClick();
    test::settle(*window_);
    ASSERT_TRUE(scanEnded());
    EXPECT_EQ(foundNames(), first);
    EXPECT_TRUE(window_->btnNext->isEnabled());
}

TEST_F(WindowScan, TheAdvancedScanListsTheDriveInTheTreeAndQuickScansIt) {
    window_->btnAdvanceScanClick();
    const auto drives = window_->LVPartition->findItems("Removable Disk (E:)", Qt::MatchRecursive);
    ASSERT_EQ(drives.size(), 1);
    window_->LVPartition->setCurrentItem(drives[0]);
    // The drive is read on a thread of its own; Next waits for its details.
    ASSERT_TRUE(waitFor([&] { return window_->btnNext->isEnabled(); }, 30000));
    EXPECT_TRUE(window_->btnNext->isEnabled());
    window_->btnNextClick();
    test::settle(*window_);
    EXPECT_EQ(window_->ScanType, ScanKindQuick);
    window_->txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
    window_->btnNextClick();
    test::settle(*window_);
    ASSERT_TRUE(scanEnded());
    EXPECT_EQ(window_->lblStatus1->text(), "Completed Scan...");
}

// ---- a scan that could not run ----

// A deep scan without the signature list says so, and Save after it says that nothing was saved, and why.
// (Every scan of every file system, exFAT's that cannot run among them, is run by window_every_scan_test.)
TEST(WindowScanNotRun, ADeepScanWithoutTheSignatureListSaysSoAndSoDoesSave) {
    if (std::system("command -v mkfs.exfat >/dev/null") != 0) GTEST_SKIP() << "mkfs.exfat is needed";
    const fs::path dir = fs::temp_directory_path() / ("kv_winscan_notrun_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "config");
    const std::string card = (dir / "card.img").string();
    ASSERT_EQ(std::system(("truncate -s 8M " + card + " && mkfs.exfat " + card + " >/dev/null 2>&1").c_str()), 0);

    // A program folder with every library but no KVHeaders.dat, for this test only.
    const char* before = std::getenv("KELVANE_PROGRAM_DIR");
    const fs::path programs = before ? fs::path(before) : fs::path(KV_BIN_DIR);
    const fs::path bare = dir / "program";
    fs::create_directories(bare);
    for (const auto& entry : fs::directory_iterator(programs))
        if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), bare / entry.path().filename());
    const platform::test::ScopedEnv programDir("KELVANE_PROGRAM_DIR", bare.string());

    std::vector<std::u16string> prompts;
    {
        auto engine = makeSalvorEngine();
        TfrmMain window(*engine, [&](const std::u16string& text, unsigned) {
            prompts.push_back(text);
            return 1;
        }, cardWindowOptions(card, dir));
        window.btnAdvanceScanClick();
        const auto drives = window.LVPartition->findItems("(E:)", Qt::MatchRecursive | Qt::MatchContains);
        ASSERT_EQ(drives.size(), 1);
        window.LVPartition->setCurrentItem(drives[0]);
        // The drive is read on a thread of its own; Next waits for its details.
        ASSERT_TRUE(waitFor([&] { return window.btnNext->isEnabled(); }, 30000));
        window.rbDeepScan->setChecked(true);
        window.btnNextClick();
        test::settle(window);
        EXPECT_EQ(window.ScanType, ScanKindDeep);
        window.txtSaveFolder->setText(QString::fromStdString((dir / "out").string()));
        window.btnNextClick();
        test::settle(window);
        ASSERT_TRUE(waitFor([&] { return !window.jobActive && !window.scanRunning && !window.TimeScanningProgress.isActive(); }, 60000));
        const std::u16string why =
            u"The scan could not run: the list of file signatures (KVHeaders.dat) is missing or damaged. "
            u"Please install Kelvane again.";
        EXPECT_EQ(prompts, std::vector<std::u16string>{why});
        EXPECT_EQ(window.lblStatus1->text().toStdU16String(), why);
        ASSERT_TRUE(window.btnSave->isEnabled());
        window.btnSave->click();
        test::settle(window);
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_EQ(prompts[1], u"Nothing was saved.\n" + why);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::gui
