// The drive list with a card whose reads hang until the test lets them end: the window shows and answers at
// once with what needs no read, the label and the media details arrive when the read ends, the tools page
// uses what the drive page read, and a window closed while a read hangs neither waits for it nor hears from
// it afterwards. The card is listed as a disk too (a card reader's disk), whose partition table is read
// likewise: its row shows at once and its partitions join it when its read ends.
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
#include "test_host.h"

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
        const std::string card = (dir_ / "card.img").string();
        ::setenv("KELVANE_DRIVES", ("E=" + card + ",removable;PhysicalDrive1=" + card + ",removable").c_str(), 1);
    }
    void TearDown() override {
        openGate();
        diskGate_->openGate();
        kv::test::noDrives();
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
        options.readDisk = gatedRead(diskGate_, [](const std::string& name, bool) {
            DriveReading reading;
            reading.access = platform::DeviceAccess::Direct;
            reading.detailsRead = true;
            reading.disk = DiskLayout{};
            reading.disk->geometry.bytesPerSector = 512;
            reading.disk->geometry.cylinders = 1;
            reading.disk->geometry.totalBytes = 8 * 1024 * 1024;
            reading.disk->partitions = {{"Physical Drives:\\" + name, 0, 0},
                                        {"Physical Drives:\\" + name + "\\1-Partition(FAT32)", 2048, 14336}};
            return reading;
        });
        return options;
    }
    void openGate() { gate_->openGate(); }
    int reads() { return gate_->read(gate_->readsBegun); }
    int diskReads() { return diskGate_->read(diskGate_->readsBegun); }
    // The disk's row in the partition tree.
    static QTreeWidgetItem* diskRow(TfrmMain& window) {
        const QList<QTreeWidgetItem*> found = window.LVPartition->findItems("PhysicalDrive1", Qt::MatchRecursive);
        return found.size() == 1 ? found.front() : nullptr;
    }

    fs::path dir_;
    FakeEngine engine_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::shared_ptr<Gate> diskGate_ = std::make_shared<Gate>();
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

TEST_F(WindowDriveList, ADiskWhoseReadHangsIsListedAtOnceAndFillsInWhenTheReadEnds) {
    TfrmMain window(engine_, prompt_, options());
    window.show();
    window.btnAdvanceScanClick();
    bool answered = false;
    QTimer::singleShot(0, &window, [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }, 10000));
    QTreeWidgetItem* disk = diskRow(window);
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(disk->text(1).contains("card.img"));
    EXPECT_EQ(disk->childCount(), 0);
    EXPECT_TRUE(window.LPhyList.empty());
    window.LVPartition->setCurrentItem(disk);
    EXPECT_EQ(window.mediaValue[1]->text(), "PhysicalDrive1");
    EXPECT_EQ(window.mediaValue[6]->text(), "-");  // its size needs the read
    EXPECT_FALSE(window.btnNext->isEnabled());

    // Refresh while the read hangs answers at once and starts no second read of the disk.
    ASSERT_TRUE(waitFor([&] { return diskReads() == 1; }, 10000));
    window.btnRefreshDriveClick();
    answered = false;
    QTimer::singleShot(0, &window, [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }, 10000));
    EXPECT_EQ(diskReads(), 1);
    disk = diskRow(window);
    ASSERT_NE(disk, nullptr);
    window.LVPartition->setCurrentItem(disk);

    // The read ends: begun before Refresh, the disk is read again, and its partitions join its row once; the
    // details shown take its values.
    diskGate_->openGate();
    ASSERT_TRUE(waitFor([&] { return disk->childCount() == 1; }, 10000));
    EXPECT_EQ(diskReads(), 2);
    EXPECT_EQ(disk->child(0)->text(0), "1-Partition(FAT32)");
    EXPECT_EQ(window.LPhyList.size(), 2u);
    EXPECT_EQ(window.mediaValue[6]->text(), "16384");
    EXPECT_TRUE(window.btnNext->isEnabled());
    window.ItemChanging(disk->child(0));
    EXPECT_EQ(window.selectedDiskNo, 1);
    EXPECT_EQ(window.selStartSec, 2048u);
    EXPECT_EQ(window.selTotSec, 14336u);
    QApplication::processEvents();
    EXPECT_EQ(disk->childCount(), 1);

    // Refresh reads the disk afresh and lists its partitions once more, not twice.
    window.btnRefreshDriveClick();
    ASSERT_TRUE(waitFor([&] { return diskRow(window) != nullptr && diskRow(window)->childCount() == 1; }, 10000));
    EXPECT_EQ(diskReads(), 3);
    EXPECT_EQ(window.LPhyList.size(), 2u);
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
