// The scan wizard's navigation, the start, stop, pause and resume of every kind of scan, and the two timers
// that turn the engine's progress into the bar, the remaining time and the end of the scan.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include "forms/main_window.h"
#include "forms/save_folder.h"
#include "forms/picture_button.h"
#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/system.h"

namespace kv::gui {

void TfrmMain::btnScanClick() {
    m_iStopClicked = 0;
    pgMain->setCurrentWidget(tabRecovery);
    ScanType = ScanKindDeleted;
    NormalScanMode = 1;
    trace(":Normal Scan");
    LVDrives->setVisible(true);
    LVPartition->setVisible(false);
    grpTabSequence->setVisible(false);
    FillDriveList();
    LVDrives->headerItem()->setText(0, qtext(tables_.g_ReadyDriveForScanning, true));
}

void TfrmMain::btnAdvanceScanClick() {
    engine_.freeMemory();
    showResultSet(nullptr);
    pgMain->setCurrentWidget(tabRecovery);
    ScanType = ScanKindDeep;
    LVDrives->setVisible(false);
    LVPartition->setVisible(true);
    grpTabSequence->setVisible(true);
    if (NormalScanMode == 1) FillDriveList();
    NormalScanMode = 0;
    LVPartition->setCurrentItem(nullptr);
    LVPartition->setCurrentItem(LVPartition->topLevelItem(0));
    trace(":Advance Scan");
    setLogicalCaptions();
    clearMediaValues(1, 10);
    btnNext->setEnabled(false);
}

void TfrmMain::btnNextClick() {
    QWidget* page = pgRecovery->currentWidget();
    if (page == tabSelectDrive) {
        if (flagLogicalscan != 1 && (ScanType == ScanKindDeep || ScanType == ScanKindQuick)) {
            if (rbQuickScan->isChecked()) ScanType = ScanKindQuick;
            else if (rbDeepScan->isChecked()) ScanType = ScanKindDeep;
        }
        if (ScanType != ScanKindDeleted && flagLogicalscan == 1) ScanType = ScanKindDeep;  // a disk is carved
        if (ScanType == ScanKindDeleted && mediaValue[6]->text() == "-") {
            prompt(tables_.g_SelectedMediaisCorrupted, platform::kMbOk | platform::kMbIconWarning);
            return;
        }
        pgRecovery->setCurrentWidget(tabSelectSaveFolder);
        btnBack->setEnabled(true);
        btnBack->setText(qtext(tables_.g_Back, true));
        btnBack->setToolTip(qtext(tables_.g_Back, true));
        return;
    }
    if (page == tabSelectSaveFolder) {
        chkSelectAll->setEnabled(false);
        // Nothing is made on the drive being recovered before the user has said Yes to writing there: a folder
        // made there now would take the place of the very files the scan is to find.
        const std::string folder = txtSaveFolder->text().toStdString();
        switch (checkSaveFolderPath(folder)) {
            case SaveFolderCheck::Declined:
            case SaveFolderCheck::Ok:
                break;
            case SaveFolderCheck::Empty:
                prompt(tables_.g_Pleaseselect, platform::kMbOk | platform::kMbIconWarning);
                return;
            case SaveFolderCheck::Invalid:
                prompt(tables_.g_Pleaseentervalidpath, platform::kMbOk);
                return;
        }
        askWriteIntoFolder(folder, [this, folder](bool mayWrite) {
            if (mayWrite) nextFromSaveFolder(folder);
        });
        return;
    }
    // The progress page: Next reads "Home".
    if (scanRunning) {
        btnStartClick();
        lblPercentCompleted = "0";
        lblCurrentSector = "0";
        lblFileFound->setText("-");
        lblCompletedSave->setText("-");
        lblFailedSave->setText("-");
    }
    pgRecovery->setCurrentWidget(tabSelectDrive);
    pgMain->setCurrentWidget(tabMenu);
    lblRunningOn->clear();
    btnNext->setText(qtext(tables_.g_Next, true));
    btnNext->setToolTip(qtext(tables_.g_Next, true));
    btnBack->setText(qtext(tables_.g_Home, true));
    btnBack->setToolTip(qtext(tables_.g_Home, true));
    btnExitProgram->setButtonEnabled(true);
}

// Next on the save-folder page, once the folder may be written to: a missing folder's parents are made and
// the scan starts.
void TfrmMain::nextFromSaveFolder(const std::string& folder) {
    if (prepareSaveFolder(folder) == SaveFolderCheck::Invalid) {
        prompt(tables_.g_Pleaseentervalidpath, platform::kMbOk);
        return;
    }
    pgRecovery->setCurrentWidget(tabRecoverProgress);
    btnNext->setText(qtext(tables_.g_Home, true));
    btnNext->setEnabled(false);
    btnNext->setToolTip(qtext(tables_.g_Home, true));
    btnStartClick();
    pgDetail->setCurrentWidget(tabStatus);
}

void TfrmMain::btnBackClick() {
    QWidget* page = pgRecovery->currentWidget();
    if (page == tabRecoverProgress) {
        pgRecovery->setCurrentWidget(tabSelectSaveFolder);
        btnNext->setEnabled(true);
        btnNext->setText(qtext(tables_.g_Next, true));
        btnNext->setToolTip(qtext(tables_.g_Next, true));
        btnOpenRecoveredFolder->setEnabled(false);
        lblFileFound->setText("-");
        lblCompletedSave->setText("-");
        lblFailedSave->setText("-");
        pProgressRecovery.position = 0;
        chkSelectAll->setChecked(false);
        txtSaveFolder->selectAll();
        txtSaveFolder->setFocus();
    } else if (page == tabSelectSaveFolder) {
        pgRecovery->setCurrentWidget(tabSelectDrive);
        lblRunningOn->clear();
        btnBack->setText(qtext(tables_.g_Home, true));
        btnBack->setToolTip(qtext(tables_.g_Home, true));
        const bool normal = NormalScanMode == 1;
        LVDrives->setVisible(normal);
        LVPartition->setVisible(!normal);
    } else {
        pgMain->setCurrentWidget(tabMenu);
    }
}

void TfrmMain::clearResultViews() {
    showResultSet(nullptr);
    LPoint.clear();
}

void TfrmMain::btnStartClick() {
    trace(":Enter to Start Button");
    m_dwTimeElapsed = 0;
    if (!scanRunning) {
        chkSelectAll->setChecked(false);
        tabListView->setEnabled(false);
        tabTreeView->setEnabled(false);
        trace(":Caption = Start");
        pgResults->setCurrentWidget(tabTreeView);
        for (QWidget* w : std::initializer_list<QWidget*>{btnNext, btnBack, btnSave, btnOpenRecoveredFolder}) w->setEnabled(false);
        btnTools->setButtonEnabled(false);
        lblFileFound->setText("-");
        lblCompletedSave->setText("-");
        lblFailedSave->setText("-");
        pProgressRecovery = ProgressGauge{};
        scanRunning = true;
        RzLabel36->setText(qtext(tables_.g_Scanning, true));

        // The job that may still run is told to stop, and the new one starts only after its done
        // message: the engine's arrays and the window's views belong to one job at a time.
        trace(":Before CancelEvent");
        engine_.cancelEvent();
        waitForJobEnd(3000);
        engine_.freeMemory();

        clearResultViews();
        pgDetail->setCurrentWidget(tabStatus);
        lblPercentCompleted = "0";
        lblCurrentSector = "0";
        PercentCompleted = 0;
        ScanningProgress->setValue(0);
        btnLiveUpdate->setButtonEnabled(false);
        btnHelp->setButtonEnabled(false);
        btnExitProgram->setButtonEnabled(false);
        trace(":CLEAR All Label before scanning");
        if (ScanType == ScanKindDeleted) {
            trace(":SCAN TYPE = SCAN_NORMAL");
            IsProcess = ScanKindDeleted;
        } else if (ScanType == ScanKindDeep) {
            trace(":SCAN TYPE = SCAN_SECTOR");
            IsProcess = ScanKindDeep;
        } else if (ScanType == ScanKindQuick) {
            trace(":SCAN TYPE = SCAN_QUICK");
            IsProcess = ScanKindQuick;
        }
        TimeScanningProgress.start(100);
        m_iMessageDis = 0;
        RzBitBtn3->setEnabled(false);
        engine_.freeNtfsMemory();
        engine_.freeQuickMemory();

        Label2->setText(qtext(tables_.g_FilesFound, true) + "0");
        for (QWidget* w : std::initializer_list<QWidget*>{Label2, lblStatus1, ScanningProgress, btnStop, btnPause, StatusMemo, Label4})
            w->setVisible(true);
        for (QWidget* w : std::initializer_list<QWidget*>{btnResume, RzLabel12, RzLabel13, RzLabel14, lblFileFound, lblFailedSave, lblCompletedSave, Label3})
            w->setVisible(false);
        btnStop->setEnabled(true);
        NtfsScanFinished = false;
        scanResultCode = 0;
        scanResultsCame = false;
        scanDriveGone = false;
        scanFsType = iFatNo;
        Label4->clear();
        StatusMemo->clear();
        lblStatus1->clear();
        jobActive = true;
        if (IsProcess == ScanKindQuick) {
            StatusMemo->setText("Scan Cluster No : 100");
            ScanSector();
        } else if (IsProcess == ScanKindDeep) {
            ScanSector();
        } else {
            ScanFile();
        }
        return;
    }
    // Stop.
    engine_.freeMemory();
    chkSelectAll->setChecked(false);
    tabListView->setEnabled(true);
    tabTreeView->setEnabled(true);
    trace(":CAPTION = STOP");
    timeProgress.stop();
    trace(":Before CancelEvent");
    engine_.cancelEvent();
    scanRunning = false;
    for (QWidget* w : std::initializer_list<QWidget*>{btnNext, btnBack, btnSave, pgDetail}) w->setEnabled(true);
    btnTools->setButtonEnabled(true);
    btnLiveUpdate->setButtonEnabled(true);
    btnHelp->setButtonEnabled(true);
    btnExitProgram->setButtonEnabled(true);
    lblStatus1->clear();
}

void TfrmMain::ScanFile() {
    ScanRootText = DriveName;
    engine_.scanForDeletedFiles(hwnd(), driveLetter());
}

void TfrmMain::ScanSector() {
    m_dwTimeElapsed = 0;
    m_dwCurrentSec = 0;
    m_iPauseFlag = 0;
    if (flagLogicalscan == 1) {
        timeProgress.start(1000);
        ScanRootText = selectedpartition;
        m_dwTotalNoSec = selTotSec;
        engine_.physicalDriveRecovery(selectedDiskNo, kRawSectorSize, selTotSec, hwnd(), selectedpartition.c_str(),
                                      selStartSec);
        return;
    }
    ScanRootText = DriveName;
    if (ScanType == ScanKindDeep) {
        timeProgress.start(1000);
        engine_.scanSector(driveLetter(), hwnd());
    } else if (ScanType == ScanKindQuick) {
        timeProgress.start(1000);
        engine_.quickScan(driveLetter(), hwnd());
    }
}

void TfrmMain::setStatusLabelsAfterScan() {
    TimeScanningProgress.stop();
    // The page no longer scans: it shows what the scan found.
    RzLabel36->setText(qtext(tables_.g_ScanResults, true));
    for (QWidget* w : std::initializer_list<QWidget*>{RzLabel12, RzLabel13, RzLabel14, lblFileFound, lblFailedSave, lblCompletedSave})
        w->setVisible(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblStatus1, ScanningProgress, btnStop, btnResume, btnPause, StatusMemo, Label2, Label3, Label4})
        w->setVisible(false);
    RzBitBtn3->setEnabled(true);
}

void TfrmMain::btnStopClick() {
    if (ScanType == ScanKindDeleted) {
        scanRunning = true;  // a done message that already came still leaves the stop to run
        m_iStopClicked = 1;
        btnStartClick();
    } else if (ScanType == ScanKindDeep) {
        scanRunning = true;
        btnStartClick();
    } else if (ScanType == ScanKindQuick) {
        // The quick scan stops through its run state; the done message ends the display.
        timeProgress.stop();
        engine_.pauseQuickScan(driveLetter(), 2);
    }
    setStatusLabelsAfterScan();
    if (lblFileFound->text() == "-") lblFileFound->setText(QString::number(resultCount()));
}

void TfrmMain::btnPauseClick() {
    btnResume->setVisible(true);
    btnPause->setVisible(false);
    btnStop->setEnabled(false);
    TimeScanningProgress.stop();
    Pause();
}

void TfrmMain::btnResumeClick() {
    btnResume->setVisible(false);
    btnPause->setVisible(true);
    btnStop->setEnabled(true);
    TimeScanningProgress.start(100);
    Resume();
}

namespace {

// One engine call for the running kind of scan: p 1 holds, 0 lets it run again.
void pauseCall(EngineApi& engine, const TfrmMain& w, char letter, int p) {
    if (w.flagLogicalscan == 1) {
        engine.pausePhysicalEvent(p);
    } else if (w.IsProcess == ScanKindQuick || w.IsProcess == ScanKindDeep || (w.IsProcess == ScanKindDeleted && w.iFatNo == 4)) {
        engine.pauseQuickScan(letter, p);
    } else if (w.IsProcess == ScanKindDeleted) {
        engine.pauseEvent(letter, 0, 0, p);
    }
}

}  // namespace

void TfrmMain::Pause() {
    m_iPauseFlag = 1;
    if (flagLogicalscan != 1 && IsProcess == ScanKindQuick) timeProgress.stop();
    pauseCall(engine_, *this, driveLetter(), 1);
}

void TfrmMain::Resume() {
    m_iPauseFlag = 0;
    if (flagLogicalscan != 1 && IsProcess == ScanKindQuick) timeProgress.start(1000);
    pauseCall(engine_, *this, driveLetter(), 0);
}

void TfrmMain::showScanEnd() {
    tabListView->setEnabled(true);
    tabTreeView->setEnabled(true);
    timeProgress.stop();
    TimeScanningProgress.stop();
    const std::u16string notRun = scanEndWarning();
    lblStatus1->setText(notRun.empty() ? QString("Completed Scan...") : QString::fromStdU16String(notRun));
    for (QWidget* w : std::initializer_list<QWidget*>{btnStop, btnResume, btnPause}) w->setVisible(false);
    if (ScanType != ScanKindDeleted) Label3->setVisible(false);
    lblFileFound->setText(QString::number(resultCount()));
    if (m_iMessageDis == 0) {
        m_iMessageDis = 1;
        // A scan that could not run, or whose reads ended it early, says so, never that it completed.
        if (!notRun.empty()) {
            if (prompt_) prompt_(notRun, platform::kMbOk | platform::kMbIconWarning);
        } else {
            prompt(tables_.g_ScanCompleted, platform::kMbOk);
        }
    }
}

void TfrmMain::TimeScanningProgressTimer() {
    const int percent = barPercent(PercentCompleted);
    NtfsCompletionShown = false;
    ScanningProgress->setValue(percent);
    if (percent < 100) return;
    // The steps of an NTFS deleted-file scan may fill the bar before its pass has ended: while its job runs,
    // the display waits for the pass end. Its files come at that end, and the job's done message right after
    // them completes the display; a job that ended without them could not run, and its page says why.
    if (ScanType == ScanKindDeleted && iFatNo == kFsNtfs && !NtfsScanFinished && jobActive) return;
    NtfsCompletionShown = ScanType == ScanKindDeleted && iFatNo == kFsNtfs;
    scanRunning = false;
    // The page shows the scan's results before the box that says the scan has completed.
    setStatusLabelsAfterScan();
    if (ScanType == ScanKindDeleted || ScanType == ScanKindDeep || ScanType == ScanKindQuick) showScanEnd();
}

void TfrmMain::timeProgressTimer() {
    if (m_iPauseFlag == 1 || m_dwCurrentSec == 0) return;
    ++m_dwTimeElapsed;
    const uint64_t left = remainingSeconds(m_dwTotalNoSec, m_dwCurrentSec, m_dwTimeElapsed);
    Label3->setText(qtext(tables_.g_TimeRemaining, true) + " " + QString::fromStdString(clockText(left)));
    Label3->setVisible(true);
}

}  // namespace kv::gui
