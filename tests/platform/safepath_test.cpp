// Names from a medium becoming paths: hostile names stay below the target folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/safepath.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::TempDir;
using Parts = std::vector<std::string>;

TEST(SafeComponents, HostileNames) {
    const std::string longName(300, 'a');
    // 254 ASCII bytes then a two-byte character straddling the 255-byte limit.
    const std::string straddling = std::string(254, 'b') + "\xC3\xA9" + "tail";
    struct Case { std::string input; Parts expected; };
    const Case cases[] = {
        {"..", {"_"}},
        {".", {"_"}},
        {"", {"_"}},
        {"\\", {"_"}},
        {"C:", {"_"}},
        {"a/b", {"a", "b"}},
        {"..\\..\\x", {"_", "_", "x"}},
        {"E:\\DCIM\\100CANON\\IMG_0001.JPG", {"DCIM", "100CANON", "IMG_0001.JPG"}},
        {"x:..\\y", {"_", "y"}},
        {"dir\\\\file\\", {"dir", "file"}},
        {"name\x01with\x1F" "ctl\x7F", {"name_with_ctl_"}},
        {std::string("a\0b", 3), {"a_b"}},
        {"..\\/etc/passwd", {"_", "etc", "passwd"}},
        {"...", {"..."}},
        {longName, {std::string(255, 'a')}},
        {straddling, {std::string(254, 'b')}},
        {"\xC3\xA9t\xC3\xA9.txt", {"\xC3\xA9t\xC3\xA9.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(safeComponents(c.input), c.expected) << c.input;
}

class SafeCreate : public ::testing::Test {
protected:
    TempDir dir;
    std::string target = dir / "target";
    std::string outside = dir / "outside";
    void SetUp() override {
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }
    bool outsideEmpty() const {
        return !exists(outside + "/x") && !exists(outside + "/victim.txt.new") && !exists(dir / "x") && !exists(dir / "etc");
    }
};

TEST_F(SafeCreate, HostileNamesLandBelowTheTarget) {
    const std::string names[] = {"..\\..\\x", "..", "a/../../x", "E:\\..\\x", std::string(300, 'n'), "\x01\x02",
                                 std::string("..\0..", 5), "/etc/passwd"};
    int index = 0;
    for (const std::string& name : names) {
        // Each name gets a target of its own, so that one name's folder is never another's file.
        const std::string below = target + "/" + std::to_string(index++);
        ASSERT_EQ(mkdir(below.c_str(), 0755), 0);
        SafeCreateResult result = createFileBelow(below, name, false);
        ASSERT_EQ(result.error, 0) << name;
        ASSERT_GE(result.fd, 0);
        EXPECT_EQ(write(result.fd, "x", 1), 1);
        close(result.fd);
        EXPECT_EQ(result.path.rfind(below + "/", 0), 0u) << result.path;
        EXPECT_TRUE(exists(result.path)) << result.path;
    }
    EXPECT_TRUE(outsideEmpty());
    EXPECT_TRUE(exists(target + "/7/etc/passwd"));
}

TEST_F(SafeCreate, PlantedFolderLinkIsRefused) {
    ASSERT_EQ(symlink(outside.c_str(), (target + "/evil").c_str()), 0);
    const SafeCreateResult result = createFileBelow(target, "evil\\x", false);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.fd, -1);
    int error = 0;
    EXPECT_TRUE(createFolderBelow(target, "evil\\sub", error).empty());
    EXPECT_NE(error, 0);
    EXPECT_FALSE(exists(outside + "/x"));
    EXPECT_FALSE(exists(outside + "/sub"));
}

TEST_F(SafeCreate, PlantedFileLinksAreRefusedAndTheirVictimsKept) {
    const std::string victim = outside + "/victim.txt";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (target + "/soft.jpg").c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), (target + "/hard.jpg").c_str()), 0);
    for (const char* name : {"soft.jpg", "hard.jpg"}) {
        for (const bool exclusive : {false, true}) {
            const SafeCreateResult result = createFileBelow(target, name, exclusive);
            EXPECT_NE(result.error, 0) << name;
            EXPECT_EQ(result.fd, -1);
        }
    }
    std::string content;
    std::ifstream(victim) >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(SafeCreate, PlantedFifoDoesNotHang) {
    ASSERT_EQ(mkfifo((target + "/pipe").c_str(), 0644), 0);
    const SafeCreateResult result = createFileBelow(target, "pipe", false);
    EXPECT_EQ(result.error, 5);
    EXPECT_EQ(result.fd, -1);
}

TEST_F(SafeCreate, ExclusiveRefusesAnExistingFileAndTheOtherTruncates) {
    std::ofstream(target + "/a.txt") << "old content";
    const SafeCreateResult refused = createFileBelow(target, "a.txt", true);
    EXPECT_EQ(refused.error, 80);
    SafeCreateResult truncated = createFileBelow(target, "a.txt", false);
    ASSERT_EQ(truncated.error, 0);
    close(truncated.fd);
    struct stat st {};
    ASSERT_EQ(stat((target + "/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(SafeCreate, FoldersBelowTheTarget) {
    int error = -1;
    EXPECT_EQ(createFolderBelow(target, "E:\\DCIM\\..\\100", error), target + "/DCIM/_/100");
    EXPECT_EQ(error, 0);
    struct stat st {};
    EXPECT_EQ(stat((target + "/DCIM/_/100").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(createFolderBelow(target, "E:\\", error), target);
    EXPECT_EQ(createFolderBelow(dir / "missing", "x", error), "");
    EXPECT_EQ(error, 2);
}

TEST_F(SafeCreate, AFileInTheWayOfAFolderIsAnError) {
    std::ofstream(target + "/file") << "x";
    const SafeCreateResult result = createFileBelow(target, "file\\inner", false);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.fd, -1);
}

}  // namespace
}  // namespace kv::platform
