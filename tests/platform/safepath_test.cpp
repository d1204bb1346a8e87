// Names from a medium becoming paths: hostile names stay below the target folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <climits>

#include <fstream>
#include <thread>

#include "platform/safepath.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::TempDir;
using Parts = std::vector<std::string>;

// safeComponents splits at both kinds of slash. It drops a leading drive prefix and empty parts,
// and turns each dot part into "_". A name with nothing left becomes a single "_".
TEST(SafeComponents, HostileNames) {
    const std::string longName(300, 'a');
    // 254 ASCII bytes then a two-byte character straddling the 255-byte limit.
    const std::string straddling = std::string(254, 'b') + "\xC3\xA9" + "tail";
    struct Case { std::string input; Parts expected; };
    // Control bytes and NUL each become one "_", and "..." is kept as an ordinary name. The
    // 300-byte name is cut to 255 bytes; the straddling one is cut to 254, so the two-byte
    // character is not split.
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
    // Printing the input names the failing case.
    for (const Case& c : cases) EXPECT_EQ(safeComponents(c.input), c.expected) << c.input;
}

class SafeCreate : public ::testing::Test {
protected:
    TempDir dir;
    std::string target = dir / "target";
    std::string outside = dir / "outside";
    // target and outside are siblings in the temporary folder; outside is where an escaping name
    // would land.
    void SetUp() override {
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }
    bool outsideEmpty() const {
        // Checks every place one of the hostile names would reach if it climbed out of its target.
        return !exists(outside + "/x") && !exists(outside + "/victim.txt.new") && !exists(dir / "x") && !exists(dir / "etc");
    }
};

TEST_F(SafeCreate, HostileNamesLandBelowTheTarget) {
    // These names climb, start with a slash or drive, run too long, consist of control bytes or
    // carry a NUL.
    const std::string names[] = {"..\\..\\x", "..", "a/../../x", "E:\\..\\x", std::string(300, 'n'), "\x01\x02",
                                 std::string("..\0..", 5), "/etc/passwd"};
    int index = 0;
    for (const std::string& name : names) {
        // Each name gets a target of its own, so that one name's folder is never another's file.
        const std::string below = target + "/" + std::to_string(index++);
        ASSERT_EQ(mkdir(below.c_str(), 0755), 0);
        SafeCreateResult result = createFileBelow(below, name, WhenTaken::Replace);
        ASSERT_EQ(result.error, 0) << name;
        ASSERT_GE(result.fd, 0);
        EXPECT_EQ(write(result.fd, "x", 1), 1);
        close(result.fd);
        // rfind at position 0 is a prefix test: the created path lies below this name's own
        // folder.
        EXPECT_EQ(result.path.rfind(below + "/", 0), 0u) << result.path;
        EXPECT_TRUE(exists(result.path)) << result.path;
    }
    EXPECT_TRUE(outsideEmpty());
    // "/etc/passwd" is the eighth name, index 7. Its leading slash is dropped, so it becomes
    // nested folders below the target.
    EXPECT_TRUE(exists(target + "/7/etc/passwd"));
}

TEST_F(SafeCreate, PlantedFolderLinkIsRefused) {
    // A link inside the target leads outside, and a name that walks through it must be refused,
    // not followed.
    ASSERT_EQ(symlink(outside.c_str(), (target + "/evil").c_str()), 0);
    const SafeCreateResult result = createFileBelow(target, "evil\\x", WhenTaken::Replace);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.fd, -1);
    int error = 0;
    // Folders are refused the same way, with the error reported through the out parameter.
    EXPECT_TRUE(createFolderBelow(target, "evil\\sub", error).empty());
    EXPECT_NE(error, 0);
    EXPECT_FALSE(exists(outside + "/x"));
    EXPECT_FALSE(exists(outside + "/sub"));
}

TEST_F(SafeCreate, PlantedFileLinksAreRefusedAndTheirVictimsKept) {
    const std::string victim = outside + "/victim.txt";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (target + "/soft.jpg").c_str()), 0);
    // The hard link is a plain file with two links, so a replace must not empty it. The symlink
    // must not be followed.
    ASSERT_EQ(link(victim.c_str(), (target + "/hard.jpg").c_str()), 0);
    for (const char* name : {"soft.jpg", "hard.jpg"}) {
        // Neither mode may open either name, so the victim keeps its text.
        for (const WhenTaken when : {WhenTaken::Replace, WhenTaken::Fail}) {
            const SafeCreateResult result = createFileBelow(target, name, when);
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
    const SafeCreateResult result = createFileBelow(target, "pipe", WhenTaken::Replace);
    // A FIFO is no plain file, so it is refused with 5 and the call returns at once.
    EXPECT_EQ(result.error, 5);
    EXPECT_EQ(result.fd, -1);
}

TEST_F(SafeCreate, FailRefusesAnExistingFileAndReplaceEmptiesIt) {
    std::ofstream(target + "/a.txt") << "old content";
    const SafeCreateResult refused = createFileBelow(target, "a.txt", WhenTaken::Fail);
    // Fail answers 80 for an existing name.
    EXPECT_EQ(refused.error, 80);
    SafeCreateResult truncated = createFileBelow(target, "a.txt", WhenTaken::Replace);
    ASSERT_EQ(truncated.error, 0);
    close(truncated.fd);
    struct stat st {};
    ASSERT_EQ(stat((target + "/a.txt").c_str(), &st), 0);
    // Replace opens the same file emptied, under the same name.
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(SafeCreate, FoldersBelowTheTarget) {
    int error = -1;
    // The drive prefix is dropped, and ".." becomes a folder named "_" instead of climbing.
    EXPECT_EQ(createFolderBelow(target, "E:\\DCIM\\..\\100", error), target + "/DCIM/_/100");
    EXPECT_EQ(error, 0);
    struct stat st {};
    EXPECT_EQ(stat((target + "/DCIM/_/100").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // With nothing left after the prefix, the answer is the target itself.
    EXPECT_EQ(createFolderBelow(target, "E:\\", error), target);
    // A missing base folder gives an empty answer and error 2.
    EXPECT_EQ(createFolderBelow(dir / "missing", "x", error), "");
    EXPECT_EQ(error, 2);
}

TEST_F(SafeCreate, AFileInTheWayOfAFolderIsAnError) {
    std::ofstream(target + "/file") << "x";
    // "file" is a plain file, so it cannot serve as the folder for "inner".
    const SafeCreateResult result = createFileBelow(target, "file\\inner", WhenTaken::Replace);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.fd, -1);
}

// Taken names: the headless save's rule moves on to the next free name, exclusively; the window's replace
// empties only a plain file with one link; Fail refuses.
TEST_F(SafeCreate, ATakenNameMovesOnToTheNextFreeOne) {
    struct Case { std::string name; std::vector<std::string> expected; };
    // The counter goes before the last extension, so "archive.tar.gz" becomes "archive.tar
    // (2).gz"; a leading dot starts no extension. When a name would pass 255 bytes, its stem loses
    // room for " (2)": 255 x's keep 251, and 250 y's with ".jpeg" keep 246.
    const Case cases[] = {
        {"~.txt", {"~.txt", "~ (2).txt", "~ (3).txt", "~ (4).txt"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar (2).gz"}},
        {".profile", {".profile", ".profile (2)"}},
        {"README", {"README", "README (2)", "README (3)"}},
        {std::string(255, 'x'), {std::string(255, 'x'), std::string(251, 'x') + " (2)"}},
        {std::string(250, 'y') + ".jpeg", {std::string(250, 'y') + ".jpeg", std::string(246, 'y') + " (2).jpeg"}},
    };
    for (const Case& c : cases) {
        // The same request is made again for each expected name, and each time the earlier file
        // holds the name, so the next number is used.
        for (const std::string& expected : c.expected) {
            SafeCreateResult result = createFileBelow(target, c.name, WhenTaken::NextFreeName);
            ASSERT_EQ(result.error, 0) << c.name;
            EXPECT_EQ(result.path, target + "/" + expected);
            // Each file gets its own name as content, so a file that was reopened and emptied
            // would show.
            EXPECT_EQ(write(result.fd, expected.data(), expected.size()), static_cast<ssize_t>(expected.size()));
            close(result.fd);
        }
    }
    // Every earlier file keeps what was written to it.
    std::string content;
    std::ifstream(target + "/~ (2).txt") >> content;
    // Reading stops at the space, so "~" is the start of the name written into "~ (2).txt" and
    // shows the file kept its content.
    EXPECT_EQ(content, "~");
}

TEST_F(SafeCreate, NothingInTheWayIsTouchedByTheNextFreeName) {
    const std::string victim = outside + "/victim.txt";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (target + "/soft.jpg").c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), (target + "/hard.jpg").c_str()), 0);
    ASSERT_EQ(mkfifo((target + "/pipe.jpg").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((target + "/dir.jpg").c_str(), 0755), 0);
    std::ofstream(target + "/taken.jpg") << "mine";
    // Links, a FIFO, a folder and an ordinary file each make the name taken. The next free name
    // passes them all without opening or emptying any.
    for (const char* name : {"soft", "hard", "pipe", "dir", "taken"}) {
        SafeCreateResult result = createFileBelow(target, std::string(name) + ".jpg", WhenTaken::NextFreeName);
        ASSERT_EQ(result.error, 0) << name;
        EXPECT_EQ(result.path, target + "/" + name + " (2).jpg");
        close(result.fd);
    }
    std::string content;
    std::ifstream(victim) >> content;
    EXPECT_EQ(content, "keep");
    std::ifstream(target + "/taken.jpg") >> content;
    EXPECT_EQ(content, "mine");
}

TEST_F(SafeCreate, AFolderNameTakenByALinkOrAFileMovesOnToo) {
    // DCIM is a link leading outside and OLD is a plain file, so neither can serve as a folder.
    ASSERT_EQ(symlink(outside.c_str(), (target + "/DCIM").c_str()), 0);
    std::ofstream(target + "/OLD") << "a file";
    for (const char* folder : {"DCIM", "OLD"}) {
        for (int i = 0; i < 2; ++i) {
            SafeCreateResult result = createFile(target, {folder, "a.jpg"}, WhenTaken::NextFreeName);
            ASSERT_EQ(result.error, 0) << folder;
            // The first file goes to "<folder> (2)/a.jpg". The second finds that folder again and
            // moves on to "a (2).jpg" inside it.
            EXPECT_EQ(result.path, target + "/" + folder + " (2)/" + (i == 0 ? "a.jpg" : "a (2).jpg"));
            close(result.fd);
        }
    }
    EXPECT_TRUE(outsideEmpty());
    EXPECT_FALSE(exists(outside + "/a.jpg"));
    // The window's replace and a plain Fail never move a folder on.
    for (const WhenTaken when : {WhenTaken::Replace, WhenTaken::Fail})
        EXPECT_EQ(createFile(target, {"DCIM", "b.jpg"}, when).error, 5);
}

TEST_F(SafeCreate, ReplaceRefusesAFifoThatSomeoneReads) {
    // It opens without blocking, and is refused as no plain file before anything is written to it.
    ASSERT_EQ(mkfifo((target + "/read.fifo").c_str(), 0644), 0);
    // The FIFO gets a reader without blocking, so a writer's open on it would not wait.
    const int reader = open((target + "/read.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(createFileBelow(target, "read.fifo", WhenTaken::Replace).error, 5);
    char byte = 0;
    // Nothing was written, so the read finds no byte.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_F(SafeCreate, ComponentsMustBeSingleNames) {
    // Each list holds something that is not one plain name: no parts, a dot part, a slash, an
    // empty part or a NUL.
    for (const std::vector<std::string>& below : std::vector<std::vector<std::string>>{
             {}, {".."}, {"a", "..", "b"}, {"."}, {"a/b"}, {""}, {std::string("a\0b", 3)}}) {
        // createFile refuses each with 87. createFolders is tried only on the non-empty lists and
        // answers "".
        EXPECT_EQ(createFile(target, below, WhenTaken::NextFreeName).error, 87);
        int error = 0;
        if (!below.empty()) {
            EXPECT_EQ(createFolders(target, below, error), "");
        }
    }
    // The whole-path form refuses a ".." part, even though the path still ends inside the
    // temporary folder.
    EXPECT_EQ(createFileAt(target + "/../x", WhenTaken::NextFreeName).error, 87);
    EXPECT_TRUE(outsideEmpty());
}

// Removes a tree however deep, one folder at a time (nftw and std::filesystem build whole paths).
void removeTree(int dirFd, const char* name) {
    // With O_NOFOLLOW and O_DIRECTORY anything that is not a real folder fails to open, and is
    // then unlinked as a plain entry.
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(dirFd, name, 0);
        return;
    }
    DIR* dir = fdopendir(fd);
    // Names are gathered first and removed after the listing is read, so the folder does not
    // change while readdir walks it.
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") entries.push_back(entry->d_name);
    // Each level opens relative to its parent's descriptor, so no full path is ever built.
    for (const std::string& entry : entries) removeTree(fd, entry.c_str());
    closedir(dir);
    // closedir also closes fd. The now empty folder is removed by name from its parent.
    unlinkat(dirFd, name, AT_REMOVEDIR);
}

TEST_F(SafeCreate, PathsLongerThanPathMaxAreWalked) {
    std::string path = target;
    std::vector<std::string> below;
    // 24 names of 200 bytes give a path of more than 4800 bytes, beyond PATH_MAX, so each call
    // below must walk the path instead of passing it whole.
    for (int depth = 0; depth < 24; ++depth) {
        below.push_back(std::string(200, static_cast<char>('a' + depth)));
        path += "/" + below.back();
    }
    path += "/deep.bin";
    ASSERT_GT(path.size(), size_t{PATH_MAX});
    ASSERT_EQ(createFoldersAt(path, false), 0);
    SafeCreateResult result = createFileAt(path, WhenTaken::NextFreeName);
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(write(result.fd, "1234", 4), 4);
    close(result.fd);
    uint64_t size = 0;
    // Reading a size must also walk the long path.
    EXPECT_TRUE(fileSizeAt(path, size));
    EXPECT_EQ(size, 4u);
    // The name is taken now; a reserved empty one is removed again, a written one is not.
    SafeCreateResult second = createFileAt(path, WhenTaken::NextFreeName);
    ASSERT_EQ(second.error, 0);
    close(second.fd);
    // ".bin" is the last four bytes, and the counter goes in before it.
    EXPECT_EQ(second.path, path.substr(0, path.size() - 4) + " (2).bin");
    // The second file is still empty and is removed. The first holds four bytes and is kept.
    EXPECT_TRUE(removeEmptyFileAt(second.path));
    EXPECT_FALSE(fileSizeAt(second.path, size));
    EXPECT_FALSE(removeEmptyFileAt(path));
    const int parent = open(target.c_str(), O_RDONLY | O_DIRECTORY);
    // The tree is too deep for path-based removal, so removeTree takes it apart one folder at a
    // time.
    removeTree(parent, below.front().c_str());
    close(parent);
}

TEST_F(SafeCreate, WholePathsFollowNoLinkAnywhere) {
    ASSERT_EQ(symlink(outside.c_str(), (target + "/evil").c_str()), 0);
    // Each creating call refuses to pass through the link with 5.
    EXPECT_EQ(createFileAt(target + "/evil/x", WhenTaken::Replace).error, 5);
    EXPECT_EQ(createFoldersAt(target + "/evil/sub/x", false), 5);
    uint64_t size = 0;
    // A real file at the link's target, so a call that followed the link would find it.
    std::ofstream(outside + "/x") << "";
    EXPECT_FALSE(fileSizeAt(target + "/evil/x", size));
    EXPECT_FALSE(removeEmptyFileAt(target + "/evil/x"));
    // The file survives removeEmptyFileAt, so the link was not followed.
    EXPECT_TRUE(exists(outside + "/x"));
    EXPECT_FALSE(exists(outside + "/sub"));
}

// The count includes "." and ".." and the descriptor opendir uses. Only differences between two
// counts are compared, so those extras cancel out.
int openDescriptors() {
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds) != nullptr) ++count;
        closedir(fds);
    }
    return count;
}

// A save keeps its folders open between files: what happens to a kept folder meanwhile is seen by the next
// file's walks, and nothing stays open once the save is over.
TEST_F(SafeCreate, AWalkCacheSeesItsFoldersChangeAndKeepsNothingAfterwards) {
    const int before = openDescriptors();
    const std::string folder = target + "/DCIM/100CANON";
    // create opens and closes one file. save wraps it in a per-file cache, as each file of a real
    // save does inside a batch.
    const auto create = [&](const std::string& name, WhenTaken when = WhenTaken::NextFreeName) {
        SafeCreateResult result = createFileAt(folder + "/" + name, when);
        if (result.fd >= 0) close(result.fd);
        return result;
    };
    const auto save = [&](const std::string& name, WhenTaken when = WhenTaken::NextFreeName) {
        const FolderWalkCache oneFile;  // as each file of a save makes its own
        return create(name, when);
    };
    {
        // The batch cache lives through the whole block, and the folders it opens stay open until
        // it ends.
        const FolderWalkCache batch;
        ASSERT_EQ(save("1.jpg").error, 0);
        ASSERT_EQ(save("2.jpg").error, 0);
        EXPECT_GT(openDescriptors(), before);  // the batch's folders are still open
        EXPECT_TRUE(exists(folder + "/1.jpg") && exists(folder + "/2.jpg"));

        // Moved away: the next file goes to a folder made anew at the path, not after the old one.
        ASSERT_EQ(rename(folder.c_str(), (target + "/DCIM/moved").c_str()), 0);
        // The path is walked again and a folder made anew, so nothing goes into the moved folder.
        EXPECT_EQ(save("3.jpg").path, folder + "/3.jpg");
        EXPECT_TRUE(exists(folder + "/3.jpg"));
        EXPECT_FALSE(exists(target + "/DCIM/moved/3.jpg"));

        // Removed: made again, also when it goes while one file's walks trust it.
        ASSERT_EQ(unlink((folder + "/3.jpg").c_str()), 0);
        ASSERT_EQ(rmdir(folder.c_str()), 0);
        // The folder is gone, so it is made again.
        EXPECT_EQ(save("4.jpg").error, 0);
        {
            // The folder is opened for 5.jpg and removed while this same per-file cache still
            // holds it. 6.jpg must still succeed by making it again.
            const FolderWalkCache oneFile;
            ASSERT_EQ(create("5.jpg").error, 0);
            ASSERT_EQ(unlink((folder + "/4.jpg").c_str()), 0);
            ASSERT_EQ(unlink((folder + "/5.jpg").c_str()), 0);
            ASSERT_EQ(rmdir(folder.c_str()), 0);
            EXPECT_EQ(create("6.jpg").error, 0);
        }
        EXPECT_TRUE(exists(folder + "/6.jpg"));

        // Swapped for a link: as without the cache, a replace is refused and the next free name moves on
        // to a folder of its own; nothing is written where the link leads.
        ASSERT_EQ(rename(folder.c_str(), (target + "/DCIM/old").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), folder.c_str()), 0);
        const SafeCreateResult refused = save("7.jpg", WhenTaken::Replace);
        EXPECT_EQ(refused.error, 5);
        EXPECT_EQ(refused.fd, -1);
        // The next free name moves from "100CANON" to "100CANON (2)".
        EXPECT_EQ(save("7.jpg").path, folder + " (2)/7.jpg");
        EXPECT_FALSE(exists(outside + "/7.jpg"));
    }
    // Once the batch cache is gone, the descriptor count is back where it started.
    EXPECT_EQ(openDescriptors(), before);
}

// The file a save reserved reaches its filler as the descriptor the reservation opened, on that thread and
// for that path only; one nobody took is closed.
TEST_F(SafeCreate, AHandedOnTargetIsTakenOnceByItsOwnPath) {
    const int before = openDescriptors();
    const auto inode = [](int fd) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? st.st_ino : 0;
    };
    SafeCreateResult reserved = createFileAt(target + "/DCIM/1.jpg", WhenTaken::NextFreeName);
    ASSERT_EQ(reserved.error, 0);
    const ino_t reservedInode = inode(reserved.fd);
    {
        // After the hand-over reserved.fd is -1, because HandedOnTarget now holds the descriptor.
        const HandedOnTarget handedOn(reserved);
        EXPECT_EQ(reserved.fd, -1);
        int otherThread = -1;
        // Another thread asking for the same path gets a descriptor of its own, not the handed-on
        // one.
        std::thread([&] { otherThread = createFileAt(target + "/DCIM/1.jpg", WhenTaken::Replace).fd; }).join();
        EXPECT_NE(otherThread, -1);
        close(otherThread);  // opened anew on its own
        const SafeCreateResult other = createFileAt(target + "/DCIM/2.jpg", WhenTaken::Replace);
        close(other.fd);
        // The same thread asking for the reserved path gets the reserved file itself, shown by the
        // same inode.
        const SafeCreateResult taken = createFileAt(target + "/DCIM/1.jpg", WhenTaken::Replace);
        ASSERT_EQ(taken.error, 0);
        EXPECT_EQ(inode(taken.fd), reservedInode);
        EXPECT_EQ(taken.path, reserved.path);
        EXPECT_EQ(write(taken.fd, "x", 1), 1);
        close(taken.fd);
        // It is handed on only once: a second request opens the file anew.
        const SafeCreateResult again = createFileAt(target + "/DCIM/1.jpg", WhenTaken::Replace);
        EXPECT_NE(again.fd, -1);
        close(again.fd);
    }
    SafeCreateResult unused = createFileAt(target + "/DCIM/3.jpg", WhenTaken::NextFreeName);
    { const HandedOnTarget handedOn(unused); }
    EXPECT_EQ(openDescriptors(), before);
}

// Two savers that race for one name never share a file.
TEST_F(SafeCreate, ConcurrentSavesPickDistinctNames) {
    constexpr int kThreads = 8;
    std::vector<std::string> paths(kThreads);
    std::vector<std::thread> threads;
    // Eight threads race to create the same name under the next-free-name rule.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            SafeCreateResult result = createFileBelow(target, "DUP.TXT", WhenTaken::NextFreeName);
            if (result.fd >= 0) close(result.fd);
            paths[i] = result.path;
        });
    for (std::thread& thread : threads) thread.join();
    std::sort(paths.begin(), paths.end());
    // After sorting, unique leaves the end in place only if no two paths are equal.
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
    // Empty strings sort first, so a non-empty first path means every thread got one.
    EXPECT_FALSE(paths.front().empty());
}

}  // namespace
}  // namespace kv::platform
