// Start-up and exit of the main window against a fake engine: the calls made, the secure-delete switch
// applied once with the stored pass count, the settings file in the controls, and the title.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <filesystem>
#include <fstream>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "forms/scan_math.h"
#include "models/result_set.h"
#include "platform/platform_test_util.h"

namespace kv::gui {
namespace {

using test::FakeEngine;

MainWindowOptions englishOptions(const std::string& settingsPath = "/nonexistent/kelvane.INI") {
    MainWindowOptions options;
    options.settingsPath = settingsPath;
    options.useEnvironmentLocale = false;
    options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
    return options;
}

class WindowStartup : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KELVANE_DRIVES", "", 1); }  // no drives: the table is empty
    std::vector<std::u16string> prompts_;
    lang::PromptService prompt_ = [this](const std::u16string& text, unsigned) {
        prompts_.push_back(text);
        return 1;
    };
};

TEST_F(WindowStartup, AStoredSwitchIsAppliedOnceWithTheStoredPassCount) {
    FakeEngine engine;
    engine.storedSwitch = 1;
    engine.storedPasses = 7;
    TfrmMain window(engine, prompt_, englishOptions());
    EXPECT_EQ(engine.count("secureDelete 1 7"), 1);
    EXPECT_EQ(engine.count("secureDelete 1 1"), 0);
    for (const std::string& call : engine.calls()) EXPECT_NE(call.rfind("writeNoPasses", 0), 0u) << call;
    EXPECT_TRUE(window.chkSecureDelete->isChecked());
    EXPECT_EQ(window.txtPasses->value(), 7);
}

TEST_F(WindowStartup, ASwitchThatIsOffCallsNoSecureDelete) {
    FakeEngine engine;
    engine.storedSwitch = 0;
    engine.storedPasses = 1;
    TfrmMain window(engine, prompt_, englishOptions());
    for (const std::string& call : engine.calls()) EXPECT_NE(call.rfind("secureDelete", 0), 0u) << call;
    EXPECT_FALSE(window.chkSecureDelete->isChecked());
    // The user's change of the count is stored for the file manager's secure delete.
    window.txtPasses->setValue(4);
    EXPECT_EQ(engine.count("writeNoPasses 4 1"), 1);
}

TEST_F(WindowStartup, ExitReleasesEveryHeldArrayAndWritesTheSwitchAndCountOnce) {
    FakeEngine engine;
    engine.storedSwitch = 1;
    engine.storedPasses = 7;
    TfrmMain window(engine, prompt_, englishOptions());
    engine.clearCalls();
    engine.arraysHeld = 2;
    window.btnExitClick();
    EXPECT_EQ(engine.count("freeMemory"), 3);  // two arrays, then nothing left
    EXPECT_EQ(engine.arraysHeld, 0);
    EXPECT_EQ(engine.count("writeToRegistry 1"), 1);
    EXPECT_EQ(engine.count("writeNoPasses 7 0"), 1);
    window.close();  // closing again writes nothing twice
    EXPECT_EQ(engine.count("writeNoPasses 7 0"), 1);
}

TEST_F(WindowStartup, TheSettingsFileFillsTheSaveOptions) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv_winini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "kelvane.INI").string();
    std::ofstream(path) << "[SaveOptions]\nSAVEFOLDER=/tmp/out\n[FILTEROPTION]\nFILTER=true\nGIF=TRUE\n";
    FakeEngine engine;
    TfrmMain window(engine, prompt_, englishOptions(path));
    EXPECT_EQ(window.txtSaveFolder->text(), "/tmp/out");
    EXPECT_EQ(window.txtPrefix->text(), "");  // no PREFIX: no prefix, not the form's text
    EXPECT_FALSE(window.ckbFilter->isChecked());
    EXPECT_EQ(window.cklFileFilter->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(window.cklFileFilter->item(1)->checkState(), Qt::Unchecked);
    std::filesystem::remove_all(dir);
}

TEST_F(WindowStartup, TitleAndPagesInTheLanguageOfTheRun) {
    FakeEngine engine;
    TfrmMain english(engine, prompt_, englishOptions());
    EXPECT_EQ(english.windowTitle(), "Kelvane - Digital Photo and Data Recovery");
    EXPECT_EQ(english.pgMain->currentWidget(), english.tabMenu);
    EXPECT_EQ(FormatByteSize(1536), "1.5 KB");
    EXPECT_EQ(groupedNumber(1234567), "1,234,567");
    MainWindowOptions german = englishOptions();
    german.locale = {"de_DE.UTF-8", "de_DE.UTF-8"};
    TfrmMain window(engine, prompt_, german);
    EXPECT_EQ(window.tables().g_iLangID, lang::kLangGerman);
    // Numbers follow the language of the run.
    EXPECT_EQ(FormatByteSize(1536), "1,5 KB");
    EXPECT_EQ(groupedNumber(1234567), "1.234.567");
    EXPECT_EQ(megabyteText(uint64_t{15934} * 1048576), "15,56 GB");
    EXPECT_EQ(window.btnResume->text(), "Fortsetzen");
    setNumberLanguage(lang::kLangEnglish);
}

// Help shows the page beside the program in the desktop's browser (its own handler, else xdg-open); a page
// that is missing, or that no browser could show, is reported with its path.
TEST_F(WindowStartup, HelpOpensThePageBesideTheProgramOrSaysWhyNot) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv_winhelp_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const platform::test::ScopedEnv programDir("KELVANE_PROGRAM_DIR", dir.string());
    FakeEngine engine;
    TfrmMain window(engine, prompt_, englishOptions());
    const std::string page = (dir / "html" / "index.html").string();
    EXPECT_EQ(TfrmMain::helpPagePath(), page);
    std::vector<std::string> opened;
    bool browser = true;
    window.startDesktopHandler = [&](const std::string& path) {
        opened.push_back(path);
        return browser;
    };
    window.startXdgOpen = [&](const std::string& path) {
        opened.push_back("xdg-open " + path);
        return false;
    };
    window.Help1Click();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0], u"The help page could not be found:\n" + QString::fromStdString(page).toStdU16String());

    std::filesystem::create_directories(dir / "html");
    std::ofstream(page) << "<html></html>";
    window.Help1Click();
    EXPECT_EQ(opened, std::vector<std::string>{page});
    EXPECT_EQ(prompts_.size(), 1u);
    browser = false;
    window.Help1Click();
    EXPECT_EQ(opened, (std::vector<std::string>{page, page, "xdg-open " + page}));
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1].rfind(u"No web browser could be started to show the help page:", 0), 0u);
    std::filesystem::remove_all(dir);
}

// Browse shows the folder the save writes into (its real path) through the desktop's handler, else through
// xdg-open; when neither can be started, a message names the folder. The starters fail here by their
// answers, whatever the machine has installed.
TEST_F(WindowStartup, BrowseShowsTheSaveFolderThroughTheDesktopThenXdgOpenOrSaysWhyNot) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv_winbrowse_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "out");
    const std::string folder = (dir / "out").string();
    FakeEngine engine;
    TfrmMain window(engine, prompt_, englishOptions());
    window.txtSaveFolder->setText(QString::fromStdString("  " + (dir / "out" / ".." / "out").string() + " "));
    window.btnOpenRecoveredFolder->setEnabled(true);
    struct Case {
        const char* label;
        bool desktopStarts;
        bool xdgOpenStarts;
        std::vector<std::string> tried;
        bool reported;
    };
    const std::vector<Case> cases{
        {"the desktop's handler", true, true, {"desktop " + folder}, false},
        {"xdg-open", false, true, {"desktop " + folder, "xdg-open " + folder}, false},
        {"neither", false, false, {"desktop " + folder, "xdg-open " + folder}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        window.startDesktopHandler = [&](const std::string& path) {
            tried.push_back("desktop " + path);
            return c.desktopStarts;
        };
        window.startXdgOpen = [&](const std::string& path) {
            tried.push_back("xdg-open " + path);
            return c.xdgOpenStarts;
        };
        prompts_.clear();
        window.btnOpenRecoveredFolder->click();
        EXPECT_EQ(tried, c.tried) << c.label;
        if (c.reported) {
            EXPECT_EQ(prompts_, std::vector<std::u16string>{u"No file manager could be started to show the save folder:\n" +
                                                            QString::fromStdString(folder).toStdU16String()});
        } else {
            EXPECT_TRUE(prompts_.empty()) << c.label;
        }
    }
    std::filesystem::remove_all(dir);
}

// The build puts the help page in the program folder (bin/), where the installation takes it from.
TEST(HelpPage, TheBuildPutsItBesideTheProgram) {
    const std::filesystem::path page = std::filesystem::path(KV_BIN_DIR) / "html" / "index.html";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    std::ifstream in(page);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"Scan for Deleted File(s)", "RAW or Formatted File Search", "Save", "Preview", "Tools"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace kv::gui
