// The key store: values survive a reload and are seen by another process; hostile texts round-trip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Key paths separate their parts with backslashes. The tests reach this key with other spellings
// to show that case and extra separators do not matter.
constexpr const char* kKey = "Software\\Kelvane";

// Both hives are redirected into the test's folder, the user hive through XDG_CONFIG_HOME and the
// machine hive through its own variable.
class KeyStore : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"KELVANE_MACHINE_REGISTRY", dir / "etc/kelvane/registry"};

    // The user hive's file under XDG_CONFIG_HOME; tests read its text directly.
    std::string userFile() const { return dir / "config/kelvane/registry"; }

    // Runs body in a child process and returns its exit status.
    template <typename Body>
    static int inChild(Body body) {
        // The child leaves through _exit, so it never returns into the test body. It also never
        // runs the fixture's destructors, which would remove the shared folder and restore the
        // variables.
        const pid_t child = fork();
        if (child == 0) _exit(body() ? 0 : 1);
        int status = -1;
        waitpid(child, &status, 0);
        // -1 when the child did not exit normally, for example when a signal killed it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(KeyStore, WriteSurvivesAReloadAndKeyNamesIgnoreCase) {
    // Nothing has been written yet, so the typed read answers empty.
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, kKey, "SDNumPasses"));
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, kKey, "SDNumPasses", 3));
    ASSERT_TRUE(regWriteString(Hive::CurrentUser, kKey, "Folder", "/home/user/Recovered"));
    EXPECT_EQ(regReadDword(Hive::CurrentUser, "software\\KELVANE", "sdnumpasses"), 3u);
    // Leading, doubled and trailing backslashes are ignored, so this is still the same key as
    // kKey.
    EXPECT_EQ(regReadString(Hive::CurrentUser, "\\Software\\\\Kelvane\\", "FOLDER"), "/home/user/Recovered");
    // A value of the other type is not there for a typed read.
    EXPECT_FALSE(regReadString(Hive::CurrentUser, kKey, "SDNumPasses"));
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, kKey, "Folder"));
    // Rewriting with another spelling keeps one value.
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, kKey, "SDNUMPASSES", 0xFFFFFFFF));
    // The largest 32-bit value comes back unchanged.
    EXPECT_EQ(regReadDword(Hive::CurrentUser, kKey, "SDNumPasses"), 0xFFFFFFFFu);
    std::stringstream text;
    text << std::ifstream(userFile()).rdbuf();
    // The file keeps the first spelling. A rewrite in another case replaces the value instead of
    // adding a second one.
    EXPECT_NE(text.str().find("SDNumPasses"), std::string::npos);
    EXPECT_EQ(text.str().find("SDNUMPASSES"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat(userFile().c_str(), &st), 0);
    // The store is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeyStore, HostileTextsRoundTrip) {
    // These are texts a line-based format could break: a newline, a tab, percent signs that look
    // like escapes, control bytes, the empty string, separator characters and UTF-8.
    const std::string values[] = {"line\nbreak", "tab\there", "100%", "%0A", "\x01\x7F", "", "=\\[]", "\xC3\xA9t\xC3\xA9"};
    for (const std::string& value : values) {
        // The hostile text also goes into the key name and the value name, so escaping is tested
        // in every field.
        ASSERT_TRUE(regWriteString(Hive::CurrentUser, "Key\twith\ntab", "name\n" + value, value));
        EXPECT_EQ(regReadString(Hive::CurrentUser, "Key\twith\ntab", "name\n" + value), value);
    }
    std::ifstream in(userFile());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    // Any newline or tab that was not escaped would split a line and push the count above 10.
    EXPECT_EQ(lines, 1 + 1 + 8);  // header, key, one line per value
}

TEST_F(KeyStore, AnotherProcessSeesTheWrite) {
    // The child writes and the parent reads, so the value must come from the file, not from memory
    // in one process.
    ASSERT_EQ(inChild([] { return regWriteDword(Hive::CurrentUser, kKey, "IsChecked", 1); }), 0);
    EXPECT_EQ(regReadDword(Hive::CurrentUser, kKey, "IsChecked"), 1u);
    ASSERT_TRUE(regWriteString(Hive::LocalMachine, kKey, "ApplicationPath", "/opt/kelvane"));
    // The other direction, for the machine hive.
    EXPECT_EQ(inChild([] { return regReadString(Hive::LocalMachine, kKey, "ApplicationPath") == "/opt/kelvane"; }), 0);
    EXPECT_FALSE(regReadString(Hive::CurrentUser, kKey, "ApplicationPath"));  // hives are apart
}

TEST_F(KeyStore, ConcurrentWritersLoseNothing) {
    constexpr int kEach = 25;
    auto writer = [](const char* prefix) {
        return [prefix] {
            for (int i = 0; i < kEach; ++i)
                if (!regWriteDword(Hive::CurrentUser, kKey, prefix + std::to_string(i), static_cast<uint32_t>(i))) return false;
            return true;
        };
    };
    // Parent and child each write 25 values to the same key at the same time. An update lost to
    // interleaved read-modify-write would show as a missing value below.
    const pid_t first = fork();
    if (first == 0) _exit(writer("a")() ? 0 : 1);
    const bool mine = writer("b")();
    int status = -1;
    waitpid(first, &status, 0);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(regReadDword(Hive::CurrentUser, kKey, "a" + std::to_string(i)), static_cast<uint32_t>(i));
        EXPECT_EQ(regReadDword(Hive::CurrentUser, kKey, "b" + std::to_string(i)), static_cast<uint32_t>(i));
    }
}

TEST_F(KeyStore, KeysAndDeletion) {
    // With an empty store even the top key is missing.
    EXPECT_FALSE(regKeyExists(Hive::CurrentUser, "Software"));
    ASSERT_TRUE(regCreateKey(Hive::CurrentUser, "Software\\Kelvane\\Empty"));
    EXPECT_TRUE(regKeyExists(Hive::CurrentUser, "software\\kelvane\\empty"));
    // A key created deep makes its parents exist. A prefix of a part, like "Soft", is not a key.
    EXPECT_TRUE(regKeyExists(Hive::CurrentUser, "Software"));  // parents exist with their children
    EXPECT_FALSE(regKeyExists(Hive::CurrentUser, "Soft"));
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, kKey, "BytesPerSec", 512));
    EXPECT_TRUE(regDeleteValue(Hive::CurrentUser, kKey, "bytespersec"));
    // A second delete finds nothing and answers false.
    EXPECT_FALSE(regDeleteValue(Hive::CurrentUser, kKey, "bytespersec"));
    // Deleting a key's last value keeps the key.
    EXPECT_TRUE(regKeyExists(Hive::CurrentUser, kKey));
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, "Software\\Kelvanex", "Other", 1));
    // The delete matches case-insensitively and takes the key's children with it. The sibling that
    // shares a prefix survives.
    EXPECT_TRUE(regDeleteKey(Hive::CurrentUser, "SOFTWARE\\KELVANE"));
    EXPECT_FALSE(regKeyExists(Hive::CurrentUser, "Software\\Kelvane\\Empty"));
    EXPECT_FALSE(regKeyExists(Hive::CurrentUser, kKey));
    EXPECT_EQ(regReadDword(Hive::CurrentUser, "Software\\Kelvanex", "Other"), 1u);  // a sibling, not a child
    EXPECT_FALSE(regDeleteKey(Hive::CurrentUser, kKey));
}

TEST_F(KeyStore, OpenKeyTellsMissingFromRefused) {
    const std::string machineFile = dir / "etc/kelvane/registry";
    // No store yet: keys are missing, the hive's root still opens.
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, kKey), 2);
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, ""), 0);
    ASSERT_TRUE(regWriteString(Hive::LocalMachine, kKey, "ApplicationPath", "/opt/kelvane/lib/kelvane/kelvane"));
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, "SOFTWARE\\kelvane"), 0);
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, "Software"), 0);
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, "Software\\Other"), 2);
    EXPECT_EQ(regOpenKey(Hive::CurrentUser, kKey), 2);  // the other hive
    // A store that is there but cannot be read refuses its keys (a folder in its place: root reads any file).
    ASSERT_EQ(unlink(machineFile.c_str()), 0);
    ASSERT_EQ(mkdir(machineFile.c_str(), 0700), 0);
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, kKey), 5);
    EXPECT_EQ(regOpenKey(Hive::LocalMachine, "Software\\Other"), 5);
    // chmod 0 stops only non-root users from reading, so this case runs without root only.
    if (geteuid() != 0) {
        ASSERT_EQ(rmdir(machineFile.c_str()), 0);
        ASSERT_TRUE(regWriteString(Hive::LocalMachine, kKey, "ApplicationPath", "/opt"));
        ASSERT_EQ(chmod(machineFile.c_str(), 0), 0);
        EXPECT_EQ(regOpenKey(Hive::LocalMachine, kKey), 5);
    }
}

TEST_F(KeyStore, DamagedLinesAreSkipped) {
    ASSERT_TRUE(regWriteDword(Hive::CurrentUser, kKey, "Good", 7));
    {
        std::ofstream out(userFile(), std::ios::app);
        // These lines go straight into the file: a dword too large for 32 bits, a bad % escape, a
        // line with no fields, and a last line with no newline.
        out << "V\tSoftware\\Kelvane\tBad\tdword\t99999999999\n"
            << "V\tSoftware\\Kelvane\tBadEscape\tsz\t%G1\n"
            << "garbage line\n"
            << "V\tSoftware\\Kelvane\tLate\tsz\tyes";
    }
    // Damaged lines are skipped one by one, so the good line before them still reads.
    EXPECT_EQ(regReadDword(Hive::CurrentUser, kKey, "Good"), 7u);
    EXPECT_FALSE(regReadDword(Hive::CurrentUser, kKey, "Bad"));
    EXPECT_FALSE(regReadString(Hive::CurrentUser, kKey, "BadEscape"));
    // A final line without its newline is still read.
    EXPECT_EQ(regReadString(Hive::CurrentUser, kKey, "Late"), "yes");
}

}  // namespace
}  // namespace kv::platform
