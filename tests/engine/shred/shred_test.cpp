// Secure delete of files and folders: writes per pass, what is refused, links and neighbours left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "refusing_renames.h"
#include "shred.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ShredTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place through templ.data(), so root_ is copied
        // only after that call has filled in the real, unique folder name.
        std::string templ = (fs::temp_directory_path() / "kv-shred-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
    }
    // fs::permissions follows symbolic links, so links are skipped; otherwise the loop would
    // change the mode of targets outside root_ or, through a link back to root_, of root_ itself.
    void TearDown() override {
        // Read-only entries left by a refusal must not stop the clean-up.
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    // Joins with a plain slash and does no normalising: an empty relative path yields root_
    // followed by "/".
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }
    void write(const std::string& relative, const std::string& content) {
        // Parent folders are made first, so a nested path such as "tree/sub/deeper/c.txt" can be
        // written in one call.
        fs::create_directories(fs::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    // Names are sorted so that comparisons against expected vectors do not depend on the order the
    // directory happens to list them in; an empty argument lists root_ itself.
    std::vector<std::string> entries(const std::string& relative = "") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(relative.empty() ? root_ : at(relative)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
};

using Write = std::tuple<uint64_t, size_t, int>;

// 150,000 bytes in 65,536-byte chunks give chunks at 0 and 65,536 and a last one of 150,000 -
// 131,072 = 18,928 bytes at 131,072; each chunk gets patterns 0, 1 and 2 before the next chunk
// starts, and that repeats for each pass.
TEST_F(ShredTest, AFileIsWrittenInChunksThreeTimesPerPassThenGone) {
    const std::string original(150'000, 'S');
    write("Report 2008.doc", original);
    // A descriptor held across the shred still reads the inode's blocks after the name is gone.
    const int held = ::open(at("Report 2008.doc").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    std::vector<Write> writes;
    ShredOptions options;
    options.passes = 2;
    options.onWrite = [&](uint64_t offset, size_t length, int pattern) { writes.emplace_back(offset, length, pattern); };
    // A return of 1 means the file was shredded and removed; onWrite records every write as it
    // happens.
    EXPECT_EQ(SecureDeleteFile(at("Report 2008.doc"), options), 1);

    std::vector<Write> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [offset, length] : {std::pair<uint64_t, size_t>{0, 65536}, {65536, 65536}, {131072, 18928}})
            for (int pattern = 0; pattern < 3; ++pattern)
                expected.emplace_back(offset, length, pattern);
    EXPECT_EQ(writes, expected);
    EXPECT_TRUE(entries().empty());  // no renamed leftover either

    std::string after(150'000, '\0');
    // pread on the held descriptor reads the overwritten blocks at offset 0, which the deleted
    // name can no longer reach.
    ASSERT_EQ(::pread(held, after.data(), after.size(), 0), 150'000);
    ::close(held);
    EXPECT_NE(after, original);
    // Every chunk ends as the last pass's random buffer: the chunks repeat it.
    EXPECT_EQ(after.substr(0, 65536), after.substr(65536, 65536));
    // The last, short chunk equals the first 18,928 bytes of the shared random buffer.
    EXPECT_EQ(after.substr(131072), after.substr(0, 18928));
}

// With zero passes no write is reported, yet the name is still renamed away and the file removed.
TEST_F(ShredTest, NoPassesStillRenamesAndDeletes) {
    write("a.txt", "data");
    int count = 0;
    ShredOptions options;
    options.passes = 0;
    options.onWrite = [&](uint64_t, size_t, int) { ++count; };
    EXPECT_EQ(SecureDeleteFile(at("a.txt"), options), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(entries().empty());
}

// Each refusal returns -1 and adds exactly one failure carrying the reason and the full path,
// leaving the entry as it was.
TEST_F(ShredTest, RefusedFilesAreLeftUntouchedAndReported) {
    write("readonly.txt", "keep me");
    ::chmod(at("readonly.txt").c_str(), 0444);
    write("outside/target.txt", "outside data");
    fs::create_symlink(at("outside/target.txt"), at("link.txt"));
    ::mkfifo(at("pipe").c_str(), 0600);
    {
        // A sparse file: overwriting it would only fill its holes, not reach old blocks.
        const int fd = ::open(at("sparse.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // One byte at 8 << 20 = 8,388,608 leaves an 8 MiB hole before it, so the file is sparse.
        ASSERT_EQ(::pwrite(fd, "x", 1, 8 << 20), 1);
        ::close(fd);
    }

    struct Case {
        const char* name;
        const char* reason;
    };
    // A fresh failures vector per case makes the size check count only that one call.
    for (const Case& c : {Case{"readonly.txt", "read-only"}, Case{"link.txt", "symbolic link not followed"},
                          Case{"pipe", "not a regular file"}, Case{"sparse.bin", "sparse"},
                          Case{"missing.txt", "not found"}}) {
        std::vector<ShredFailure> failures;
        ShredOptions options;
        options.failures = &failures;
        EXPECT_EQ(SecureDeleteFile(at(c.name), options), -1) << c.name;
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0].reason, c.reason) << c.name;
        EXPECT_EQ(failures[0].path, at(c.name));
    }
    EXPECT_EQ(readAll(at("readonly.txt")), "keep me");
    EXPECT_EQ(readAll(at("outside/target.txt")), "outside data");
    // The link is still a link, so it was neither followed nor replaced by its target.
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
}

// The two neighbours carry exactly the names that rounds 0 and 9 of the rename produce for this
// file, so a rename that overwrote an existing entry would lose one of them.
TEST_F(ShredTest, ANeighbourNamedLikeARenameRoundSurvives) {
    write("Report 2008.doc", "secret");
    write("AaAaAaAaAaA.AaA", "round 0 neighbour");
    write("JjJjJjJjJjJ.JjJ", "round 9 neighbour");
    ShredOptions options;
    options.passes = 1;
    EXPECT_EQ(SecureDeleteFile(at("Report 2008.doc"), options), 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"AaAaAaAaAaA.AaA", "JjJjJjJjJjJ.JjJ"}));
    EXPECT_EQ(readAll(at("AaAaAaAaAaA.AaA")), "round 0 neighbour");
    EXPECT_EQ(readAll(at("JjJjJjJjJjJ.JjJ")), "round 9 neighbour");
}

// Round r writes the r-th letter (or digit, for digit names) in every position except the dots,
// which stay in place; case alternates by position, even upper and odd lower, across the dot:
// "pic1.jpg" round 1 gives B b B b . b B b.
TEST(ShredNames, RoundNamesKeepDotsAndCountThem) {
    const std::tuple<std::string, int, std::string> cases[] = {
        {"Report 2008.doc", 0, "AaAaAaAaAaA.AaA"},
        {"Report 2008.doc", 9, "JjJjJjJjJjJ.JjJ"},
        {"PIC1.JPG", 0, "0000.000"},
        {"PIC1.JPG", 9, "9999.999"},
        {"pic1.jpg", 1, "BbBb.bBb"},         // lower case needs a long name; the dot counts
        {"LONGNAME1.TXT", 2, "CcCcCcCcC.CcC"},  // so does a base of nine characters
        {"\xC3\xA9t\xC3\xA9", 0, "AaA"},     // one letter per character
    };
    for (const auto& [name, round, expected] : cases)
        EXPECT_EQ(shredRoundName(name, round), expected) << name << ' ' << round;
}

// An empty file, an empty folder and a file larger than one chunk all go; the tree itself is
// removed too, so the result is 1.
TEST_F(ShredTest, AFolderTreeGoesWhole) {
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", std::string(70'000, 'b'));
    write("tree/sub/deeper/c.txt", "");
    fs::create_directories(at("tree/empty"));
    ShredOptions options;
    options.passes = 1;
    EXPECT_EQ(SecureDeleteFolder(at("tree"), options), 1);
    EXPECT_TRUE(entries().empty());
}

// Everything shreddable goes, but each folder on the way to a kept entry stays, and links are kept
// unfollowed: the result is -1.
TEST_F(ShredTest, AFolderKeepsWhatCouldNotBeShreddedAndTheWayToIt) {
    write("tree/a.txt", "a");
    write("tree/sub/locked.txt", "locked");
    ::chmod(at("tree/sub/locked.txt").c_str(), 0444);
    write("tree/sub/b.txt", "b");
    write("outside.txt", "outside");
    fs::create_symlink(at("outside.txt"), at("tree/link"));
    // This link points back at root_, so a walk that followed it would reach outside.txt and the
    // tree itself again.
    fs::create_directory_symlink(root_, at("tree/loop"));
    std::vector<ShredFailure> failures;
    ShredOptions options;
    options.failures = &failures;
    EXPECT_EQ(SecureDeleteFolder(at("tree"), options), -1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"outside.txt", "tree"}));
    EXPECT_EQ(entries("tree"), (std::vector<std::string>{"link", "loop", "sub"}));
    EXPECT_EQ(entries("tree/sub"), (std::vector<std::string>{"locked.txt"}));
    EXPECT_EQ(readAll(at("tree/sub/locked.txt")), "locked");
    EXPECT_EQ(readAll(at("outside.txt")), "outside");
    EXPECT_EQ(failures.size(), 3u);  // the read-only file and the two links
}

// A folder path that is itself a symbolic link is refused outright, and the real folder's contents
// stay.
TEST_F(ShredTest, AFolderGivenAsALinkIsNotFollowed) {
    write("real/a.txt", "a");
    fs::create_directory_symlink(at("real"), at("alias"));
    EXPECT_EQ(SecureDeleteFolder(at("alias"), ShredOptions{}), -1);
    EXPECT_EQ(readAll(at("real/a.txt")), "a");
}

// The return is 0 when nothing was removed and 1 when the entry was removed; a missing path is 0
// with no failure reported.
TEST_F(ShredTest, RenameAndDeleteAnswersWhatHappened) {
    EXPECT_EQ(RenameAndDelete(at("missing"), false), 0);
    write("f.txt", "x");
    EXPECT_EQ(RenameAndDelete(at("f.txt"), false), 1);
    fs::create_directories(at("d/inner"));
    std::vector<ShredFailure> failures;
    EXPECT_EQ(RenameAndDelete(at("d"), true, &failures), 0);  // not empty: the removal fails
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].reason, "removal failed");
    // The non-empty folder was renamed before the removal failed, so it stays under its last
    // round's name, "J", not as "d".
    EXPECT_EQ(entries(), (std::vector<std::string>{"J"}));  // it was renamed, and stays
}

using test::refuseNoReplace;

// A refusal that says nothing about what the file system supports.
int denyAccess(int, const char*, const char*) {
    // A refusal with EACCES, which says nothing about rename flags being unsupported, so the code
    // must not fall back to another way.
    errno = EACCES;
    return -1;
}
// The system's link, counted, to show which way the renames went.
int linkCalls = 0;
int countedLink(int dirFd, const char* from, const char* to) {
    ++linkCalls;
    // Forwards to the real link call, so the rename still happens while the call is counted.
    return shredio::systemRenameCalls().link(dirFd, from, to);
}

// Each row swaps the rename calls for the scope of one iteration; the neighbours and the empty
// BbBb folder stand where a plain rename would overwrite them.
TEST_F(ShredTest, WithoutNoReplaceRenamesTheSelectionStillGoesAndNoNeighbourIsReplaced) {
    const std::pair<const char*, shredio::RenameCalls> fileSystems[] = {
        {"links work, as on ntfs-3g", {refuseNoReplace, countedLink}},
        {"no links either, as on exfat-fuse", test::likeExfatFuse()},
    };
    for (const auto& [name, calls] : fileSystems) {
        SCOPED_TRACE(name);
        const shredio::ScopedRenameCalls fake(calls);
        linkCalls = 0;
        write("Report 2008.doc", "secret");
        write("AaAaAaAaAaA.AaA", "round 0 neighbour");
        write("JjJjJjJjJjJ.JjJ", "round 9 neighbour");
        write("tree/a.txt", "a");
        write("tree/sub/b.txt", std::string(70'000, 'b'));
        // Round 1 of the folder: a plain rename would put the folder in this empty one's place.
        fs::create_directories(at("BbBb"));
        std::vector<ShredFailure> failures;
        ShredOptions options;
        options.passes = 1;
        options.failures = &failures;
        EXPECT_EQ(SecureDeleteFile(at("Report 2008.doc"), options), 1);
        EXPECT_EQ(SecureDeleteFolder(at("tree"), options), 1);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(entries(), (std::vector<std::string>{"AaAaAaAaAaA.AaA", "BbBb", "JjJjJjJjJjJ.JjJ"}));
        EXPECT_EQ(readAll(at("AaAaAaAaAaA.AaA")), "round 0 neighbour");
        EXPECT_EQ(readAll(at("JjJjJjJjJjJ.JjJ")), "round 9 neighbour");
        EXPECT_TRUE(fs::is_empty(at("BbBb")));
        // Only the first row uses countedLink, so the count says something only there.
        if (calls.link == countedLink) {
            EXPECT_GT(linkCalls, 0);  // the files went by link, the folders by a checked rename
        }
        // Clearing the leftovers lets the next row start from the same state.
        fs::remove_all(at("BbBb"));
        fs::remove(at("AaAaAaAaAaA.AaA"));
        fs::remove(at("JjJjJjJjJjJ.JjJ"));
    }
}

TEST_F(ShredTest, WhereARoundsNewEntryFindsNoRoomTheRoundIsLeftOutAndTheFileStillGoes) {
    // A card with room for no further entry: a tmpfs of two inodes, its root and the file.
    fs::create_directories(at("card"));
    // Mounting needs privileges; where it fails, the test is skipped rather than failed.
    if (::mount("tmpfs", at("card").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=2") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string folder;
        // A lazy detach in a destructor unmounts even when a check fails early or the mount is
        // still busy.
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{at("card")};
    write("card/PIC1.JPG", "secret");
    const shredio::ScopedRenameCalls fake(test::likeExfatFuse());
    std::vector<ShredFailure> failures;
    ShredOptions options;
    options.passes = 1;
    options.failures = &failures;
    // The round that finds no room for a new entry is skipped, and the file is still shredded and
    // removed, with no failure reported.
    EXPECT_EQ(SecureDeleteFile(at("card/PIC1.JPG"), options), 1);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(entries("card").empty());
}

TEST_F(ShredTest, ARenameRefusedForAnyOtherReasonKeepsTheFileAndSaysSo) {
    const std::pair<const char*, shredio::RenameCalls> refusals[] = {
        {"the rename itself", {denyAccess, countedLink}},
        {"the link after an unsupported rename", {refuseNoReplace, denyAccess}},
    };
    for (const auto& [name, calls] : refusals) {
        SCOPED_TRACE(name);
        const shredio::ScopedRenameCalls fake(calls);
        linkCalls = 0;
        // The file is written again each row, so each row starts with f.txt present.
        write("f.txt", "x");
        std::vector<ShredFailure> failures;
        EXPECT_EQ(RenameAndDelete(at("f.txt"), false, &failures), 0);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].reason, "rename failed");
        EXPECT_EQ(failures[0].error, 5);  // access denied
        EXPECT_EQ(entries(), (std::vector<std::string>{"f.txt"}));
        // In the second row link is denyAccess itself, so the count can only be 0 there; it proves
        // something in the first row.
        EXPECT_EQ(linkCalls, 0);  // no other way is tried after a refusal of that kind
    }
}

TEST(ShredPatternsTest, PatternsAreAByteItsComplementAndFreshRandomBytes) {
    ShredPatterns first;
    // A return of 1 means all three buffers were filled.
    ASSERT_EQ(FillShredPatterns(first), 1);
    const std::vector<uint8_t> random1(first.buffers[2].get(), first.buffers[2].get() + kShredChunkBytes);
    const uint8_t b = first.buffers[0][0];
    for (size_t i = 0; i < kShredChunkBytes; ++i) {
        // Every byte of buffer 0 is the same byte b, and every byte of buffer 1 is its bitwise
        // complement.
        ASSERT_EQ(first.buffers[0][i], b);
        ASSERT_EQ(first.buffers[1][i], static_cast<uint8_t>(~b));
    }
    ASSERT_EQ(FillShredPatterns(first), 1);  // a second pass in the same second still differs
    const std::vector<uint8_t> random2(first.buffers[2].get(), first.buffers[2].get() + kShredChunkBytes);
    // The random buffer changes between fills, so two passes never write the same random bytes.
    EXPECT_NE(random1, random2);
}

}  // namespace
}  // namespace kv
