// The job workers: order of messages, cancel before, at the start of and during a job, jobs back to back,
// the pause exports reaching the running job's plug-in, and the lifetime of single found records.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app.h"
#include "engine_test_util.h"
#include "jobs.h"
#include "plugins.h"
#include "salvor/salvor.h"

namespace kv::test {
namespace {

using engine::CSalvorApp;
using engine::JobContext;
using engine::JobOptions;

constexpr auto kIdle = kEventWait;

// What the test callback and body send: "started", "probe" and the scan's result as WM_FILE_COUNT values.
constexpr Message started() { return {WM_FILE_COUNT, 1, 0}; }
constexpr Message probe(bool signalled) { return {WM_FILE_COUNT, signalled ? 11u : 10u, 0}; }
constexpr Message scanResult(int code) { return {WM_FILE_COUNT, 1000u + static_cast<unsigned>(code), 0}; }
constexpr Message done(JobKind kind) { return {WM_JOB_DONE, kind, 0}; }

void testReport(const ScanReport& r) {
    if (r.kind == "started") CSalvorApp::instance().report(started().message, started().wParam, 0);
    if (r.kind == "probe") CSalvorApp::instance().report(WM_FILE_COUNT, probe(r.value != 0).wParam, 0);
}

// Drives the folder's fsfat32 the way a deleted-file scan does, keeping the binding on the job.
int fakeScan(const JobContext& context) {
    engine::PlugInHandle plugIn;
    if (const int result = engine::LoadPlugIn(kFsFat32, plugIn)) return result;
    engine::currentJob()->setPlugIn(plugIn);
    plugIn->initialisePlugInD(context.cDrive, &testReport);
    const int result = plugIn->scanDrive();
    CSalvorApp::instance().report(WM_FILE_COUNT, scanResult(result).wParam, 0);
    plugIn->deInitializePlugIn();
    return result;
}

JobContext contextFor(const RecordingWindow& window) {
    JobContext context;
    context.hReportWnd = window.handle();
    context.cDrive = 'E';
    return context;
}

class JobTest : public ::testing::Test {
protected:
    void TearDown() override {
        KV_CancelEvent();
        // Workers still sending to the window must be let through before it goes.
        window.pumpUntil([] { return engine::waitIdle(std::chrono::milliseconds(0)); }, kIdle);
    }

    bool pumpUntilDone(size_t count) {
        return window.pumpUntil([&] { return window.count(WM_JOB_DONE) >= count; });
    }

    ProgramFolder folder{"full"};
    FakePlugIn fake{"full", "fsfat32"};
    RecordingWindow window;
};

TEST_F(JobTest, MessagesOfAJobArriveInOrderEndingWithOneDone) {
    ASSERT_TRUE(fake.loaded());
    EXPECT_EQ(engine::startJob(contextFor(window), fakeScan, {kJobCarveOrQuick, true}), 0);
    ASSERT_TRUE(pumpUntilDone(1));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    platform::pumpMessages();
    EXPECT_EQ(window.messages(), (std::vector<Message>{started(), scanResult(0), done(kJobCarveOrQuick)}));
    EXPECT_EQ(fake.log(), "InitialisePlugInD(E);ScanDrive;DeInitializePlugIn;");
}

TEST_F(JobTest, CancelBeforeAnyJobLeavesTheNextJobRunning) {
    ASSERT_TRUE(fake.loaded());
    EXPECT_EQ(KV_CancelEvent(), 0);
    fake.configure(2);
    engine::startJob(contextFor(window), fakeScan, {kJobScan, true});
    ASSERT_TRUE(pumpUntilDone(1));
    EXPECT_EQ(window.messages(), (std::vector<Message>{probe(false), scanResult(0), done(kJobScan)}));
}

TEST_F(JobTest, CancelAtTheStartEndsTheWorkerWithoutRunningOrReporting) {
    // A job's worker first waits for the job it superseded to end: a job held in its body keeps the next one
    // at its start for as long as the test needs, however slowly this thread runs.
    std::promise<void> release;
    std::atomic<bool> holding{false};
    auto held = release.get_future().share();
    engine::startJob(contextFor(window), [&, held](const JobContext&) { holding = true; held.wait(); return 0; },
                     {kJobLostPartitions, true});
    ASSERT_TRUE(window.pumpUntil([&] { return holding.load(); }));
    std::atomic<bool> ran{false};
    engine::startJob(contextFor(window), [&](const JobContext&) { ran = true; return 0; }, {kJobScan, true});
    KV_CancelEvent();  // reaches the newer job, still at its start
    release.set_value();
    ASSERT_TRUE(window.pumpUntil([] { return engine::waitIdle(std::chrono::milliseconds(0)); }));
    platform::pumpMessages();
    EXPECT_FALSE(ran);
    // The held job, superseded, reports its own end; the cancelled one sends nothing.
    EXPECT_EQ(window.messages(), (std::vector<Message>{done(kJobLostPartitions)}));
}

TEST_F(JobTest, CancelDuringAJobStopsThePlugInAndStillSendsDone) {
    ASSERT_TRUE(fake.loaded());
    fake.configure(1);
    engine::startJob(contextFor(window), fakeScan, {kJobScan, true});
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_FILE_COUNT) >= 1; }));
    EXPECT_EQ(KV_CancelEvent(), 0);
    ASSERT_TRUE(pumpUntilDone(1));
    EXPECT_EQ(window.messages(), (std::vector<Message>{started(), scanResult(kCancelled), done(kJobScan)}));
}

TEST_F(JobTest, TheEndOfOneJobDoesNotCancelTheNext) {
    ASSERT_TRUE(fake.loaded());
    engine::startJob(contextFor(window), fakeScan, {kJobScan, true});
    ASSERT_TRUE(pumpUntilDone(1));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    fake.configure(2);
    engine::startJob(contextFor(window), fakeScan, {kJobCarveOrQuick, true});
    ASSERT_TRUE(pumpUntilDone(2));
    EXPECT_EQ(window.messages(), (std::vector<Message>{started(), scanResult(0), done(kJobScan), probe(false),
                                                       scanResult(0), done(kJobCarveOrQuick)}));
}

TEST_F(JobTest, AJobStartedWhileAnotherRunsSupersedesIt) {
    ASSERT_TRUE(fake.loaded());
    fake.configure(1);
    engine::startJob(contextFor(window), fakeScan, {kJobLostPartitions, true});
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_FILE_COUNT) >= 1; }));
    fake.configure(2);  // read by the next ScanDrive; the running one keeps waiting for the event
    engine::startJob(contextFor(window), fakeScan, {kJobPartitionScan, true});
    ASSERT_TRUE(pumpUntilDone(2));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    platform::pumpMessages();
    // The older job is stopped and ends first; the newer one starts on a reset event and runs to its end.
    EXPECT_EQ(window.messages(),
              (std::vector<Message>{started(), scanResult(kCancelled), done(kJobLostPartitions), probe(false),
                                    scanResult(0), done(kJobPartitionScan)}));
}

TEST_F(JobTest, JobsStartedBackToBackEachSendOneDoneInOrder) {
    std::atomic<int> bodies{0};
    auto body = [&](const JobContext&) { ++bodies; return 0; };
    engine::startJob(contextFor(window), body, {kJobLostPartitions, true});
    engine::startJob(contextFor(window), body, {kJobPartitionScan, true});
    ASSERT_TRUE(pumpUntilDone(2));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    platform::pumpMessages();
    EXPECT_EQ(window.messages(), (std::vector<Message>{done(kJobLostPartitions), done(kJobPartitionScan)}));
    EXPECT_GE(bodies.load(), 1);  // the first may be superseded before it runs; the second always runs
}

TEST_F(JobTest, PauseExportsReachTheRunningJobsPlugInWithoutDetectingAgain) {
    ASSERT_TRUE(fake.loaded());
    const auto blockrwProbe = platform::Library::loadPath(fakeFolder("full") + "/blockrw.so");
    ASSERT_TRUE(blockrwProbe);
    auto opens = blockrwProbe->get<int (*)()>("FakeOpenCount");
    ASSERT_NE(opens, nullptr);
    const int opensBefore = opens();

    fake.configure(1);
    engine::startJob(contextFor(window), fakeScan, {kJobScan, true});
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_FILE_COUNT) >= 1; }));
    EXPECT_EQ(KV_PauseEvent('E', 0, 0, 1), 0);
    EXPECT_EQ(KV_PauseQuickScan('E', kStop), 0);
    EXPECT_EQ(KV_PausePhysicalEvent(0), 0);
    EXPECT_EQ(opens(), opensBefore);
    KV_CancelEvent();
    ASSERT_TRUE(pumpUntilDone(1));
    EXPECT_EQ(fake.log(),
              "InitialisePlugInD(E);ScanDrive;CallPauseScan(1);PauseQuickScan(2);CallPauseScan(0);DeInitializePlugIn;");
}

TEST_F(JobTest, PauseWithoutARunningJobDoesNothing) {
    ASSERT_TRUE(fake.loaded());
    EXPECT_EQ(KV_PauseEvent('E', 0, 0, 1), 0);
    EXPECT_EQ(KV_PauseQuickScan('E', kPause), 0);
    EXPECT_EQ(KV_PausePhysicalEvent(1), 0);
    EXPECT_EQ(fake.log(), "");
}

TEST_F(JobTest, QuickScanStepsCarryTheirTagSoNoStepReadsAsAStatus) {
    const std::vector<uint64_t> steps{0, 1, 2, 3, 4, 191, 5000};
    engine::startJob(contextFor(window), [&](const JobContext&) {
        for (uint64_t step : steps) CSalvorApp::instance().reportQuickStep(step);
        return 0;
    }, {kJobCarveOrQuick, true});
    ASSERT_TRUE(pumpUntilDone(1));
    std::vector<Message> expected;
    for (uint64_t step : steps) expected.push_back({WM_SCAN_PROGRESS, kQuickStepTag, static_cast<platform::LParam>(step)});
    expected.push_back(done(kJobCarveOrQuick));
    EXPECT_EQ(window.messages(), expected);
}

TEST_F(JobTest, SingleFoundRecordsLiveUntilTheNextScanStarts) {
    auto& results = CSalvorApp::instance().results();
    results.clearFound();
    FindFileStruct file;
    file.csFileName = "PHOTO.JPG";
    const FindFileStruct* kept = results.keepFound(file);
    results.keepFound(LostPartitionRecord{});
    EXPECT_EQ(kept->csFileName, "PHOTO.JPG");

    // A job that is no scan (the wipe) keeps them.
    engine::startJob(contextFor(window), [](const JobContext&) { return 0; }, {kJobScan, false});
    ASSERT_TRUE(pumpUntilDone(1));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    EXPECT_EQ(results.foundCount(), 2u);
    EXPECT_EQ(kept->csFileName, "PHOTO.JPG");

    engine::startJob(contextFor(window), [](const JobContext&) { return 0; }, {kJobScan, true});
    ASSERT_TRUE(pumpUntilDone(2));
    ASSERT_TRUE(engine::waitIdle(kIdle));
    EXPECT_EQ(results.foundCount(), 0u);
}

TEST_F(JobTest, MessagesOfAJobGoToItsOwnWindow) {
    RecordingWindow other;
    CSalvorApp::instance().Initialise(other.handle(), "");
    engine::startJob(contextFor(window), [](const JobContext&) {
        CSalvorApp::instance().report(WM_FILE_COUNT, 3, 0);
        return 0;
    }, {kJobScan, true});
    ASSERT_TRUE(pumpUntilDone(1));
    EXPECT_EQ(window.messages(), (std::vector<Message>{{WM_FILE_COUNT, 3, 0}, done(kJobScan)}));
    platform::pumpMessages();
    EXPECT_TRUE(other.messages().empty());
}

// Every job export answers 0 at once and its worker ends with exactly one done message of its kind; a scan,
// which could not run here, says why in its lParam (other jobs send 0).
struct JobExportCase {
    const char* name;
    std::function<int(platform::Hwnd)> start;
    JobKind kind;
    bool scan = true;
};

void PrintTo(const JobExportCase& c, std::ostream* out) { *out << c.name; }

class JobExportTest : public ::testing::TestWithParam<JobExportCase> {};

TEST_P(JobExportTest, AnswersZeroAndEndsWithOneDoneOfItsKind) {
    ProgramFolder folder("empty");  // no library: whatever the job tries to load is missing
    RecordingWindow window;
    EXPECT_EQ(GetParam().start(window.handle()), 0);
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_JOB_DONE) >= 1; }));
    ASSERT_TRUE(window.pumpUntil([] { return engine::waitIdle(std::chrono::milliseconds(0)); }));
    platform::pumpMessages();
    EXPECT_EQ(window.count(WM_JOB_DONE), 1u);
    const Message last = window.messages().back();
    EXPECT_EQ(last.message, WM_JOB_DONE);
    EXPECT_EQ(last.wParam, GetParam().kind);
    if (GetParam().scan) EXPECT_NE(last.lParam, 0) << "a scan that could not run must say why";
    else EXPECT_EQ(last.lParam, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AllJobs, JobExportTest,
    ::testing::Values(
        JobExportCase{"ScanForDeletedFiles", [](platform::Hwnd w) { return KV_ScanForDeletedFiles(w, "", 'Q', ""); },
                      kJobScan},
        JobExportCase{"ScanForDeletedFilesWithoutTexts",
                      [](platform::Hwnd w) { return KV_ScanForDeletedFiles(w, nullptr, ' ', nullptr); }, kJobScan},
        JobExportCase{"ScanSector", [](platform::Hwnd w) { return KV_ScanSector('Q', w); }, kJobCarveOrQuick},
        JobExportCase{"PhysicalDriveRecovery",
                      [](platform::Hwnd w) { return KV_PhysicalDriveRecovery(7, 512, 2048, w, nullptr, 0); },
                      kJobCarveOrQuick},
        JobExportCase{"QuickScan", [](platform::Hwnd w) { return KV_QuickScan('Q', w); }, kJobCarveOrQuick},
        JobExportCase{"EnumeratePartitions", [](platform::Hwnd w) { return KV_EnumeratePartitions(7, w, nullptr); },
                      kJobLostPartitions, false},
        JobExportCase{"ScanPartition", [](platform::Hwnd w) { return KV_ScanPartition(w, 7, 2048, 0, 0); },
                      kJobPartitionScan, false}),
    [](const ::testing::TestParamInfo<JobExportCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kv::test
