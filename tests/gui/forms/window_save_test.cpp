// Saving checked files from the window: where each item goes, the tree's checked folders, the save job
// against scripted answers of the engine with the message that ends it, Cancel, the one question for names
// already in the folder, the folder picker, and a whole save from a card image through the real engine
// whose copies must equal the originals byte for byte.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "forms/prompt.h"
#include "forms/save_job.h"
#include "forms/small_dialogs.h"
#include "models/result_list_model.h"
#include "models/result_tree_model.h"
#include "platform/system.h"
#include "../shred/qt_test_app.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;
using test::haveTools;
using test::waitFor;

FindFileStruct fileAt(const std::string& folder, const std::string& name, int32_t attribute = 2) {
    FindFileStruct f;
    f.csFilePath = folder;
    f.csFileName = name;
    f.ulFileSize = name.size();
    f.cDriveLetter = 'E';
    f.iAttr = attribute;
    return f;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_winsave_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        std::ofstream(dir_ / "card.img") << "not a device";
        // The drive is an image file: no save folder lies on it.
        ::setenv("KELVANE_DRIVES", ("E=" + (dir_ / "card.img").string() + ",removable").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        MainWindowOptions options;
        options.settingsPath = (dir_ / "kelvane.INI").string();
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned flags) {
            prompts_.push_back(QString::fromStdU16String(text).toStdString());
            promptFlags_.push_back(flags);
            if (answers_.empty()) return static_cast<int>(platform::kIdOk);
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        }, options);
        window_->txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
        window_->CurrentSelectedDrive = "E:\\";
        window_->iFatNo = 3;
        window_->ScanRootText = "E";
    }
    void TearDown() override {
        window_.reset();
        fs::remove_all(dir_);
    }
    void showDeleted(const std::vector<FindFileStruct>& records) {
        window_->ScanType = ScanKindDeleted;
        window_->WMCaptureMessage10(records);
    }
    bool saveEnds() { return waitFor([&] { return window_->m_iSaveProgress == 0; }); }
    int counter(QLabel* label) const { return label->text().toInt(); }
    std::string out(const std::string& below) const { return (dir_ / "out" / below).string(); }
    std::string savedText(const std::string& below) const { return readFile(dir_ / "out" / below); }

    FakeEngine engine_;
    fs::path dir_;
    std::unique_ptr<TfrmMain> window_;
    std::vector<std::string> prompts_;
    std::vector<unsigned> promptFlags_;
    std::deque<int> answers_;
};

// The block device node of the file system that holds `path` ("" when it has none, as tmpfs or overlay).
std::string blockNodeHolding(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)) + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0 && fs::exists("/dev/" + line.substr(8))) return "/dev/" + line.substr(8);
    return {};
}

// A save folder on the drive being recovered is warned of before anything is written, and Enter (the
// box's default answer) is No: nothing is written onto the medium.
TEST_F(WindowSave, ASaveOntoTheScannedMediumAsksFirstWithNoAsTheDefault) {
    const std::string device = blockNodeHolding(dir_);
    if (device.empty()) GTEST_SKIP() << "the test folder lies on no block device here";
    ::setenv("KELVANE_DRIVES", ("E=" + device).c_str(), 1);
    showDeleted({fileAt("E\\", "a.jpg")});
    window_->chkSelectAll->click();
    answers_ = {platform::kIdNo};
    window_->btnSaveClick();
    test::settle(*window_);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].rfind("The save folder lies on the medium being recovered.", 0), 0u) << prompts_[0];
    EXPECT_EQ(promptFlags_[0] & 0x0F, unsigned(platform::kMbYesNo));
    EXPECT_NE(promptFlags_[0] & platform::kMbDefButton2, 0u) << "Enter must answer No";
    EXPECT_EQ(window_->m_iSaveProgress, 0);
    EXPECT_TRUE(engine_.savedTargets().empty());
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

// The prompt service's boxes: with kMbDefButton2 Enter answers No (Cancel for OK/Cancel); without it
// the first button, as before.
TEST_F(WindowSave, EnterInAPromptAnswersItsDefaultButton) {
    struct Row {
        unsigned flags;
        int enterAnswers;
    };
    const Row rows[] = {
        {platform::kMbYesNo | platform::kMbIconWarning | platform::kMbDefButton2, platform::kIdNo},
        {platform::kMbYesNoCancel | platform::kMbDefButton2, platform::kIdNo},
        {platform::kMbOkCancel | platform::kMbDefButton2, platform::kIdCancel},
        {platform::kMbYesNo | platform::kMbIconQuestion, platform::kIdYes},
        {platform::kMbOk, platform::kIdOk},
    };
    const lang::PromptService prompt = messageBoxPrompt(window_.get());
    for (const Row& row : rows) {
        kv::test::whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(prompt(u"Write?", row.flags), row.enterAnswers) << std::hex << row.flags;
    }
}

// Where each kind of item goes: S/P/X+N for deleted files and quick-scan entries, S/D/X+N for carved
// files; a name or folder from the medium never leads out of the save folder.
TEST_F(WindowSave, TargetPathsStayBelowTheSaveFolder) {
    struct Case {
        const char* label;
        std::shared_ptr<const ResultSet> results;
        const char* prefix;
        std::string name;  // a name the user gave, or empty
        std::string target;
    };
    const auto deleted = [](const std::string& folder, const std::string& name) {
        return std::make_shared<const ResultSet>(ResultSet::fromDeleted({fileAt(folder, name)}, "E"));
    };
    const auto quick = [](const std::string& folder, const std::string& name) {
        return std::make_shared<const ResultSet>(ResultSet::fromQuick({{name, folder, 5, 0, "", 1, 1}}, "E"));
    };
    const auto carved = [](const std::string& name) {
        return std::make_shared<const ResultSet>(ResultSet::fromCarved({{name, 5, 1, 1}}, "E"));
    };
    const std::vector<Case> cases{
        {"deleted", deleted("E\\DCIM\\", "IMG_0001.JPG"), "", "", "/s/E/DCIM/IMG_0001.JPG"},
        {"deleted, prefix", deleted("E\\DCIM\\", "IMG_0001.JPG"), "rec_", "", "/s/E/DCIM/rec_IMG_0001.JPG"},
        {"deleted, name given", deleted("E\\DCIM\\", "IMG_0001.JPG"), "rec_", "new.jpg", "/s/E/DCIM/rec_new.jpg"},
        {"deleted, padded name", deleted("E\\", "  a.txt "), "", "", "/s/E/a.txt"},
        {"deleted, drive", deleted("E:\\A\\", "b"), "", "", "/s/A/b"},
        {"deleted, climbing folder", deleted("E\\..\\..\\etc\\", "passwd"), "", "", "/s/E/_/_/etc/passwd"},
        {"deleted, climbing name", deleted("E\\", "../../x"), "", "", "/s/E/____x"},
        {"deleted, dot-dot name", deleted("E\\", ".."), "", "", "/s/E/_"},
        {"deleted, climbing prefix", deleted("E\\", "a"), "../", "", "/s/E/__a"},
        {"deleted, control character", deleted("E\\a/b\\", "c\nd"), "", "", "/s/E/a/b/c_d"},
        {"quick", quick("E\\X", "a.jpg"), "", "", "/s/E/X/a.jpg"},
        {"quick, prefix", quick("E\\X\\", "a.jpg"), "p", "", "/s/E/X/pa.jpg"},
        {"quick, climbing", quick("..\\..", "a.jpg"), "", "", "/s/_/_/a.jpg"},
        {"carved", carved("E\\12.jpg"), "", "", "/s/E/12.jpg"},
        {"carved, prefix", carved("E\\12.jpg"), "rec_", "", "/s/E/rec_12.jpg"},
        {"carved, disk", carved("PhysicalDrive1 Partition 2\\3.png"), "", "", "/s/PhysicalDrive1 Partition 2/3.png"},
        {"carved, no folder", carved("7.gif"), "", "", "/s/7.gif"},
        {"carved, climbing", carved("..\\..\\7.gif"), "", "", "/s/_/_/7.gif"},
    };
    for (const Case& c : cases) {
        window_->showResultSet(c.results);
        window_->txtPrefix->setText(c.prefix);
        const std::string target = window_->targetFor(0, "/s", c.name);
        EXPECT_EQ(target, c.target) << c.label;
        EXPECT_EQ(target.rfind("/s/", 0), 0u) << c.label;
        EXPECT_EQ(target.find("/../"), std::string::npos) << c.label;
    }
}

TEST_F(WindowSave, NothingCheckedSavesNothing) {
    showDeleted({fileAt("E\\", "a.txt")});
    window_->btnSaveClick();
    test::settle(*window_);
    EXPECT_EQ(prompts_, (std::vector<std::string>{"You have not selected any files to save."}));
    EXPECT_TRUE(engine_.savedTargets().empty());
    EXPECT_EQ(window_->lblCompletedSave->text(), "0");
    EXPECT_EQ(window_->m_iSaveProgress, 0);
}

// A save that writes nothing says why: the scan found no file to save, or Skip All skipped every one.
TEST_F(WindowSave, ASaveThatWritesNothingSaysWhy) {
    const std::string noneFound = "Nothing was saved: the scan found no files.";
    struct Case {
        const char* label;
        std::function<void()> setUp;
        std::vector<std::string> prompts;
    };
    const std::vector<Case> cases{
        {"no results", [&] { window_->showResultSet(nullptr); }, {noneFound}},
        {"an empty result list", [&] { showDeleted({}); }, {noneFound}},
        {"folders only", [&] {
             FindFileStruct folder = fileAt("E\\", "DCIM");
             folder.bTypeOfFile = 1;
             showDeleted({folder});
         }, {noneFound}},
        {"every file skipped", [&] {
             fs::create_directories(dir_ / "out" / "E");
             for (const char* name : {"a.txt", "b.txt"}) std::ofstream(dir_ / "out" / "E" / name) << "old";
             showDeleted({fileAt("E\\", "a.txt"), fileAt("E\\", "b.txt")});
             window_->pgResults->setCurrentWidget(window_->tabListView);
             window_->listModel->setAllChecked(true);
             window_->askTakenTargets = [](int) { return TfrmMain::TakenAnswer::SkipAll; };
         }, {"Nothing was saved: every file to save is already in the save folder and was skipped.\nFiles skipped: 2"}},
    };
    for (const Case& c : cases) {
        c.setUp();
        prompts_.clear();
        window_->btnSaveClick();
        test::settle(*window_);
        EXPECT_EQ(prompts_, c.prompts) << c.label;
        EXPECT_TRUE(engine_.savedTargets().empty()) << c.label;
        EXPECT_EQ(window_->m_iSaveProgress, 0) << c.label;
        EXPECT_EQ(window_->lblCompletedSave->text(), "0") << c.label;
        EXPECT_EQ(window_->lblFailedSave->text(), "0") << c.label;
    }
    EXPECT_EQ(savedText("E/a.txt"), "old");
}

TEST_F(WindowSave, ACheckedFolderSavesEachFileBelowItOnce) {
    showDeleted({fileAt("E\\DCIM\\", "a.jpg"), fileAt("E\\DCIM\\100\\", "b.jpg"), fileAt("E\\", "c.txt"),
                 fileAt("E\\DCIM\\", "d.jpg")});
    window_->pgResults->setCurrentWidget(window_->tabTreeView);
    ResultTreeModel& tree = *window_->treeModel;
    const QModelIndex root = tree.rootIndex();
    ASSERT_TRUE(tree.rowCount(root) > 0);  // the view opened the root
    const QModelIndex dcim = tree.index(0, 0, root);
    ASSERT_EQ(tree.fullPath(dcim), "E\\DCIM");
    // The folder is opened and one file in it checked first, then the folder itself.
    tree.fetchMore(dcim);  // the user opens it
    const QModelIndex a = tree.index(1, 0, dcim);
    ASSERT_EQ(tree.fullPath(a), "E\\DCIM\\a.jpg");
    tree.setData(a, Qt::Checked, Qt::CheckStateRole);
    tree.setData(dcim, Qt::Checked, Qt::CheckStateRole);
    window_->btnSaveClick();
    test::settle(*window_);
    ASSERT_TRUE(saveEnds());
    std::vector<std::string> saved = engine_.savedTargets();
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{out("E/DCIM/100/b.jpg"), out("E/DCIM/a.jpg"), out("E/DCIM/d.jpg")}));
    EXPECT_EQ(savedText("E/DCIM/100/b.jpg"), "b.jpg");
    EXPECT_EQ(counter(window_->lblCompletedSave), 3);
    EXPECT_EQ(counter(window_->lblFailedSave), 0);
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Save Succeeded"}));
    EXPECT_TRUE(window_->btnOpenRecoveredFolder->isEnabled());
    EXPECT_TRUE(window_->btnCancel->isHidden());

    // "Select All File(s)" on the tree saves every file, once each, again under the names now taken.
    engine_.saveScript = [](const std::string&, const std::string&, platform::WhenTaken, std::string*) { return 0; };
    window_->askTakenTargets = [](int) { return TfrmMain::TakenAnswer::ReplaceAll; };
    window_->chkSelectAll->click();
    EXPECT_TRUE(window_->TreeAllSelected);
    window_->btnSaveClick();
    test::settle(*window_);
    ASSERT_TRUE(saveEnds());
    EXPECT_EQ(engine_.savedTargets().size(), 3u + 4u);
}

TEST_F(WindowSave, SelectAllFollowsThePageInFront) {
    showDeleted({fileAt("E\\", "a.txt"), fileAt("E\\", "b.txt")});
    window_->pgResults->setCurrentWidget(window_->tabTreeView);
    window_->chkSelectAll->click();
    EXPECT_EQ(window_->treeModel->checkedItems().size(), 2u);
    window_->pgResults->setCurrentWidget(window_->tabListView);
    EXPECT_FALSE(window_->chkSelectAll->isChecked());  // the list's own state; no check changed
    EXPECT_TRUE(window_->listModel->checkedItems().empty());
    EXPECT_EQ(window_->treeModel->checkedItems().size(), 2u);
    window_->pgResults->setCurrentWidget(window_->tabTreeView);
    EXPECT_TRUE(window_->chkSelectAll->isChecked());
}

// The save goes on past every answer but success, and stops only when the drive went away.
TEST_F(WindowSave, TheSaveLoopFollowsTheEnginesAnswers) {
    struct Case {
        std::vector<int> answers;  // one per item, in order
        int calls;
        int saved;
        int failed;
        std::vector<std::string> prompts;
    };
    const std::string success = "Save Succeeded";
    const std::string gone = "Drive is Disconnected";
    const std::vector<Case> cases{
        {{0, 0, 0, 0}, 4, 4, 0, {success}},
        {{0, 3, 101, 0}, 4, 2, 2, {"Save Incomplete\n\nCompleted Save: 2\nFailed Save: 2"}},
        {{0, 0, 0, 5}, 4, 3, 1, {"Save Incomplete\n\nCompleted Save: 3\nFailed Save: 1"}},
        {{6, 100, 7, 5}, 4, 0, 4, {"No file could be saved.\n\nFailed Save: 4"}},
        {{0, 2, 0, 0}, 2, 1, 1, {gone}},
        {{1006, 0, 0, 0}, 1, 0, 1, {gone}},
        {{0, 0, 0, 1006}, 4, 3, 1, {gone}},
    };
    for (const Case& c : cases) {
        showDeleted({fileAt("E\\", "a.txt"), fileAt("E\\", "b.txt"), fileAt("E\\", "c.txt"), fileAt("E\\", "d.txt")});
        window_->pgResults->setCurrentWidget(window_->tabListView);
        window_->listModel->setAllChecked(true);
        std::atomic<size_t> next{0};
        engine_.saveScript = [&](const std::string&, const std::string&, platform::WhenTaken, std::string*) {
            return c.answers[next++];
        };
        const size_t before = engine_.savedTargets().size();
        prompts_.clear();
        window_->btnSaveClick();
        test::settle(*window_);
        ASSERT_TRUE(saveEnds());
        EXPECT_EQ(static_cast<int>(engine_.savedTargets().size() - before), c.calls);
        EXPECT_EQ(counter(window_->lblCompletedSave), c.saved);
        EXPECT_EQ(counter(window_->lblFailedSave), c.failed);
        EXPECT_EQ(window_->RzProgressBar2->value(), c.calls);
        EXPECT_EQ(prompts_, c.prompts);
        EXPECT_TRUE(window_->btnSave->isEnabled());
    }
}

// Cancel stops the worker between items: nothing is killed, the item being copied is not counted and
// leaves no file, and no message is shown.
TEST_F(WindowSave, CancelStopsAfterTheItemInProgressWhichIsNotSaved) {
    showDeleted({fileAt("E\\", "a.txt"), fileAt("E\\", "b.txt"), fileAt("E\\", "c.txt")});
    window_->pgResults->setCurrentWidget(window_->tabListView);
    window_->listModel->setAllChecked(true);
    std::atomic<bool> inSecond{false};
    std::atomic<bool> release{false};
    engine_.saveScript = [&](const std::string& name, const std::string& target, platform::WhenTaken, std::string*) {
        fs::create_directories(fs::path(target).parent_path());
        std::ofstream(target) << name;
        if (name == "b.txt") {
            inSecond = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    };
    window_->btnSaveClick();
    test::settle(*window_);
    ASSERT_TRUE(waitFor([&] { return inSecond.load(); }));
    EXPECT_EQ(window_->m_iSaveProgress, 1);
    EXPECT_FALSE(window_->btnCancel->isHidden());
    window_->btnCancel1Click();
    release = true;
    ASSERT_TRUE(saveEnds());
    EXPECT_EQ(engine_.savedTargets().size(), 2u);
    EXPECT_EQ(counter(window_->lblCompletedSave), 1);
    EXPECT_EQ(counter(window_->lblFailedSave), 0);
    EXPECT_TRUE(fs::exists(out("E/a.txt")));
    EXPECT_FALSE(fs::exists(out("E/b.txt")));
    EXPECT_FALSE(fs::exists(out("E/c.txt")));
    EXPECT_TRUE(prompts_.empty());
}

// Files already in the save folder bring one question for the whole save, whatever their number; its
// answer holds for each of them. A file not yet there is saved without a question.
TEST_F(WindowSave, TakenNamesBringOneQuestionForTheWholeSave) {
    using Answer = TfrmMain::TakenAnswer;
    struct Case {
        Answer answer;
        std::vector<std::string> targets;  // what the engine was asked to write, in order
        std::vector<platform::WhenTaken> rules;
        std::vector<std::string> prompts;
    };
    const auto replace = platform::WhenTaken::Replace;
    const auto next = platform::WhenTaken::NextFreeName;
    const std::string success = "Save Succeeded";
    const std::vector<Case> cases{
        {Answer::ReplaceAll, {out("E/a.txt"), out("E/b.txt"), out("E/c.txt"), out("E/new.txt"), out("E/c.txt")},
         {replace, replace, replace, next, next}, {success}},
        {Answer::RenameAll, {out("E/a.txt"), out("E/b.txt"), out("E/c.txt"), out("E/new.txt"), out("E/c.txt")},
         {next, next, next, next, next}, {success}},
        {Answer::SkipAll, {out("E/new.txt")}, {next}, {success}},
        {Answer::Cancel, {}, {}, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out" / "E");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(dir_ / "out" / "E" / name) << "old";
        // The second c.txt shares its name with the first: only the first may replace the old one.
        showDeleted({fileAt("E\\", "a.txt"), fileAt("E\\", "b.txt"), fileAt("E\\", "c.txt"), fileAt("E\\", "new.txt"),
                     fileAt("E\\", "c.txt")});
        window_->pgResults->setCurrentWidget(window_->tabListView);
        window_->listModel->setAllChecked(true);
        std::vector<int> asked;
        window_->askTakenTargets = [&](int taken) {
            asked.push_back(taken);
            return c.answer;
        };
        std::vector<platform::WhenTaken> rules;
        engine_.saveScript = [&](const std::string&, const std::string&, platform::WhenTaken when, std::string*) {
            rules.push_back(when);
            return 0;
        };
        const size_t before = engine_.savedTargets().size();
        prompts_.clear();
        window_->btnSaveClick();
        test::settle(*window_);
        ASSERT_TRUE(saveEnds());
        EXPECT_EQ(asked, std::vector<int>{4});
        const std::vector<std::string> all = engine_.savedTargets();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.targets);
        EXPECT_EQ(rules, c.rules);
        EXPECT_EQ(prompts_, c.prompts);
        EXPECT_EQ(savedText("E/a.txt"), "old");  // the fake engine writes nothing
    }
}

// Two found files that would take one name in this save: the second takes the next free name, so no
// item of a save replaces another, and no question is asked for it.
TEST_F(WindowSave, ANameSharedInTheSameSaveTakesTheNextFreeName) {
    showDeleted({fileAt("E\\", "~.txt"), fileAt("E\\", "~.txt")});
    window_->pgResults->setCurrentWidget(window_->tabListView);
    window_->listModel->setAllChecked(true);
    int asked = 0;
    window_->askTakenTargets = [&](int) {
        ++asked;
        return TfrmMain::TakenAnswer::ReplaceAll;
    };
    std::vector<platform::WhenTaken> rules;
    engine_.saveScript = [&](const std::string&, const std::string&, platform::WhenTaken when, std::string*) {
        rules.push_back(when);
        return 0;
    };
    window_->btnSaveClick();
    test::settle(*window_);
    ASSERT_TRUE(saveEnds());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(engine_.savedTargets(), (std::vector<std::string>{out("E/~.txt"), out("E/~.txt")}));
    EXPECT_EQ(rules, (std::vector<platform::WhenTaken>{platform::WhenTaken::NextFreeName, platform::WhenTaken::NextFreeName}));
}

// The picker opens at the save folder given; OK on the untouched tree keeps it. OK with nothing chosen
// says so and shows the picker again; Cancel leaves the save folder as it was.
TEST_F(WindowSave, TheSaveFolderPickerKeepsTheFolderAndAsksAgainWhileNoneIsChosen) {
    const QString given = QString::fromStdString((dir_ / "out").string());
    int shown = 0;
    std::vector<QString> opened;
    std::deque<std::function<int(TfrmSelectFolder&)>> steps{
        [](TfrmSelectFolder& picker) {  // the box emptied: nothing chosen
            picker.txtSaveFolder->clear();
            picker.btnOK->click();
            return picker.result();
        },
        [](TfrmSelectFolder& picker) {  // the tree untouched
            picker.btnOK->click();
            return picker.result();
        },
        [](TfrmSelectFolder& picker) {
            picker.btnCancel->click();
            return picker.result();
        },
    };
    window_->runDialog = [&](QDialog& dialog) {
        auto& picker = dynamic_cast<TfrmSelectFolder&>(dialog);
        ++shown;
        opened.push_back(picker.selectedFolder());
        EXPECT_EQ(picker.txtSaveFolder->text(), given);
        const auto step = steps.front();
        steps.pop_front();
        return step(picker);
    };
    prompts_.clear();
    EXPECT_EQ(window_->RzBitBtn1Click(), given.toStdString());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(opened, (std::vector<QString>{given, given}));
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Please select a valid folder"}));
    EXPECT_EQ(window_->txtSaveFolder->text(), given);
    EXPECT_EQ(window_->RzBitBtn1Click(), "");
    EXPECT_EQ(window_->txtSaveFolder->text(), given);
}

TEST_F(WindowSave, ASelectionShowsTheDetailsAndTheHexDumpOfTheItem) {
    FindFileStruct photo = fileAt("E\\DCIM\\", "IMG_0001.JPG");
    photo.ulFileSize = 70000;
    photo.tCreationTime = 0;
    showDeleted({photo, fileAt("E\\", "notes")});
    engine_.saveScript = [](const std::string& name, const std::string& target, platform::WhenTaken, std::string*) {
        std::string bytes(20, '\x01');
        bytes.replace(0, name.size(), name);
        bytes[17] = '\x7f';
        std::ofstream(target, std::ios::binary) << bytes;
        return 0;
    };
    window_->pgResults->setCurrentWidget(window_->tabListView);
    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(0));
    EXPECT_EQ(window_->lblFile->text(), "IMG_0001.JPG");
    EXPECT_EQ(window_->lblSize->text(), "70000");
    EXPECT_EQ(window_->lblDescription->text(), ".JPG File.");
    EXPECT_EQ(window_->lblLocation->text(), "E\\DCIM\\");
    EXPECT_EQ(window_->lblCreated->text(), "N/A");
    ASSERT_TRUE(waitFor([&] { return window_->ListView1->rowCount() == 2; }));
    EXPECT_EQ(window_->ListView1->item(0, 0)->text(), "00000000");
    EXPECT_EQ(window_->ListView1->item(0, 1)->text(), "49  4D  47  5F  30  30  30  31");
    EXPECT_EQ(window_->ListView1->item(1, 0)->text(), "00000010");
    EXPECT_EQ(window_->ListView1->item(1, 1)->text(), "01  7F  01  01");
    EXPECT_EQ(window_->mmoAscii->toPlainText(), " IMG_0001.JPG........");
    // The preview copy is gone again.
    ASSERT_TRUE(waitFor([&] { return !window_->saveJob().running(); }));

    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(1));
    EXPECT_EQ(window_->lblDescription->text(), "Unknown Description");
    EXPECT_EQ(window_->lblSize->text(), "5");
}

// ---- end to end: a card made with mtools, scanned by the real engine, saved, compared ----

// The window over the real engine, with card.img of `dir` as drive E: and its settings in `dir`; every
// question is answered with the first button.
std::unique_ptr<TfrmMain> realWindow(const fs::path& dir, EngineApi& engine) {
    ::setenv("KELVANE_DRIVES", ("E=" + (dir / "card.img").string() + ",removable").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    MainWindowOptions options;
    options.settingsPath = (dir / "kelvane.INI").string();
    options.useEnvironmentLocale = false;
    options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
    return std::make_unique<TfrmMain>(engine, [](const std::u16string&, unsigned) { return 1; }, options);
}

TEST(WindowSaveEndToEnd, CheckedFilesAreSavedByteForByte) {
    if (!haveTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    const fs::path dir = fs::temp_directory_path() / ("kv_winsave_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    // Contents that differ in every cluster, so a wrong cluster or a short copy shows.
    const auto pattern = [](size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 512) & 0xFF);
        return bytes;
    };
    const std::vector<std::pair<std::string, std::string>> files{
        {"holiday.jpg", pattern(70000, 1)}, {"notes.txt", pattern(333, 2)}, {"IMG_0001.JPG", pattern(5000, 3)}};
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
    const std::string script = "cd " + dir.string() + " && mkfs.fat -F 32 -C card.img 40960 >/dev/null && "
                               "mcopy -i card.img holiday.jpg notes.txt ::/ && mmd -i card.img ::/DCIM && "
                               "mcopy -i card.img IMG_0001.JPG ::/DCIM/IMG_0001.JPG && "
                               "mdel -i card.img ::/holiday.jpg ::/notes.txt ::/DCIM/IMG_0001.JPG";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string cardBefore = readFile(dir / "card.img");
    auto engine = makeSalvorEngine();
    auto window = realWindow(dir, *engine);
    window->btnScanClick();
    ASSERT_EQ(window->LVDrives->topLevelItemCount(), 1);
    window->LVDrives->setCurrentItem(window->LVDrives->topLevelItem(0));
    // The drive is read on a thread of its own; Next waits for its details.
    ASSERT_TRUE(waitFor([&] { return window->btnNext->isEnabled(); }, 30000));
    window->btnNextClick();
    test::settle(*window);
    window->txtSaveFolder->setText(QString::fromStdString((dir / "out").string()));
    window->btnNextClick();
    test::settle(*window);
    ASSERT_TRUE(waitFor([&] { return !window->jobActive && !window->scanRunning && !window->TimeScanningProgress.isActive(); }, 30000));
    ASSERT_TRUE(window->shownResults);
    ASSERT_GE(window->shownResults->size(), 3u);

    // Check the whole card in the tree and save.
    window->pgResults->setCurrentWidget(window->tabTreeView);
    window->chkSelectAll->click();
    window->btnSaveClick();
    test::settle(*window);
    ASSERT_TRUE(waitFor([&] { return window->m_iSaveProgress == 0; }, 30000));
    EXPECT_EQ(window->lblCompletedSave->text().toInt(), static_cast<int>(window->shownResults->size()));
    EXPECT_EQ(window->lblFailedSave->text(), "0");

    // Each original comes back whole under the name the card kept (its first character is lost).
    for (const auto& [name, bytes] : files) {
        bool found = false;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
            if (!entry.is_regular_file()) continue;
            const std::string saved = entry.path().filename().string();
            if (saved.size() != name.size() || saved.substr(1) != name.substr(1)) {
                std::string upper = name.substr(1);
                for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (saved.size() != name.size() || saved.substr(1) != upper) continue;
            }
            found = true;
            EXPECT_EQ(readFile(entry.path()), bytes) << entry.path();
        }
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(readFile(dir / "card.img"), cardBefore) << "the card was written to";
    window.reset();
    fs::remove_all(dir);
}

// A card whose boot sector is gone, or an exFAT card formatted again (no plug-in reads exFAT), carved by "RAW
// or Formatted File Search" and saved from the window: every photo comes back byte for byte from the raw
// drive, whichever plug-in the boot sector leads to, and the card is not written to.
class WindowSaveWipedCard : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowSaveWipedCard, EveryCarvedPhotoIsSavedFromTheRawDrive) {
    const fs::path source = KV_SOURCE_ROOT;
    fs::path samples = source / ".." / "shared" / "fixtures" / "samples";
    if (!fs::is_directory(samples)) samples = source / ".." / ".." / "shared" / "fixtures" / "samples";
    if (!fs::is_directory(samples)) GTEST_SKIP() << "no samples";
    const fs::path dir = fs::temp_directory_path() / ("kv_winsave_wiped_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const std::string make = "sh " + (source / "tests" / "bench" / "wiped_boot_card.sh").string() + " " +
                             samples.string() + " " + GetParam() + " " + (dir / "card.img").string() + " " +
                             (dir / "photos").string() + " >/dev/null";
    const int made = std::system(make.c_str());
    if (WIFEXITED(made) && WEXITSTATUS(made) == 77) GTEST_SKIP() << "the tools that make the card are missing";
    ASSERT_EQ(made, 0);
    const std::string cardBefore = readFile(dir / "card.img");
    auto engine = makeSalvorEngine();
    auto window = realWindow(dir, *engine);

    window->btnAdvanceScanClick();
    const auto drives = window->LVPartition->findItems("Removable Disk (E:)", Qt::MatchRecursive);
    ASSERT_EQ(drives.size(), 1);
    window->LVPartition->setCurrentItem(drives[0]);
    // The drive is read on a thread of its own; Next waits for its details.
    ASSERT_TRUE(waitFor([&] { return window->btnNext->isEnabled(); }, 30000));
    window->rbDeepScan->setChecked(true);
    window->btnNextClick();
    test::settle(*window);
    ASSERT_EQ(window->ScanType, ScanKindDeep);
    window->txtSaveFolder->setText(QString::fromStdString((dir / "out").string()));
    window->btnNextClick();
    test::settle(*window);
    ASSERT_TRUE(waitFor([&] { return !window->jobActive && !window->scanRunning && !window->TimeScanningProgress.isActive(); }, 120000));
    ASSERT_TRUE(window->shownResults);
    const size_t found = window->shownResults->size();
    ASSERT_GE(found, 40u);

    window->pgResults->setCurrentWidget(window->tabTreeView);
    window->chkSelectAll->click();
    window->btnSaveClick();
    test::settle(*window);
    ASSERT_TRUE(waitFor([&] { return window->m_iSaveProgress == 0; }, 120000));
    EXPECT_EQ(window->lblCompletedSave->text().toInt(), static_cast<int>(found));
    EXPECT_EQ(window->lblFailedSave->text(), "0");

    std::vector<std::string> saved;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out"))
        if (entry.is_regular_file()) saved.push_back(readFile(entry.path()));
    for (const auto& photo : fs::directory_iterator(dir / "photos")) {
        const std::string bytes = readFile(photo.path());
        EXPECT_NE(std::find(saved.begin(), saved.end(), bytes), saved.end()) << photo.path().filename();
    }
    EXPECT_EQ(readFile(dir / "card.img"), cardBefore) << "the card was written to";
    window.reset();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(FatNtfsAndExfat, WindowSaveWipedCard, ::testing::Values("fat32", "ntfs", "ntfs-named", "exfat"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             std::string name = kind.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace kv::gui
