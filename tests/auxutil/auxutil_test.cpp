// libauxutil.so as another program uses it: loaded by name, its four exports and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "exported_symbols.h"
#include "platform/library.h"
#include "platform/platform_test_util.h"

namespace kv {
namespace {

using platform::test::TempDir;

// The library is loaded once per suite. Each test looks up the four exports by name, and setup
// fails if any is missing.
class AuxUtil : public ::testing::Test {
protected:
    // release() gives the Library to a static raw pointer that lives across tests until
    // TearDownTestSuite. A failed load leaves it null, and every SetUp then asserts.
    static void SetUpTestSuite() { library_ = platform::Library::load("libauxutil").release(); }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(library_, nullptr);
        isMatch = library_->get<int (*)(const char*, const char*)>("gu_IsMatch");
        isMatching = library_->get<int (*)(const char*, const char*)>("gu_ismatching");
        createPath = library_->get<int (*)(const char*)>("CreatePath");
        convert = library_->get<int (*)(char*, const uint32_t*, int, int)>("ConvertToString");
        ASSERT_TRUE(isMatch && isMatching && createPath && convert);
    }

    static platform::Library* library_;
    int (*isMatch)(const char*, const char*) = nullptr;
    int (*isMatching)(const char*, const char*) = nullptr;
    int (*createPath)(const char*) = nullptr;
    int (*convert)(char*, const uint32_t*, int, int) = nullptr;
};
platform::Library* AuxUtil::library_ = nullptr;

// The whole set of exported names read from the file is compared, so an extra export fails as
// surely as a missing one.
TEST_F(AuxUtil, ExportsExactlyItsFourNames) {
    const std::set<std::string> expected = {"ConvertToString", "CreatePath", "gu_IsMatch", "gu_ismatching"};
    EXPECT_EQ(test::exportedSymbols(platform::programDir() + "/libauxutil.so"), expected);
}

// The destination is filled with a canary first: what the call wrote shows, and so does one byte too many.
constexpr char kCanary = '#';

// first and last are inclusive word indices.
struct ConvertRow {
    const char* what;
    std::vector<uint32_t> words;
    int first;
    int last;
    std::string written;  // what lands in front of the untouched canary
};

// Each word yields its high byte then its low byte of the lower 16 bits: 0x4142, 0x4320 gives "ABC
// " and then the blank is cut. Because the canaries follow directly, no row expects a terminating
// zero.
TEST_F(AuxUtil, ConvertToStringTable) {
    const std::vector<ConvertRow> rows = {
        {"trailing blank cut", {0x4142, 0x4320}, 0, 1, "ABC"},
        {"two trailing blanks cut", {0x4142, 0x2020}, 0, 1, "AB"},
        {"an inner blank stays", {0x4142, 0x2043}, 0, 1, "AB C"},
        {"only the upper 16 bits ignored", {0xFFFF4142}, 0, 0, "AB"},
        {"a range inside the array", {0x5858, 0x4142, 0x4344, 0x5858}, 1, 2, "ABCD"},
        {"first above last writes nothing", {0x4142, 0x4344}, 1, 0, ""},
        {"a zero byte ends the copy", {0x4142, 0x0043, 0x4445}, 0, 2, "AB"},
        {"a zero high byte copies nothing", {0x0041}, 0, 0, ""},
        {"one blank stays one blank", {0x2020}, 0, 0, " "},
        {"blanks only keep the first", {0x2020, 0x2020, 0x2020}, 0, 2, " "},
        {"a negative first writes nothing", {0x4142}, -1, 0, ""},
        {"a negative last writes nothing", {0x4142}, 0, -1, ""},
    };
    for (const ConvertRow& row : rows) {
        // Each row gets a fresh 16-byte canary buffer, so one row's writes cannot show in the
        // next.
        std::vector<char> destination(16, kCanary);
        EXPECT_EQ(convert(destination.data(), row.words.data(), row.first, row.last), 1) << row.what;
        // For "ABC" this expects "ABC" followed by 13 canaries.
        const std::string expected = row.written + std::string(destination.size() - row.written.size(), kCanary);
        EXPECT_EQ(std::string(destination.begin(), destination.end()), expected) << row.what;
    }
}

// A null source or destination still answers 1, and the destination stays all canaries.
TEST_F(AuxUtil, ConvertToStringNullPointersWriteNothing) {
    const uint32_t words[] = {0x4142};
    char destination[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_EQ(convert(destination, nullptr, 0, 0), 1);
    EXPECT_EQ(convert(nullptr, words, 0, 0), 1);
    EXPECT_EQ(std::string(destination, 4), "####");
}

TEST_F(AuxUtil, ConvertToStringTakesAtMost511Words) {
    // 512 words once ran past the 1,024-byte work buffer; now the first 511 are taken.
    std::vector<uint32_t> words(600, 0x4142);
    words[511] = 0x5A5A;  // the 512th word must not show
    std::vector<char> destination(1200, kCanary);
    // last 511 asks for 512 words (0..511), but only 511 are taken: 1,022 bytes of "AB", with byte
    // 1022 onward untouched.
    EXPECT_EQ(convert(destination.data(), words.data(), 0, 511), 1);
    std::string expected;
    for (int i = 0; i < 511; ++i) expected += "AB";
    EXPECT_EQ(std::string(destination.begin(), destination.begin() + 1022), expected);
    EXPECT_EQ(std::string(destination.begin() + 1022, destination.end()), std::string(1200 - 1022, kCanary));
    // A last index far past the array reads no further than 511 words either.
    std::fill(destination.begin(), destination.end(), kCanary);
    // From index 89, 511 words end at 599, the array's last, so the copy stays inside the 600
    // words and its final byte is 1021.
    EXPECT_EQ(convert(destination.data(), words.data(), 89, INT_MAX), 1);
    EXPECT_EQ(destination[1021], 'B');
    EXPECT_EQ(destination[1022], kCanary);
}

struct MatchRow {
    const char* text;
    const char* pattern;
    int answer;
};

TEST_F(AuxUtil, MatchersAnswerAsTheEngineDoes) {
    for (const MatchRow& row : std::vector<MatchRow>{
             {"Photo.JPG", "*.jpg", 1}, {"Photo.JPG", "*.png", 0}, {"readme.txt", "*.TXT", 1},
             {"a", "a*b", 0}, {"", "*", 1}, {"", "?", 0}, {"abc", "", 0}, {"[1]", "{1}", 1}})
        EXPECT_EQ(isMatch(row.text, row.pattern), row.answer) << row.text << " ~ " << row.pattern;
    // gu_ismatching takes the pattern first and widens patterns of wildcards only.
    for (const MatchRow& row : std::vector<MatchRow>{
             {"any.jpg", "", 1}, {"", "", 1}, {"", "*", 1}, {"a", "??", 0}, {"ab", "??", 1}, {"abc", "??", 1},
             {"abc", "ab", 0}})
        EXPECT_EQ(isMatching(row.pattern, row.text), row.answer) << row.text << " ~ " << row.pattern;
}

// A null text or pattern answers 0 from both matchers.
TEST_F(AuxUtil, MatchersAnswerNoForNullTexts) {
    EXPECT_EQ(isMatch(nullptr, "*"), 0);
    EXPECT_EQ(isMatch("a", nullptr), 0);
    EXPECT_EQ(isMatching(nullptr, "a"), 0);
    EXPECT_EQ(isMatching("*", nullptr), 0);
}

// isFolder follows links with stat, while exists uses lstat, so a dangling link still counts as
// existing.
bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Only the parents of the last component are made: a.jpg itself is not created, and a trailing
// slash makes the whole path a folder. Folders that already exist still answer 1.
TEST_F(AuxUtil, CreatePathMakesTheParentsAndSaysWhenItCannot) {
    TempDir dir;
    // Nested, then again over the folders that now exist.
    EXPECT_EQ(createPath((dir / "Out/2008/05/a.jpg").c_str()), 1);
    EXPECT_TRUE(isFolder(dir / "Out/2008/05"));
    EXPECT_FALSE(exists(dir / "Out/2008/05/a.jpg"));
    EXPECT_EQ(createPath((dir / "Out/2008/05/b.jpg").c_str()), 1);
    EXPECT_EQ(createPath((dir / "Out/folder/").c_str()), 1);
    EXPECT_TRUE(isFolder(dir / "Out/folder"));
    // A file in the way: the folder cannot be made, and the caller hears of it.
    std::ofstream(dir / "blocker") << "x";
    EXPECT_EQ(createPath((dir / "blocker/sub/a.jpg").c_str()), 0);
    // A ".." component: refused before anything is made.
    EXPECT_EQ(createPath((dir / "p/../q/a.jpg").c_str()), 0);
    EXPECT_FALSE(exists(dir / "p"));
    EXPECT_FALSE(exists(dir / "q"));
    EXPECT_EQ(createPath(nullptr), 0);
}

}  // namespace
}  // namespace kv
