// The deep scan of a card that answered when its file system was detected and then fails to read sector 0
// when the plug-in reads it again (the image emptied while the engine announces the type): on every file
// system the scan could not run. It answers a read error, carves nothing and sends no results, which
// the window would show as a completed scan. Real plug-ins, on volumes made by mkfs.fat and mkntfs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine_test_util.h"
#include "jobs.h"
#include "kelvane/codes.h"
#include "plugin/ntfs/ntfs_image.h"
#include "salvor/salvor.h"
#include "test_host.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

TEST(DeepScanOfAFailingFirstSector, CouldNotRunOnEveryFileSystem) {
    for (const char* module : {"fsfat12", "fsfat16", "fsfat32", "fsntfs", "blockrw"})
        if (!fs::exists(std::string(KV_BIN_DIR) + "/" + module + ".so")) GTEST_SKIP() << module << " not built";
    struct Row {
        const char* what;
        int fsType;
        std::function<bool(const std::string&)> make;
        int answer;  // the failed read's: the FAT plug-ins answer 3 for any, fsntfs the source's own code
    };
    const auto fat = [](int bits, uint64_t sizeKiB) {
        return [bits, sizeKiB](const std::string& image) { return FatImage::make(image, bits, sizeKiB, 1).has_value(); };
    };
    const Row rows[] = {
        {"FAT12", kFsFat12, fat(12, 2048), kReadError},
        {"FAT16", kFsFat16, fat(16, 16384), kReadError},
        {"FAT32", kFsFat32, fat(32, 40960), kReadError},
        {"NTFS", kFsNtfs, [](const std::string& image) { return makeNtfs(image, 16u << 20); }, kErrorCrc},
    };
    ProgramFolder programs(KV_BIN_DIR);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string image = dir.file("card.img");
        ASSERT_TRUE(row.make(image)) << "the volume could not be made";
        ::setenv("KELVANE_DRIVES", ("E=" + image).c_str(), 1);
        RecordingWindow window;
        platform::WParam announced = 0;
        window.onMessage = [&](const Message& m) {
            // Detection has read sector 0; from here on the card fails every read.
            if (m.message != WM_SCAN_PROGRESS || m.lParam != kProgressFsType) return;
            announced = m.wParam;
            ASSERT_EQ(::truncate(image.c_str(), 0), 0);
        };
        KV_FreeMemory();
        KV_ScanSector('E', window.handle());
        ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_JOB_DONE) >= 1; }));
        ASSERT_TRUE(engine::waitIdle(kEventWait));
        EXPECT_EQ(announced, static_cast<platform::WParam>(row.fsType));
        EXPECT_EQ(window.count(WM_CARVE_RESULTS), 0u);
        EXPECT_EQ(window.count(WM_SCAN_RANGE), 0u);
        EXPECT_EQ(window.messages().back(), (Message{WM_JOB_DONE, kJobCarveOrQuick, row.answer}));
        kv::test::noDrives();
    }
}

}  // namespace
}  // namespace kv::test
