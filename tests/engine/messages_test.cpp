// The engine's window messages: parameters of each, and how long what they point to stays valid.
#include <gtest/gtest.h>

#include "app.h"
#include "engine_test_util.h"
#include "jobs.h"
#include "messages.h"
#include "salvor/salvor.h"

namespace kv::test {
namespace {

using engine::CSalvorApp;
using engine::JobContext;

// Runs `body` as a job sending to `window` and waits for its done message.
void runJob(RecordingWindow& window, std::function<void()> body, bool startsScan = true) {
    // A fresh context carries only the report window; the job kind is always kJobScan, and
    // startsScan is passed as the option's second field.
    JobContext context;
    context.hReportWnd = window.handle();
    // The done count is taken before starting, so a second runJob on the same window waits for its
    // own done message rather than an earlier one.
    const size_t done = window.count(WM_JOB_DONE);
    engine::startJob(context, [body](const JobContext&) { body(); return 0; }, {kJobScan, startsScan});
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_JOB_DONE) > done; }));
    // Waiting for idle makes sure the worker has ended before the caller checks messages or starts
    // another job.
    ASSERT_TRUE(engine::waitIdle(kEventWait));
}

// Each report helper is sent from inside a job so it reaches the job's window.
TEST(Messages, EventsAndStepsCarryTheirParameters) {
    RecordingWindow window;
    runJob(window, [] {
        engine::reportRange(kRangeNtfs, 70000);
        engine::reportFsType(kFsFat32);
        engine::reportBootSectorRead(kFsFat16);
        engine::reportDirTable();
        engine::reportNtfsPassEnd();
        engine::reportStep(42);
        engine::reportQuickStep(191);
        engine::reportFileCount(12);
        engine::reportDisconnected();
    });
    // Events put their tag in lParam and a value in wParam, while a plain step puts the step in
    // wParam with lParam 0. A quick step instead carries kQuickStepTag in wParam and the step,
    // 191, in lParam, so no step value can read as an event tag. Done comes last.
    EXPECT_EQ(window.messages(), (std::vector<Message>{
                                     {WM_SCAN_RANGE, kRangeNtfs, 70000},
                                     {WM_SCAN_PROGRESS, kFsFat32, kProgressFsType},
                                     {WM_SCAN_PROGRESS, kFsFat16, kProgressBootSector},
                                     {WM_SCAN_PROGRESS, 0, kProgressDirTable},
                                     {WM_SCAN_PROGRESS, 0, kProgressNtfsPassEnd},
                                     {WM_SCAN_PROGRESS, 42, 0},
                                     {WM_SCAN_PROGRESS, kQuickStepTag, 191},
                                     {WM_FILE_COUNT, 12, 0},
                                     {WM_DRIVE_DISCONNECTED, 0, 0},
                                     {WM_JOB_DONE, kJobScan, 0},
                                 }));
}

TEST(Messages, TheFolderRecordHoldsTheFolderWhereEachScanPutsIt) {
    RecordingWindow window;
    std::vector<std::pair<std::string, std::string>> seen;  // csFilePath, csFileName during the send
    // The folder record is read inside the handler, during the send; only those values are
    // checked.
    window.onMessage = [&](const Message& m) {
        if (m.message != WM_SCAN_PROGRESS || m.lParam != kProgressFolder) return;
        const auto* folder = reinterpret_cast<const FindFileStruct*>(m.wParam);
        seen.emplace_back(folder->csFilePath, folder->csFileName);
    };
    runJob(window, [] {
        engine::reportFolder("E:\\DCIM\\", false);
        engine::reportFolder("E:\\LOST\\", true);
    });
    // With false the folder goes into csFilePath; with true it goes into csFileName and csFilePath
    // stays empty.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"E:\\DCIM\\", ""}, {"", "E:\\LOST\\"}}));
}

TEST(Messages, FoundRecordsStayValidAfterTheirSend) {
    RecordingWindow window;
    runJob(window, [] {
        FindFileStruct file;
        file.csFileName = "PHOTO.JPG";
        engine::reportFoundFile(file);
        LostPartitionRecord partition;
        partition.lba = 2048;
        engine::reportLostPartition(partition);
        PartitionFileRecord partitionFile;
        partitionFile.file.csFileName = "A.TXT";
        engine::reportPartitionFile(partitionFile);
    });
    // These records are read after runJob returned and the worker ended, which shows they outlive
    // their send. Four messages means three found records plus done.
    const auto& m = window.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].wParam, kFoundFile);
    EXPECT_EQ(record<FindFileStruct>(m[0].lParam)->csFileName, "PHOTO.JPG");
    EXPECT_EQ(m[1].wParam, kFoundLostPartition);
    EXPECT_EQ(record<LostPartitionRecord>(m[1].lParam)->lba, 2048u);
    EXPECT_EQ(m[2].wParam, kFoundPartitionFile);
    EXPECT_EQ(record<PartitionFileRecord>(m[2].lParam)->file.csFileName, "A.TXT");
}

// Four publishes plus done make five messages.
TEST(Messages, ArraysAreSentAsCountAndFirstElementOfTheEngineArray) {
    RecordingWindow window;
    runJob(window, [] {
        engine::publishFatResults(std::vector<FindFileStruct>(3));
        engine::publishCarvedResults({CarvedFile{"E\\1.jpg", 100, 4, 2000}});
        engine::publishQuickResults(std::vector<QuickScanEntry>(2));
        engine::publishNtfsResults({});
    });
    auto& results = CSalvorApp::instance().results();
    const auto& m = window.messages();
    ASSERT_EQ(m.size(), 5u);
    // The pointer is the first element of the array the engine keeps in its results, not a copy
    // made for the message.
    EXPECT_EQ(m[0], (Message{WM_SCAN_RESULTS, 3, reinterpret_cast<platform::LParam>(results.fat()->data())}));
    EXPECT_EQ(m[1].message, WM_CARVE_RESULTS);
    EXPECT_EQ(m[1].wParam, 1u);
    EXPECT_EQ(record<CarvedFile>(m[1].lParam)->name, "E\\1.jpg");
    EXPECT_EQ(m[2], (Message{WM_QUICK_RESULTS, 2, reinterpret_cast<platform::LParam>(results.quick()->data())}));
    // The NTFS results, here empty, are sent as WM_SCAN_RESULTS with count 0.
    EXPECT_EQ(m[3].message, WM_SCAN_RESULTS);
    EXPECT_EQ(m[3].wParam, 0u);
    // A second free answers 1 just like the first.
    EXPECT_EQ(KV_FreeMemory(), 1);
    EXPECT_EQ(KV_FreeMemory(), 1);
    EXPECT_EQ(KV_FreeNTFSMemory(), 1);
}

TEST(Messages, CarvedNameAndPreviewInfo) {
    RecordingWindow window;
    std::vector<std::string> names;
    std::string maker;
    window.onMessage = [&](const Message& m) {
        // The name is copied during the send, since the pointer is only read there.
        if (m.message == WM_CARVED_FILE_NAME) names.push_back(*record<std::string>(m.lParam));
        if (m.message == WM_PREVIEW_INFO) maker = record<PreviewResult>(m.lParam)->maker;
    };
    // The window's answer to WM_PREVIEW_INFO is 7 and 0 to any other message; reportPreviewInfo
    // passes that answer back to the job.
    window.answer = [](const Message& m) { return m.message == WM_PREVIEW_INFO ? platform::LResult{7} : 0; };
    platform::LResult answer = 0;
    runJob(window, [&] {
        engine::reportCarvedName("1.jpg");
        engine::reportCarvedName("2.png");
        PreviewResult preview;
        preview.maker = "Canon";
        answer = engine::reportPreviewInfo(&preview);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"1.jpg", "2.png"}));
    EXPECT_EQ(maker, "Canon");
    EXPECT_EQ(answer, 7);
}

}  // namespace
}  // namespace kv::test
