// The save folder's checks on a real file system.
#include "forms/save_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temporary directory, named by process id and removed in
// TearDown.
class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kv_save_" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        // Owner rights are added back to the root folder before remove_all, so that a mode
        // narrowed during a test cannot stop the removal.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(SaveFolder, EmptyAndMalformedPathsAreRefused) {
    EXPECT_EQ(checkSaveFolder(""), SaveFolderCheck::Empty);
    EXPECT_EQ(checkSaveFolder("relative/folder"), SaveFolderCheck::Invalid);
    // A doubled separator inside an otherwise absolute path is refused as Invalid.
    EXPECT_EQ(checkSaveFolder(root_.string() + "//Photos"), SaveFolderCheck::Invalid);
    EXPECT_EQ(checkSaveFolder("/"), SaveFolderCheck::Ok);  // exists and reports a size
}

TEST_F(SaveFolder, AFolderThatDoesNotExistIsCreatedAndItsLastLevelRemovedAgain) {
    const fs::path sub = root_ / "New" / "Sub";
    // The check makes missing levels to prove the path can be created, then removes the last one
    // again: "New" stays and "Sub" does not.
    EXPECT_EQ(checkSaveFolder(sub.string()), SaveFolderCheck::Ok);
    EXPECT_TRUE(fs::is_directory(root_ / "New"));
    EXPECT_FALSE(fs::exists(sub));
}

// The question whether the folder may be written into comes once the path has passed and before
// anything is made; No makes nothing, whether the folder exists or not.
TEST_F(SaveFolder, TheQuestionComesBeforeAnythingIsMadeAndNoMakesNothing) {
    // asked counts how often the question is put; answer is what the callback returns.
    int asked = 0;
    bool answer = false;
    const auto ask = [&] {
        ++asked;
        return answer;
    };
    const fs::path sub = root_ / "New" / "Sub";
    fs::create_directories(root_ / "taken");
    { std::ofstream(root_ / "file") << "x"; }
    struct Row {
        std::string folder;
        SaveFolderCheck check;
        bool asks;
    };
    // A missing folder and an existing one both reach the question and are Declined by No. An
    // empty, relative or file path is refused before the question, so asked stays 0.
    const Row rows[] = {
        {sub.string(), SaveFolderCheck::Declined, true},
        {(root_ / "taken").string(), SaveFolderCheck::Declined, true},
        {"", SaveFolderCheck::Empty, false},
        {"relative/folder", SaveFolderCheck::Invalid, false},
        {(root_ / "file").string(), SaveFolderCheck::Invalid, false},
    };
    for (const Row& row : rows) {
        asked = 0;
        EXPECT_EQ(checkSaveFolder(row.folder, ask), row.check) << row.folder;
        EXPECT_EQ(asked, row.asks ? 1 : 0) << row.folder;
    }
    // After every No, not even the parent "New" was made.
    EXPECT_FALSE(fs::exists(root_ / "New"));
    answer = true;
    // With Yes the check makes the folder and removes the last level again, as without a question.
    EXPECT_EQ(checkSaveFolder(sub.string(), ask), SaveFolderCheck::Ok);
    EXPECT_TRUE(fs::is_directory(root_ / "New"));
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SaveFolder, AFileInPlaceOfTheFolderAndAFolderThatCannotBeMadeAreRefused) {
    fs::create_directories(root_ / "taken");
    { std::ofstream(root_ / "file") << "x"; }
    EXPECT_EQ(checkSaveFolder((root_ / "taken").string()), SaveFolderCheck::Ok);
    EXPECT_EQ(checkSaveFolder((root_ / "file").string()), SaveFolderCheck::Invalid);
    // A path below an existing file cannot be made and is refused like the file itself.
    EXPECT_EQ(checkSaveFolder((root_ / "file" / "below").string()), SaveFolderCheck::Invalid);
    // "locked" is left without the owner's write bit, so "out" cannot be made in it; root ignores
    // the bit, hence the guard.
    if (::geteuid() != 0) {  // root creates folders anywhere
        fs::create_directories(root_ / "locked");
        fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(checkSaveFolder((root_ / "locked" / "out").string()), SaveFolderCheck::Invalid);
    }
}

}  // namespace
}  // namespace kv::gui
