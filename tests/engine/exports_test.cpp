// The engine's small exports: the release order of the result arrays, the time text and the diagnostic
// file readers, including the null pointers and over-long paths they must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app.h"
#include "engine_test_util.h"
#include "platform/system.h"
#include "salvor/salvor.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using engine::CSalvorApp;

class ReleaseTest : public ::testing::Test {
protected:
    // The store is shared by every test, so SetUp empties it. KV_FreeMemory answers 1 for each
    // array it drops, hence the loop until 0.
    void SetUp() override {
        while (KV_FreeMemory() != 0) {}
        KV_FreeNTFSMemory();
        KV_FreeQuickMemory();
    }
    // A reference into the singleton's store, not a copy.
    engine::ResultStore& results = CSalvorApp::instance().results();
};

// The first call drops the carving array, the second the FAT one, and the third finds nothing and
// answers 0.
TEST_F(ReleaseTest, FreeMemoryReleasesTheCarvingArrayThenTheFatArrayOneACall) {
    results.setFat(std::vector<FindFileStruct>(3));
    results.setCarved(std::vector<CarvedFile>(2));
    EXPECT_EQ(KV_FreeMemory(), 1);
    EXPECT_EQ(results.carved(), nullptr);
    EXPECT_NE(results.fat(), nullptr);
    EXPECT_EQ(KV_FreeMemory(), 1);
    EXPECT_EQ(results.fat(), nullptr);
    EXPECT_EQ(KV_FreeMemory(), 0);
}

// KV_FreeQuickMemory answers 0 even when it drops the array, so only quick() shows the release.
TEST_F(ReleaseTest, NtfsAndQuickArraysHaveTheirOwnRelease) {
    results.setNtfs(std::vector<FindFileStruct>(1));
    results.setQuick(std::vector<QuickScanEntry>(1));
    EXPECT_EQ(KV_FreeMemory(), 0);  // neither is the carving or FAT array
    EXPECT_EQ(KV_FreeNTFSMemory(), 1);
    EXPECT_EQ(KV_FreeNTFSMemory(), 0);
    EXPECT_EQ(KV_FreeQuickMemory(), 0);
    EXPECT_EQ(results.quick(), nullptr);
    EXPECT_EQ(KV_FreeQuickMemory(), 0);
}

// The shared pointer setFat returns dies with its statement, leaving the store as the only owner,
// so replacing the array must end it.
TEST_F(ReleaseTest, AnArrayReplacedByANewScanIsFreed) {
    std::weak_ptr<const std::vector<FindFileStruct>> first = results.setFat(std::vector<FindFileStruct>(4));
    results.setFat(std::vector<FindFileStruct>(1));
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(results.fat()->size(), 1u);
}

// sending is a second owner, so the release drops only the store's reference and the element stays
// readable.
TEST_F(ReleaseTest, AnArrayBeingSentOutlivesItsRelease) {
    // The worker keeps its reference for the send; the window's release cannot pull it away meanwhile.
    auto sending = results.setCarved(std::vector<CarvedFile>(1, CarvedFile{"E\\1.jpg", 10, 2, 1000}));
    EXPECT_EQ(KV_FreeMemory(), 1);
    EXPECT_EQ((*sending)[0].name, "E\\1.jpg");
}

// TZ=UTC makes local time equal UTC, so second 0 prints as the epoch day. An empty or null format
// gives an empty text.
TEST(TimeText, FormatsLocalTimeWithStrftimeCodes) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_STREQ(KV_CTimeToStr("%m/%d/%Y", 0), "01/01/1970");
    EXPECT_STREQ(KV_CTimeToStr("%m/%d/%Y %I:%M:%S %p", 1700000000), "11/14/2023 10:13:20 PM");
    EXPECT_STREQ(KV_CTimeToStr("", 0), "");
    EXPECT_STREQ(KV_CTimeToStr(nullptr, 0), "");
    // A text longer than any first guess of the buffer.
    EXPECT_EQ(std::string(KV_CTimeToStr(std::string(300, 'x').append("%Y").c_str(), 0)), std::string(300, 'x') + "1970");
}

// Initialise answers 0 and stores the handle as the report window; 0 clears it back.
TEST(InitialiseExport, MakesTheWindowTheReportWindow) {
    EXPECT_EQ(Initialise(42, "text"), 0);
    EXPECT_EQ(CSalvorApp::instance().reportWindow(), 42u);
    EXPECT_EQ(Initialise(0, nullptr), 0);
    EXPECT_EQ(CSalvorApp::instance().reportWindow(), 0u);
}

class DiagnosticsTest : public ::testing::Test {
protected:
    // Clears the message-box handler so a capture set in one test does not reach the next.
    void TearDown() override { platform::setMessageBoxHandler({}); }
    TempFolder folder_{"kv_diag"};
    const fs::path& dir_ = folder_.path();
};

// The CR before the newline is dropped, and a 400-byte line stops at 255 bytes. Every call answers
// 1, failures included.
TEST_F(DiagnosticsTest, ReadCfileStreamReadsTheFirstLineAtMost255Bytes) {
    const fs::path shortFile = dir_ / "short.txt";
    std::ofstream(shortFile) << "first line\r\nsecond\n";
    const fs::path longFile = dir_ / "long.txt";
    std::ofstream(longFile) << std::string(400, 'a') << "\n";

    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(readCfileStream(shortFile.c_str(), buffer), 1);
    EXPECT_STREQ(buffer, "first line\n");
    EXPECT_EQ(readCfileStream(longFile.c_str(), buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(255, 'a'));

    // A file that does not open, a null path or buffer, an over-long path: the buffer stays as it was.
    std::strcpy(buffer, "unchanged");
    EXPECT_EQ(readCfileStream((dir_ / "missing.txt").c_str(), buffer), 1);
    EXPECT_EQ(readCfileStream(("/" + std::string(5000, 'a')).c_str(), buffer), 1);
    EXPECT_EQ(readCfileStream(nullptr, buffer), 1);
    EXPECT_EQ(readCfileStream(shortFile.c_str(), nullptr), 1);
    EXPECT_STREQ(buffer, "unchanged");
}

// The file holds "fopen example" as 16-bit little-endian units, so each character is followed by a
// zero byte.
TEST_F(DiagnosticsTest, ReadWfileStreamWritesTheWideTextAndRefusesOverLongPaths) {
    const fs::path target = dir_ / "wide.txt";
    const std::u16string path16(target.u16string());
    EXPECT_EQ(readWfileStream(path16.c_str()), 1);
    std::ifstream in(target, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (char c : std::string("fopen example")) expected += std::string{c, '\0'};
    EXPECT_EQ(bytes, expected);

    const std::u16string tooLong = u"/" + std::u16string(5000, u'a');
    EXPECT_EQ(readWfileStream(tooLong.c_str()), 1);
    EXPECT_EQ(readWfileStream(nullptr), 1);
}

TEST_F(DiagnosticsTest, TestCShowsTheLineAndFillsTheBuffer) {
    // testC looks up TestUnicode.txt in the program folder, here the temporary one.
    ProgramFolder folder(dir_.string());
    std::ofstream(dir_ / "TestUnicode.txt", std::ios::binary) << std::string("A\0B\0\n", 5);
    std::string shown;
    std::string caption;
    platform::setMessageBoxHandler([&](const std::string& text, const std::string& title, unsigned) {
        shown = text;
        caption = title;
        return int{platform::kIdOk};
    });
    char buffer[256] = {};
    EXPECT_EQ(testC(buffer), 1);
    EXPECT_EQ(caption, "Char");
    EXPECT_EQ(shown, "AB");
    EXPECT_EQ(std::string(buffer, 5), std::string("A\0B\0\n", 5));
    EXPECT_EQ(testC(nullptr), 1);  // shows the box, writes nothing
}

// testW reads TestUnicode.txt from the current directory, so the test moves into dir_ and back
// again. The UTF-8 text comes back as UTF-16.
TEST_F(DiagnosticsTest, TestWReadsTheLineAsUtf16) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("TestUnicode.txt") << "Grüße\n";
    char16_t buffer[256] = {};
    EXPECT_EQ(testW(buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"Grüße\n");
    EXPECT_EQ(testW(nullptr), 1);
    fs::current_path(old);
}

}  // namespace
}  // namespace kv::test
