// TfrmMain: the main window. A menu page, the scan wizard (drive, save options, scanning) with the scan's
// progress and the found files, and the tools page; it drives the engine through EngineApi and follows
// its jobs through the window messages that EngineBridge turns into signals.
//
// The state that hidden controls once carried (running or idle, the gauge, the last percentage) lives in
// plain members that tests read.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/engine_api.h"
#include "bridge/engine_bridge.h"
#include "forms/dialog_runner.h"
#include "forms/drive_check.h"
#include "forms/drive_names.h"
#include "forms/drive_reader.h"
#include "forms/scan_math.h"
#include "forms/settings_file.h"
#include "kelvane/records.h"
#include "lang/captions.h"
#include "lang/language.h"
#include "models/result_set.h"
#include "platform/drive_guard.h"
#include "platform/drive_holds.h"
#include "platform/system.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QModelIndex;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace kv::gui {

class TEzRgnBtn;
class ResultListModel;
class ResultTreeModel;
class SaveJob;
struct SaveSource;

// Kinds of scan (ScanType and IsProcess).
enum ScanKind : int32_t { ScanKindDeleted = 0, ScanKindDeep = 1, ScanKindWipe = 4, ScanKindQuick = 5 };

// A physical disk as the drive page lists it. Sizes are 64-bit; the number is the disk's own, 10 and
// above included. Until the disk's reading arrives it holds what needs no read: its name, kind and device.
struct PhysicalDrives {
    std::string caption;        // "PhysicalDrive" and the number
    int number = 0;
    platform::DeviceEntry entry;  // the device or image behind the disk
    uint64_t Cylinders = 0;
    uint32_t MediaType = 0;     // 11 removable, 12 fixed
    uint32_t TracksPerCylinder = 0;
    uint32_t SectorsPerTrack = 0;
    uint32_t BytesPerSector = 512;
    uint64_t TotalSector = 0;
    bool needsRights = false;   // could not be opened for lack of rights, and no udisks2 to ask
    bool layoutRead = false;    // its geometry and partition table have been read
    DriveNaming naming;         // the name, device and rights as the lists show them
};

// A listed logical drive.
struct LogicalDrive {
    char letter = 0;
    platform::DeviceEntry entry;  // the device or image behind the letter, its size and kind
    DriveNaming naming;           // the caption, device and rights as the lists show them
};

// What the drive rule answered of a drive of the tools page, asked off the window's thread: what the wipe and
// the format decide on, in the order they decide.
struct CleanVerdict {
    std::string path;                 // the drive's device or image; empty: the letter names no drive
    platform::FolderHolding holds{platform::Holds::No, {}};  // the system, the program or the save folder on it
    platform::WipePlan plan;          // how it may be wiped
    platform::DriveUse use;           // who uses it (asked for the format only)
    bool readable = false;            // its medium opens and has a size (asked for the wipe only)
};

// Where the window's settings and language come from; tests give their own.
struct MainWindowOptions {
    std::string settingsPath;      // the .INI file; empty: beside the program, then $XDG_CONFIG_HOME/kelvane
    lang::LocaleNames locale;      // empty names: the process's environment
    bool useEnvironmentLocale = true;
    DriveReader::Read readDrive = gui::readDrive;  // what is read of a listed drive, on a thread of its own
    DriveReader::Read readDisk = gui::readDisk;    // what is read of a listed disk (by its name), likewise
    // where the drive-holds-folder rule reads the mount table and sysfs: the process's, unless given
    platform::SystemRoots systemRoots = platform::systemRoots();
};

class TfrmMain : public QWidget, public lang::CaptionTarget {
    Q_OBJECT
public:
    TfrmMain(EngineApi& engine, lang::PromptService prompt, MainWindowOptions options = {});
    ~TfrmMain() override;

    // ---- CaptionTarget ----
    void setCaption(std::string_view control, const std::u16string& text) override;
    void setHint(std::string_view control, const std::u16string& text) override;
    void setShowHint(std::string_view control, bool show) override;
    void setColumnCaption(std::string_view control, int column, const std::u16string& text) override;
    void setFontCharset(std::string_view control, int32_t charset) override;
    void setHintWindowClass(lang::HintWindowClass cls) override;

    // ---- start-up, menu, exit ----
    void InitMainWindow();
    void SpecificationDescriptions();
    void LoadIni();
    void btnScanClick();
    void btnAdvanceScanClick();
    void btnToolsClick();
    void btnExitClick();
    void btnHomeFromToolClick();
    // Help: the help page beside the program (html/index.html) in the desktop's web browser; a page that
    // is missing or that no browser could show is reported.
    void Help1Click();
    static std::string helpPagePath();
    // The two ways a page or folder is shown on the desktop, tried in this order: the desktop's own
    // handler, then xdg-open, which asks the desktop's settings. Each answers whether it could start the
    // program that shows it; tests give their own.
    std::function<bool(const std::string& path)> startDesktopHandler;
    std::function<bool(const std::string& path)> startXdgOpen;
    // The save-folder picker; the folder chosen (also written into txtSaveFolder), empty for Cancel.
    std::string RzBitBtn1Click();

    // ---- drive page ----
    void EnumPhysicalDrives();
    void FillDriveList();
    void FillLogicalDriveTree();
    bool GetDriveInfo(const LogicalDrive& drive);
    void btnRefreshDriveClick();
    void LVDrivesSelectItem();
    void ItemChanging(QTreeWidgetItem* node);

    // ---- wizard and scan control ----
    void btnNextClick();
    void btnBackClick();
    void btnStartClick();
    void ScanFile();
    void ScanSector();
    void btnStopClick();
    void btnPauseClick();
    void btnResumeClick();
    void Pause();
    void Resume();
    void TimeScanningProgressTimer();
    void timeProgressTimer();

    // ---- engine messages ----
    void WMCaptureMessage1(const FindFileStruct& record);
    void WMCaptureMessage3(uint64_t total);
    void WMCaptureMessage4(uint64_t wParam, int64_t lParam);
    void WMCaptureMessage4Folder(const QString& filePath, const QString& fileName);
    void WMCaptureMessage4QuickStep(uint64_t step);
    void WMCaptureMessage5(unsigned kind, int result);
    void WMCaptureMessage10(const std::vector<FindFileStruct>& results);
    void WMCaptureMessage11(const std::vector<CarvedFile>& results);
    void WMCaptureMessage12(uint64_t count);
    void WMCaptureMessage13();
    void WMCaptureMessage14(const std::vector<PartitionEntry>& entries);
    void WMCaptureMessage15(const QString& name);
    void WMCaptureMessage17(const std::vector<QuickScanEntry>& results);

    // ---- result views, details, hex dump and saving ----
    void showResultSet(std::shared_ptr<const ResultSet> results);
    void chkSelectAllClick();
    void pgRecoveredViewTabClick();
    void Changing(const QModelIndex& index);          // a row of the list became current
    void TreeNodeChanged(const QModelIndex& index);   // a node of the tree became current
    void ShowItemDetails(size_t item);
    void HexDump(const std::string& path);
    void btnSaveClick();
    void btnCancel1Click();
    // Browse: the folder the save writes into, in the desktop's file manager; when none could be started
    // the message names the folder.
    void btnOpenRecoveredFolderClick();
    // What the save would copy now: the checked items of the page shown, each once.
    std::vector<size_t> checkedItems() const;
    // The save's source (the scanned volume) for the results shown.
    SaveSource saveSource() const;
    // Where item `item` goes below the save folder `saveFolder` (its real path), with `name` in place of
    // the item's own when not empty.
    std::string targetFor(size_t item, const std::string& saveFolder, const std::string& name = {}) const;
    SaveJob& saveJob() { return *saveJob_; }
    // The one question of a save whose targets are partly taken already, for all of them at once: replace
    // them, save under the next free names ("name (2).ext"), skip them, or save nothing. Tests answer it.
    enum class TakenAnswer { ReplaceAll, RenameAll, SkipAll, Cancel };
    std::function<TakenAnswer(int taken)> askTakenTargets;
    // The message that ends a save that ran through: all saved, some failed (how many), or none saved.
    void showSaveReport(int saved, int failed);
    // The preview and the details follow the selection of the result view in front; with nothing
    // selected there they show nothing.
    void followFrontSelection();

    // ---- tools page (tools_page.cpp) ----
    void btnRefreshCleanDriveClick();
    void btnFormatDriveClick();
    void btnWipeDriveClick();
    void chkSecureDeleteClick();
    void changeValue();
    void btnPassValueClick();
    void TimeWaitForFormatTimer();
    void FormatDriveAfterWipe();
    static int IndexOfDrive(char cDrive);  // 1..26 for A..Z in any case, -1 otherwise
    // The format dialog: the confirmation the engine's format asks; true with the user's choices written
    // into the request, false for Cancel or a drive that is never formatted.
    bool FormatDialog(platform::FormatRequest& request);
    void WipeProgress(int64_t step);  // a wipe step (WM_SCAN_PROGRESS while IsProcess is 4)
    void WipeEnded();                 // the wipe job's done message
    void WipeDisconnected();          // the wiped drive went away
    // While the drive rule is asked off the window's thread (a wipe's or format's check, the save's), the page
    // shows it: a wait cursor, its buttons that would start another check disabled, and a line that says so.
    // Leaving the page or closing the window drops the check's answer.
    bool driveChecking() const { return driveCheck_->running(); }
    bool formatting() const { return formatting_; }  // from the Format click's check to the outcome
    uint64_t driveChecksStarted() const { return driveCheck_->started(); }
    QLabel* lbDriveCheck = nullptr;   // the tools page's line
    QLabel* lblDriveCheck = nullptr;  // the wizard's line, beside Back and Next

    // ---- search (search_dialog.cpp, search_page.cpp) ----
    void RzBitBtn3Click();  // opens the search dialog
    // Saves the given items as the Save button saves the checked ones; false when nothing was started
    // (nothing to save, no room, or the user declined).
    // The save folder's check against the drive being recovered runs off the window's thread: true means the
    // save is under way (checking or saving); when it is then not started after all (the user declined),
    // `notStarted` is called.
    bool saveItems(const std::vector<size_t>& items, std::function<void()> notStarted = {});
    const lang::PromptService& promptService() const { return prompt_; }
    class TfrmSearch* frmSearch = nullptr;

    // ---- picture preview (preview_page.cpp) ----
    void WMCaptureMessage18(const PreviewResult& info);  // the photo details of a raw preview
    enum class PreviewPicture { Preparing, NotAvailable, Shown };
    PreviewPicture previewPicture = PreviewPicture::Preparing;  // what imgPreview shows
    int32_t PreviewFailed = 0;   // 1: the selected item's picture could not be shown
    void fitPreview();           // the shown picture scaled into imgPreview
    std::string g_hexFileName;   // the file the preview showed
    QWidget* tabPreview = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblPreviewName = nullptr;
    QLabel* labelwidth = nullptr;
    QLabel* labelheight = nullptr;
    QLabel* labelmake = nullptr;
    QLabel* labelmodel = nullptr;
    QLabel* labeltime = nullptr;
    QLabel* VWidth = nullptr;
    QLabel* VHeight = nullptr;
    QLabel* VMake = nullptr;
    QLabel* VModel = nullptr;
    QLabel* VTime = nullptr;

    EngineBridge& bridge() { return *bridge_; }
    const lang::TLangTables& tables() const { return tables_; }
    Hwnd hwnd() const { return bridge_->hwnd(); }

    // ---- state (members as the window names them) ----
    std::string CurrentSelectedDrive;  // the drive's root text, "E:\"; its first character is the letter
    std::string DriveName;
    int32_t IsProcess = 0;
    int32_t ScanType = ScanKindDeleted;
    int32_t iFatNo = 0;
    int32_t flagLogicalscan = 0;
    std::string selectedpartition;
    int32_t selectedDiskNo = 0;
    uint64_t selStartSec = 0;
    uint64_t selTotSec = 0;
    int32_t m_iStopClicked = 0;
    uint64_t m_dwTotalNoSec = 0;
    uint64_t m_dwCurrentSec = 0;
    uint64_t m_dwTimeElapsed = 0;
    int32_t m_iPauseFlag = 0;
    int32_t m_iMessageDis = 0;
    uint64_t TotalSector = 0;
    double PercentCompleted = 0.0;
    int32_t NormalScanMode = 0;
    std::string ScanRootText;
    bool NtfsScanFinished = false;
    bool NtfsCompletionShown = false;
    std::vector<LogicalDrive> logicaldrives;
    std::vector<PhysicalDrives> PhyDrives;
    std::vector<PartitionEntry> LPhyList;   // copies of the engine's partition entries
    SaveSettings settings;

    // Scan state of the hidden panel: btnStart's caption, the gauges and the texts the timers read.
    bool scanRunning = false;         // btnStart reads "Stop"
    bool jobActive = false;           // a job was started and its done message has not come yet
    // How the scan ended: its result code from the done message, whether it sent results (or its drive went
    // away), whether its drive went away, and the file system it found (the drive page's until the engine
    // names it).
    int scanResultCode = 0;
    bool scanResultsCame = false;
    bool scanDriveGone = false;
    int scanFsType = 0;
    ProgressGauge pProgressRecovery;
    ProgressGauge pWipe;
    std::string lblCurrentSector = "0";
    std::string lblPercentCompleted = "0";

    // The results the window owns: found records arrive as copies.
    std::vector<FindFileStruct> LPoint;
    std::shared_ptr<const ResultSet> shownResults;  // what the result views show
    bool TreeAllSelected = false;
    bool ListAllSelected = false;
    bool SelectAllSuppressed = false;
    int32_t m_iSaveProgress = 0;                // 1 while a save runs
    int32_t SaveIndex = -1;                     // the item whose details are shown

    // ---- controls (object names as the window names them) ----
    QStackedWidget* pgMain = nullptr;
    QWidget* tabMenu = nullptr;
    QWidget* tabRecovery = nullptr;
    QWidget* tabTools = nullptr;
    QStackedWidget* pgRecovery = nullptr;
    QWidget* tabSelectDrive = nullptr;
    QWidget* tabSelectSaveFolder = nullptr;
    QWidget* tabRecoverProgress = nullptr;
    QLabel* RzLabel36 = nullptr;   // the results page's heading: scanning, then the scan's results
    TEzRgnBtn* btnScan = nullptr;
    TEzRgnBtn* btnAdvanceScan = nullptr;
    TEzRgnBtn* btnTools = nullptr;
    TEzRgnBtn* EzRgnBtn2 = nullptr;
    TEzRgnBtn* btnExit = nullptr;
    TEzRgnBtn* btnExitProgram = nullptr;
    TEzRgnBtn* btnHelp = nullptr;
    TEzRgnBtn* btnLiveUpdate = nullptr;
    QLabel* lblDescriptions = nullptr;
    QLabel* lblRunningOn = nullptr;
    QPlainTextEdit* mmoStatus = nullptr;
    QTreeWidget* LVDrives = nullptr;
    QTreeWidget* LVPartition = nullptr;
    QPushButton* btnRefreshDrive = nullptr;
    QGroupBox* grpTabSequence = nullptr;
    QRadioButton* rbQuickScan = nullptr;
    QRadioButton* rbDeepScan = nullptr;
    std::array<QLabel*, 11> mediaCaption{};   // RzLabel6, RzLabel7, RzLabel3 ...
    std::array<QLabel*, 11> mediaValue{};     // lblStatus, lblMedia, lblVolName ...
    QLabel* lblDeviceCaption = nullptr;       // the device or image behind the selection, below row 2
    QLabel* lblDevice = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QLineEdit* txtSaveFolder = nullptr;
    QToolButton* btnSelectFolder = nullptr;
    QLineEdit* txtPrefix = nullptr;
    QCheckBox* ckbFilter = nullptr;
    QListWidget* cklFileFilter = nullptr;
    QTabWidget* pgDetail = nullptr;
    QWidget* tabStatus = nullptr;
    QLabel* lblStatus1 = nullptr;
    QProgressBar* ScanningProgress = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* StatusMemo = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnResume = nullptr;
    QLabel* RzLabel12 = nullptr;
    QLabel* RzLabel13 = nullptr;
    QLabel* RzLabel14 = nullptr;
    QLabel* lblFileFound = nullptr;
    QLabel* lblCompletedSave = nullptr;
    QLabel* lblFailedSave = nullptr;
    QTabWidget* pgResults = nullptr;
    QWidget* tabTreeView = nullptr;
    QWidget* tabListView = nullptr;
    QTreeView* chkRecoveredTree = nullptr;
    QListView* chkLstRecoveredFile = nullptr;
    ResultTreeModel* treeModel = nullptr;
    ResultListModel* listModel = nullptr;
    QProgressBar* RzProgressBar2 = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* tabDetail = nullptr;
    QWidget* tabHex = nullptr;
    QWidget* tabAscPreview = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblLocation = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblRecoverable = nullptr;
    QTableWidget* ListView1 = nullptr;
    QPlainTextEdit* mmoAscii = nullptr;
    QCheckBox* chkSelectAll = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* RzBitBtn3 = nullptr;
    QPushButton* btnOpenRecoveredFolder = nullptr;
    QCheckBox* chkSecureDelete = nullptr;
    QSpinBox* txtPasses = nullptr;
    QPushButton* btnHomeFromTool = nullptr;
    QTimer TimeScanningProgress;
    QTimer timeProgress;

    // Tools page.
    QGroupBox* gbxSelectDrive = nullptr;
    QComboBox* cmbCleanDrive = nullptr;
    QPushButton* btnRefreshCleanDrive = nullptr;
    QGroupBox* gbxFormat = nullptr;
    QLabel* lbFormatDescription = nullptr;
    QPushButton* btnFormatDrive = nullptr;
    QGroupBox* gbxWipe = nullptr;
    QLabel* lbWipeDescription = nullptr;
    QProgressBar* pWipeBar = nullptr;  // shows pWipe
    QPushButton* btnWipeDrive = nullptr;
    QGroupBox* gbxSecureDelete = nullptr;
    QLabel* lbSecureDeleteDescription = nullptr;
    QLabel* lbNoOfPasses = nullptr;
    QPushButton* btnPassValue = nullptr;
    QTimer TimeWaitForFormat;
    std::string sDrive;          // the wiped drive's letter, upper case
    int32_t Count = 0;           // ticks of TimeWaitForFormat
    bool wipeRunning = false;    // a confirmed wipe whose job has not ended
    bool wipeFinished = false;   // its gauge reached the end
    DialogRunner runDialog = execDialogs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenuPage();
    void buildRecoveryPage();
    void buildDrivePage(QWidget* page);
    void buildSaveFolderPage(QWidget* page);
    void buildProgressPage(QWidget* page);
    void buildToolsPage();
    void buildResultViews();
    void setResultCaptions();
    void buildDetailPages();
    void clearDetails();
    void startPreviewCopy(size_t item);
    void previewCopyDone(int result, const QString& written);
    void saveItemDone(int position, int result);
    void saveFinished(int reason, int saved, int failed);
    void restoreAfterSave();
    void showNoItem();  // nothing selected: "-", the no-preview picture, an empty dump
    void fitDetailPages();  // the hex view's whole row and every tab title fit without scrolling
    size_t resultCount() const;
    std::string scannedDevicePath() const;  // the device or image being recovered
    // Asks before anything is written into a folder that may lie on the drive being recovered (the save's
    // warning; Enter answers No). The rule is asked off the window's thread; `then` gets true when the folder
    // lies elsewhere or the user said Yes. False, and `then` never called, while another check runs.
    bool askWriteIntoFolder(const std::string& folder, std::function<void(bool)> then);
    // The rest of the save once the save folder passed its check.
    void saveIntoFolder(const std::vector<size_t>& items, const std::string& chosen, const std::function<void()>& notStarted);
    // The rest of Next on the save-folder page once the folder passed its check.
    void nextFromSaveFolder(const std::string& folder);
    // Starts a check of the drive rule shown on `page` (`disable` greyed meanwhile); false while one runs.
    template <typename Work, typename Done>
    bool startDriveCheck(QWidget* page, const lang::LangTable& status, std::vector<QWidget*> disable, Work work, Done done);
    void showDriveCheck(QWidget* page, const lang::LangTable* status, std::vector<QWidget*> disable);
    void endDriveCheck();       // the page as before the check
    void abandonDriveCheck();   // the check's answer is no longer wanted

    void setToolsCaptions();
    void FillCleanDrives();
    void rereadCleanDrives();
    char cleanDriveLetter() const;
    bool isRemovableDrive(char letter) const;
    // What the rule says of the tools page's drive, asked on a thread of its own (`forFormat`: who uses it;
    // else whether its medium opens); on the window's thread `done` with the answer. False while one runs.
    bool checkCleanDrive(char letter, bool forFormat, std::function<void(CleanVerdict)> done);
    // The same, waited for while the window's loop runs (the format dialog asked by the engine).
    std::optional<CleanVerdict> waitForCleanVerdict(char letter);
    void wipeChecked(char letter, const CleanVerdict& verdict);
    void formatChecked(char letter, const CleanVerdict& verdict);
    // Runs the engine's format of the drive on a thread of its own (see DriveCheck::startAwaited), the page
    // saying so; at its end the drives are read again and, with `sayOutcome`, the outcome is told.
    void startFormat(char letter, const CleanVerdict& verdict, bool sayOutcome);
    void formatEnded(int result, bool sayOutcome);
    // The window ends: a format's question still waiting on another thread is answered no.
    void endFormatAsks();
    // Why the drive rule cannot tell, in the interface language: what could not be followed, where, and why
    // the system's own answers did not settle it.
    QString untoldText(const platform::Untold& untold) const;
    // Says why and answers true when the drive holds the running system, the program or the save folder (never
    // formatted or wiped), or that cannot be told.
    bool refuseProtectedDrive(const platform::FolderHolding& holds);
    // Says that the drive is in use, naming the processes seen using it.
    void promptInUse(const std::vector<int>& users);
    // Both tests before a format or wipe of the page's drive: removable (else `notRemovable` is shown), and,
    // asked off the window's thread, holding nothing protected (else why is shown); then `then` with the
    // drive and what the rule said. Nothing while a check runs.
    void mayClean(const lang::LangTable& notRemovable, bool forFormat, std::function<void(char, const CleanVerdict&)> then);
    void setWipeControlsEnabled(bool enabled);
    void buildPreviewPage();
    void buildSearch();
    void setPreviewCaptions();
    void setPhotoDetailsVisible(bool visible);
    void showFixedPicture(bool nothingToShow);  // "na.JPG" or, while preparing, "image_4.jpg"
    bool loadPreviewPicture(const std::string& path);
    void showPreparing(size_t item);             // a selection: its name, the waiting picture, no details or bytes
    void beginPreview(size_t item);              // a new selection's preview starts: showPreparing, a new copy name
    std::string previewCopyPath() const;         // where this preview's copy goes
    // After the copy: the picture (or a raw photo's thumbnail) shown, or "na.JPG" and PreviewFailed 1.
    void showPreview(int copyResult, const std::string& copyPath);
    void endPreview();                           // every file of this preview deleted
    int rawPreview(size_t item, const std::string& tempPath);
    void connectBridge();
    void paintMenuButtons();
    void setButtonCaptions();

    void trace(const char* step);
    // Shows `path` through the first starter that starts; when none does, `notShown` says so.
    void showOnDesktop(const std::string& path, const lang::LangTable& notShown);
    // The table's message text with "%1" standing for `value`, and a box that shows it.
    QString messageWith(const lang::LangTable& table, const QString& value) const;
    int promptWith(const lang::LangTable& table, const QString& value, unsigned flags);
    std::string chosenSaveFolder() const;  // the save folder as given, blanks around it left out
    std::u16string text(const lang::LangTable& table, bool convert = false) const;
    QString qtext(const lang::LangTable& table, bool convert = false) const;
    int prompt(const lang::LangTable& table, unsigned flags);
    void setLogicalCaptions();
    void setMediaRows(int first, int last, bool visible);
    void clearMediaValues(int first, int last);
    void showWholeDisk(const PhysicalDrives& disk);
    void showPartition(const PartitionEntry& entry);
    void probeDrive(const LogicalDrive& drive);
    DriveWords driveWords() const;
    // The drives of the device table, named from what was read of them so far; a drive not read yet is
    // asked for, and named again when its reading arrives (driveReadArrived).
    std::vector<LogicalDrive> candidateDrives();
    DriveNaming namingOf(const platform::DeviceEntry& entry) const;
    void driveReadArrived(const std::string& path);
    // A disk's reading has arrived: its row takes its geometry and rights, and its partitions join the tree;
    // a disk that did not open leaves the list.
    void diskReadArrived(const std::string& name);
    // The disk's geometry and name from its reading so far.
    void applyDiskReading(PhysicalDrives& disk) const;
    void addDiskPartitions(const std::string& name);  // its partitions into LPhyList and the tree
    void showDevice(const DriveNaming* naming);  // the device row; null hides it
    void addPartitionNode(size_t index);
    void showScanEnd();
    // Why the scan that just ended did not complete, in the user's language: why it could not run, or that
    // its reads ended it early (what it found is listed); empty when it completed or was stopped.
    std::u16string scanEndWarning() const;
    void setStatusLabelsAfterScan();
    void clearResultViews();
    void writeSecureDeleteState();
    // Waits, running the event loop, until the running job's done message has come (bounded).
    void waitForJobEnd(int milliseconds);
    char driveLetter() const;

    EngineApi& engine_;
    lang::PromptService prompt_;
    MainWindowOptions options_;
    lang::TLangTables tables_;
    std::unique_ptr<EngineBridge> bridge_;
    QMenu* PopupMenu1 = nullptr;
    QToolButton* img = nullptr;
    bool closing_ = false;
    std::unique_ptr<DriveReader> driveReader_;
    std::unique_ptr<DriveReader> diskReader_;  // the disks' geometry and partition tables, by disk name
    std::unique_ptr<DriveCheck> driveCheck_;   // the one question to the drive rule running
    QWidget* driveCheckPage_ = nullptr;        // the page that shows it
    std::vector<QWidget*> driveCheckGreyed_;   // what it greyed, to be enabled again
    // The format's check made by the Format button, which the format dialog the engine then asks takes.
    std::optional<std::pair<char, CleanVerdict>> checkedFormat_;
    bool formatting_ = false;  // a format runs: the window stays open until it has ended
    struct FormatAsks;
    std::shared_ptr<FormatAsks> formatAsks_;
    std::vector<LogicalDrive> cleanDrives_;  // the tools page's drop-down, in its order
    char shownDrive_ = 0;                    // the logical drive the media details show (0: none)
    std::unique_ptr<SaveJob> saveJob_;
    std::unique_ptr<SaveJob> previewJob_;
    std::optional<size_t> pendingPreview_;   // the item selected while a copy ran: shown when it ends
    bool previewStale_ = false;              // the copy running is no longer wanted
    QPixmap shownPreview_;
    std::string previewCopyName_;
    uint64_t previewSerial_ = 0;
    size_t previewItem_ = 0;
};

template <typename Work, typename Done>
bool TfrmMain::startDriveCheck(QWidget* page, const lang::LangTable& status, std::vector<QWidget*> disable, Work work,
                               Done done) {
    const bool started = driveCheck_->start(std::move(work), [this, done = std::move(done)](auto answer) mutable {
        endDriveCheck();
        done(std::move(answer));
    });
    if (started) showDriveCheck(page, &status, std::move(disable));
    return started;
}

}  // namespace kv::gui
