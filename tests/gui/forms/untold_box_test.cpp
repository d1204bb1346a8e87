// The tools page's box when the drive rule cannot tell, over a made-up system: it names what could not be
// followed and why nothing else answered, the format's box says what the wipe's says, and a mount elsewhere
// that the system's own answers rule out asks the wipe's question as for any free card.
#include <gtest/gtest.h>

#include <QComboBox>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "fake_system.h"
#include "forms/main_window.h"
#include "test_host.h"

namespace kv::gui {
namespace {

using test::FakeEngine;

class UntoldBox : public ::testing::Test {
protected:
    // A made-up system of its own, with the card image as R:.
    kv::test::FakeSystem& fresh() {
        window_.reset();
        sys_.reset();
        sys_ = std::make_unique<kv::test::FakeSystem>();
        sys_->add("sdk", 8, 160);  // a disk: a sysfs that lists none is taken as hidden
        ::setenv("KELVANE_DRIVES", ("R=" + sys_->image("card.img") + ",removable").c_str(), 1);
        return *sys_;
    }
    void TearDown() override {
        window_.reset();
        sys_.reset();
        kv::test::noDrives();
    }
    // The wipe's first box and the format's, on the tools page over the made-up system.
    std::vector<std::string> boxes() {
        MainWindowOptions options;
        options.systemRoots = sys_->roots();
        options.settingsPath = "/nonexistent/kelvane.INI";
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        std::vector<std::string> shown;
        window_ = std::make_unique<TfrmMain>(engine_, [&](const std::u16string& text, unsigned) {
            shown.push_back(QString::fromStdU16String(text).toStdString());
            return platform::kIdNo;
        }, options);
        window_->runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        window_->btnToolsClick();
        const int index = window_->cmbCleanDrive->findData(QString("R"));
        EXPECT_GE(index, 0);
        window_->cmbCleanDrive->setCurrentIndex(index);
        window_->btnWipeDriveClick();
        test::settle(*window_);
        platform::FormatRequest request;
        request.driveLetter = 'R';
        request.fileSystem = "FAT32";
        EXPECT_FALSE(window_->FormatDialog(request));
        return shown;
    }

    std::unique_ptr<kv::test::FakeSystem> sys_;
    FakeEngine engine_;
    std::unique_ptr<TfrmMain> window_;
};

TEST_F(UntoldBox, TheBoxNamesWhatCouldNotBeFollowedAndWhy) {
    constexpr const char* kWipeCannotTell = "Kelvane cannot tell whether this drive is in use or holds the system or the save folder: ";
    struct Case {
        const char* label;
        std::function<void(kv::test::FakeSystem&)> make;
        std::string says;  // after kWipeCannotTell; empty: the wipe's question comes
    };
    std::string memory = fresh().point("memory");
    std::string loop = sys_->dev("loop7");
    const std::vector<Case> cases{
        {"a FUSE tool elsewhere whose driver's user cannot be seen",
         [&](kv::test::FakeSystem& sys) {
             sys.mount(0, 94, "/", memory, "fuse", "Memory", "rw,user_id=" + std::to_string(::getuid()));
             sys.hiddenProcess(4400);
         },
         "the mount at " + memory + " names a source that is no folder, file or device Kelvane can find, and the open "
         "files of other users' programs cannot be seen without root. Nothing was written to the drive."},
        {"a loop device whose file is gone",
         [&](kv::test::FakeSystem& sys) { sys.backing(sys.add("loop7", 7, 7), sys.path("gone.img")); },
         "the file that the loop device " + loop + " reads cannot be found. Nothing was written to the drive."},
        {"a FUSE tool elsewhere whose driver is seen",
         [&](kv::test::FakeSystem& sys) {
             sys.mount(0, 94, "/", memory, "fuse", "Memory", "rw,user_id=" + std::to_string(::getuid() + 1));
             sys.hiddenProcess(4400);
         },
         ""},
    };
    for (const Case& c : cases) {
        c.make(fresh());
        const std::vector<std::string> shown = boxes();
        if (c.says.empty()) {
            ASSERT_EQ(shown.size(), 1u) << c.label;
            EXPECT_EQ(shown[0].rfind("Are you sure you want to completely wipe drive", 0), 0u) << c.label << ": " << shown[0];
            continue;
        }
        ASSERT_EQ(shown.size(), 2u) << c.label;
        for (const std::string& text : shown) EXPECT_EQ(text, kWipeCannotTell + c.says) << c.label;
    }
}

}  // namespace
}  // namespace kv::gui
