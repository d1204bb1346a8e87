// The secure-delete exports with the key store: the switch and its registration, the pass counts and
// their defaults, the file-manager actions and the quoting they rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/library.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "salvor/salvor.h"
#include "sd_settings.h"
#include "shred_env.h"

namespace kv {
namespace {

using platform::Hive;
namespace fs = std::filesystem;

// Each test gets a fresh ScratchEnvironment, which points XDG_CONFIG_HOME and XDG_DATA_HOME at new
// empty folders, so reads and writes of one test never meet those of another.
class SecureDeleteSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Every box is answered with OK, so code that asks goes on as if confirmed, and its text
        // is kept so a test can compare exactly which messages appeared and how often.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes_.push_back(text);
            return int(platform::kIdOk);
        });
    }
    // The empty handler is put back after each test so the lambda, which captures this, does not
    // outlive the fixture.
    void TearDown() override { platform::setMessageBoxHandler({}); }

    // Empty when the value is absent; EXPECT_FALSE on it is how the tests prove nothing was
    // written.
    std::optional<uint32_t> dword(const char* name) const {
        return platform::regReadDword(Hive::CurrentUser, kKelvaneKey, name);
    }
    // Joins with a backslash, the key separator, giving e.g. kClassesKey + "\\CLSID\\" + the class
    // id.
    std::string classKey(const std::string& key) const { return std::string(kClassesKey) + "\\" + key; }
    // The path of one file-manager action file below the private data home.
    std::string action(const char* relative) const { return env_.dataHome() + "/" + relative; }

    test::ScratchEnvironment env_;
    std::vector<std::string> boxes_;
};

// With an empty store the raw exports give 1 and 0, while readSecureDeletePasses falls back to 3;
// the menu counts as enabled until kEnableSDExtension is stored as 0.
TEST_F(SecureDeleteSettings, DefaultsWhenNothingIsStored) {
    EXPECT_EQ(KV_ReadNoPasses(), 1);
    EXPECT_EQ(KV_ReadFromRegistry(), 0);
    EXPECT_EQ(readSecureDeletePasses(), 3);
    EXPECT_TRUE(secureDeleteMenuEnabled());
    platform::regWriteDword(Hive::CurrentUser, kKelvaneKey, kEnableSDExtension, 0);
    EXPECT_FALSE(secureDeleteMenuEnabled());
}

TEST_F(SecureDeleteSettings, APassCountOutsideOneTo255CountsAsThree) {
    // 0 is what switching off writes: a secure delete must still overwrite, never only rename and delete.
    for (const auto& [stored, used] : {std::pair<uint32_t, int>{1, 1}, {255, 255}, {7, 7}, {0, 3}, {256, 3},
                                       {0xFFFFFFFFu, 3}}) {
        platform::regWriteDword(Hive::CurrentUser, kKelvaneKey, kSDNumPasses, stored);
        // Streaming the stored value names the failing case among the six.
        EXPECT_EQ(readSecureDeletePasses(), used) << stored;
    }
}

// The second argument of KV_WriteNoPasses picks the road: with 0, kSDNumPasses stays unwritten yet
// KV_ReadNoPasses returns 7; with 1, 300 lands in kSDNumPasses while KV_ReadNoPasses still gives
// 7. Neither road registers the class.
TEST_F(SecureDeleteSettings, TheFourSettingsExports) {
    EXPECT_EQ(KV_WriteToRegistry(1), 1);
    EXPECT_EQ(KV_ReadFromRegistry(), 1);
    EXPECT_EQ(KV_WriteNoPasses(7, 0), 1);
    EXPECT_EQ(KV_ReadNoPasses(), 7);
    EXPECT_FALSE(dword(kSDNumPasses));
    EXPECT_EQ(KV_WriteNoPasses(300, 1), 1);  // no range check and no registration on this road
    EXPECT_EQ(dword(kSDNumPasses), 300u);
    EXPECT_EQ(KV_ReadNoPasses(), 7);
    EXPECT_FALSE(platform::regKeyExists(Hive::CurrentUser, classKey(std::string("CLSID\\") + kShredMenuClassId)));
}

// Each of 0, 256 and -1 returns 1, stores no count and shows one box, three boxes with the same
// text in all, and no action script is written.
TEST_F(SecureDeleteSettings, APassCountOutOfRangeShowsTheBoxAndWritesNothing) {
    for (int passes : {0, 256, -1}) {
        EXPECT_EQ(KV_SecureDelete(1, passes), 1) << passes;
        EXPECT_FALSE(dword(kSDNumPasses)) << passes;
    }
    EXPECT_EQ(boxes_, std::vector<std::string>(3, "Please enter valid range between (1 - 255)"));
    EXPECT_FALSE(fs::exists(action("nautilus/scripts/Secure Delete")));
}

TEST_F(SecureDeleteSettings, SwitchingOnRegistersAndSwitchingOffRemoves) {
    // A foreign approved entry is stored first so that switching off can be shown to remove only
    // its own value.
    platform::regWriteString(Hive::CurrentUser, kApprovedKey, "{other}", "Another extension");
    ASSERT_EQ(KV_SecureDelete(1, 255), 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(dword(kSDNumPasses), 255u);
    const std::string classId = classKey(std::string("CLSID\\") + kShredMenuClassId);
    EXPECT_EQ(platform::regReadString(Hive::CurrentUser, classId, ""), "Shell Extension Sample");
    EXPECT_EQ(platform::regReadString(Hive::CurrentUser, classId + "\\InProcServer32", ""),
              platform::programDir() + "/shredmenu.so");
    EXPECT_EQ(platform::regReadString(Hive::CurrentUser, classId + "\\InProcServer32", "ThreadingModel"), "Apartment");
    for (const char* kind : {"*", "Directory"})
        EXPECT_EQ(platform::regReadString(Hive::CurrentUser,
                                          classKey(std::string(kind) + "\\shellex\\ContextMenuHandlers\\KVSecureDelete"),
                                          ""),
                  kShredMenuClassId)
            << kind;
    EXPECT_EQ(platform::regReadString(Hive::CurrentUser, kApprovedKey, kShredMenuClassId), "KV Shell Extension");

    // The program every action runs; each action format quotes its path in its own way.
    const std::string host = platform::programDir() + "/kvshred";
    // Passing "$@" after "--" keeps each selected path one argument, never read as an option.
    EXPECT_EQ(test::readAll(action("nautilus/scripts/Secure Delete")),
              "#!/bin/sh\nexec '" + host + "' -- \"$@\"\n");
    // The script must carry the owner's execute bit.
    struct stat st {};
    ASSERT_EQ(::stat(action("nautilus/scripts/Secure Delete").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_NE(test::readAll(action("kio/servicemenus/kelvane-secure-delete.desktop")).find("Exec=\"" + host + "\" -- %F\n"),
              std::string::npos);
    EXPECT_NE(test::readAll(action("nemo/actions/kelvane-secure-delete.nemo_action")).find("Exec='" + host + "' -- %F\n"),
              std::string::npos);

    // Switching off with 7 still stores 0, which readSecureDeletePasses turns into 3, and removes
    // the class key, its server key, its approval value and all three action files, while the
    // foreign approval stays.
    ASSERT_EQ(KV_SecureDelete(0, 7), 0);
    EXPECT_EQ(dword(kSDNumPasses), 0u);
    EXPECT_FALSE(platform::regKeyExists(Hive::CurrentUser, classId));
    EXPECT_FALSE(platform::regKeyExists(Hive::CurrentUser, classId + "\\InProcServer32"));
    EXPECT_FALSE(platform::regReadString(Hive::CurrentUser, kApprovedKey, kShredMenuClassId));
    EXPECT_EQ(platform::regReadString(Hive::CurrentUser, kApprovedKey, "{other}"), "Another extension");
    for (const char* relative : {"nautilus/scripts/Secure Delete", "kio/servicemenus/kelvane-secure-delete.desktop",
                                 "nemo/actions/kelvane-secure-delete.nemo_action"})
        EXPECT_FALSE(fs::exists(action(relative))) << relative;
}

// shellQuote closes the quote, writes an escaped quote and reopens, so it's becomes it'\''s, and
// $( ) inside single quotes stays literal. writeFileManagerActions refuses a path holding a
// newline and a relative path, and on refusal makes not even the nautilus folder.
TEST(FileManagerActions, QuotingKeepsEveryPathOneArgument) {
    EXPECT_EQ(shellQuote("/opt/it's here/kvshred"), "'/opt/it'\\''s here/kvshred'");
    EXPECT_EQ(shellQuote("/a/$(rm -rf ~)"), "'/a/$(rm -rf ~)'");
    // Inside the desktop entry: \" \` \$ \\ first, then every backslash doubled and '%' written twice.
    EXPECT_EQ(desktopExecQuote("/a b/\"$x`\\%"), "\"/a b/\\\\\"\\\\$x\\\\`\\\\\\\\%%\"");
    test::ScratchEnvironment env;
    EXPECT_FALSE(writeFileManagerActions(env.dataHome(), "/opt/kv\nExec=evil"));
    EXPECT_FALSE(writeFileManagerActions(env.dataHome(), "relative/kvshred"));
    EXPECT_FALSE(fs::exists(env.dataHome() + "/nautilus"));
}

// The stored count of 1 drives both exports; afterwards the file and the whole tree are gone and
// work is empty. A missing path, a null pointer and an empty string each give -1.
TEST_F(SecureDeleteSettings, ShreddingExportsUseTheStoredPasses) {
    env_.write("one.txt", std::string(1000, 'x'));
    env_.write("tree/a.txt", "a");
    env_.write("tree/sub/b.txt", "b");
    platform::regWriteDword(Hive::CurrentUser, kKelvaneKey, kSDNumPasses, 1);
    EXPECT_EQ(KV_SecureDeleteFile(env_.work("one.txt").c_str()), 1);
    EXPECT_EQ(KV_SecureDeleteFolder(env_.work("tree").c_str()), 1);
    EXPECT_TRUE(fs::is_empty(env_.work()));
    EXPECT_EQ(KV_SecureDeleteFile(env_.work("missing").c_str()), -1);
    EXPECT_EQ(KV_SecureDeleteFile(nullptr), -1);
    EXPECT_EQ(KV_SecureDeleteFolder(""), -1);
}

}  // namespace
}  // namespace kv
