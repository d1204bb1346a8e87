// CreatePath: parent folders only, a leading-dot name is a file, ".." refused, files in the way reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "create_path.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the system temp directory, and the folder is removed with
// everything in it afterwards, so paths never collide between tests.
class CreatePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "kv-createpath-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside templ's own buffer, so templ names the
        // created folder afterwards; a null return means no folder was made and the test stops.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
    }
    void TearDown() override { fs::remove_all(root_); }
    // Joins with a plain slash and no cleanup, so odd spellings such as "x/y//z/" reach CreatePath
    // unchanged.
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    std::string root_;
};

TEST_F(CreatePathTest, CreatesOnlyTheParentFolders) {
    EXPECT_TRUE(CreatePath(at("Out/2008/a.jpg")));
    EXPECT_TRUE(fs::is_directory(at("Out/2008")));
    // The last component is taken as a file name, so only the folders before it exist.
    EXPECT_FALSE(fs::exists(at("Out/2008/a.jpg")));
    EXPECT_TRUE(CreatePath(at("Out/2008/b.jpg")));  // existing folders are fine
}

TEST_F(CreatePathTest, ALeadingDotNameIsAFile) {
    EXPECT_TRUE(CreatePath(at("cfg/.profile")));
    EXPECT_TRUE(fs::is_directory(at("cfg")));
    EXPECT_FALSE(fs::exists(at("cfg/.profile")));
}

TEST_F(CreatePathTest, ATrailingSlashNamesAFolder) {
    EXPECT_TRUE(CreatePath(at("x/y//z/")));
    EXPECT_TRUE(fs::is_directory(at("x/y/z")));
}

TEST_F(CreatePathTest, DotDotIsRefusedBeforeAnythingIsCreated) {
    for (const char* path : {"p/../q/a.jpg", "p/q/..", "../escape/a.jpg"}) {
        EXPECT_FALSE(CreatePath(at(path))) << path;
        EXPECT_FALSE(fs::exists(at("p"))) << path;
        EXPECT_FALSE(fs::exists(at("q"))) << path;
    }
    // The "../escape" case would have landed beside root_, outside the test's own folder.
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "escape"));
    EXPECT_TRUE(CreatePath(at("..a/b..c/.../f")));  // only a whole ".." component climbs
    EXPECT_TRUE(fs::is_directory(at("..a/b..c/...")));
}

TEST_F(CreatePathTest, AFileInTheWayIsReported) {
    std::ofstream(at("blocker")) << "x";
    EXPECT_FALSE(CreatePath(at("blocker/sub/a.jpg")));
    EXPECT_TRUE(fs::is_regular_file(at("blocker")));
    // A relative name with no folder part has no parent to create and still succeeds.
    EXPECT_TRUE(CreatePath("plainname.jpg"));  // nothing in front of it
}

}  // namespace
}  // namespace kv
