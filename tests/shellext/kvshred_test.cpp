// End to end with scratch XDG folders: switching secure delete on writes the file managers' actions, and
// each action's command, expanded as its file manager expands it, hands kvshred exactly the chosen paths;
// kvshred's host finds the registered handler and removes a tree once the confirmation is answered; once
// switched off, kvshred finds no handler and touches nothing.
#include <gtest/gtest.h>

#include <glib.h>

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/shred/shred_env.h"
#include "platform/registry.h"
#include "qt_test_app.h"
#include "salvor/salvor.h"
#include "sd_settings.h"
#include "shred_host.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Names a file manager may well hand over: blanks, both quotes, what a shell would expand, what a
// desktop entry or a Nemo action would take for a field code, and a leading '-'.
const std::vector<std::string> kAwkwardNames = {
    "plain.txt",
    "with  blanks in it.txt",
    "double\"quote.txt",
    "single'quote.txt",
    "dollar $HOME and `id` $(id).txt",
    "per%cent %F %U %% %.txt",
    "-leading-dash.txt",
};

// Runs argv (argv[0] a path) with KV_RECORD set and waits for it; the exit status.
int runProgram(const std::vector<std::string>& argv, const std::string& record,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KV_RECORD", record.c_str(), 1);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The recorder writes each argument it got followed by a NUL.
std::vector<std::string> recorded(const std::string& record) {
    std::vector<std::string> args;
    const std::string bytes = test::readAll(record);
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(bytes.substr(start, end - start));
    return args;
}

// The value of key in [group] of a key file, with the key-file escapes (\s \n \t \r \\) undone.
std::string keyFileValue(const std::string& path, const std::string& group, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup || line.rfind(key + "=", 0) != 0)
            continue;
        const std::string raw = line.substr(key.size() + 1);
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const char next = raw[++i];
            value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        }
        return value;
    }
    return {};
}

std::string singleQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// KDE: the field codes are expanded in one pass, each file quoted for a shell ("%%" is a '%'), and the
// command line is split as a POSIX shell splits it (KDE hands lines it cannot split alone to /bin/sh).
std::vector<std::string> kdeCommand(const std::string& exec, const std::vector<std::string>& files) {
    std::string line;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        const char code = exec[++i];
        if (code == '%') {
            line += '%';
        } else if (code == 'F') {
            for (size_t f = 0; f < files.size(); ++f)
                line += (f ? " " : "") + singleQuoted(files[f]);
        }
    }
    return {"/bin/sh", "-c", line};
}

// Nemo: the first '%' that starts a known code is replaced by the files, each with its double quotes
// escaped and put in double quotes (Quote=double); scanning goes on after what was inserted and stops
// at a '%' that starts no code; GLib then splits the line as its shell parser does.
std::vector<std::string> nemoCommand(const std::string& exec, const std::vector<std::string>& files) {
    std::string line = exec;
    size_t from = 0;
    for (size_t at; (at = line.find('%', from)) != std::string::npos;) {
        if (line.compare(at, 2, "%F") != 0)
            break;
        std::string insertion;
        for (size_t f = 0; f < files.size(); ++f) {
            insertion += f ? " \"" : "\"";
            for (char c : files[f])
                insertion += c == '"' ? std::string("\\\"") : std::string(1, c);
            insertion += '"';
        }
        line.replace(at, 2, insertion);
        from = at + insertion.size();
    }
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    std::vector<std::string> args;
    if (g_shell_parse_argv(line.c_str(), &argc, &argv, &error)) {
        for (gint i = 0; i < argc; ++i)
            args.emplace_back(argv[i]);
        g_strfreev(argv);
    } else {
        ADD_FAILURE() << "GLib cannot split " << line << ": " << error->message;
        g_error_free(error);
    }
    return args;
}

class KvShredEndToEnd : public ::testing::Test {
protected:
    std::string programDir() const { return KV_BIN_DIR; }
    std::string action(const char* relative) const { return env_.dataHome() + "/" + relative; }

    test::ScratchEnvironment env_;
};

TEST_F(KvShredEndToEnd, EachFileManagerHandsKvshredExactlyThePaths) {
    // A program folder of its own whose "kvshred" records its arguments, with a blank in its name.
    const std::string programs = env_.work("Kelvane Program");
    fs::create_directories(programs);
    {
        std::ofstream recorder(programs + "/kvshred");
        recorder << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KV_RECORD\"\n";
    }
    ::chmod((programs + "/kvshred").c_str(), 0755);
    env_.keep("KELVANE_PROGRAM_DIR", programs);
    ASSERT_EQ(KV_SecureDelete(1, 2), 0);

    std::vector<std::string> files;
    for (const std::string& name : kAwkwardNames) {
        env_.write("chosen/" + name, "x");
        files.push_back(env_.work("chosen/" + name));
    }
    std::vector<std::string> expected = {"--"};
    expected.insert(expected.end(), files.begin(), files.end());

    const std::string record = env_.work("record");
    const std::string kde = keyFileValue(action("kio/servicemenus/kelvane-secure-delete.desktop"),
                                         "Desktop Action kelvaneSecureDelete", "Exec");
    const std::string nemo =
        keyFileValue(action("nemo/actions/kelvane-secure-delete.nemo_action"), "Nemo Action", "Exec");
    ASSERT_FALSE(kde.empty());
    ASSERT_FALSE(nemo.empty());
    std::vector<std::string> nautilus = {action("nautilus/scripts/Secure Delete")};
    nautilus.insert(nautilus.end(), files.begin(), files.end());

    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"KDE service menu", kdeCommand(kde, files)},
        {"Nautilus script", nautilus},
        {"Nemo action", nemoCommand(nemo, files)},
    };
    for (const auto& [name, command] : commands) {
        fs::remove(record);
        EXPECT_EQ(runProgram(command, record), 0) << name;
        EXPECT_EQ(recorded(record), expected) << name;
    }
    for (const std::string& file : files)
        EXPECT_EQ(test::readAll(file), "x");
}

TEST_F(KvShredEndToEnd, TheHostRemovesATreeOnceTheConfirmationIsAnswered) {
    env_.keep("KELVANE_PROGRAM_DIR", programDir());
    ASSERT_EQ(KV_SecureDelete(1, 2), 0);
    env_.write("tree/a.txt", std::string(70'000, 'a'));
    env_.write("tree/sub/b.txt", "b");
    env_.write("tree/-dash $x.txt", "c");
    env_.write("single.bin", std::string(5000, 's'));
    env_.write("kept.txt", "kept");

    test::ensureQtApplication();
    QString asked;
    test::whenShown<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // Relative paths are taken from the current folder, as a file manager's would be absolute.
    const fs::path previous = fs::current_path();
    fs::current_path(env_.work());
    const int result = shredhost::runShredHost({"tree/", "single.bin"});
    fs::current_path(previous);
    EXPECT_EQ(result, shredhost::kRan);
    EXPECT_EQ(asked, "Are you sure you want to securely delete selected item(s) ?");
    EXPECT_FALSE(fs::exists(env_.work("tree")));
    EXPECT_FALSE(fs::exists(env_.work("single.bin")));
    EXPECT_EQ(test::readAll(env_.work("kept.txt")), "kept");
}

TEST_F(KvShredEndToEnd, AHandlerWithoutAnAbsoluteServerPathIsNoHandler) {
    env_.keep("KELVANE_PROGRAM_DIR", programDir());
    ASSERT_EQ(KV_SecureDelete(1, 2), 0);
    env_.write("a.txt", "a");
    platform::regWriteString(platform::Hive::CurrentUser,
                             std::string(kClassesKey) + "\\CLSID\\" + kShredMenuClassId + "\\InProcServer32", "",
                             "shredmenu.so");
    EXPECT_EQ(shredhost::runShredHost({env_.work("a.txt")}), shredhost::kNoHandler);
    EXPECT_EQ(test::readAll(env_.work("a.txt")), "a");
}

TEST_F(KvShredEndToEnd, SwitchedOffKvshredFindsNoHandlerAndTouchesNothing) {
    env_.keep("KELVANE_PROGRAM_DIR", programDir());
    ASSERT_EQ(KV_SecureDelete(1, 2), 0);
    ASSERT_EQ(KV_SecureDelete(0, 0), 0);
    env_.write("tree/a.txt", "a");
    env_.write("b.txt", "b");
    const std::string kvshred = programDir() + "/kvshred";
    const std::string record = env_.work("unused");
    const std::vector<std::pair<std::string, std::string>> offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
    EXPECT_EQ(runProgram({kvshred, "--", env_.work("tree"), env_.work("b.txt")}, record, offscreen), 1);
    EXPECT_EQ(test::readAll(env_.work("tree/a.txt")), "a");
    EXPECT_EQ(test::readAll(env_.work("b.txt")), "b");
    EXPECT_EQ(shredhost::runShredHost({env_.work("b.txt")}), shredhost::kNoHandler);

    // Arguments not of the form `kvshred -- PATH...`.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{kvshred}, {kvshred, "--"}, {kvshred, env_.work("b.txt")}, {kvshred, "--", ""}})
        EXPECT_EQ(runProgram(wrong, record, offscreen), 2) << wrong.size();
    EXPECT_EQ(test::readAll(env_.work("b.txt")), "b");
}

}  // namespace
}  // namespace kv
