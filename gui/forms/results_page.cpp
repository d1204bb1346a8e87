// The results page: the result tree and list with "Select All File(s)", the details and the hex dump of
// the item selected, and saving the checked items through the save job.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "forms/form_helpers.h"
#include "forms/hex_dump.h"

#include "forms/main_window.h"
#include "forms/save_checks.h"
#include "forms/save_job.h"
#include "forms/scan_math.h"
#include "forms/small_dialogs.h"
#include "kelvane/codes.h"
#include "models/result_list_model.h"
#include "models/result_tree_model.h"
#include "platform/devices.h"
#include "platform/system.h"
#include "salvor/save_found.h"

namespace kv::gui {
namespace {

// Shown wherever a value is not kept: a zero size, a zero date, and the fields that quick and deep
// results lack.
constexpr const char* kNotAvailable = "N/A";

// Strips spaces and tabs at both ends only, so "  a b\t" becomes "a b"; an all-blank text becomes
// empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // A non-blank was found, so the last non-blank lies at or after `first`. In "  ab " first is 2
    // and last is 3, which gives substr(2, 2).
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The engine's date text for a 32-bit time value, in local time; 0 (no date kept) shows "N/A".
QString timeText(Time value) {
    if (value == 0) return kNotAvailable;
    // Month first, on a twelve-hour clock with AM or PM.
    return QDateTime::fromSecsSinceEpoch(value).toString("MM/dd/yyyy hh:mm:ss AP");
}

// Gives the text after the last dot: "a.tar.gz" gives "gz". A name with no dot, or one ending in a
// dot such as "notes.", gives an empty extension.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot + 1);
}

// Uses lstat, so a symbolic link at the path counts as taken even when its target is missing. Any
// failure of lstat, such as a missing folder, counts as free.
bool nameTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// ---- the views ----

void TfrmMain::buildResultViews() {
    chkRecoveredTree = named<QTreeView>(tabTreeView, "chkRecoveredTree");
    chkRecoveredTree->setHeaderHidden(true);
    chkRecoveredTree->setUniformRowHeights(true);
    // The models are parented to the window, so Qt deletes them with it.
    treeModel = new ResultTreeModel(this);
    chkRecoveredTree->setModel(treeModel);
    (new QVBoxLayout(tabTreeView))->addWidget(chkRecoveredTree);
    chkLstRecoveredFile = named<QListView>(tabListView, "chkLstRecoveredFile");
    chkLstRecoveredFile->setUniformItemSizes(true);
    listModel = new ResultListModel(this);
    chkLstRecoveredFile->setModel(listModel);
    (new QVBoxLayout(tabListView))->addWidget(chkLstRecoveredFile);
    // These titles last only until setResultCaptions puts in the language tables' captions.
    pgResults->addTab(tabTreeView, "Tree View");
    pgResults->addTab(tabListView, "List View");
    // A view moves its current row without selecting it when it first gets the focus: only a selection
    // counts, and only in the view in front.
    connect(chkRecoveredTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (pgResults->currentWidget() == tabTreeView) followFrontSelection();
    });
    connect(chkLstRecoveredFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (pgResults->currentWidget() == tabListView) followFrontSelection();
    });
    // Switching tabs first sets the Select All box to the new page's state, then shows whatever
    // that page has selected.
    connect(pgResults, &QTabWidget::currentChanged, this, [this] {
        pgRecoveredViewTabClick();
        followFrontSelection();
    });

    // Two workers share the engine: one for the user's saves and one for single-item preview
    // copies. Their itemDone signals go to different handlers, so a preview never moves the save's
    // progress or counters.
    saveJob_ = std::make_unique<SaveJob>(engine_);
    previewJob_ = std::make_unique<SaveJob>(engine_);
    connect(saveJob_.get(), &SaveJob::itemDone, this, [this](int position, int result) { saveItemDone(position, result); });
    connect(saveJob_.get(), &SaveJob::finished, this, &TfrmMain::saveFinished);
    connect(previewJob_.get(), &SaveJob::itemDone, this,
            [this](int, int result, const QString& written) { previewCopyDone(result, written); });
    // When a preview copy ends, the last selection that waited behind it is copied next. While a
    // save runs it keeps waiting, and saveFinished starts it instead.
    connect(previewJob_.get(), &SaveJob::finished, this, [this] {
        if (!pendingPreview_ || m_iSaveProgress == 1) return;
        const size_t next = *pendingPreview_;
        pendingPreview_.reset();
        startPreviewCopy(next);
    });
    // One question covers every target that already exists. Enter picks Rename All. Escape, or
    // closing the box without one of the three actions, counts as Cancel.
    askTakenTargets = [this](int taken) {
        QMessageBox box(this);
        box.setWindowTitle(QApplication::applicationName());
        box.setIcon(QMessageBox::Question);
        box.setText(messageWith(tables_.g_Filesalreadyexist, QString::fromStdString(groupedNumber(static_cast<uint64_t>(taken)))));
        QPushButton* replace = box.addButton(qtext(tables_.g_ReplaceAll, true), QMessageBox::DestructiveRole);
        QPushButton* rename = box.addButton(qtext(tables_.g_RenameAll, true), QMessageBox::AcceptRole);
        QPushButton* skip = box.addButton(qtext(tables_.g_SkipAll, true), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(qtext(tables_.g_Cancel, true), QMessageBox::RejectRole);
        box.setDefaultButton(rename);
        box.setEscapeButton(cancel);
        runDialog(box);
        const QAbstractButton* answer = box.clickedButton();
        return answer == replace ? TakenAnswer::ReplaceAll
               : answer == rename ? TakenAnswer::RenameAll
               : answer == skip   ? TakenAnswer::SkipAll
                                  : TakenAnswer::Cancel;
    };
}

void TfrmMain::buildDetailPages() {
    // The save's progress and its Cancel, shown only while a save runs.
    auto* status = static_cast<QVBoxLayout*>(tabStatus->layout());
    RzProgressBar2 = named<QProgressBar>(tabStatus, "RzProgressBar2");
    RzProgressBar2->setStyleSheet("QProgressBar::chunk { background: rgb(100, 220, 200); }");
    btnCancel = named<QPushButton>(tabStatus, "btnCancel");
    btnCancel->setText("Cancel");
    status->addWidget(RzProgressBar2);
    status->addWidget(btnCancel);
    // Hidden until saveIntoFolder shows them; restoreAfterSave hides them again.
    RzProgressBar2->setVisible(false);
    btnCancel->setVisible(false);

    tabDetail = named<QWidget>(pgDetail, "tabDetail");
    auto* details = new QVBoxLayout(tabDetail);
    auto* heading = named<QLabel>(tabDetail, "RzLabel11");
    heading->setStyleSheet("font-weight: bold; color: #1f3f7a;");
    details->addWidget(heading);
    auto* rows = new QFormLayout;
    // Each caption label is paired with a value label, and the value is stored through the member
    // pointer. valueNames must stay in the same order as fields, because index i pairs them.
    const std::array<std::pair<const char*, QLabel**>, 7> fields{{{"RzLabel24", &lblFile},
                                                                   {"RzLabel31", &lblSize},
                                                                   {"RzLabel26", &lblDescription},
                                                                   {"RzLabel32", &lblLocation},
                                                                   {"RzLabel33", &lblCreated},
                                                                   {"RzLabel35", &lblModified},
                                                                   {"RzLabel37", &lblRecoverable}}};
    const std::array<const char*, 7> valueNames{"lblFile", "lblSize", "lblDescription", "lblLocation",
                                                "lblCreated", "lblModified", "lblRecoverable"};
    for (size_t i = 0; i < fields.size(); ++i) {
        auto* caption = named<QLabel>(tabDetail, fields[i].first);
        QLabel* value = named<QLabel>(tabDetail, valueNames[i]);
        // Values can be selected with the mouse so they can be copied, and long paths wrap instead
        // of widening the page.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        *fields[i].second = value;
        rows->addRow(caption, value);
    }
    details->addLayout(rows);
    details->addStretch(1);
    pgDetail->addTab(tabDetail, "Details");

    tabHex = named<QWidget>(pgDetail, "tabHex");
    auto* hex = new QVBoxLayout(tabHex);
    ListView1 = named<QTableWidget>(tabHex, "ListView1");
    // Nineteen columns: the offset, the two eight-byte hex halves, and one column for each of a
    // row's sixteen characters.
    ListView1->setColumnCount(19);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->verticalHeader()->setVisible(false);
    ListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QStringList headers{"Offset", "00  01  02  03  04  05  06  07", "08  09  0A  0B  0C  0D  0E  0F"};
    for (int i = 0; i < 16; ++i) headers << QString();
    ListView1->setHorizontalHeaderLabels(headers);
    // Tight fixed columns in a small fixed-pitch face, so a whole row fits beside the result views.
    QFont mono("monospace");
    mono.setStyleHint(QFont::TypeWriter);
    // One point smaller than the table's own face, but never below 7 points.
    mono.setPointSizeF(std::max(7.0, ListView1->font().pointSizeF() - 1));
    ListView1->setFont(mono);
    ListView1->horizontalHeader()->setFont(mono);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    const QFontMetrics metrics(mono);
    // The offset column fits eight hex digits, and each hex half fits its header text; each gets
    // 10 px of padding.
    ListView1->setColumnWidth(0, metrics.horizontalAdvance("00000000") + 10);
    ListView1->setColumnWidth(1, metrics.horizontalAdvance(headers[1]) + 10);
    ListView1->setColumnWidth(2, metrics.horizontalAdvance(headers[2]) + 10);
    ListView1->horizontalHeader()->setMinimumSectionSize(4);
    // Each character cell is one wide glyph plus 2 px. The minimum section size is lowered first
    // so the header does not widen these cells.
    for (int i = 3; i < 19; ++i) ListView1->setColumnWidth(i, metrics.horizontalAdvance("W") + 2);
    ListView1->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown, so the row width that fitDetailPages computes, scroll bar
    // included, stays right.
    ListView1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    hex->addWidget(ListView1);
    pgDetail->addTab(tabHex, "Hex Dump");

    tabAscPreview = named<QWidget>(pgDetail, "tabAscPreview");
    auto* ascii = new QVBoxLayout(tabAscPreview);
    mmoAscii = named<QPlainTextEdit>(tabAscPreview, "mmoAscii");
    mmoAscii->setReadOnly(true);
    mmoAscii->setFont(mono);
    ascii->addWidget(mmoAscii);
    pgDetail->addTab(tabAscPreview, "Ascii Preview");
    buildPreviewPage();
    buildSearch();
    // Must come after the loop above, because it writes into the seven value labels filled there.
    clearDetails();

    connect(chkSelectAll, &QCheckBox::clicked, this, &TfrmMain::chkSelectAllClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancel1Click);
}

void TfrmMain::setResultCaptions() {
    pgResults->setTabText(pgResults->indexOf(tabTreeView), qtext(tables_.g_TreeView, true));
    pgResults->setTabText(pgResults->indexOf(tabListView), qtext(tables_.g_ListView, true));
    pgDetail->setTabText(pgDetail->indexOf(tabDetail), qtext(tables_.g_Details, true));
    setPreviewCaptions();
    pgDetail->setTabText(pgDetail->indexOf(tabHex), qtext(tables_.g_HexDump, true));
    pgDetail->setTabText(pgDetail->indexOf(tabAscPreview), qtext(tables_.g_AsciiPreview, true));
    // Re-fitted after the titles change, since the tab bar's width depends on the language.
    btnCancel->setText(qtext(tables_.g_Cancel, true));
    fitDetailPages();
}

// The detail pages are as wide as a whole hex row (offset, both halves, the sixteen characters, the
// scroll bar) and as all their tab titles together, so neither is cut nor scrolled sideways in any
// language; the window's smallest size follows.
void TfrmMain::fitDetailPages() {
    // Starts with both frames and the scroll bar, then adds every column. For example, 1 px frames
    // and a 15 px bar start the row at 17 px.
    int row = 2 * ListView1->frameWidth() + ListView1->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < ListView1->columnCount(); ++column) row += ListView1->columnWidth(column);
    ListView1->setMinimumWidth(row);
    // With scroll buttons and eliding off, the tab bar's size hint is its full width, and that
    // width sets the minimum below.
    pgDetail->setUsesScrollButtons(false);
    pgDetail->setElideMode(Qt::ElideNone);
    const int tabs = pgDetail->tabBar()->sizeHint().width() + 8;
    const QMargins page = tabHex->layout()->contentsMargins();
    // The larger of two widths: the hex row plus the page margins, both frames of the tab widget
    // and 4 px; or the whole tab bar plus 8 px.
    pgDetail->setMinimumWidth(std::max(row + page.left() + page.right() + 2 * pgDetail->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4, tabs));
}

// Without a shown result set, the count comes from LPoint.
size_t TfrmMain::resultCount() const { return shownResults ? shownResults->size() : LPoint.size(); }

// A new set, or a null one, drops the waiting preview, the selected item and both pages'
// all-checked flags before the models get it.
void TfrmMain::showResultSet(std::shared_ptr<const ResultSet> set) {
    shownResults = std::move(set);
    pendingPreview_.reset();
    SaveIndex = -1;
    TreeAllSelected = ListAllSelected = false;
    listModel->setResults(shownResults);
    treeModel->setResults(shownResults);
    // The root is opened at once: its folders are what the user looks at first.
    if (shownResults) {
        // The root's children are fetched first, so expanding shows them at once instead of an
        // empty branch.
        treeModel->fetchMore(treeModel->rootIndex());
        chkRecoveredTree->expand(treeModel->rootIndex());
    }
    // While the flag is set, chkSelectAllClick ignores any call, so this reset is not taken as the
    // user's choice.
    SelectAllSuppressed = true;
    chkSelectAll->setChecked(false);
    SelectAllSuppressed = false;
    // Enabled only when a set is shown and it has records; a null set disables it.
    chkSelectAll->setEnabled(shownResults && shownResults->recordCount() > 0);
    if (shownResults && lblFileFound->text() == "-") lblFileFound->setText("0");
    // The found count shows the size of the set in front.
    if (shownResults) lblFileFound->setText(QString::number(shownResults->size()));
    clearDetails();
}

// Only the page in front is checked or unchecked. The other page keeps its own checks and its own
// all-checked flag.
void TfrmMain::chkSelectAllClick() {
    if (SelectAllSuppressed) return;
    const bool checked = chkSelectAll->isChecked();
    if (pgResults->currentWidget() == tabListView) {
        ListAllSelected = checked;
        listModel->setAllChecked(checked);
    } else {
        TreeAllSelected = checked;
        treeModel->setAllChecked(checked);
    }
}

// The box shows the state of the page in front; switching pages changes no check.
void TfrmMain::pgRecoveredViewTabClick() {
    SelectAllSuppressed = true;
    const bool tree = pgResults->currentWidget() == tabTreeView;
    // For example, with the tree all checked and the list not, switching to the list shows the box
    // unchecked.
    chkSelectAll->setChecked((TreeAllSelected && tree) || (ListAllSelected && !tree));
    SelectAllSuppressed = false;
}

// A save takes the checks of the page in front only, whatever the other page has checked.
std::vector<size_t> TfrmMain::checkedItems() const {
    return pgResults->currentWidget() == tabListView ? listModel->checkedItems() : treeModel->checkedItems();
}

// ---- details and hex dump ----

void TfrmMain::clearDetails() {
    // "-" means nothing is selected, as opposed to "N/A", which means the item keeps no such
    // value.
    for (QLabel* label : {lblFile, lblSize, lblDescription, lblLocation, lblCreated, lblModified, lblRecoverable}) {
        label->setText("-");
        label->setToolTip(QString());
    }
}

void TfrmMain::showNoItem() {
    SaveIndex = -1;
    pendingPreview_.reset();
    // A copy that is still running is marked stale, so its result is not shown when it lands.
    if (previewJob_->running()) previewStale_ = true;
    clearDetails();
    PreviewFailed = 0;
    setPhotoDetailsVisible(false);
    showFixedPicture(true);
    lblPreviewName->setText("-");
    ListView1->setRowCount(0);
    mmoAscii->clear();
}

void TfrmMain::followFrontSelection() {
    const bool tree = pgResults->currentWidget() == tabTreeView;
    // The cast gives both branches of the conditional the same type.
    const QAbstractItemView* view = tree ? static_cast<QAbstractItemView*>(chkRecoveredTree) : chkLstRecoveredFile;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // With no selection, or no result set, every pane is cleared. Otherwise only the first
    // selected index is used.
    if (selected.isEmpty() || !shownResults) {
        showNoItem();
        return;
    }
    if (tree) TreeNodeChanged(selected.first());
    else Changing(selected.first());
}

void TfrmMain::Changing(const QModelIndex& index) {
    if (!index.isValid() || !shownResults) return;
    // In the list view the row number is the item's index in the result set.
    SaveIndex = index.row();
    ShowItemDetails(static_cast<size_t>(index.row()));
    startPreviewCopy(static_cast<size_t>(index.row()));
}

void TfrmMain::TreeNodeChanged(const QModelIndex& index) {
    if (!index.isValid() || !shownResults) return;
    // An opened folder describes nothing; an unopened one shows the file it was made through.
    if (treeModel->hasChildNodes(index) || treeModel->selectIndex(index) < 0) {
        showNoItem();
        return;
    }
    // selectIndex gives the item of an unopened node; a negative value was turned away above.
    SaveIndex = treeModel->selectIndex(index);
    ShowItemDetails(static_cast<size_t>(SaveIndex));
    startPreviewCopy(static_cast<size_t>(SaveIndex));
}

// Deleted results fill every field from their file record. Quick and deep results show only the
// name, size and extension, and "N/A" elsewhere.
void TfrmMain::ShowItemDetails(size_t item) {
    const std::string name = shownResults->name(item);
    const std::string extension = extensionOf(name);
    lblFile->setText(QString::fromStdString(name));
    const uint64_t size = shownResults->byteSize(item);
    if (shownResults->kind() == ResultKind::Deleted) {
        const FindFileStruct& file = shownResults->deleted(item);
        // Deleted items show their size as a plain byte count; other kinds go through
        // FormatByteSize below.
        lblSize->setText(size == 0 ? QString(kNotAvailable) : QString::number(size));
        lblDescription->setText(extension.empty() ? QString("Unknown Description")
                                                  : QString::fromStdString("." + extension + " File."));
        lblLocation->setText(QString::fromStdString(file.csFilePath));
        lblLocation->setToolTip(lblLocation->text());
        lblCreated->setText(timeText(file.tCreationTime));
        lblModified->setText(timeText(file.tModificationTime));
        // Known once the preview has tried the copy: "100 %", or "N/A" when its picture failed.
        lblRecoverable->setText("-");
        return;
    }
    lblSize->setText(size == 0 ? QString(kNotAvailable) : QString::fromStdString(FormatByteSize(size)));
    lblDescription->setText(extension.empty() ? QString("Unknow Type") : QString::fromStdString(extension));
    for (QLabel* label : {lblLocation, lblCreated, lblModified, lblRecoverable}) label->setText(kNotAvailable);
    lblLocation->setToolTip(QString());
}

// The item is copied into the window's own temporary folder on the preview worker; a selection made
// while a copy or a save runs waits, and only the last one waiting is shown. A selection that waits shows
// its waiting picture at once: the picture of the item before is not this item's (the copy under way keeps
// its own name, so its files still go once it ends).
void TfrmMain::startPreviewCopy(size_t item) {
    // Only one item waits: a newer selection overwrites the waiting one, so the items between are
    // never copied.
    if (previewJob_->running() || m_iSaveProgress == 1) {
        pendingPreview_ = item;
        showPreparing(item);
        return;
    }
    beginPreview(item);
    // The item is recorded and the stale mark cleared, because this copy is the current one.
    previewItem_ = item;
    previewStale_ = false;
    const std::string target = previewCopyPath();
    // Replace is used because the target is the window's own preview path; a file left there is
    // overwritten.
    previewJob_->start(saveSource(), {SaveTask{item, target, platform::WhenTaken::Replace}});
}

void TfrmMain::previewCopyDone(int result, const QString& written) {
    const std::string path = written.toStdString();
    // A newer selection is waiting, or nothing is selected any more: this copy is out of date.
    const bool wanted = !pendingPreview_ && !previewStale_;
    if (wanted) showPreview(result, path);
    // The hex dump is read only from a copy that succeeded.
    if (wanted && result == kOk) HexDump(path);
    if (wanted && shownResults && shownResults->kind() == ResultKind::Deleted)
        lblRecoverable->setText(PreviewFailed == 1 ? kNotAvailable : "100 %");
    std::error_code ec;
    // The copy is removed whether it was shown or not. The error code keeps a missing file from
    // throwing.
    std::filesystem::remove(path, ec);
    endPreview();
}

void TfrmMain::HexDump(const std::string& path) {
    // With no path, or no file at it, the hex table and the text pane are left as they are.
    if (path.empty() || !std::filesystem::exists(path)) return;
    const std::vector<uint8_t> bytes = readHexDumpBytes(path);
    // The text pane is cleared before the bytes are checked, so an empty read ends here with the
    // pane empty.
    mmoAscii->clear();
    if (bytes.empty()) return;
    const HexDumpText dump = makeHexDump(bytes);
    // clearContents deletes the old items, and the row count is then set to the new dump's rows.
    ListView1->clearContents();
    ListView1->setRowCount(static_cast<int>(dump.rows.size()));
    for (size_t r = 0; r < dump.rows.size(); ++r) {
        const HexRow& row = dump.rows[r];
        const int at = static_cast<int>(r);
        ListView1->setItem(at, 0, new QTableWidgetItem(QString::fromStdString(row.offset)));
        ListView1->setItem(at, 1, new QTableWidgetItem(QString::fromStdString(row.firstHalf)));
        ListView1->setItem(at, 2, new QTableWidgetItem(QString::fromStdString(row.secondHalf)));
        for (size_t c = 0; c < row.characters.size(); ++c) {
            // The table takes ownership of each item it is given.
            auto* cell = new QTableWidgetItem(QString::fromStdString(row.characters[c]));
            cell->setTextAlignment(Qt::AlignCenter);
            ListView1->setItem(at, 3 + static_cast<int>(c), cell);
        }
    }
    mmoAscii->setPlainText(QString::fromStdString(dump.text));
}

// ---- saving ----

SaveSource TfrmMain::saveSource() const {
    // Everything the worker needs to reread the items: the results, the file system type, and
    // either the drive letter or the disk number. The disk number is used when flagLogicalscan is
    // 1.
    SaveSource source;
    source.results = shownResults;
    source.fsType = iFatNo;
    source.driveLetter = driveLetter();
    source.physicalDisk = flagLogicalscan == 1;
    source.diskNumber = selectedDiskNo;
    return source;
}

std::string TfrmMain::scannedDevicePath() const {
    // Gives an empty path when the scanned disk or drive cannot be resolved.
    const std::optional<platform::DeviceEntry> device =
        flagLogicalscan == 1 ? platform::resolveDisk(selectedDiskNo) : platform::resolveDrive(driveLetter());
    return device ? device->path : std::string();
}

// Returns false only when a drive check is already running, and then `then` is never called.
// Otherwise it returns true, and `then` gets true once writing may go ahead.
bool TfrmMain::askWriteIntoFolder(const std::string& folder, std::function<void(bool)> then) {
    // Writing onto the medium being recovered can overwrite what is to come back: the user is warned, and
    // Enter answers No. Where that cannot be told the user is asked too, in words that say so. The rule is
    // asked on a thread of its own, while the page says so.
    if (driveCheck_->running()) return false;
    const std::string device = scannedDevicePath();
    // With no device path there is nothing to compare against, so the save goes ahead without a
    // question.
    if (device.empty()) {
        then(true);
        return true;
    }
    // Which buttons are greyed during the check depends on the page in front.
    const std::vector<QWidget*> greyed = pgRecovery->currentWidget() == tabRecoverProgress
                                             ? std::vector<QWidget*>{btnSave, RzBitBtn3, btnNext, btnOpenRecoveredFolder}
                                             : std::vector<QWidget*>{btnNext};
    return startDriveCheck(
        pgRecovery->currentWidget(), tables_.g_Checkingwhetherthesavefolderliesonthemedium, greyed,
        [device, folder, roots = options_.systemRoots] { return platform::folderHolding(device, folder, roots); },
        [this, then = std::move(then)](const platform::FolderHolding& onMedium) {
            // A Yes/No warning with No as the default, so Enter declines.
            const unsigned flags = platform::kMbYesNo | platform::kMbIconWarning | platform::kMbDefButton2;
            switch (onMedium.holds) {
                case platform::Holds::No: then(true); return;
                case platform::Holds::Yes:
                    then(prompt(tables_.g_Savefolderisonthescannedmedium, flags) == platform::kIdYes);
                    return;
                case platform::Holds::Unknown: break;
            }
            // Unknown falls through to a question that says what could not be told; only Yes lets
            // the save go ahead.
            then(promptWith(tables_.g_Whetherthesavefolderliesonthemediumcannotbetold, untoldText(onMedium.untold), flags) ==
                 platform::kIdYes);
        });
}

// Deleted and quick items keep their recorded folder under the save folder, with their trimmed
// recorded name unless a name is given. Carved items take their path from CarvedTargetPath. An
// unmatched kind gives an empty path.
std::string TfrmMain::targetFor(size_t item, const std::string& saveFolder, const std::string& name) const {
    const std::string prefix = txtPrefix->text().toStdString();
    switch (shownResults->kind()) {
        case ResultKind::Deleted: {
            const FindFileStruct& file = shownResults->deleted(item);
            return engine::SaveTargetPath(saveFolder, file.csFilePath, name.empty() ? trimmed(file.csFileName) : name,
                                          prefix);
        }
        case ResultKind::Quick: {
            const QuickScanEntry& entry = shownResults->quick(item);
            return engine::SaveTargetPath(saveFolder, entry.folderPath, name.empty() ? trimmed(entry.name) : name,
                                          prefix);
        }
        case ResultKind::Deep: return engine::CarvedTargetPath(shownResults->carved(item), saveFolder, prefix, name);
    }
    return {};
}

std::string TfrmMain::chosenSaveFolder() const { return trimmed(txtSaveFolder->text().toStdString()); }

void TfrmMain::btnSaveClick() { saveItems(checkedItems()); }

// The folder the save writes into, as the save finds it: its real path.
void TfrmMain::btnOpenRecoveredFolderClick() {
    showOnDesktop(engine::SaveFolderPath(chosenSaveFolder()), tables_.g_Nofilemanagercouldbestarted);
}

bool TfrmMain::saveItems(const std::vector<size_t>& items, std::function<void()> notStarted) {
    // Refused while a save or a drive check runs. Only then are the save counters reset to 0.
    if (m_iSaveProgress == 1 || driveCheck_->running()) return false;
    lblCompletedSave->setText("0");
    lblFailedSave->setText("0");
    // A save never ends without a word: when there is nothing to save, the user is told why; after a scan
    // that could not run or did not complete, what its end said.
    if (!shownResults || shownResults->size() == 0) {
        // An empty or missing result set explains itself: the scan's end warning if it has one,
        // otherwise that the scan found nothing.
        if (const std::u16string notRun = scanEndWarning(); !notRun.empty())
            promptWith(tables_.g_Nothingwassavedthescancouldnotrun, QString::fromStdU16String(notRun),
                       platform::kMbOk | platform::kMbIconInformation);
        else
            prompt(tables_.g_Nothingwassavedthescanfoundnofiles, platform::kMbOk | platform::kMbIconInformation);
        return false;
    }
    if (items.empty()) {
        prompt(tables_.g_Youhavenotselectedanyfilestosave, platform::kMbOk | platform::kMbIconInformation);
        return false;
    }
    uint64_t total = 0;
    // A size of 0, which is not known, adds nothing to the total.
    for (size_t item : items) total += shownResults->byteSize(item);
    const std::string chosen = chosenSaveFolder();
    // Only a free count below the total refuses; a folder whose space cannot be told counts as full.
    if (saveFolderFreeBytes(chosen) < total) {
        prompt(tables_.g_Cannotsavethefiles, platform::kMbOk);
        return false;
    }
    // Runs the caller's callback, if any, whenever no save is started after this point.
    const auto declined = [notStarted] {
        if (notStarted) notStarted();
    };
    // The save goes on later, from the drive check's answer. The return value only says whether
    // that check, or the direct save, got under way.
    return askWriteIntoFolder(chosen, [this, items, chosen, declined](bool mayWrite) {
        if (mayWrite) saveIntoFolder(items, chosen, declined);
        else declined();
    });
}

void TfrmMain::saveIntoFolder(const std::vector<size_t>& items, const std::string& chosen,
                              const std::function<void()>& notStarted) {
    // Every target is settled before anything is written. Targets already in the save folder bring one
    // question for all of them; a name that two items of this save share goes to the second under the
    // next free name, so no item of the save replaces another.
    const std::string saveFolder = engine::SaveFolderPath(chosen);
    // tasks, there and first run in parallel, one entry per item at the same index.
    std::vector<SaveTask> tasks;
    std::vector<bool> there;   // the target is in the save folder already
    std::vector<bool> first;   // the first item of this save with that target
    std::set<std::string> planned;
    for (size_t item : items) {
        SaveTask task{item, targetFor(item, saveFolder), platform::WhenTaken::NextFreeName};
        there.push_back(nameTaken(task.target));
        // insert returns false for a target already planned, so only the first item with a given
        // target is marked first. For example, with items A and B both aiming at "x.jpg", A is
        // first and B is not.
        first.push_back(planned.insert(task.target).second);
        tasks.push_back(std::move(task));
    }
    if (const auto taken = std::count(there.begin(), there.end(), true); taken > 0) {
        // Without an asker, existing targets cancel the save.
        switch (askTakenTargets ? askTakenTargets(static_cast<int>(taken)) : TakenAnswer::Cancel) {
            case TakenAnswer::ReplaceAll:
                for (size_t at = 0; at < tasks.size(); ++at)
                    if (there[at] && first[at]) tasks[at].whenTaken = platform::WhenTaken::Replace;
                break;
            case TakenAnswer::RenameAll: break;  // every target takes the next free name
            case TakenAnswer::SkipAll: {
                std::vector<SaveTask> kept;
                for (size_t at = 0; at < tasks.size(); ++at)
                    if (!there[at]) kept.push_back(std::move(tasks[at]));
                tasks = std::move(kept);
                break;
            }
            case TakenAnswer::Cancel:
                notStarted();
                return;
        }
    }
    // Reached only when Skip All dropped every item, since `items` was not empty.
    if (tasks.empty()) {  // Skip All skipped every item
        promptWith(tables_.g_Nothingwassavedeveryfilewasskipped, QString::fromStdString(groupedNumber(static_cast<uint64_t>(items.size()))),
                   platform::kMbOk | platform::kMbIconInformation);
        notStarted();
        return;
    }

    // While this flag is 1, saveItems refuses and startPreviewCopy makes new selections wait.
    m_iSaveProgress = 1;
    for (QWidget* w : std::initializer_list<QWidget*>{btnBack, btnNext, btnOpenRecoveredFolder, RzBitBtn3, btnSave})
        w->setEnabled(false);
    RzProgressBar2->setRange(0, static_cast<int>(tasks.size()));
    RzProgressBar2->setValue(0);
    RzProgressBar2->setVisible(true);
    btnCancel->setEnabled(true);
    btnCancel->setVisible(true);
    // The status page is brought to the front to show the progress and Cancel.
    pgDetail->setCurrentWidget(tabStatus);
    trace(":SAVE_SAVE");
    saveJob_->start(saveSource(), std::move(tasks));
}

void TfrmMain::saveItemDone(int position, int result) {
    // position counts from zero, so the bar shows position + 1 items done.
    RzProgressBar2->setValue(position + 1);
    // A cancelled item counts as neither completed nor failed.
    QLabel* counter = result == kOk ? lblCompletedSave : result == kCancelled ? nullptr : lblFailedSave;
    if (counter) counter->setText(QString::number(counter->text().toInt() + 1));
}

void TfrmMain::saveFinished(int reason, int saved, int failed) {
    // The save state is restored first, so the waiting preview below is not held back again by
    // m_iSaveProgress.
    restoreAfterSave();
    // Any other reason, such as a cancelled save, ends without a box.
    if (reason == kDeviceGone || reason == kDeviceRemoved)
        prompt(tables_.g_DriveisDisconnected, platform::kMbOk | platform::kMbIconError);
    else if (reason == kOk)
        showSaveReport(saved, failed);
    if (pendingPreview_) {
        const size_t next = *pendingPreview_;
        pendingPreview_.reset();
        startPreviewCopy(next);
    }
}

// For example, saved 3 and failed 1 gives the incomplete heading, both count lines and a warning
// icon. Saved 0 and failed 2 gives "no file could be saved", only the failed line and an error
// icon. With nothing saved and nothing failed, no box is shown.
void TfrmMain::showSaveReport(int saved, int failed) {
    if (failed == 0) {
        if (saved > 0) prompt(tables_.g_SaveSucceeded, platform::kMbOk | platform::kMbIconInformation);
        return;
    }
    const auto line = [&](const lang::LangTable& table, int count) {
        return lang::LocalizedMessageText(tables_, table) + u" " +
               QString::fromStdString(groupedNumber(static_cast<uint64_t>(count))).toStdU16String();
    };
    std::u16string message = lang::LocalizedMessageText(tables_, saved > 0 ? tables_.g_SaveIncomplete : tables_.g_Nofilecouldbesaved);
    message += u"\n\n";
    if (saved > 0) message += line(tables_.g_CompletedSave, saved) + u"\n";
    message += line(tables_.g_FailedSave, failed);
    // Without a prompt service, no report is shown.
    if (prompt_) prompt_(message, platform::kMbOk | (saved > 0 ? platform::kMbIconWarning : platform::kMbIconError));
}

void TfrmMain::restoreAfterSave() {
    for (QWidget* w : std::initializer_list<QWidget*>{btnOpenRecoveredFolder, btnBack, btnNext, RzBitBtn3, btnSave})
        w->setEnabled(true);
    RzProgressBar2->setVisible(false);
    btnCancel->setVisible(false);
    // The flag is cleared last, after the buttons are back.
    m_iSaveProgress = 0;
}

// Cancel only asks: the worker stops before its next item, and the one it is copying does not count.
void TfrmMain::btnCancel1Click() {
    // Disabled so the request is sent once; saveIntoFolder enables it again for the next save.
    btnCancel->setEnabled(false);
    saveJob_->cancel();
}

}  // namespace kv::gui
