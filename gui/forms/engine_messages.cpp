// The handlers of the engine's window messages: found records, the progress range and steps, the end of a
// job, the running count, the disconnected drive and the carved names. The bridge has already copied every
// record, so nothing here reads the engine's memory.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "forms/main_window.h"
#include "kelvane/codes.h"
#include "forms/picture_button.h"
#include "platform/system.h"

namespace kv::gui {

// A found file sent on its own (a partition's files come this way): kept until the job ends.
void TfrmMain::WMCaptureMessage1(const FindFileStruct& record) {
    IsProcess = ScanKindDeleted;
    ScanType = ScanKindDeleted;
    LPoint.push_back(record);
}

void TfrmMain::WMCaptureMessage3(uint64_t total) {
    TotalSector = total;
    pProgressRecovery.setRange(total);
    if (ScanType == ScanKindWipe) pWipe.setRange(total);
    if (ScanType == ScanKindQuick || ScanType == ScanKindDeep) m_dwTotalNoSec = pProgressRecovery.maximum;
}

// A step's absolute position (the engine coalesces steps, so counting messages would lose some).
void TfrmMain::WMCaptureMessage4QuickStep(uint64_t step) {
    if (IsProcess != ScanKindQuick) return;
    Label4->clear();
    if (!timeProgress.isActive() && m_iPauseFlag == 0) timeProgress.start(1000);
    m_dwCurrentSec = step + 1;
    pProgressRecovery.setPosition(step);
    lblCurrentSector = std::to_string(pProgressRecovery.position);
    PercentCompleted = percentOf(step, TotalSector);
    lblPercentCompleted = percentText(PercentCompleted);
    StatusMemo->setText(QString("Scan Cluster No : %1").arg(step));
    if (pProgressRecovery.atEnd()) {
        tabListView->setEnabled(true);
        tabTreeView->setEnabled(true);
    }
}

void TfrmMain::WMCaptureMessage4Folder(const QString& filePath, const QString& fileName) {
    if (IsProcess == ScanKindQuick) {
        timeProgress.stop();
        Label4->setText(QString::fromStdString(folderLine(fileName.toStdString())));
    } else if (IsProcess == ScanKindDeleted) {
        Label4->clear();
        StatusMemo->setText(QString::fromStdString(folderLine(filePath.toStdString())));
    }
}

void TfrmMain::WMCaptureMessage4(uint64_t wParam, int64_t lParam) {
    const auto fsLine = [&](uint64_t type) {
        return qtext(tables_.g_DriveType, true) + QString::fromLatin1(fsTypeSuffix(static_cast<int>(type)).data());
    };
    switch (IsProcess) {
        case ScanKindQuick:
            Label4->clear();
            if (lParam == kProgressFsType) {
                scanFsType = static_cast<int>(wParam);
                lblStatus1->setText(fsLine(wParam));
            }
            else if (lParam != kProgressFolder) WMCaptureMessage4QuickStep(static_cast<uint64_t>(std::max<int64_t>(lParam, 0)));
            return;
        case ScanKindDeep:
            Label4->clear();
            if (lParam == kProgressFsType) {
                scanFsType = static_cast<int>(wParam);
                lblStatus1->setText(fsLine(wParam));
                return;
            }
            // A carving step carries its absolute position in wParam.
            pProgressRecovery.setPosition(wParam);
            m_dwCurrentSec = pProgressRecovery.position;
            lblCurrentSector = std::to_string(pProgressRecovery.position);
            PercentCompleted = percentOf(pProgressRecovery.position, TotalSector);
            lblPercentCompleted = percentText(PercentCompleted);
            if (pProgressRecovery.position % 50 == 0)
                StatusMemo->setText(qtext(tables_.g_ScanSectorNo, true) + ": " + QString::number(pProgressRecovery.position));
            if (pProgressRecovery.atEnd()) {
                tabListView->setEnabled(true);
                tabTreeView->setEnabled(true);
            }
            return;
        case ScanKindDeleted:
            Label4->clear();
            if (lParam == kProgressBootSector) {
                scanFsType = static_cast<int>(wParam);
                StatusMemo->setText("Read Boot Sector");
                lblStatus1->setText(fsLine(wParam));
            } else if (lParam == kProgressDirTable) {
                StatusMemo->setText("Begin Scan Directory Table");
            } else if (lParam == kProgressNtfsPassEnd) {
                NtfsScanFinished = true;
            } else if (lParam == 0) {
                // A step of the directory walk at its absolute position; when the steps outnumber the
                // range the count starts again from the range's start.
                const uint64_t span = pProgressRecovery.maximum;
                const uint64_t step = span > 1 && wParam > span ? (wParam - 1) % span + 1 : wParam;
                pProgressRecovery.setPosition(step);
                lblCurrentSector = std::to_string(pProgressRecovery.position);
                PercentCompleted = percentOf(pProgressRecovery.position, TotalSector);
                lblPercentCompleted = percentText(PercentCompleted);
                if (pProgressRecovery.atEnd()) {
                    tabListView->setEnabled(true);
                    tabTreeView->setEnabled(true);
                }
            }
            return;
        case ScanKindWipe:
            WipeProgress(lParam);
            return;
        default:
            return;
    }
}

void TfrmMain::WMCaptureMessage5(unsigned /*kind*/, int result) {
    jobActive = false;
    scanResultCode = result;
    if (wipeRunning) WipeEnded();
    // The next tick of the 100 ms timer completes the display.
    pProgressRecovery.position = pProgressRecovery.maximum;
    PercentCompleted = 100.0;
    lblPercentCompleted = percentText(100.0);
    timeProgress.stop();
    trace(":Before CancelEvent");
    engine_.cancelEvent();
    scanRunning = false;
    btnTools->setButtonEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{btnNext, btnBack, btnSave, pgDetail, tabListView, tabTreeView}) w->setEnabled(true);
    for (TEzRgnBtn* b : {btnLiveUpdate, btnHelp, btnExitProgram}) b->setButtonEnabled(true);
}

std::u16string TfrmMain::scanEndWarning() const {
    // A stopped scan and one whose drive went away say so themselves.
    if (scanResultCode == kOk || scanResultCode == kCancelled || scanDriveGone) return {};
    const auto withArgs = [&](const lang::LangTable& table, const QString& first, const QString& second = {}) {
        QString message = QString::fromStdU16String(lang::LocalizedMessageText(tables_, table));
        message.replace("%1", first).replace("%2", second);
        return message.toStdU16String();
    };
    // A scan that sent its results searched the drive, but its reads ended it before its end: what it found
    // is listed, and the page says that it did not complete.
    // A scan that read everything but found two records of some files that disagree lists them and says so.
    if (scanResultsCame && scanResultCode == kRecordsDisagree)
        return lang::LocalizedMessageText(tables_, tables_.g_ScanFoundRecordsThatDisagree);
    if (scanResultsCame) return withArgs(tables_.g_ScanEndedOnReadError, QString::number(scanResultCode));
    // The scan that carves the raw drive, and recovers the files of a drive whose file system cannot be read:
    // the quick scan is chosen beside it on its page, the deleted-file scan is left for the page it is on.
    const QString deepScan = ScanType == ScanKindQuick
                                 ? rbDeepScan->text().trimmed()
                                 : QString::fromStdU16String(lang::LocalizedMessageText(tables_, tables_.g_RAWorFormattedFileSearch));
    switch (scanResultCode) {
        case kPluginMissing:
            // No plug-in reads the drive's file system (exFAT): its deleted files cannot be listed, and the
            // deep scan, which carves the raw drive, recovers its files.
            if (ScanType == ScanKindQuick && scanFsType >= kFsFat12 && scanFsType <= kFsExfat)
                return withArgs(tables_.g_QuickScanCannotRead, QString::fromLatin1(fsTypeSuffix(scanFsType).data()).trimmed(),
                                deepScan);
            if (ScanType != ScanKindDeep && scanFsType >= kFsFat12 && scanFsType <= kFsExfat)
                return withArgs(tables_.g_DeletedFilesCannotBeListed,
                                QString::fromLatin1(fsTypeSuffix(scanFsType).data()).trimmed(), deepScan);
            return lang::LocalizedMessageText(tables_, tables_.g_ScanPartMissing);
        case kWrongFileSystem:
            // The drive was read, and holds no file system that a plug-in reads (zeros, random bytes, a boot
            // sector that lies): there is nothing to list, and the deep scan carves such a drive.
            if (ScanType != ScanKindDeep) return withArgs(tables_.g_NoFileSystemFound, deepScan);
            return withArgs(tables_.g_DriveCouldNotBeRead, QString::number(scanResultCode));
        case kSignatureDbInvalid:
            return lang::LocalizedMessageText(tables_, tables_.g_SignatureListMissing);
        default:
            return withArgs(tables_.g_DriveCouldNotBeRead, QString::number(scanResultCode));
    }
}

// The result arrays: the window keeps its own copies and both views show them.
void TfrmMain::WMCaptureMessage10(const std::vector<FindFileStruct>& records) {
    scanResultsCame = true;
    showResultSet(std::make_shared<const ResultSet>(ResultSet::fromDeleted(records, ScanRootText)));
    // The NTFS scan hands its files over once its pass has ended, and says so by no other message: unless the
    // user stopped it or its end is shown already, the page says that it completed and offers no Stop. The
    // box follows with the job's end, as for every scan, so that it never holds the job open.
    if (IsProcess == ScanKindDeleted && ScanType == ScanKindDeleted && iFatNo == kFsNtfs && m_iStopClicked != 1 &&
        !NtfsCompletionShown && TimeScanningProgress.isActive()) {
        lblStatus1->setText("Completed Scan...");
        for (QWidget* w : std::initializer_list<QWidget*>{btnStop, btnResume, btnPause}) w->setVisible(false);
        PercentCompleted = 100.0;
        lblPercentCompleted = percentText(100.0);
    }
}

void TfrmMain::WMCaptureMessage11(const std::vector<CarvedFile>& records) {
    scanResultsCame = true;
    showResultSet(std::make_shared<const ResultSet>(ResultSet::fromCarved(records, ScanRootText)));
}

void TfrmMain::WMCaptureMessage17(const std::vector<QuickScanEntry>& records) {
    scanResultsCame = true;
    showResultSet(std::make_shared<const ResultSet>(ResultSet::fromQuick(records, ScanRootText)));
    ScanType = ScanKindQuick;
}

void TfrmMain::WMCaptureMessage12(uint64_t count) {
    lblFileFound->setText(QString::number(count));
    Label2->setText(qtext(tables_.g_FilesFound, true) + " " + QString::number(count));
}

void TfrmMain::WMCaptureMessage13() {
    if (IsProcess != ScanKindWipe) {
        scanResultsCame = true;  // the scan ran; its drive went away, which this message says
        scanDriveGone = true;
        showResultSet(nullptr);
        tabListView->setEnabled(true);
        tabTreeView->setEnabled(true);
        timeProgress.stop();
        TimeScanningProgress.stop();
        lblStatus1->setText("Drive is Disconnected...");
        for (QWidget* w : std::initializer_list<QWidget*>{btnStop, btnResume, btnPause}) w->setVisible(false);
        lblFileFound->setText("0");
        return;
    }
    WipeDisconnected();
}

void TfrmMain::WMCaptureMessage15(const QString& name) { Label4->setText("Found : " + name + " File"); }

}  // namespace kv::gui
