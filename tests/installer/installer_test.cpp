// The installer checks and their host on an installation that cmake --install lays out in a temporary
// prefix, with the machine key store and the user's configuration and runtime folders temporary too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "earlier_installation.h"
#include "exported_symbols.h"
#include "installation_names.h"
#include "kelvane/program.h"
#include "kelvane/setup.h"
#include "platform/library.h"
#include "platform/platform_test_util.h"
#include "platform/registry.h"
#include "platform/single_instance_holder.h"
#include "platform/system.h"

// The process environment, passed by default to every program run spawns and copied with one
// variable filtered out for the host test.
extern char** environ;

namespace kv::setup {
namespace {

using platform::Hive;
using platform::test::ScopedEnv;
using platform::test::SingleInstanceHolder;
using platform::test::TempDir;

// The key text that names the installation on record; the key-text test shows that a lower-case
// spelling and a leading double backslash name it too.
constexpr char kCheckedKey[] = "HKEY_LOCAL_MACHINE\\Software\\Kelvane";

// exitCode stays -1 when the spawn or the wait fails or the child ends by a signal, so an expected
// 0, 2 or 100 never matches by accident.
struct Ran {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the file's bytes unchanged; a file that cannot be opened yields an empty string rather
// than an error.
std::string readAll(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Runs a program with an argument list; its output is collected through files in scratch.
Ran run(const std::vector<std::string>& args, const std::string& scratch, char** environment = environ) {
    // argv points into the caller's strings, which outlive the spawn. The const_cast only fits the
    // char* array posix_spawnp takes, and the final null ends the list.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string out = scratch + "/run.out";
    const std::string err = scratch + "/run.err";
    // stdin comes from /dev/null, so a child that reads input sees end of file at once instead of
    // waiting. stdout and stderr go to files truncated on open, so no earlier run's text is read
    // back.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // The p variant searches PATH for a bare name such as "cp", while a path with a slash, like
    // the installed host, is used as given.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    Ran ran;
    int status = 0;
    // When the spawn fails pid holds nothing to wait for, so waitpid is skipped and the result
    // keeps -1 and empty texts.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return ran;
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = readAll(out);
    ran.err = readAll(err);
    // The output files are removed because scratch is usually the test's own folder, whose tree
    // snapshots would otherwise list them.
    unlink(out.c_str());
    unlink(err.c_str());
    return ran;
}

// Every entry below root, relative to it, with what it is ("f" file, "d" folder, "l" link); links are
// not followed.
std::set<std::string> tree(const std::string& root) {
    namespace fs = std::filesystem;
    // With the error_code overloads a missing root or an unreadable entry ends the walk quietly,
    // so the set holds only what was read; a missing root gives an empty set.
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status();
        const char* kind = fs::is_symlink(status) ? "l " : fs::is_directory(status) ? "d " : "f ";
        // For root "/t" and entry "/t/html/index.html" this stores "f html/index.html": substr
        // drops the root and one separator, so root must be given without a trailing slash.
        entries.insert(kind + it->path().string().substr(root.size() + 1));
    }
    return entries;
}

// lstat, so a link counts as existing even when its target is gone, and the link itself is looked
// at, not its target.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Replaces a file by a new one: the copies share their files with the layout, so none is written through.
void replaceFile(const std::string& path, const std::string& text) {
    // Every test's files are hard links to the suite's layout. Unlinking first gives a fresh file
    // here, where writing in place would change the layout every later test copies.
    unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << text;
}

struct Message {
    std::string text;
    std::string caption;
    // Flags are compared too, so a message shown with other box flags counts as a different
    // message.
    unsigned flags;
    bool operator==(const Message&) const = default;
};
// The close and version texts are compared word for word with the caption, exactly as the checks
// pass them.
const Message kCloseMessage{"Please close the application", "Kelvane", 0};
const Message kVersionMessage{"Different version of Kelvane has been installed.Please uninstall it", "Kelvane", 0};

// The suite lays out one installation; every test works on a hard-linked copy of it in its own folder.
class Installer : public ::testing::Test {
protected:
    // Runs once for the whole suite: cmake --install fills a temporary prefix, with run's scratch
    // files kept in that same prefix.
    static void SetUpTestSuite() {
        layout_ = new TempDir;
        const Ran installed = run({KV_CMAKE_COMMAND, "--install", KV_BUILD_DIR, "--prefix", layout_->path()}, layout_->path());
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        // A build without the window ships no program; an installation still holds one.
        const std::string program = *layout_ / KV_INSTALL_FOLDER "/kelvane";
        // Setup requires this file and the checks look for it through ApplicationPath, so a build
        // without the window still gets a file by that name.
        if (!exists(program)) std::ofstream(program) << "stand-in for the window program\n";
    }
    // Deletes the shared layout and resets the pointer, leaving no layout behind for a later run
    // of the suite.
    static void TearDownTestSuite() {
        delete layout_;
        layout_ = nullptr;
    }

    // The runtime folder is made before anything takes the single-instance lock, because the
    // environment member below names it as the runtime folder.
    void SetUp() override {
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir / "prefix").c_str(), 0755), 0);
        // cp -al copies the lib folder as hard links, which is quick and why replaceFile unlinks
        // before writing; the installation folder must lie below lib for the next check to pass.
        ASSERT_EQ(run({"cp", "-al", *layout_ / "lib", dir / "prefix/lib"}, dir.path()).exitCode, 0);
        ASSERT_TRUE(exists(installation + "/kelvane"));
        // Every message the checks would show is recorded in order and answered with OK, so no
        // test waits on a box.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned flags) {
            messages.push_back({text, caption, flags});
            return int(platform::kIdOk);
        });
        setupcheck = platform::Library::load("setupcheck");
        setupwarn = platform::Library::load("setupwarn");
        ASSERT_TRUE(setupcheck && setupwarn);
        // Both libraries export their entry under the same name, so each is looked up in its own
        // library; only setupcheck also exports RootKeyFromName.
        check = setupcheck->get<ViseEntryFunction>("ViseEntry");
        warn = setupwarn->get<ViseEntryFunction>("ViseEntry");
        rootKeyFromName = setupcheck->get<KvRootKey (*)(const char*)>("RootKeyFromName");
        ASSERT_TRUE(check && warn && rootKeyFromName);
        // Taken last, so everything setup made counts as the starting state that untouched()
        // compares against.
        before = tree(dir.path());
    }
    void TearDown() override { platform::setMessageBoxHandler({}); }

    // Writes the value the checks read to find the earlier program, into the machine store the
    // environment member points into the test's folder.
    static void setApplicationPath(const std::string& value) {
        ASSERT_TRUE(platform::regWriteString(Hive::LocalMachine, "Software\\Kelvane", "ApplicationPath", value));
    }
    // Listed help pages in html/ and html/images/, beside the page the build ships.
    void addHelpPages() const {
        std::error_code error;
        std::filesystem::create_directories(installation + "/html/images", error);
        ASSERT_FALSE(error) << error.message();
        replaceFile(installation + "/html/index.html", "<html>");
        replaceFile(installation + "/html/images/scan.png", "png");
    }
    // Where the test's folder stands now, against where it stood when the test began.
    bool untouched() const { return tree(dir.path()) == before; }

    // One layout for the whole suite, made in SetUpTestSuite and outliving every fixture; each
    // test reaches it only through its own linked copy.
    static TempDir* layout_;
    TempDir dir;
    std::string runtime = dir / "run";
    // The store, configuration and runtime paths point inside dir, so key writes and the
    // single-instance lock stay within the test's own folder.
    ScopedEnv machineStore{"KELVANE_MACHINE_REGISTRY", dir / "etc/registry"};
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv runtimeFolder{"XDG_RUNTIME_DIR", runtime};
    // String literal concatenation joins "prefix/" and the folder name at compile time, before
    // dir's operator/ is applied.
    std::string installation = dir / ("prefix/" KV_INSTALL_FOLDER);
    std::unique_ptr<platform::Library> setupcheck;
    std::unique_ptr<platform::Library> setupwarn;
    ViseEntryFunction check = nullptr;
    ViseEntryFunction warn = nullptr;
    KvRootKey (*rootKeyFromName)(const char*) = nullptr;
    std::vector<Message> messages;
    std::set<std::string> before;
};
TempDir* Installer::layout_ = nullptr;

// entry.substr(2) drops the two-character kind prefix tree adds; folders are skipped, since the
// check compares only files and links with the installer's list.
TEST_F(Installer, LayoutShipsListedNamesAndAVersionTheChecksAccept) {
    const std::set<std::string> listed(std::begin(kInstallationNames), std::end(kInstallationNames));
    for (const std::string& entry : tree(installation))
        if (entry[0] != 'd') {
            EXPECT_TRUE(listed.count(entry.substr(2))) << entry << " ships but no installer removes it";
        }
    for (const char* name : {"kelvane", "libkvplatform.so", "libauxutil.so", "setupcheck.so", "setupwarn.so", "vise-host"})
        EXPECT_TRUE(exists(installation + "/" + name)) << name;
    // The version text is the project version, which an installer of the 3.x line must not take for its own.
    EXPECT_EQ(readAll(installation + "/kelvane.version"), KV_PROJECT_VERSION "\n");
    // The first character must not be '3', the line whose version text makes the checks stop.
    EXPECT_NE(readAll(installation + "/kelvane.version")[0], '3');
}

// Compared as whole sets, so one extra export fails the test as surely as a missing one.
TEST_F(Installer, ChecksExportTheirEntriesOnly) {
    const std::string folder = platform::programDir();
    EXPECT_EQ(test::exportedSymbols(folder + "/setupcheck.so"), (std::set<std::string>{"RootKeyFromName", "ViseEntry"}));
    EXPECT_EQ(test::exportedSymbols(folder + "/setupwarn.so"), (std::set<std::string>{"ViseEntry"}));
}

// Whole names match in any case; an abbreviation, a trailing path, extra characters, an empty text
// and null each give 0.
TEST_F(Installer, RootKeyNames) {
    struct Row {
        const char* name;
        KvRootKey key;
    };
    for (const Row& row : std::vector<Row>{{"HKEY_CLASSES_ROOT", kHkeyClassesRoot},
                                           {"HKEY_CURRENT_USER", kHkeyCurrentUser},
                                           {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
                                           {"hkey_local_machine", kHkeyLocalMachine},
                                           {"HKEY_USERS", kHkeyUsers},
                                           {"HKLM", 0},
                                           {"HKEY_LOCAL_MACHINE\\Software", 0},
                                           {"HKEY_LOCAL_MACHINEX", 0},
                                           {"", 0},
                                           {nullptr, 0}})
        EXPECT_EQ(rootKeyFromName(row.name), row.key) << (row.name ? row.name : "(null)");
}

// While Kelvane runs, a key that opens leads to the running check (-1) and any other text to nothing
// (1): either way nothing of the installation is touched.
TEST_F(Installer, TheKeyTextDecidesWhetherToCheck) {
    // These keys exist so that the current-user and classes rows name a key that opens, while the
    // NoSuchKey rows name keys that do not.
    setApplicationPath(installation + "/kelvane");
    ASSERT_TRUE(platform::regWriteDword(Hive::CurrentUser, "Software\\Kelvane", "SDNumPasses", 3));
    ASSERT_TRUE(platform::regCreateKey(Hive::CurrentUser, "Software\\Classes\\CLSID\\{5E2121EE-0300-11D4-8D3B-444553540000}"));
    struct Row {
        const char* text;
        int32_t answer;
    };
    // Holding the lock makes Kelvane count as running for the whole loop, so each key that opens
    // leads to the close message.
    const SingleInstanceHolder running(kSingleInstanceLock);
    ASSERT_TRUE(running.holding());
    // Retaken after the keys and the lock are in place, so only what a check itself changes counts
    // against untouched().
    before = tree(dir.path());
    for (const Row& row : std::vector<Row>{
             {nullptr, kViseGoOn},
             {"", kViseGoOn},
             {"HKLM\\Software\\Kelvane", kViseGoOn},
             {"HKEY_LOCAL_MACHINE\\Software\\NoSuchKey", kViseGoOn},
             {"HKEY_USERS", kViseGoOn},
             {"HKEY_USERS\\S-1-5-18\\Software\\Kelvane", kViseGoOn},
             {"HKEY_CURRENT_USER\\Software\\NoSuchKey", kViseGoOn},
             {"HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000000}", kViseGoOn},
             {kCheckedKey, kViseStop},
             {"hkey_local_machine\\software\\kelvane", kViseStop},
             {"\\\\HKEY_LOCAL_MACHINE\\Software\\Kelvane", kViseStop},
             {"HKEY_LOCAL_MACHINE", kViseStop},
             {"HKEY_CURRENT_USER\\Software\\Kelvane", kViseStop},
             {"HKEY_CLASSES_ROOT\\CLSID\\{5E2121EE-0300-11D4-8D3B-444553540000}", kViseStop},
             {"HKEY_CLASSES_ROOT", kViseStop},
         }) {
        const char* label = row.text ? row.text : "(null)";
        messages.clear();
        EXPECT_EQ(check(0, row.text, 0), row.answer) << label;
        // On a stop exactly one close message is expected; going on must show none.
        EXPECT_EQ(messages, row.answer == kViseStop ? std::vector<Message>{kCloseMessage} : std::vector<Message>{}) << label;
        EXPECT_TRUE(untouched()) << label;
    }
}

// The folder stands where the store is expected, so reading the key fails instead of finding no
// store at all.
TEST_F(Installer, AStoreThatCannotBeReadIsCheckedAndStops) {
    // The machine store is there but cannot be read: the key counts as refused, so the check goes on,
    // and finds no "ApplicationPath" it could trust.
    ASSERT_EQ(mkdir((dir / "etc").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "etc/registry").c_str(), 0755), 0);
    before = tree(dir.path());
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseStop);
    EXPECT_EQ(messages, std::vector<Message>{kVersionMessage});
    EXPECT_TRUE(untouched());
}

TEST_F(Installer, NoApplicationPathStops) {
    // First only another value is present, then ApplicationPath is empty; each stops with one
    // version message, two in all.
    ASSERT_TRUE(platform::regWriteDword(Hive::LocalMachine, "Software\\Kelvane", "Other", 1));
    before = tree(dir.path());
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseStop);
    setApplicationPath("");
    before = tree(dir.path());
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseStop);
    EXPECT_EQ(messages, (std::vector<Message>{kVersionMessage, kVersionMessage}));
    EXPECT_TRUE(untouched());
}

TEST_F(Installer, CleansTheEarlierInstallationAndItsFolder) {
    // The settings backup and the help pages are listed names, so they go with the folder;
    // prefix/lib, which held the installation, stays.
    replaceFile(installation + "/KVSettings.dat.bak", "kept settings");
    addHelpPages();
    setApplicationPath(installation + "/kelvane");
    ASSERT_TRUE(platform::regWriteDword(Hive::CurrentUser, "Software\\Kelvane", "SDNumPasses", 7));
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(exists(installation));
    EXPECT_TRUE(exists(dir / "prefix/lib"));
    // The user's settings are the user's: the new program takes them up again.
    EXPECT_EQ(platform::regReadDword(Hive::CurrentUser, "Software\\Kelvane", "SDNumPasses"), 7u);
}

// Listed files go and unlisted ones stay; html is kept only because the unlisted mine.html is
// still inside it.
TEST_F(Installer, ACleanLeavesWhatIsNotListed) {
    replaceFile(installation + "/notes.txt", "mine");
    addHelpPages();
    replaceFile(installation + "/html/mine.html", "mine");
    setApplicationPath(installation + "/kelvane");
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_EQ(tree(installation), (std::set<std::string>{"f notes.txt", "d html", "f html/mine.html"}));
}

// The listed library and the html folder become links to files outside the installation; the clean
// must remove the links without touching their targets.
TEST_F(Installer, ListedNamesThatLinkOutsideAreRemovedNotFollowed) {
    ASSERT_EQ(mkdir((dir / "outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "outside/pages").c_str(), 0755), 0);
    replaceFile(dir / "outside/library.so", "someone else's library");
    replaceFile(dir / "outside/pages/index.html", "someone else's page");
    unlink((installation + "/libauxutil.so").c_str());
    ASSERT_EQ(symlink((dir / "outside/library.so").c_str(), (installation + "/libauxutil.so").c_str()), 0);
    std::filesystem::remove_all(installation + "/html");
    ASSERT_EQ(symlink((dir / "outside/pages").c_str(), (installation + "/html").c_str()), 0);
    const std::set<std::string> outside = tree(dir / "outside");
    setApplicationPath(installation + "/kelvane");
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_EQ(tree(dir / "outside"), outside);
    EXPECT_EQ(readAll(dir / "outside/library.so"), "someone else's library");
    EXPECT_EQ(readAll(dir / "outside/pages/index.html"), "someone else's page");
    // The link in a file's place went with the files; the one in a folder's place is no folder to empty.
    EXPECT_EQ(tree(installation), (std::set<std::string>{"l html"}));
}

TEST_F(Installer, AnEarlierReleaseOfThe3LineStops) {
    // replaceFile breaks the hard link, so the layout's own version text stays as shipped for
    // other tests.
    replaceFile(installation + "/kelvane.version", "3.1\n");
    setApplicationPath(installation + "/kelvane");
    before = tree(dir.path());
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseStop);
    EXPECT_EQ(messages, std::vector<Message>{kVersionMessage});
    EXPECT_TRUE(untouched());
}

TEST_F(Installer, TheFolderLayoutVersionIsCleanedInItsKelvaneFolder) {
    // That release named its folder and kept its files in "Kelvane" below it.
    ASSERT_EQ(mkdir((dir / "base").c_str(), 0755), 0);
    // The installation moves whole to base/Kelvane, and ApplicationPath names the base folder with
    // a trailing slash; only other.txt beside it remains afterwards.
    ASSERT_EQ(rename(installation.c_str(), (dir / "base/Kelvane").c_str()), 0);
    replaceFile(dir / "base/Kelvane/kelvane.version", "4.0.0.0\n");
    replaceFile(dir / "base/other.txt", "beside it");
    setApplicationPath(dir / "base/");
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(tree(dir / "base"), (std::set<std::string>{"f other.txt"}));
}

TEST_F(Installer, AProgramNameInUpperCaseIsAFolder) {
    // ".../KELVANE" is no program file: "Kelvane/kelvane" is looked for below it, so the 3.1 beside it
    // is never read, and there is nothing there to clean.
    replaceFile(installation + "/kelvane.version", "3.1\n");
    // The upper-case name makes the check look for Kelvane/kelvane below it, which does not exist,
    // so it goes on with nothing read or removed.
    setApplicationPath(installation + "/KELVANE");
    before = tree(dir.path());
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(untouched());
}

// Only an earlier installation is cleaned: an absolute path to a real folder holding the program file.
TEST_F(Installer, NothingIsDeletedOutsideAnEarlierInstallation) {
    // The link gives the "folder is a link" row a path that reaches the real installation through
    // a link.
    ASSERT_EQ(symlink(installation.c_str(), (dir / "linked").c_str()), 0);
    struct Row {
        const char* what;
        std::string value;
        std::string workingFolder;
        std::function<void()> prepare;
    };
    // In this order: the rows that need the program in place come first.
    const std::vector<Row> rows = {
        {"the root folder", "/", "/", [] {}},
        {"the folder is a link", dir / "linked/kelvane", "/", [] {}},
        {"a value without '/' in the installation", "kelvane", installation, [] {}},
        {"a relative folder", "prefix/" KV_INSTALL_FOLDER "/kelvane", dir.path(), [] {}},
        {"the program is a link", installation + "/kelvane", "/",
         [this] {
             unlink((installation + "/kelvane").c_str());
             replaceFile(dir / "program-elsewhere", "program");
             ASSERT_EQ(symlink((dir / "program-elsewhere").c_str(), (installation + "/kelvane").c_str()), 0);
         }},
        {"a folder without the program", installation + "/kelvane", "/",
         [this] { unlink((installation + "/kelvane").c_str()); }},
    };
    // Each row runs in its own working folder, so relative values resolve there, and the previous
    // folder is restored before the row's results are checked.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The last two rows change the program file, so they run after every row that needs it in
        // place; the link row's link is what the last row unlinks.
        row.prepare();
        setApplicationPath(row.value);
        before = tree(dir.path());
        ASSERT_EQ(chdir(row.workingFolder.c_str()), 0);
        EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
        ASSERT_EQ(chdir(previous), 0);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(untouched());
    }
}

TEST_F(Installer, RootSeesTheEarlierProgramRunningForAnotherUser) {
    // Only root may see processes of other users, so the test is skipped for anyone else.
    if (geteuid() != 0) GTEST_SKIP() << "only root looks at other users' processes";
    // The earlier program runs without a lock this user could see (its lock is in another runtime folder).
    const std::string program = installation + "/kelvane";
    unlink(program.c_str());
    // A copy of sleep under the program's name runs from the installation's path without taking
    // the lock this user could see.
    ASSERT_EQ(run({"cp", "/bin/sleep", program}, dir.path()).exitCode, 0);
    setApplicationPath(program);
    before = tree(dir.path());
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    // Runs for 30 seconds, long enough for both checks to find it running.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseStop);
    EXPECT_EQ(warn(0, nullptr, 0), kViseStop);
    // Killed and reaped before the next check, so the process no longer counts as running when the
    // installation is cleaned.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // One close message from each check, setupcheck first.
    EXPECT_EQ(messages, (std::vector<Message>{kCloseMessage, kCloseMessage}));
    EXPECT_TRUE(untouched());
    // Once it has ended the installation goes ahead.
    messages.clear();
    EXPECT_EQ(check(0, kCheckedKey, 0), kViseGoOn);
    EXPECT_FALSE(exists(installation));
}

TEST_F(Installer, SetupwarnStopsOnlyWhileAnInstalledProgramRuns) {
    {
        // The block bounds the lock's lifetime: once it ends, Kelvane no longer counts as running.
        const SingleInstanceHolder running(kSingleInstanceLock);
        ASSERT_TRUE(running.holding());
        EXPECT_EQ(warn(0, "ignored", 0), kViseGoOn);  // no installation on record: not even looked for
        EXPECT_TRUE(messages.empty());
        setApplicationPath(installation + "/kelvane");
        // The other arguments do not change the answer: setupwarn stops here with 7 and 9 just as
        // with zeros.
        EXPECT_EQ(warn(7, nullptr, 9), kViseStop);
        EXPECT_EQ(messages, std::vector<Message>{kCloseMessage});
    }
    messages.clear();
    EXPECT_EQ(warn(0, nullptr, 0), kViseGoOn);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Installer, ViseHostPrintsTheAnswerAndTheMessages) {
    setApplicationPath(installation + "/kelvane");
    // The installed host loads the checks from its own folder.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "KELVANE_PROGRAM_DIR=", 20) != 0) environment.emplace_back(*variable);
    std::vector<char*> envp;
    // envp points into the strings held by environment, which must not grow after this or the
    // pointers could dangle.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string host = installation + "/vise-host";
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    {
        const SingleInstanceHolder running(kSingleInstanceLock);
        ASSERT_TRUE(running.holding());
        // The answer goes to stdout and each message to stderr as "caption: text". A name with or
        // without .so and a hexadecimal argument are taken, and HKLM gives 1; an unknown library
        // or a path gives 100; a wrong argument count or a bad number gives 2.
        for (const Row& row : std::vector<Row>{
                 {{"setupwarn", "0", "", "0"}, 0, "-1\n", "Kelvane: Please close the application\n"},
                 {{"setupcheck.so", "1", kCheckedKey, "0xFFFFFFFF"}, 0, "-1\n", "Kelvane: Please close the application\n"},
                 {{"setupcheck", "-1", "HKLM", "0"}, 0, "1\n", ""},
                 {{"nosuch", "0", "", "0"}, 100, "", ""},
                 {{"libauxutil", "0", "", "0"}, 100, "", ""},
                 {{"../kelvane/setupwarn", "0", "", "0"}, 100, "", ""},
                 {{"setupwarn", "0", ""}, 2, "", ""},
                 {{"setupwarn", "zero", "", "0"}, 2, "", ""},
                 {{"setupwarn", "0", "", "4294967296"}, 2, "", ""},
             }) {
            std::vector<std::string> args = {host};
            args.insert(args.end(), row.args.begin(), row.args.end());
            const Ran ran = run(args, dir.path(), envp.data());
            const std::string label = row.args[0] + " " + row.args[1];
            EXPECT_EQ(ran.exitCode, row.exitCode) << label;
            EXPECT_EQ(ran.out, row.out) << label;
            // For a failed run only a non-empty stderr is required, not a particular text.
            if (row.exitCode == 0) {
                EXPECT_EQ(ran.err, row.err) << label;
            } else {
                EXPECT_FALSE(ran.err.empty()) << label;  // it says why
            }
        }
    }
    // With the program gone the host cleans the installation it stands in, itself included.
    const Ran ran = run({host, "setupcheck", "0", kCheckedKey, "0"}, dir.path(), envp.data());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.out, "1\n");
    EXPECT_FALSE(exists(installation));
}

TEST(VersionText, FirstLineOfTheFileBesideTheProgramUpTo99Characters) {
    // readVersionText reads the "kelvane.version" file beside the program path it is given, which
    // does not itself have to exist.
    TempDir dir;
    const std::string program = dir / "kelvane";
    const std::string version = dir / "kelvane.version";
    struct Row {
        const char* what;
        std::string content;
        std::optional<std::string> text;
    };
    for (const Row& row : std::vector<Row>{
             {"one line", "4.0.0\n", "4.0.0"},
             {"no newline", "4.2", "4.2"},
             {"first line only", "4.1\r\nbuilt 2026\n", "4.1"},
             {"empty", "", ""},
             {"cut at 99", std::string(150, '7'), std::string(99, '7')},
         }) {
        // Rows: the text ends at the first carriage return or newline, an empty file gives an
        // empty text, and 150 characters are cut to 99.
        replaceFile(version, row.content);
        EXPECT_EQ(readVersionText(program), row.text) << row.what;
    }
    unlink(version.c_str());
    EXPECT_EQ(readVersionText(program), std::nullopt);
    // A FIFO, like the folder below, gives nullopt rather than a text.
    ASSERT_EQ(mkfifo(version.c_str(), 0600), 0);  // never waits for a writer
    EXPECT_EQ(readVersionText(program), std::nullopt);
    unlink(version.c_str());
    ASSERT_EQ(mkdir(version.c_str(), 0700), 0);
    EXPECT_EQ(readVersionText(program), std::nullopt);
    EXPECT_EQ(readVersionText("kelvane"), std::nullopt);  // no folder: never the current one
}

}  // namespace
}  // namespace kv::setup
