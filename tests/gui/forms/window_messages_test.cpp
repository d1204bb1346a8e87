// The window's handlers of the engine's messages, driven by scripted message sequences that a worker thread
// sends as the engine's workers do: each send waits until the window has handled it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "kelvane/records.h"

namespace kv::gui {
namespace {

using platform::sendMessage;
using test::FakeEngine;
using test::waitFor;

// Passes a record's address as a message's LParam. The window reads the record through it during
// the send, so each record below lives only until its send returns, as an engine's temporary
// would.
template <typename T>
platform::LParam address(const T* record) {
    return static_cast<platform::LParam>(reinterpret_cast<uintptr_t>(record));
}

// Builds a found-file record for drive E with a fixed folder and size. Only the name differs
// between the records the tests send.
FindFileStruct fileNamed(const std::string& name) {
    FindFileStruct record;
    record.csFileName = name;
    record.csFilePath = "E:\\DCIM\\";
    record.ulFileSize = 1234;
    return record;
}

// Builds a window on a FakeEngine with no drives and answers each box with 1. For each box it
// notes the text, the results page's heading and whether the job still ran. The tests drive the
// window through engine messages and read its fields directly.
class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KELVANE_DRIVES", "", 1);
        MainWindowOptions options;
        options.settingsPath = "/nonexistent/kelvane.INI";
        // A fixed locale instead of the environment's, so the percent and status texts compared
        // below read the same on any machine.
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned) {
            prompts_.push_back(text);
            // Read while the box is up, so a test can tell which heading stood behind each box.
            headingsAtPrompt_.push_back(window_->RzLabel36->text().toStdString());
            jobActiveAtPrompt_.push_back(window_->jobActive);
            return 1;
        }, options);
        // The fake engine logs its calls with this drive name, as in "quickScan E" and "scanSector
        // E".
        window_->CurrentSelectedDrive = "E:\\";
        window_->DriveName = "E";
    }
    void TearDown() override {
        // A test that failed part-way may leave a worker sending. Waiting for it to finish, then
        // joining it, keeps its sends from reaching a destroyed window.
        waitFor([&] { return engine_.workerDone() || !window_->jobActive; }, 5000);
        engine_.joinWorker();
        window_.reset();
    }
    // Starts a scan of the kind and waits until its script has sent everything.
    void runScan(ScanKind kind, FakeEngine::Script script) {
        // Stored before Start, which begins the job whose worker runs the script.
        engine_.script = std::move(script);
        window_->ScanType = kind;
        window_->btnStartClick();
        // The script having sent everything does not mean the display has ended: the progress
        // timer may still tick, so tests that read the end wait for the timer to stop.
        ASSERT_TRUE(waitFor([&] { return engine_.workerDone(); }));
    }

    // Declared before window_ so it is destroyed after the window, which is built on a reference
    // to it.
    FakeEngine engine_;
    std::vector<std::u16string> prompts_;
    std::vector<std::string> headingsAtPrompt_;  // the results page's heading while each box was up
    std::vector<bool> jobActiveAtPrompt_;        // whether the job still ran while each box was up
    std::unique_ptr<TfrmMain> window_;
};

TEST_F(WindowMessages, ADeletedFileScanFromRangeToCompletionKeepsCopiesOfEveryRecord) {
    std::vector<std::string> percents;
    // Each scanProgress emission records the percent label as that message left it.
    QObject::connect(&window_->bridge(), &EngineBridge::scanProgress, window_.get(), [&] { percents.push_back(window_->lblPercentCompleted); });
    // The status lines as the done message leaves them: the timer's next tick (whenever this thread gets to
    // it) replaces them with the scan's end.
    QString memoAtDone;
    QString statusAtDone;
    QObject::connect(&window_->bridge(), &EngineBridge::jobDone, window_.get(), [&] {
        memoAtDone = window_->StatusMemo->text();
        statusAtDone = window_->lblStatus1->text();
    });
    runScan(ScanKindDeleted, [](Hwnd w) {
        // A range of 200, so the positions 50 and 150 sent below read 25.00% and 75.00%. The first
        // two entries come before any position and read "0".
        sendMessage(w, WM_SCAN_RANGE, kRangeFat, 200);
        sendMessage(w, WM_SCAN_PROGRESS, kFsFat32, kProgressBootSector);
        sendMessage(w, WM_SCAN_PROGRESS, 0, kProgressDirTable);
        {
            auto folder = std::make_unique<FindFileStruct>();
            // Longer than thirty-four characters; the memo is only checked to begin with the
            // dotted "Scan in Directory" text, not to hold this path.
            folder->csFilePath = "E:\\A folder name that is longer than thirty-four characters\\";
            sendMessage(w, WM_SCAN_PROGRESS, reinterpret_cast<platform::WParam>(folder.get()), kProgressFolder);
        }  // the engine's temporary folder record is gone after the send
        sendMessage(w, WM_SCAN_PROGRESS, 50, 0);   // coalesced: the position, not one more step
        sendMessage(w, WM_SCAN_PROGRESS, 150, 0);
        {
            auto single = std::make_unique<FindFileStruct>(fileNamed("IMG_0001.JPG"));
            sendMessage(w, WM_FOUND_ITEM, kFoundFile, address(single.get()));
        }
        // The largest 32-bit unsigned value as a file count; the records that follow must still
        // arrive whole.
        sendMessage(w, WM_FILE_COUNT, 4294967295u, 0);
        {
            auto results = std::make_unique<std::vector<FindFileStruct>>();
            results->push_back(fileNamed("IMG_0001.JPG"));
            results->push_back(fileNamed("notes.txt"));
            // Sends a count and the address of the vector's first element. The checks below read
            // both records after the vector is gone, so the window must have taken copies.
            sendMessage(w, WM_SCAN_RESULTS, results->size(), address(results->data()));
        }  // the engine releases its array at the next Start or Stop
        sendMessage(w, WM_JOB_DONE, kJobScan, 0);
    });
    EXPECT_EQ(percents, (std::vector<std::string>{"0", "0", "25.00%", "75.00%"}));
    EXPECT_EQ(memoAtDone.toStdString().rfind("Scan in Directory : ..........", 0), 0u);
    // LPoint holds the one record the found-item message carried, read after its unique_ptr
    // released it.
    ASSERT_EQ(window_->LPoint.size(), 1u);
    EXPECT_EQ(window_->LPoint[0].csFileName, "IMG_0001.JPG");
    ASSERT_TRUE(window_->shownResults);
    ASSERT_EQ(window_->shownResults->recordCount(), 2u);
    EXPECT_EQ(window_->shownResults->deleted(1).csFileName, "notes.txt");
    // The file system named by the boot-sector message, as the status stood when the done message
    // was handled.
    EXPECT_EQ(statusAtDone.toStdString(), "Drive type: FAT32");
    // The done message sets 100 %; the next tick of the 100 ms timer completes the display.
    ASSERT_TRUE(waitFor([&] { return !window_->TimeScanningProgress.isActive(); }));
    EXPECT_FALSE(window_->scanRunning);
    EXPECT_EQ(window_->ScanningProgress->value(), 100);
    EXPECT_EQ(window_->chkLstRecoveredFile->model()->rowCount(), 2);
    EXPECT_EQ(prompts_.size(), 1u);  // "Scan Completed" once
}

// A scan that ends normally is over when its box comes up: the heading says "Scan Results" behind the
// "Scan Completed" box, not "Scanning".
TEST_F(WindowMessages, TheHeadingShowsTheResultsWhileTheCompletedBoxIsUp) {
    // Every scan kind must end with the same heading behind its box.
    for (ScanKind kind : {ScanKindDeleted, ScanKindDeep, ScanKindQuick}) {
        SCOPED_TRACE(kind);
        prompts_.clear();
        headingsAtPrompt_.clear();
        std::string headingAtRange;
        // Kept so it can be disconnected each round. The lambda writes a local of this iteration,
        // and a connection left behind would write to a dead variable in the next round.
        const QMetaObject::Connection seen = QObject::connect(&window_->bridge(), &EngineBridge::scanRange, window_.get(),
                                                              [&] { headingAtRange = window_->RzLabel36->text().toStdString(); });
        runScan(kind, [](Hwnd w) {
            sendMessage(w, WM_SCAN_RANGE, kRangeFat, 10);
            sendMessage(w, WM_JOB_DONE, kJobScan, 0);
        });
        QObject::disconnect(seen);
        // The display ends on a timer tick after the done message, so the heading and prompts are
        // read only once the timer stops.
        ASSERT_TRUE(waitFor([&] { return !window_->TimeScanningProgress.isActive(); }));
        EXPECT_EQ(headingAtRange, "Scanning");
        EXPECT_EQ(prompts_, std::vector<std::u16string>{u"Scan Completed"});
        EXPECT_EQ(headingsAtPrompt_, std::vector<std::string>{"Scan Results"});
        EXPECT_EQ(window_->RzLabel36->text(), "Scan Results");
    }
}

TEST_F(WindowMessages, AZeroRangeShowsZeroPercentForEveryStep) {
    std::vector<std::string> percents;
    QObject::connect(&window_->bridge(), &EngineBridge::scanProgress, window_.get(), [&] { percents.push_back(window_->lblPercentCompleted); });
    runScan(ScanKindDeep, [](Hwnd w) {
        sendMessage(w, WM_SCAN_RANGE, kRangeFat, 0);
        for (platform::WParam step = 1; step <= 3; ++step) sendMessage(w, WM_SCAN_PROGRESS, step, 0);
        sendMessage(w, WM_JOB_DONE, kJobCarveOrQuick, 0);
    });
    EXPECT_EQ(percents, (std::vector<std::string>{"0.00%", "0.00%", "0.00%"}));
}

TEST_F(WindowMessages, QuickScanStepsAreNeverTakenForFolderRecords) {
    std::vector<QString> memo;
    QObject::connect(&window_->bridge(), &EngineBridge::quickStep, window_.get(), [&] { memo.push_back(window_->StatusMemo->text()); });
    runScan(ScanKindQuick, [](Hwnd w) {
        // The range is kept as m_dwTotalNoSec, the total the remaining-time display works from.
        sendMessage(w, WM_SCAN_RANGE, kRangeFat, 60'000'000);
        sendMessage(w, WM_SCAN_PROGRESS, kFsFat32, kProgressFsType);
        sendMessage(w, WM_SCAN_PROGRESS, kQuickStepTag, kProgressFolder);  // step 3, not a folder
        // The memo shows the step's own number, whatever its size.
        sendMessage(w, WM_SCAN_PROGRESS, kQuickStepTag, 50'000'000);
        sendMessage(w, WM_JOB_DONE, kJobCarveOrQuick, 0);
    });
    EXPECT_EQ(memo, (std::vector<QString>{"Scan Cluster No : 3", "Scan Cluster No : 50000000"}));
    EXPECT_EQ(window_->m_dwTotalNoSec, 60'000'000u);
    // A quick scan of a drive goes through the engine's quickScan exactly once.
    EXPECT_EQ(engine_.count("quickScan E"), 1);
}

TEST_F(WindowMessages, CarvedNamesAndCarvedResultsAreCopied) {
    QString shown;
    // Label4 shows each carved name as it is announced.
    QObject::connect(&window_->bridge(), &EngineBridge::carvedFileName, window_.get(), [&] { shown = window_->Label4->text(); });
    runScan(ScanKindDeep, [](Hwnd w) {
        sendMessage(w, WM_SCAN_RANGE, kRangeFat, 10);
        {
            auto name = std::make_unique<std::string>("1.JPEG");
            // The string is freed right after the send, so the label must hold its own copy of the
            // name.
            sendMessage(w, WM_CARVED_FILE_NAME, 0, address(name.get()));
        }
        {
            auto carved = std::make_unique<std::vector<CarvedFile>>(1);
            (*carved)[0].name = "E\\1.JPEG";
            // This array is freed after the send as well; the results checked below are read from
            // the window's copies.
            sendMessage(w, WM_CARVE_RESULTS, carved->size(), address(carved->data()));
        }
        sendMessage(w, WM_JOB_DONE, kJobCarveOrQuick, 0);
    });
    EXPECT_EQ(shown, "Found : 1.JPEG File");
    ASSERT_TRUE(window_->shownResults);
    ASSERT_EQ(window_->shownResults->size(), 1u);
    EXPECT_EQ(window_->shownResults->carved(0).name, "E\\1.JPEG");
    // A deep scan of a drive starts the engine's scanSector.
    EXPECT_EQ(engine_.count("scanSector E"), 1);
}

TEST_F(WindowMessages, ADisconnectedDriveEndsTheDisplayWithEmptyViews) {
    runScan(ScanKindDeleted, [](Hwnd w) {
        sendMessage(w, WM_SCAN_RANGE, kRangeFat, 100);
        auto single = std::make_unique<FindFileStruct>(fileNamed("a.txt"));
        // A file found before the drive went away; the list must still end empty.
        sendMessage(w, WM_FOUND_ITEM, kFoundFile, address(single.get()));
        sendMessage(w, WM_DRIVE_DISCONNECTED, 0, 0);
        sendMessage(w, WM_JOB_DONE, kJobScan, 0);
    });
    EXPECT_EQ(window_->lblStatus1->text(), "Drive is Disconnected...");
    EXPECT_EQ(window_->chkLstRecoveredFile->model()->rowCount(), 0);
    // The timer stops too, so the display does not run on after the drive is lost.
    EXPECT_FALSE(window_->TimeScanningProgress.isActive());
}

// An NTFS deleted-file scan says that its pass has ended only by handing its files over, and its steps may
// fill the bar before: the display runs until the files come, then ends with one box, whether or not a
// pass-end message came first; without that message the box comes once the job has ended. A job that ends
// without files could not run: its page ends and says why. After the user's Stop, the files that still
// come bring no box.
TEST_F(WindowMessages, AnNtfsDeletedFileScanEndsWhenItsFilesCome) {
    // Holds one round: whether a pass-end message precedes the files, whether files come, whether
    // Stop is clicked while the bar is full, the result code the done message carries, and the
    // boxes expected in order.
    struct Case {
        const char* name;
        bool passEndMessage;
        bool files;
        bool stopFirst;
        int result;
        std::vector<std::u16string> boxes;
    };
    const std::u16string unreadable = u"The scan could not run: the drive could not be opened or read (error 3).";
    const Case cases[] = {
        {"files", false, true, false, 0, {u"Scan Completed"}},
        {"pass end, then files", true, true, false, 0, {u"Scan Completed"}},
        {"no files", false, false, false, 3, {unreadable}},
        {"stopped", false, true, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.clear();
        headingsAtPrompt_.clear();
        jobActiveAtPrompt_.clear();
        // Cleared each round so a Stop from an earlier round does not count in this one.
        window_->m_iStopClicked = 0;
        // Set by hand to NTFS for the window, alongside the NTFS range and boot-sector messages
        // the script sends.
        window_->iFatNo = kFsNtfs;
        // Holds the worker with the bar full until this thread has checked the running display
        // and, in one round, clicked Stop.
        std::atomic<bool> release{false};
        // Captures this round's locals by reference. Joining the worker at the round's end keeps
        // them alive for as long as it runs.
        engine_.script = [&](Hwnd w) {
            sendMessage(w, WM_SCAN_RANGE, kRangeNtfs, 10);
            sendMessage(w, WM_SCAN_PROGRESS, kFsNtfs, kProgressBootSector);
            // 10 of a range of 10.
            sendMessage(w, WM_SCAN_PROGRESS, 10, 0);  // the bar is full
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.passEndMessage) sendMessage(w, WM_SCAN_PROGRESS, 0, kProgressNtfsPassEnd);
            if (c.files) {
                std::vector<FindFileStruct> results{fileNamed("IMG_0002.JPG")};
                // These files are the scan's only sign that its pass has ended.
                sendMessage(w, WM_SCAN_RESULTS, results.size(), address(results.data()));
            }
            sendMessage(w, WM_JOB_DONE, kJobScan, c.result);
        };
        // The page as the done message finds it: its files have said that the scan completed.
        QString statusAtDone;
        bool stopHiddenAtDone = false;
        const QMetaObject::Connection seen = QObject::connect(&window_->bridge(), &EngineBridge::jobDone, window_.get(), [&] {
            statusAtDone = window_->lblStatus1->text();
            stopHiddenAtDone = window_->btnStop->isHidden();
        });
        window_->ScanType = ScanKindDeleted;
        window_->btnStartClick();
        // The timer has seen the full bar: the scan still shows as running.
        ASSERT_TRUE(waitFor([&] { return window_->ScanningProgress->value() == 100; }));
        EXPECT_FALSE(window_->btnStop->isHidden());
        EXPECT_TRUE(window_->TimeScanningProgress.isActive());
        if (c.stopFirst) window_->btnStopClick();
        // Only now may the worker send what ends the scan, so in the stopped round Stop comes
        // before any files.
        release = true;
        ASSERT_TRUE(waitFor([&] { return engine_.workerDone() && !window_->jobActive; }));
        ASSERT_TRUE(waitFor([&] { return !window_->TimeScanningProgress.isActive(); }));
        QObject::disconnect(seen);
        // Only a round whose files came without Stop has completed by the time the done message is
        // handled.
        if (c.files && !c.stopFirst) {
            EXPECT_EQ(statusAtDone, "Completed Scan...");
            EXPECT_TRUE(stopHiddenAtDone);
        }
        EXPECT_EQ(prompts_, c.boxes);
        // Whatever boxes came, each stood over the results heading.
        for (const std::string& heading : headingsAtPrompt_) EXPECT_EQ(heading, "Scan Results");
        EXPECT_TRUE(window_->btnStop->isHidden());
        EXPECT_TRUE(window_->RzBitBtn3->isEnabled());
        EXPECT_FALSE(window_->scanRunning);
        if (c.files && !c.stopFirst) {
            EXPECT_EQ(window_->lblStatus1->text(), "Completed Scan...");
        }
        if (!c.passEndMessage) {
            // Without the pass-end message the box waits for the job's end, so jobActive reads
            // false at every box.
            EXPECT_EQ(jobActiveAtPrompt_, std::vector<bool>(c.boxes.size(), false));
        }
        // Joined before the next round replaces the script and the locals it refers to.
        engine_.joinWorker();
    }
}

// How a scan's end reads by what the engine answered: a card of no file system names the scan that carves
// it (from the deleted-file scan the advanced scan's menu entry, from the quick scan the deep scan beside
// it); a scan that sent its results but could not read part of the drive lists them and says so; a drive
// that went away says only that.
TEST_F(WindowMessages, AScansEndSaysWhatItsAnswerMeans) {
    // Holds one answer: the scan kind, whether results are sent first, whether the drive is
    // reported gone, the result code and the boxes expected.
    struct Case {
        const char* name;
        ScanKind kind;
        bool results;
        bool disconnected;
        int result;
        std::vector<std::u16string> boxes;
    };
    const std::u16string noFileSystem = u"The scan could not run: no file system that Kelvane reads was found on this drive. ";
    const std::u16string readError =
        u"The scan did not complete: part of the drive could not be read (error 3). The files found in the rest are listed.";
    const Case cases[] = {
        {"deleted-file scan, no file system", ScanKindDeleted, false, false, kWrongFileSystem,
         {noFileSystem + u"\"RAW or Formatted File Search\" recovers the files of this drive."}},
        {"quick scan, no file system", ScanKindQuick, false, false, kWrongFileSystem,
         {noFileSystem + u"\"Deep Scan\" recovers the files of this drive."}},
        {"deep scan, wrong file system", ScanKindDeep, false, false, kWrongFileSystem,
         {u"The scan could not run: the drive could not be opened or read (error 4)."}},
        {"deleted-file scan, results and a read error", ScanKindDeleted, true, false, kReadError, {readError}},
        {"quick scan, results and a read error", ScanKindQuick, true, false, kReadError, {readError}},
        {"deep scan, results and a read error", ScanKindDeep, true, false, kReadError, {readError}},
        {"drive gone", ScanKindDeleted, true, true, kDeviceGone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.clear();
        window_->iFatNo = kFsFat32;
        runScan(c.kind, [&](Hwnd w) {
            sendMessage(w, WM_SCAN_RANGE, kRangeFat, 10);
            // Results go in the message each kind uses: found-file records for the deleted-file
            // scan, quick-scan entries for the quick scan and carved files for the deep scan.
            if (c.results && c.kind == ScanKindDeleted) {
                std::vector<FindFileStruct> files{fileNamed("a.txt")};
                sendMessage(w, WM_SCAN_RESULTS, files.size(), address(files.data()));
            } else if (c.results && c.kind == ScanKindQuick) {
                std::vector<QuickScanEntry> files(1);
                files[0].name = "a.txt";
                files[0].folderPath = "E:\\";
                sendMessage(w, WM_QUICK_RESULTS, files.size(), address(files.data()));
            } else if (c.results) {
                std::vector<CarvedFile> files(1);
                files[0].name = "E\\1.JPEG";
                sendMessage(w, WM_CARVE_RESULTS, files.size(), address(files.data()));
            }
            if (c.disconnected) sendMessage(w, WM_DRIVE_DISCONNECTED, 0, 0);
            // The deleted-file scan ends as a kJobScan job, the quick and deep scans as
            // kJobCarveOrQuick, each with the round's result code.
            sendMessage(w, WM_JOB_DONE, c.kind == ScanKindDeleted ? kJobScan : kJobCarveOrQuick, c.result);
        });
        ASSERT_TRUE(waitFor([&] { return !window_->jobActive && !window_->TimeScanningProgress.isActive(); }));
        EXPECT_EQ(prompts_, c.boxes);
        // A lost drive says only that, with no box, even though results came first.
        if (c.disconnected) {
            EXPECT_EQ(window_->lblStatus1->text(), "Drive is Disconnected...");
        } else if (c.results) {
            // The results sent before a read error stay listed.
            EXPECT_EQ(window_->lblFileFound->text(), "1");
        }
        // Joined before the next round, since the script refers to this round's case.
        engine_.joinWorker();
    }
}

TEST_F(WindowMessages, ANewScanStartsOnlyAfterThePreviousJobsDoneMessage) {
    std::atomic<bool> release{false};
    // The done handler writes a mark into the engine's call log, so its place among the scan calls
    // shows the order.
    QObject::connect(&window_->bridge(), &EngineBridge::jobDone, window_.get(), [&] { engine_.mark("done handled"); });
    engine_.script = [&](Hwnd w) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sendMessage(w, WM_JOB_DONE, kJobScan, 0);
    };
    window_->ScanType = ScanKindDeleted;
    window_->btnStartClick();   // start
    window_->btnStartClick();   // stop: the cancel is sent, the job still runs
    // The timer can fire only while this thread runs its event loop. Before the calls are read,
    // that happens only inside the third click's wait; without that wait the worker would never be
    // released.
    QTimer::singleShot(300, [&] { release = true; });
    // The second job gets no script.
    engine_.script = {};
    window_->btnStartClick();   // start again: waits for the first job's end
    const std::vector<std::string> calls = engine_.calls();
    std::vector<size_t> scans;
    // Starts past every index, so a missing mark fails the second comparison.
    size_t done = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "scanForDeletedFiles E") scans.push_back(i);
        if (calls[i] == "done handled") done = i;
    }
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_LT(scans[0], done);
    EXPECT_LT(done, scans[1]);
}

TEST_F(WindowMessages, PartitionsOfDisksNumberedTenAndAboveAreScannedWithTheirOwnNumberAndSectors) {
    // Sent from another thread, as the engine's workers send, while this thread handles the
    // message inside waitFor.
    std::thread sender([&] {
        // Disk 12 has two digits. The nested entry's path sits under the extended partition, and
        // sector numbers above 2^32 check that sectors are kept in full.
        std::vector<PartitionEntry> table{
            {"Physical Drives:\\PhysicalDrive12\\1-Partition(FAT32)", 2048, 8'000'000'000ULL},
            {"Physical Drives:\\PhysicalDrive12\\2-Partition(Extended)", 8'000'002'048ULL, 4096},
            {"Physical Drives:\\PhysicalDrive12\\2-Partition(Extended)\\1-Partition(NTFS)", 8'000'002'111ULL, 2000}};
        sendMessage(window_->hwnd(), WM_PARTITION_TABLE, table.size(), address(table.data()));
    });
    ASSERT_TRUE(waitFor([&] { return window_->LPhyList.size() == 3; }));
    sender.join();
    const auto found = window_->LVPartition->findItems("1-Partition(NTFS)", Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->parent()->text(0), "2-Partition(Extended)");
    // Selecting the nested partition makes the scan a partition scan of disk 12 from that
    // partition's own start sector.
    window_->ItemChanging(found[0]);
    EXPECT_EQ(window_->flagLogicalscan, 1);
    EXPECT_EQ(window_->selectedDiskNo, 12);
    EXPECT_EQ(window_->selStartSec, 8'000'002'111ULL);
    const auto first = window_->LVPartition->findItems("1-Partition(FAT32)", Qt::MatchRecursive);
    ASSERT_EQ(first.size(), 1);
    // The first partition's sector count, 8,000,000,000, becomes the scan's total.
    window_->ItemChanging(first[0]);
    EXPECT_EQ(window_->selTotSec, 8'000'000'000ULL);
    // No script: only the engine call that Start makes is checked.
    runScan(ScanKindDeep, {});
    // The call carries disk 12, the partition's sector count, its name and its start sector 2048.
    EXPECT_EQ(engine_.count("physicalDriveRecovery 12 512 8000000000 1-Partition(FAT32) 2048"), 1);
}

// Describes one pause round: the scan's flags set on the window, and the engine calls that Pause
// and Resume must make.
struct PauseCase {
    const char* name;
    int32_t flagLogicalscan;
    ScanKind kind;
    int32_t fsType;
    const char* pauseCall;
    const char* resumeCall;
};

// Reuses the message fixture's window and fake engine, one round per PauseCase.
class WindowPause : public WindowMessages, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(WindowPause, EveryKindOfScanIsHeldAndReleasedThroughItsOwnCall) {
    const PauseCase& c = GetParam();
    window_->flagLogicalscan = c.flagLogicalscan;
    // The kind goes into IsProcess; ScanType is left as construction set it.
    window_->IsProcess = c.kind;
    window_->iFatNo = c.fsType;
    // Cleared so the log holds only the two pause calls.
    engine_.clearCalls();
    window_->Pause();
    EXPECT_EQ(window_->m_iPauseFlag, 1);
    window_->Resume();
    EXPECT_EQ(window_->m_iPauseFlag, 0);
    // Pause and Resume each make one call, the same one, with the flag 1 then 0.
    EXPECT_EQ(engine_.calls(), (std::vector<std::string>{c.pauseCall, c.resumeCall}));
}

// A partition scan pauses through pausePhysicalEvent whatever its kind. A drive's quick and deep
// scans pause through pauseQuickScan. A deleted-file scan pauses through pauseEvent with fsType 3
// and through pauseQuickScan with fsType 4.
INSTANTIATE_TEST_SUITE_P(Kinds, WindowPause, ::testing::Values(
    PauseCase{"PartitionOrDisk", 1, ScanKindDeep, 0, "pausePhysicalEvent 1", "pausePhysicalEvent 0"},
    PauseCase{"QuickScan", 0, ScanKindQuick, 3, "pauseQuickScan E 1", "pauseQuickScan E 0"},
    PauseCase{"DeepScanOfADrive", 0, ScanKindDeep, 3, "pauseQuickScan E 1", "pauseQuickScan E 0"},
    PauseCase{"DeletedFilesOnFat", 0, ScanKindDeleted, 3, "pauseEvent E 0 0 1", "pauseEvent E 0 0 0"},
    PauseCase{"DeletedFilesOnNtfs", 0, ScanKindDeleted, 4, "pauseQuickScan E 1", "pauseQuickScan E 0"}),
    [](const ::testing::TestParamInfo<PauseCase>& param) { return std::string(param.param.name); });

TEST_F(WindowMessages, RemainingTimeFromTheStepsDoneAndTheSecondsCounted) {
    window_->m_dwTotalNoSec = 1000;
    window_->m_dwCurrentSec = 250;
    window_->m_dwTimeElapsed = 9;
    // The tick counts a second first, 9 to 10. 250 steps in 10 s is 25 per second, and the 750
    // steps left take 30 s, shown as 00:00:30.
    window_->timeProgressTimer();
    EXPECT_EQ(window_->Label3->text(), "Time Remaining: 00:00:30");
    // While paused, a tick leaves the elapsed seconds where they were.
    window_->m_iPauseFlag = 1;
    window_->timeProgressTimer();
    EXPECT_EQ(window_->m_dwTimeElapsed, 10u);  // paused: not counted
}

}  // namespace
}  // namespace kv::gui
