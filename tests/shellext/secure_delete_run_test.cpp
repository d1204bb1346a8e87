// The interactive secure delete on real trees in a scratch folder, its dialog scripted: confirmation,
// counting and progress, the questions and their answers, Cancel, and what is never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/shred/shred_env.h"
#include "engine/shred/refusing_renames.h"
#include "platform/registry.h"
#include "scripted_dialog.h"
#include "sd_settings.h"
#include "secure_delete_run.h"
#include "shellext/path_list.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using shredmenu::kErrorAbort;
using shredmenu::kErrorContinue;
using shredmenu::kErrorDontShowAgain;
using test::ScriptedDialog;

// Every test gets its own scratch environment, and all paths are relative to its work folder.
// setPasses stores the pass count under the current user's Kelvane key; where a test sets none, no
// count is stored.
class SecureDeleteRun : public ::testing::Test {
protected:
    std::string at(const std::string& relative) const { return env_.work(relative); }
    void write(const std::string& relative, const std::string& content) const { env_.write(relative, content); }
    std::string content(const std::string& relative) const { return test::readAll(at(relative)); }
    // symlink_status makes a link count as present by itself, even a dangling one; fs::exists on
    // the path alone would follow it.
    bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(at(relative))); }
    void setPasses(uint32_t passes) {
        platform::regWriteDword(platform::Hive::CurrentUser, kKelvaneKey, kSDNumPasses, passes);
    }

    // Runs the secure delete on the paths (relative to the scratch folder) as the menu item would.
    void run(const std::vector<std::string>& relative, ScriptedDialog& dialog) {
        std::vector<std::string> paths;
        for (const std::string& path : relative)
            paths.push_back(at(path));
        // The data object is made with new and given up through Release once RunSecureDelete has
        // returned, never deleted directly.
        auto* data = new shellext::PathListDataObject(paths);
        shredmenu::ShredRun state;
        // Every run here is expected to return 0, whether the user says No, aborts or cancels, so
        // the outcome is read from the dialog's records and the files.
        EXPECT_EQ(shredmenu::RunSecureDelete(state, data, dialog), 0);
        data->Release();
        // close is required only once open was called; a No at the confirmation opens nothing, so
        // it needs no close.
        if (dialog.opened) {
            EXPECT_TRUE(dialog.closed);
        }
    }

    test::ScratchEnvironment env_;
};

TEST_F(SecureDeleteRun, NoLeavesEverythingAndOpensNothing) {
    write("a.txt", "a");
    write("tree/b.txt", "b");
    ScriptedDialog dialog;
    dialog.confirmAnswer = false;
    run({"a.txt", "tree"}, dialog);
    EXPECT_TRUE(dialog.confirmed);
    EXPECT_FALSE(dialog.opened);
    EXPECT_EQ(content("a.txt"), "a");
    EXPECT_EQ(content("tree/b.txt"), "b");
}

// Neither an empty path list nor a null data object reaches the confirmation, and both still
// return 0.
TEST_F(SecureDeleteRun, AnEmptySelectionAsksNothing) {
    ScriptedDialog dialog;
    auto* data = new shellext::PathListDataObject({});
    shredmenu::ShredRun state;
    EXPECT_EQ(shredmenu::RunSecureDelete(state, data, dialog), 0);
    data->Release();
    EXPECT_FALSE(dialog.confirmed);
    shredmenu::ShredRun noData;
    EXPECT_EQ(shredmenu::RunSecureDelete(noData, nullptr, dialog), 0);
    EXPECT_FALSE(dialog.confirmed);
}

TEST_F(SecureDeleteRun, AFileOf100000BytesAtThreePassesIsEighteenWrites) {
    write("data.bin", std::string(100'000, 'd'));
    ScriptedDialog dialog;
    run({"data.bin"}, dialog);  // no stored pass count: three passes
    // The single total equals the steps counted, and passes shows each of the three passes began
    // once. Because is_empty checks the whole scratch folder, no renamed leftover of the file may
    // stay.
    EXPECT_EQ(dialog.fileTotals, std::vector<uint64_t>{18});
    EXPECT_EQ(dialog.fileSteps, 18u);
    EXPECT_EQ(dialog.passes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dialog.overallTotal, 1u);
    EXPECT_EQ(dialog.overallSteps, 1u);
    EXPECT_FALSE(exists("data.bin"));
    EXPECT_TRUE(fs::is_empty(at("")));
}

// A stored 0 still overwrites: the 10-byte file gets a total of 9 writes and is removed.
TEST_F(SecureDeleteRun, SwitchedOffPassCountStillOverwrites) {
    setPasses(0);  // what switching secure delete off leaves behind
    write("data.bin", std::string(10, 'd'));
    ScriptedDialog dialog;
    run({"data.bin"}, dialog);
    EXPECT_EQ(dialog.fileTotals, std::vector<uint64_t>{9});
    EXPECT_FALSE(exists("data.bin"));
}

TEST_F(SecureDeleteRun, AnEmptyFileIsNotWrittenButRemoved) {
    write("empty", "");
    ScriptedDialog dialog;
    run({"empty"}, dialog);
    // The empty file gets only its opening setFile, with total 0 and no write step, yet it still
    // finishes one overall unit.
    EXPECT_EQ(dialog.fileTotals, std::vector<uint64_t>{0});
    EXPECT_EQ(dialog.fileSteps, 0u);
    EXPECT_EQ(dialog.overallSteps, 1u);
    EXPECT_FALSE(exists("empty"));
}

// The four units are the folder, its subfolder and the two files; overallLast of 4 shows the last
// report reached the total.
TEST_F(SecureDeleteRun, AFolderWithASubfolderOfTwoFilesIsFourUnits) {
    write("folder/sub/one.txt", "1");
    write("folder/sub/two.txt", "2");
    ScriptedDialog dialog;
    setPasses(1);
    run({"folder"}, dialog);
    EXPECT_EQ(dialog.overallTotal, 4u);
    EXPECT_EQ(dialog.overallSteps, 4u);
    EXPECT_EQ(dialog.overallLast, 4u);
    EXPECT_FALSE(exists("folder"));
}

// As on exfat-fuse, which refuses RENAME_NOREPLACE and makes no links: the run removes everything without
// a question.
TEST_F(SecureDeleteRun, AFileSystemWithoutNoReplaceRenamesAsksNothingAndKeepsNothing) {
    // For this whole test the rename calls are those of test::likeExfatFuse, held by `fake`.
    const shredio::ScopedRenameCalls fake(test::likeExfatFuse());
    write("folder/sub/one.txt", "1");
    write("folder/two.txt", "2");
    write("single.txt", "3");
    ScriptedDialog dialog;
    setPasses(1);
    run({"folder", "single.txt"}, dialog);
    EXPECT_TRUE(dialog.questions.empty());
    // Every unit counted was finished, and no question was asked.
    EXPECT_EQ(dialog.overallSteps, dialog.overallTotal);
    EXPECT_TRUE(fs::is_empty(at("")));
}

TEST_F(SecureDeleteRun, ContinueOnAReadOnlyFileKeepsItAndItsFolderAndGoesOn) {
    write("folder/locked.txt", "locked");
    ::chmod(at("folder/locked.txt").c_str(), 0444);
    write("folder/free.txt", "free");
    write("later.txt", "later");
    ScriptedDialog dialog;
    dialog.errorAnswers = {kErrorContinue};
    setPasses(1);
    run({"folder", "later.txt"}, dialog);
    // Only the read-only file raises a question, and its reason is exactly "Read-only file".
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0].path, at("folder/locked.txt"));
    EXPECT_EQ(dialog.questions[0].reason, "Read-only file");
    EXPECT_EQ(content("folder/locked.txt"), "locked");
    EXPECT_FALSE(exists("folder/free.txt"));
    EXPECT_FALSE(exists("later.txt"));
    // The folder that stays is still a finished unit; the skipped file is not.
    EXPECT_EQ(dialog.overallTotal, 4u);
    // The total of 4 is folder, locked.txt, free.txt and later.txt; the 3 finished are free.txt,
    // later.txt and the folder.
    EXPECT_EQ(dialog.overallSteps, 3u);
}

TEST_F(SecureDeleteRun, AbortOnTheFirstProblemEndsTheWholeRun) {
    write("first.txt", "first");
    ::chmod(at("first.txt").c_str(), 0444);
    write("second.txt", "second");
    write("tree/third.txt", "third");
    ScriptedDialog dialog;
    dialog.errorAnswers = {kErrorAbort};
    run({"first.txt", "second.txt", "tree"}, dialog);
    EXPECT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(content("first.txt"), "first");
    EXPECT_EQ(content("second.txt"), "second");
    EXPECT_EQ(content("tree/third.txt"), "third");
    // The empty passes show that the problem on the first file came before any write, and that
    // after Abort no file was written.
    EXPECT_TRUE(dialog.passes.empty());
}

TEST_F(SecureDeleteRun, DontShowAgainContinuesEveryLaterProblemWithoutAsking) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        write(name, name);
        ::chmod(at(name).c_str(), 0444);
    }
    write("d.txt", "d");
    ScriptedDialog dialog;
    // The queued kErrorAbort would end the run if a second question were asked. A single question,
    // with b.txt and c.txt kept and d.txt gone, shows the later read-only files were continued
    // silently.
    dialog.errorAnswers = {kErrorContinue | kErrorDontShowAgain, kErrorAbort};
    setPasses(1);
    run({"a.txt", "b.txt", "c.txt", "d.txt"}, dialog);
    EXPECT_EQ(dialog.questions.size(), 1u);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(content(name), name);
    EXPECT_FALSE(exists("d.txt"));
}

// The abort flag outweighs don't-show-again: b.txt, after the aborted file, keeps its content.
TEST_F(SecureDeleteRun, AbortWithDontShowAgainStillAborts) {
    write("a.txt", "a");
    ::chmod(at("a.txt").c_str(), 0444);
    write("b.txt", "b");
    ScriptedDialog dialog;
    dialog.errorAnswers = {kErrorAbort | kErrorDontShowAgain};
    run({"a.txt", "b.txt"}, dialog);
    EXPECT_EQ(content("b.txt"), "b");
}

TEST_F(SecureDeleteRun, CancelDuringALargeFileFinishesItAndTouchesNothingAfter) {
    const std::string after = "written before the run";
    {
        // 64 MiB of data (not sparse: holes would be refused).
        const std::string chunk(1 << 20, 'L');
        const int fd = ::open(at("large.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        ::close(fd);
    }
    write("folder/after.txt", after);
    write("later.txt", after);
    setPasses(1);
    ScriptedDialog dialog;
    // The cancel comes at the first write step of large.bin, in its first pass.
    dialog.onFileProgress = [](ScriptedDialog& d, uint64_t done, uint64_t) {
        if (done == 1)
            d.cancel();  // as the Cancel button does, from the other thread
    };
    run({"large.bin", "folder", "later.txt"}, dialog);
    EXPECT_FALSE(exists("large.bin"));
    // Cancel does not cut the file short: its total and its steps are both 3 × 1024. The items
    // after it keep their content, and since the last path shown is large.bin, nothing after it
    // was begun.
    EXPECT_EQ(dialog.fileTotals, std::vector<uint64_t>{3 * 1024});
    EXPECT_EQ(dialog.fileSteps, 3u * 1024);  // the file in hand is finished
    EXPECT_EQ(content("folder/after.txt"), after);
    EXPECT_EQ(content("later.txt"), after);
    EXPECT_EQ(dialog.paths.back(), at("large.bin"));
}

TEST_F(SecureDeleteRun, LinksAreNeverFollowedNeitherSelectedNorInsideAFolder) {
    write("outside/target.txt", "target");
    write("outside/dir/kept.txt", "kept");
    fs::create_symlink(at("outside/target.txt"), at("link.txt"));
    write("folder/own.txt", "own");
    fs::create_symlink(at("outside/target.txt"), at("folder/inner-link"));
    fs::create_directory_symlink(at("outside/dir"), at("folder/dir-link"));
    ScriptedDialog dialog;
    setPasses(1);
    run({"link.txt", "folder"}, dialog);
    EXPECT_EQ(content("outside/target.txt"), "target");
    EXPECT_EQ(content("outside/dir/kept.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_symlink(at("folder/inner-link")));
    EXPECT_FALSE(exists("folder/own.txt"));
    // There are three questions: the selected link.txt, and folder/inner-link and folder/dir-link
    // inside the folder. The targets keep their data, and the folder's own file is still removed.
    ASSERT_EQ(dialog.questions.size(), 3u);
    for (const auto& question : dialog.questions)
        EXPECT_EQ(question.reason, "Symbolic link not followed") << question.path;
}

// A file whose data has a second name raises "Other hard links" and is not written: both names
// still read the same data.
TEST_F(SecureDeleteRun, AFileWithOtherHardLinksIsAProblemAndKeepsItsData) {
    write("name-one.txt", "shared data");
    ASSERT_EQ(::link(at("name-one.txt").c_str(), at("name-two.txt").c_str()), 0);
    ScriptedDialog dialog;
    run({"name-one.txt"}, dialog);
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0].reason, "Other hard links");
    EXPECT_EQ(content("name-one.txt"), "shared data");
    EXPECT_EQ(content("name-two.txt"), "shared data");
}

// Runs check as an unprivileged user where the tests run as root (root lists any folder); false when it
// failed or could not be run so.
bool asUnprivileged(const std::string& tree, const std::function<bool()>& check) {
    // A process that is not root runs the check in place, without forking.
    if (::geteuid() != 0)
        return check();
    constexpr uid_t kNobody = 65534;
    // lchown changes the owner of the link itself rather than its target, so no link inside the
    // tree gives away a file outside it.
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    ::lchown(tree.c_str(), kNobody, kNobody);
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups are dropped first and the gid before the uid, because once setuid gives up root
        // the process can no longer change its groups.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    // Returns false when the fork or the wait fails, when the child dies by a signal, or when it
    // exits nonzero.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SecureDeleteRun, AFolderThatCannotBeListedIsReportedAndKeepsItsName) {
    // A folder of its own below a world-readable parent, so the unprivileged run can reach it.
    std::string parent = (fs::temp_directory_path() / "kv-unlistable-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; 0755 lets the unprivileged user pass through the
    // parent.
    ASSERT_NE(::mkdtemp(parent.data()), nullptr);
    ::chmod(parent.c_str(), 0755);
    const std::string tree = parent + "/tree";
    fs::create_directories(tree + "/closed");
    std::ofstream(tree + "/closed/inside.txt") << "inside";
    std::ofstream(tree + "/free.txt") << "free";
    ::chmod((tree + "/closed").c_str(), 0);

    const bool ok = asUnprivileged(tree, [&] {
        ScriptedDialog dialog;
        auto* data = new shellext::PathListDataObject({tree});
        shredmenu::ShredRun state;
        shredmenu::RunSecureDelete(state, data, dialog);
        data->Release();
        // The expected outcome is a single question on the closed folder, with a reason beginning
        // "Cannot be opened". free.txt is gone, while closed and the tree itself keep their names.
        return dialog.questions.size() == 1 && dialog.questions[0].path == tree + "/closed" &&
               dialog.questions[0].reason.rfind("Cannot be opened", 0) == 0 && !fs::exists(tree + "/free.txt") &&
               fs::is_directory(tree + "/closed") && fs::is_directory(tree);
    });
    ::chmod((tree + "/closed").c_str(), 0700);
    EXPECT_TRUE(ok);
    EXPECT_EQ(test::readAll(tree + "/closed/inside.txt"), "inside");
    fs::remove_all(parent);
}

TEST_F(SecureDeleteRun, AFailedRenameIsPutToTheUserAndTheFileStays) {
    std::string parent = (fs::temp_directory_path() / "kv-norename-XXXXXX").string();
    ASSERT_NE(::mkdtemp(parent.data()), nullptr);
    ::chmod(parent.c_str(), 0755);
    const std::string tree = parent + "/tree";
    fs::create_directories(tree);
    std::ofstream(tree + "/stays.txt") << "data";
    ::chmod(tree.c_str(), 0555);  // the file can be written, but not renamed or removed

    const bool ok = asUnprivileged(tree, [&] {
        ScriptedDialog dialog;
        auto* data = new shellext::PathListDataObject({tree + "/stays.txt", tree});
        shredmenu::ShredRun state;
        shredmenu::RunSecureDelete(state, data, dialog);
        data->Release();
        // There are two questions: the first is the rename failure, and the second names stays.txt
        // again as the file inside the selected folder. Only one unit is finished, and the file
        // still exists.
        return dialog.questions.size() == 2 && dialog.questions[0].reason == "Rename failed (access denied)" &&
               dialog.questions[1].path == tree + "/stays.txt" && dialog.overallSteps == 1 &&
               fs::exists(tree + "/stays.txt");
    });
    ::chmod(tree.c_str(), 0755);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fs::exists(tree + "/stays.txt"));
    fs::remove_all(parent);
}

// The reason text chooses the message, and the error number changes the wording only for "cannot
// be opened", where 32 and 5 give different texts; the other reasons here are paired with the
// number they are given.
TEST(ShredProblemText, ThePartsThreeReasonsAndTheOthers) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"read-only", 0, "Read-only file"},
        {"sparse", 0, "Compressed/sparse/encrypted file"},
        {"compressed or encrypted", 0, "Compressed/sparse/encrypted file"},
        {"cannot be opened", 32, "File may be in use by another application."},
        {"cannot be opened", 5, "Cannot be opened (access denied)"},
        {"write failed", 112, "Write failed (the disk is full)"},
        {"flush failed", 23, "Flush failed (read or write error on the medium)"},
        {"other hard links", 0, "Other hard links"},
    };
    for (const auto& [reason, error, text] : cases)
        EXPECT_EQ(shredmenu::shredProblemText(reason, error), text) << reason;
}

}  // namespace
}  // namespace kv
