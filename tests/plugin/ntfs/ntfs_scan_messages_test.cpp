// A deleted-file scan of an NTFS drive from the engine's entry point to the window's messages, with the real
// fsntfs on a volume made by mkntfs and libntfs-3g: the folder lines the window shows while the scan runs,
// and the folders of the files it is handed at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "kelvane/codes.h"
#include "kelvane/records.h"
#include "platform/window_registry.h"
#include "plugin/ntfs/ntfs_image.h"
#include "salvor/salvor.h"
#include "scan/scan_session.h"
#include "test_host.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(NtfsScanMessages, TheWindowSeesEachFolderByItsPathAndEachFileInItsFolder) {
    test::TempDir dir;
    const auto corpus = test::makeNtfsCorpus(dir, "e");
    ASSERT_TRUE(corpus) << "mkntfs or the fixture tool failed";
    ::setenv("KELVANE_DRIVES", ("E=" + corpus->image).c_str(), 1);
    // Every folder line goes out, none replaced by a later one.
    engine::setProgressInterval(0ms);

    std::vector<std::string> folderLines;
    std::vector<FindFileStruct> results;
    bool done = false;
    // The records behind a message's addresses live for the send only: what the test needs is copied here.
    const platform::Hwnd window = platform::registerWindow([&](unsigned message, platform::WParam w, platform::LParam l) {
        if (message == WM_SCAN_PROGRESS && l == kProgressFolder && w != 0)
            folderLines.push_back(reinterpret_cast<const FindFileStruct*>(w)->csFilePath);
        if (message == WM_SCAN_RESULTS && l != 0) {
            const auto* first = reinterpret_cast<const FindFileStruct*>(static_cast<uintptr_t>(l));
            results.assign(first, first + w);
        }
        if (message == WM_JOB_DONE) done = true;
        return platform::LResult{0};
    });
    KV_FreeMemory();
    KV_FreeNTFSMemory();
    ASSERT_EQ(KV_ScanForDeletedFiles(window, "", 'E', ""), 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!done && std::chrono::steady_clock::now() < deadline) platform::pumpMessages(10ms);
    platform::unregisterWindow(window);
    engine::setProgressInterval(50ms);
    kv::test::noDrives();
    ASSERT_TRUE(done);

    const std::set<std::string> lines(folderLines.begin(), folderLines.end());
    for (const char* path : {"E\\.", "E\\Photos", "E\\Photos\\2006", "E\\Gone", "E\\Gone\\Inner", "E\\Late"})
        EXPECT_EQ(lines.count(path), 1u) << path;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("E\\", 0), 0u) << line;

    // The folder tree is built from the files' folders.
    std::set<std::string> placed;
    for (const FindFileStruct& f : results) placed.insert(f.csFilePath + f.csFileName);
    for (const test::ExpectedFile& e : corpus->saved)
        EXPECT_EQ(placed.count("E\\" + (e.folder.empty() ? "" : e.folder + "\\") + e.name), 1u) << e.name;
}

}  // namespace
}  // namespace kv
