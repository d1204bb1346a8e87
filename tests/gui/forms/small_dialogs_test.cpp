// The new-name box, the folder picker, the about box and the temporary folder: what each answer leaves
// behind for its caller.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "forms/small_dialogs.h"
#include "gui/lang/fake_window.h"
#include "forms/temp_folder.h"
#include "lang/captions.h"
#include "lang/language.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// Loads the language tables through a FakeWindow, giving the one locale for both parts of the
// locale pair.
lang::TLangTables tablesFor(const char* locale) {
    lang::TLangTables tables;
    lang::test::FakeWindow target;
    tables.LoadStrings(target, {locale, locale});
    return tables;
}

// Each block builds a fresh TForm2, so one answer cannot leak into the next. propose fills the box
// first, and the test then overwrites or keeps that text before the click.
TEST(NewNameBox, EachButtonLeavesItsAnswer) {
    const lang::TLangTables tables = tablesFor("en_US.UTF-8");
    {
        TForm2 box(tables);
        box.propose("IMG_0001.JPG");
        box.Edit1->setText("");
        box.show();
        QTest::mouseClick(box.Button1, Qt::LeftButton);
        EXPECT_EQ(box.g_Delete, 0);  // an empty name is the caller's to refuse
        EXPECT_EQ(box.g_InputFileName, "");
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
    {
        TForm2 box(tables);
        box.propose("IMG_0001.JPG");
        box.Edit1->setText("  holiday 1.jpg ");
        box.show();
        QTest::mouseClick(box.Button1, Qt::LeftButton);
        EXPECT_EQ(box.g_InputFileName, "  holiday 1.jpg ");  // as typed
    }
    {
        TForm2 box(tables);
        box.propose("IMG_0001.JPG");
        box.show();
        QTest::mouseClick(box.Button2, Qt::LeftButton);
        EXPECT_EQ(box.g_Delete, 1);
        EXPECT_EQ(box.g_InputFileName, "");
    }
    {
        // Escape (or the close box) changes neither field.
        TForm2 box(tables);
        // g_InputFileName is seeded before the dialog opens, so the test can tell that Escape left
        // the earlier answer in place.
        box.g_InputFileName = "earlier.jpg";
        box.propose("IMG_0001.JPG");
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_EQ(box.g_Delete, 0);
        EXPECT_EQ(box.g_InputFileName, "earlier.jpg");
    }
}

// An empty label in a row means the label is not compared there. The Russian label is instead
// checked against g_Newfilename[kLangRussian] below, while the buttons read "OK" and "Cancel" in
// every locale.
TEST(NewNameBox, TitleAndLabelFollowTheLanguage) {
    const struct {
        const char* locale;
        QString title;
        QString label;
    } cases[] = {
        {"en_US.UTF-8", "Input box for new filename.", "New filename"},
        {"de_DE.UTF-8", "Eingabe des neuen Dateinamens.", ""},
        // The title bar shows the English title in Russian; the label is Russian.
        {"ru_RU.UTF-8", "Input box for new filename.", ""},
    };
    for (const auto& c : cases) {
        const lang::TLangTables tables = tablesFor(c.locale);
        TForm2 box(tables);
        EXPECT_EQ(box.windowTitle(), c.title) << c.locale;
        if (!c.label.isEmpty()) {
            EXPECT_EQ(box.Label1->text(), c.label) << c.locale;
        }
        EXPECT_EQ(box.Button1->text(), "OK");
        EXPECT_EQ(box.Button2->text(), "Cancel");
        if (std::string(c.locale) == "ru_RU.UTF-8") {
            EXPECT_EQ(box.Label1->text(), QString::fromStdU16String(tables.g_Newfilename[lang::kLangRussian]));
        }
    }
}

// SetUp makes a per-process temp folder with a "saved" subfolder. mainBox_ is the QLineEdit the
// picker is built on: it reads the starting folder from it and writes the chosen folder back on
// OK.
class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_picker_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "saved");
        tables_ = tablesFor("en_US.UTF-8");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    lang::TLangTables tables_;
    QLineEdit mainBox_;
};

// Three spaces count as a blank save folder, so the read-only box takes the tree's current folder
// and follows each later selectFolder. OK then copies the last selection, dir_/saved, into
// mainBox_.
TEST_F(FolderPicker, ABlankSaveFolderTakesTheTreesFolder) {
    mainBox_.setText("   ");
    TfrmSelectFolder picker(tables_, mainBox_);
    picker.selectFolder(QString::fromStdString(dir_.string()));
    picker.show();
    EXPECT_EQ(picker.txtSaveFolder->text(), QString::fromStdString(dir_.string()));
    EXPECT_TRUE(picker.txtSaveFolder->isReadOnly());
    picker.selectFolder(QString::fromStdString((dir_ / "saved").string()));
    EXPECT_EQ(picker.txtSaveFolder->text(), QString::fromStdString((dir_ / "saved").string()));
    QTest::mouseClick(picker.btnOK, Qt::LeftButton);
    EXPECT_EQ(mainBox_.text(), QString::fromStdString((dir_ / "saved").string()));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// The picker opens at the save folder given (at its nearest folder that exists when it is still to be
// made), its box starting with it; OK on the untouched tree keeps it, OK with an empty box blanks nothing.
TEST_F(FolderPicker, OpensAtTheGivenSaveFolderAndOkOnTheUntouchedTreeKeepsIt) {
    const QString saved = QString::fromStdString((dir_ / "saved").string());
    const struct {
        QString given;
        QString opensAt;
    } cases[] = {{saved, saved}, {saved + "/new/deeper", saved}, {saved + "/", saved}};
    // "saved/new/deeper" does not exist, so the tree opens at saved. "saved/" opens at saved
    // without the slash. In every case the box and mainBox_ keep the text exactly as given.
    for (const auto& c : cases) {
        mainBox_.setText(c.given);
        TfrmSelectFolder picker(tables_, mainBox_);
        picker.show();
        EXPECT_EQ(picker.selectedFolder(), c.opensAt) << c.given.toStdString();
        EXPECT_EQ(picker.txtSaveFolder->text(), c.given);
        QTest::mouseClick(picker.btnOK, Qt::LeftButton);
        EXPECT_EQ(mainBox_.text(), c.given);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }
    // The box is cleared before OK, so nothing is copied and mainBox_ still holds saved.
    mainBox_.setText(saved);
    TfrmSelectFolder picker(tables_, mainBox_);
    picker.txtSaveFolder->clear();
    QTest::mouseClick(picker.btnOK, Qt::LeftButton);
    EXPECT_EQ(mainBox_.text(), saved);
}

// A non-blank folder stays in the box even after the tree moves to dir_. Cancel rejects the dialog
// and leaves mainBox_ untouched.
TEST_F(FolderPicker, AGivenSaveFolderStaysInTheDialogsBoxAndCancelCopiesNothing) {
    mainBox_.setText("/somewhere/else");
    TfrmSelectFolder picker(tables_, mainBox_);
    picker.show();
    EXPECT_EQ(picker.txtSaveFolder->text(), "/somewhere/else");
    picker.selectFolder(QString::fromStdString(dir_.string()));
    QTest::mouseClick(picker.btnCancel, Qt::LeftButton);
    EXPECT_EQ(mainBox_.text(), "/somewhere/else");
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(picker.RzLabel21->text(), "Select folder for saving  recovered file(s)");
    EXPECT_EQ(picker.windowTitle(), "Kelvane");
}

// The version file is written with a trailing newline, yet the label reads "Version  4.0.0" with
// two spaces and no newline. Once the file is removed, the label shows "Version" alone. The email
// label is both hidden and disabled.
TEST(AboutBox, ShowsTheVersionWhenItCanBeRead) {
    const lang::TLangTables tables = tablesFor("en_US.UTF-8");
    const fs::path file = fs::temp_directory_path() / ("kv_about_" + std::to_string(::getpid()) + ".version");
    std::ofstream(file) << "4.0.0\n";
    {
        TfrmAbout about(tables, file.string());
        EXPECT_EQ(about.lbKelvaneVersion->text(), "Version  4.0.0");
        EXPECT_EQ(about.windowTitle(), "About Kelvane");
        EXPECT_EQ(about.lblBigKelvane->text(), "Kelvane");
        EXPECT_FALSE(about.lbEmailKelvane->isVisibleTo(&about));
        EXPECT_FALSE(about.lbEmailKelvane->isEnabled());
        about.show();
        QTest::mouseClick(about.btnOk, Qt::LeftButton);
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
    fs::remove(file);
    TfrmAbout missing(tables, file.string());
    EXPECT_EQ(missing.lbKelvaneVersion->text(), "Version");
}

// The folder must end in '/', exist as a directory with mode 0700, and be returned unchanged by a
// second call.
TEST(TempFolder, IsThePrivateFolderWithItsSlash) {
    const std::string folder = GetTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetTempFolder(), folder);  // one folder for the process
}

}  // namespace
}  // namespace kv::gui
