// The save folder's checks on a real file system.
#include "forms/save_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kv_save_" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(SaveFolder, EmptyAndMalformedPathsAreRefused) {
    EXPECT_EQ(checkSaveFolder(""), SaveFolderCheck::Empty);
    EXPECT_EQ(checkSaveFolder("relative/folder"), SaveFolderCheck::Invalid);
    EXPECT_EQ(checkSaveFolder(root_.string() + "//Photos"), SaveFolderCheck::Invalid);
    EXPECT_EQ(checkSaveFolder("/"), SaveFolderCheck::Ok);  // exists and reports a size
}

TEST_F(SaveFolder, AFolderThatDoesNotExistIsCreatedAndItsLastLevelRemovedAgain) {
    const fs::path sub = root_ / "New" / "Sub";
    EXPECT_EQ(checkSaveFolder(sub.string()), SaveFolderCheck::Ok);
    EXPECT_TRUE(fs::is_directory(root_ / "New"));
    EXPECT_FALSE(fs::exists(sub));
}

TEST_F(SaveFolder, AFileInPlaceOfTheFolderAndAFolderThatCannotBeMadeAreRefused) {
    fs::create_directories(root_ / "taken");
    { std::ofstream(root_ / "file") << "x"; }
    EXPECT_EQ(checkSaveFolder((root_ / "taken").string()), SaveFolderCheck::Ok);
    EXPECT_EQ(checkSaveFolder((root_ / "file").string()), SaveFolderCheck::Invalid);
    EXPECT_EQ(checkSaveFolder((root_ / "file" / "below").string()), SaveFolderCheck::Invalid);
    if (::geteuid() != 0) {  // root creates folders anywhere
        fs::create_directories(root_ / "locked");
        fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(checkSaveFolder((root_ / "locked" / "out").string()), SaveFolderCheck::Invalid);
    }
}

}  // namespace
}  // namespace kv::gui
