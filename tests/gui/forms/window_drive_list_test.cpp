// The drive list with a card whose reads hang until the test lets them end: the window shows and answers at
// once with what needs no read, the label and the media details arrive when the read ends, the tools page
// uses what the drive page read, and a window closed while a read hangs neither waits for it nor hears from
// it afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "gated_read.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;
using test::Gate;
using test::gatedRead;
using test::waitFor;

class WindowDriveList : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_drivelist_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "card.img", std::ios::binary) << std::string(4096, '\0');
        ::setenv("KELVANE_DRIVES", ("E=" + (dir_ / "card.img").string() + ",removable").c_str(), 1);
    }
    void TearDown() override {
        openGate();
        ::unsetenv("KELVANE_DRIVES");
        fs::remove_all(dir_);
    }
    MainWindowOptions options() {
        MainWindowOptions options;
        options.settingsPath = "/nonexistent/kelvane.INI";
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        options.readDrive = gatedRead(gate_, [](const std::string&, bool) {
            DriveReading reading;
            reading.access = platform::DeviceAccess::Direct;
            reading.detailsRead = true;
            reading.details = volume::VolumeDetails{};
            reading.details->fsType = 3;
            reading.details->fsName = "FAT32";
            reading.details->label = "SLOWCARD";
            reading.details->bytesPerSector = 512;
            reading.details->sectorsPerCluster = 8;
            reading.details->totalClusters = 70000;
            return reading;
        });
        return options;
    }
    void openGate() { gate_->openGate(); }
    int reads() { return gate_->read(gate_->readsBegun); }

    fs::path dir_;
    FakeEngine engine_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    lang::PromptService prompt_ = [](const std::u16string&, unsigned) { return 1; };
};

TEST_F(WindowDriveList, TheListShowsAtOnceAndTheLabelArrivesWhenTheReadEnds) {
    TfrmMain window(engine_, prompt_, options());
    window.show();
    window.btnScanClick();
    // The read hangs; the window answers and lists the card by what needs no read.
    bool answered = false;
    QTimer::singleShot(0, &window, [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }, 10000));
    ASSERT_EQ(window.LVDrives->topLevelItemCount(), 1);
    EXPECT_EQ(window.LVDrives->topLevelItem(0)->text(0), "Removable Disk (E:)");
    EXPECT_TRUE(window.LVDrives->topLevelItem(0)->text(1).contains("card.img"));
    EXPECT_EQ(window.mediaValue[1]->text(), "Removable");
    EXPECT_EQ(window.mediaValue[3]->text(), "-");
    EXPECT_FALSE(window.btnNext->isEnabled());  // a scan needs the details
    EXPECT_EQ(reads(), 1);                      // one read however often the list was filled

    openGate();
    ASSERT_TRUE(waitFor([&] { return window.LVDrives->topLevelItem(0)->text(0) == "SLOWCARD (E:)"; }, 10000));
    EXPECT_EQ(window.mediaValue[0]->text(), "Ready");
    EXPECT_EQ(window.mediaValue[2]->text(), "SLOWCARD");
    EXPECT_EQ(window.mediaValue[3]->text(), "FAT32");
    EXPECT_TRUE(window.btnNext->isEnabled());

    // The tools page names the drive from what the drive page read, and reads nothing itself.
    const int readsBefore = reads();
    window.btnToolsClick();
    ASSERT_EQ(window.cmbCleanDrive->count(), 1);
    EXPECT_TRUE(window.cmbCleanDrive->itemText(0).startsWith("SLOWCARD (E:)  \u2013  "));
    QApplication::processEvents();
    EXPECT_EQ(reads(), readsBefore);
}

TEST_F(WindowDriveList, TheToolsPageRenamesItsDriveWhenTheReadEnds) {
    TfrmMain window(engine_, prompt_, options());
    window.btnToolsClick();
    ASSERT_EQ(window.cmbCleanDrive->count(), 1);
    EXPECT_TRUE(window.cmbCleanDrive->itemText(0).startsWith("Removable Disk (E:)  \u2013  "));
    openGate();
    ASSERT_TRUE(waitFor([&] { return window.cmbCleanDrive->itemText(0).startsWith("SLOWCARD (E:)"); }, 10000));
    EXPECT_TRUE(window.cmbCleanDrive->itemData(0, Qt::ToolTipRole).toString().contains("card.img"));
}

TEST_F(WindowDriveList, AWindowClosedWhileAReadHangsWaitsForNothing) {
    {
        auto window = std::make_unique<TfrmMain>(engine_, prompt_, options());
        window->show();
        ASSERT_TRUE(waitFor([&] { return reads() == 1; }, 10000));
        window->close();
        window.reset();  // returns while the read still hangs
    }
    EXPECT_EQ(gate_->read(gate_->threadsEnded), 0);  // the read's thread still holds its copy
    openGate();
    ASSERT_TRUE(gate_->waitUntil([&] { return gate_->threadsEnded == 1; }));
    QApplication::processEvents();  // nothing is delivered to the window that is gone
}

}  // namespace
}  // namespace kv::gui
