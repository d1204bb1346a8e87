// The search dialog: the criteria, the search walked in steps on the dialog's own timer (so Cancel acts
// between steps and no event loop runs inside a handler), the hits as check lines, and their save.
#include "forms/search_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include "forms/form_helpers.h"
#include "forms/main_window.h"
#include "forms/save_job.h"
#include "kelvane/codes.h"
#include "models/result_set.h"

namespace kv::gui {
namespace {

// Items tested between two looks at Cancel.
constexpr size_t kItemsPerStep = 4096;

// Gives no limit (nullopt) when the check box is off, whatever date its picker shows; otherwise
// the picker's year, month and day as a Day, so only checked boxes bound the date search.
std::optional<Day> dayOf(const QCheckBox* use, const QDateEdit* edit) {
    if (!use->isChecked()) return std::nullopt;
    const QDate date = edit->date();
    return Day{date.year(), date.month(), date.day()};
}

}  // namespace

// Builds every widget by name, leaves each input disabled until a criterion radio enables it, and
// wires the buttons, the step timer and the main window's shared save job to this dialog.
TfrmSearch::TfrmSearch(TfrmMain& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName("frmSearch");
    const lang::TLangTables& t = main.tables();
    const auto text = [&](const lang::LangTable& table) { return localized(t, table); };
    setWindowTitle(text(t.g_Searchforrecoveredfiles));
    resize(754, 379);
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    RzLabel5 = named<QLabel>(this, "RzLabel5");
    RzLabel5->setText(text(t.g_Searchforrecoveredfiles));
    RzLabel5->setStyleSheet("font-weight: bold; color: #1f3f7a;");
    left->addWidget(RzLabel5);
    radFileName = named<QRadioButton>(this, "radFileName");
    radFileName->setText(text(t.g_Filename));
    txtFileName = named<QLineEdit>(this, "txtFileName");
    left->addWidget(radFileName);
    left->addWidget(txtFileName);
    radFileSize = named<QRadioButton>(this, "radFileSize");
    radFileSize->setText(text(t.g_FilesizeBytes));
    txtFileSize = named<QLineEdit>(this, "txtFileSize");
    left->addWidget(radFileSize);
    left->addWidget(txtFileSize);
    rgbSizeCondition = named<QGroupBox>(this, "rgbSizeCondition");
    auto* conditions = new QHBoxLayout(rgbSizeCondition);
    sizeConditions = new QButtonGroup(this);
    int id = 0;
    // The ids follow the loop order, 0, 1, 2 for smaller, equal and bigger, and checkedId() later
    // hands that id straight to the size test.
    for (const lang::LangTable* table : {&t.g_SmallerThan, &t.g_Equal, &t.g_BiggerThan}) {
        auto* choice = new QRadioButton(text(*table), rgbSizeCondition);
        sizeConditions->addButton(choice, id++);
        conditions->addWidget(choice);
    }
    sizeConditions->button(kSmallerThan)->setChecked(true);
    left->addWidget(rgbSizeCondition);

    radDateTime = named<QRadioButton>(this, "radDateTime");
    radDateTime->setText(text(t.g_DateTime));
    left->addWidget(radDateTime);
    grpDateTime = named<QGroupBox>(this, "grpDateTime");
    auto* dates = new QVBoxLayout(grpDateTime);
    auto* which = new QHBoxLayout;
    radCreated = named<QRadioButton>(grpDateTime, "radCreated");
    radCreated->setText(text(t.g_CreatedOn));
    radModified = named<QRadioButton>(grpDateTime, "radModified");
    radModified->setText(text(t.g_ModifiedOn));
    which->addWidget(radCreated);
    which->addWidget(radModified);
    dates->addLayout(which);
    // Builds one of the two date groups; `names` must list the after box, after picker, before box
    // and before picker in that order, matching the widget references passed in.
    const auto dateGroup = [&](QGroupBox*& group, const char* name, const lang::LangTable& title, QCheckBox*& afterBox,
                               QDateEdit*& afterDate, QCheckBox*& beforeBox, QDateEdit*& beforeDate, const char* names[4]) {
        group = named<QGroupBox>(grpDateTime, name);
        group->setTitle(text(title));
        auto* grid = new QGridLayout(group);
        afterBox = named<QCheckBox>(group, names[0]);
        afterBox->setText(text(t.g_After));
        afterDate = named<QDateEdit>(group, names[1]);
        beforeBox = named<QCheckBox>(group, names[2]);
        beforeBox->setText(text(t.g_Before));
        beforeDate = named<QDateEdit>(group, names[3]);
        // Both pickers start at today; choosing the date criterion later moves the two "after"
        // pickers a year back.
        for (QDateEdit* date : {afterDate, beforeDate}) {
            date->setCalendarPopup(true);
            date->setDisplayFormat("MM/dd/yyyy");
            date->setDate(QDate::currentDate());
        }
        grid->addWidget(afterBox, 0, 0);
        grid->addWidget(afterDate, 0, 1);
        grid->addWidget(beforeBox, 1, 0);
        grid->addWidget(beforeDate, 1, 1);
        dates->addWidget(group);
    };
    const char* createdNames[4] = {"chkCreatedAfter", "txtCreatedAfter", "chkCreatedBefore", "txtCreatedBefore"};
    const char* modifiedNames[4] = {"chkModifiedAfter", "txtModifiedAfter", "chkModifiedBefore", "txtModifiedBefore"};
    dateGroup(grpCreated, "grpCreated", t.g_CreatedTime, chkCreatedAfter, txtCreatedAfter, chkCreatedBefore, txtCreatedBefore, createdNames);
    dateGroup(grpModified, "grpModified", t.g_ModifiedTime, chkModifiedAfter, txtModifiedAfter, chkModifiedBefore, txtModifiedBefore, modifiedNames);
    left->addWidget(grpDateTime);
    left->addStretch(1);
    auto* searchRow = new QHBoxLayout;
    btnSearchRecovered = named<QPushButton>(this, "btnSearchRecovered");
    btnSearchRecovered->setText(text(t.g_Search));
    btnSearchRecovered->setDefault(true);
    RzBitBtn1 = named<QPushButton>(this, "RzBitBtn1");
    RzBitBtn1->setText(text(t.g_Cancel));
    RzBitBtn1->setEnabled(false);
    searchRow->addWidget(btnSearchRecovered);
    searchRow->addWidget(RzBitBtn1);
    left->addLayout(searchRow);
    layout->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    chkSearchResult = named<QListWidget>(this, "chkSearchResult");
    right->addWidget(chkSearchResult, 1);
    RzProgressBar1 = named<QProgressBar>(this, "RzProgressBar1");
    RzProgressBar1->setVisible(false);
    right->addWidget(RzProgressBar1);
    auto* saveRow = new QHBoxLayout;
    chkSelectAll = named<QCheckBox>(this, "chkSelectAll");
    chkSelectAll->setText(text(t.g_Checkallfile));
    chkSelectAll->setEnabled(false);
    btnSaveRecovered = named<QPushButton>(this, "btnSaveRecovered");
    btnSaveRecovered->setText(text(t.g_Save));
    RzBitBtn2 = named<QPushButton>(this, "RzBitBtn2");
    RzBitBtn2->setText(text(t.g_Cancel));
    RzBitBtn2->setVisible(false);
    btnCloseRecovered = named<QPushButton>(this, "btnCloseRecovered");
    btnCloseRecovered->setText(text(t.g_Close));
    saveRow->addWidget(chkSelectAll, 1);
    saveRow->addWidget(btnSaveRecovered);
    saveRow->addWidget(RzBitBtn2);
    saveRow->addWidget(btnCloseRecovered);
    right->addLayout(saveRow);
    layout->addLayout(right, 3);

    // Nothing can be typed until one of the three criterion radios is clicked, and its click
    // handler enables just its own inputs.
    for (QWidget* w : std::initializer_list<QWidget*>{txtFileName, txtFileSize, rgbSizeCondition, grpDateTime, txtCreatedAfter,
                                                      txtCreatedBefore, txtModifiedAfter, txtModifiedBefore})
        w->setEnabled(false);
    // Each tooltip repeats the localized caption of its widget.
    for (const auto& [widget, table] : std::initializer_list<std::pair<QWidget*, const lang::LangTable*>>{
             {radDateTime, &t.g_DateTime}, {radFileSize, &t.g_FilesizeBytes}, {radFileName, &t.g_Filename},
             {grpCreated, &t.g_CreatedTime}, {grpModified, &t.g_ModifiedTime}, {chkCreatedAfter, &t.g_After},
             {chkModifiedAfter, &t.g_After}, {chkCreatedBefore, &t.g_Before}, {chkModifiedBefore, &t.g_Before},
             {btnSearchRecovered, &t.g_Search}, {btnSaveRecovered, &t.g_Save}, {btnCloseRecovered, &t.g_Close},
             {chkSelectAll, &t.g_Checkallfile}, {RzBitBtn1, &t.g_Cancel}, {RzBitBtn2, &t.g_Cancel}})
        widget->setToolTip(text(*table));
    // The date pickers follow their check boxes.
    for (const auto& [box, date] : {std::pair{chkCreatedAfter, txtCreatedAfter}, std::pair{chkCreatedBefore, txtCreatedBefore},
                                    std::pair{chkModifiedAfter, txtModifiedAfter}, std::pair{chkModifiedBefore, txtModifiedBefore}})
        connect(box, &QCheckBox::toggled, date, &QWidget::setEnabled);

    // With an interval of 0 the timer fires whenever the event loop is idle, so each searchStep
    // runs between user events and a Cancel click is handled before the next batch.
    searchTimer_.setInterval(0);
    connect(&searchTimer_, &QTimer::timeout, this, &TfrmSearch::searchStep);
    connect(radFileName, &QRadioButton::clicked, this, &TfrmSearch::radFileNameClick);
    connect(radFileSize, &QRadioButton::clicked, this, &TfrmSearch::radFileSizeClick);
    connect(radDateTime, &QRadioButton::clicked, this, &TfrmSearch::radDateTimeClick);
    connect(radCreated, &QRadioButton::clicked, this, &TfrmSearch::radCreatedClick);
    connect(radModified, &QRadioButton::clicked, this, &TfrmSearch::radModifiedClick);
    connect(btnSearchRecovered, &QPushButton::clicked, this, &TfrmSearch::btnSearchRecoveredClick);
    connect(chkSelectAll, &QCheckBox::clicked, this, &TfrmSearch::chkSelectAllClick);
    connect(btnSaveRecovered, &QPushButton::clicked, this, &TfrmSearch::btnSaveRecoveredClick);
    connect(btnCloseRecovered, &QPushButton::clicked, this, &QDialog::accept);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TfrmSearch::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfrmSearch::RzBitBtn2Click);
    // The save job is shared with the main window, so the bar moves only while this dialog started
    // the save; the position plus one gives the count of items done out of m_SelCount.
    connect(&main_.saveJob(), &SaveJob::itemDone, this, [this](int position) {
        if (saving_) RzProgressBar1->setValue(position + 1);
    });
    // The save job's end reaches saveEnded for every save; saveEnded drops the ones this dialog
    // did not start.
    connect(&main_.saveJob(), &SaveJob::finished, this, &TfrmSearch::saveEnded);
}

// FormShow runs on every showing, so the date criterion's availability is re-read from the scan
// type each time the dialog opens.
void TfrmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSearch::FormShow() {
    radFileName->setFocus();
    // Carved and lost-folder results carry no dates.
    grpDateTime->setEnabled(false);
    // Only scans other than deep and quick keep the date radio enabled.
    radDateTime->setEnabled(main_.ScanType != ScanKindDeep && main_.ScanType != ScanKindQuick);
    btnSaveRecovered->setEnabled(true);
}

// The clicked signal also arrives for a button that stays unchecked, so each radio handler acts
// only when its button is checked.
void TfrmSearch::radFileNameClick() {
    if (!radFileName->isChecked()) return;
    for (QWidget* w : std::initializer_list<QWidget*>{txtFileSize, rgbSizeCondition, grpDateTime}) w->setEnabled(false);
    txtFileName->setEnabled(true);
    txtFileName->selectAll();
    txtFileName->setFocus();
}

void TfrmSearch::radFileSizeClick() {
    if (!radFileSize->isChecked()) return;
    txtFileSize->setEnabled(true);
    rgbSizeCondition->setEnabled(true);
    txtFileName->setEnabled(false);
    grpDateTime->setEnabled(false);
    txtFileSize->selectAll();
    txtFileSize->setFocus();
}

// The deep-scan check comes before the checked test, so a date click after a deep scan always ends
// on the name criterion with its box focused.
void TfrmSearch::radDateTimeClick() {
    if (main_.ScanType == ScanKindDeep) {
        lang::ShowLocalizedMessage(main_.tables(), main_.tables().g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate,
                                   platform::kMbOk | platform::kMbIconInformation, main_.promptService());
        radFileName->setChecked(true);
        radFileNameClick();
        return;
    }
    if (!radDateTime->isChecked()) return;
    for (QWidget* w : std::initializer_list<QWidget*>{txtFileSize, rgbSizeCondition, txtFileName}) w->setEnabled(false);
    // The lower limits default to a year before today; the upper ones keep whatever they showed.
    txtCreatedAfter->setDate(QDate::currentDate().addDays(-365));
    txtModifiedAfter->setDate(QDate::currentDate().addDays(-365));
    grpDateTime->setEnabled(true);
    // Creation times are the default date field, and radCreatedClick enables its group and
    // disables the modified one.
    radCreated->setChecked(true);
    radCreatedClick();
}

void TfrmSearch::radCreatedClick() {
    grpCreated->setEnabled(true);
    grpModified->setEnabled(false);
}

void TfrmSearch::radModifiedClick() {
    grpCreated->setEnabled(false);
    grpModified->setEnabled(true);
}

// Exactly one of Search and Cancel is enabled at a time.
void TfrmSearch::setSearchButtons(bool running) {
    RzBitBtn1->setEnabled(running);
    btnSearchRecovered->setEnabled(!running);
}

// Clears the previous lines and checks, validates the chosen criterion, then starts the stepped
// search; every refusal goes through endSearch(false) so the buttons come back and searchEnded is
// still emitted.
void TfrmSearch::btnSearchRecoveredClick() {
    const lang::TLangTables& t = main_.tables();
    const auto show = [&](const lang::LangTable& table, unsigned flags) {
        lang::ShowLocalizedMessage(t, table, flags, main_.promptService());
    };
    // No result set counts as zero items; arrDataIndex gets one slot per item because a search
    // never makes more lines than items.
    const size_t items = main_.shownResults ? main_.shownResults->size() : 0;
    arrDataIndex.assign(items, 0);
    chkSearchResult->clear();
    chkSelectAll->setChecked(false);
    m_iCancelled = 0;
    setSearchButtons(true);
    if (radFileName->isChecked()) {
        if (txtFileName->text().isEmpty()) {
            show(t.g_IncompleteFilenameforSearching, platform::kMbOk | platform::kMbIconError);
            endSearch(false);
            return;
        }
        // When the main window's found-files label reads "0" nothing is searched, and
        // endSearch(true) still reports 0 hits.
        if (main_.lblFileFound->text().trimmed() == "0") {
            count_ = 0;
            endSearch(true);
            return;
        }
        pattern_ = txtFileName->text().toStdString();
        main_.mmoStatus->appendPlainText(QTime::currentTime().toString("HH:mm:ss") + ":Search File ==> " + txtFileName->text());
        startSearch(Criterion::Name);
    } else if (radFileSize->isChecked()) {
        if (txtFileSize->text().isEmpty()) {
            show(t.g_IncompleteFileSizeforSearching, platform::kMbOk | platform::kMbIconError);
            endSearch(false);
            return;
        }
        const std::optional<int64_t> wanted = parseSearchSize(txtFileSize->text().toStdString());
        if (!wanted) {
            show(t.g_Filesizeforsearchingmustbeintegervalueonly, platform::kMbOk | platform::kMbIconError);
            endSearch(false);
            return;
        }
        wantedSize_ = *wanted;
        // The button group is exclusive and starts with one button checked, so the id stays one of
        // 0, 1 or 2.
        sizeCondition_ = sizeConditions->checkedId();
        startSearch(Criterion::Size);
    } else if (radDateTime->isChecked()) {
        byCreation_ = radCreated->isChecked();
        after_ = byCreation_ ? dayOf(chkCreatedAfter, txtCreatedAfter) : dayOf(chkModifiedAfter, txtModifiedAfter);
        before_ = byCreation_ ? dayOf(chkCreatedBefore, txtCreatedBefore) : dayOf(chkModifiedBefore, txtModifiedBefore);
        // The empty Day only serves to classify the limits: no box checked gives NoLimit, an after
        // date past the before date gives AfterPastBefore, and both are refused before any item is
        // tested.
        const DateTest limits = SearchDateMatches(Day{}, after_, before_);
        if (limits == DateTest::NoLimit) {
            show(t.g_IncompleteSearchCriteria, platform::kMbOk | platform::kMbIconError);
            endSearch(false);
            return;
        }
        if (limits == DateTest::AfterPastBefore) {
            show(t.g_Pleaseenterafterdatelessthanbeforedate, platform::kMbOk | platform::kMbIconError);
            endSearch(false);
            return;
        }
        startSearch(Criterion::Date);
    } else {
        endSearch(false);
    }
}

// Resets the cursor and hit count; the first batch runs on the timer's first timeout, after this
// handler has returned.
void TfrmSearch::startSearch(Criterion criterion) {
    criterion_ = criterion;
    next_ = 0;
    count_ = 0;
    searchTimer_.start();
}

// Precondition: shownResults is set; searchStep calls this only while items remain, which needs a
// result set.
bool TfrmSearch::hit(size_t item) const {
    const ResultSet& results = *main_.shownResults;
    switch (criterion_) {
        case Criterion::Name: return SearchNameMatches(pattern_, results.name(item));
        case Criterion::Size: return SearchSizeMatches(results.byteSize(item), wantedSize_, sizeCondition_);
        case Criterion::Date: {
            // Only deleted-file results carry creation and modification times, so any other kind
            // never matches a date search.
            if (results.kind() != ResultKind::Deleted) return false;
            const FindFileStruct& file = results.deleted(item);
            const Day day = localDay(byCreation_ ? file.tCreationTime : file.tModificationTime);
            return SearchDateMatches(day, after_, before_) == DateTest::Hit;
        }
    }
    return false;
}

// Tests up to kItemsPerStep items per timer tick, from next_ onward; 10,000 items take three
// ticks: 4096, 4096, then 1808.
void TfrmSearch::searchStep() {
    // The shared_ptr copy keeps this result set alive for the whole step even if the main window
    // replaces shownResults meanwhile.
    const std::shared_ptr<const ResultSet> results = main_.shownResults;
    const size_t total = results ? results->size() : 0;
    // m_iCancelled is tested before every item, so Cancel stops within the current batch, not just
    // between batches.
    for (size_t done = 0; next_ < total && done < kItemsPerStep && m_iCancelled == 0; ++done, ++next_) {
        if (!hit(next_)) continue;
        // Deleted and lost-folder hits show their folder and name, carved ones their name.
        const QString line = QString::fromStdString(results->kind() == ResultKind::Deep ? results->carved(next_).name
                                                                                        : results->path(next_));
        auto* entry = new QListWidgetItem(line, chkSearchResult);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
        // The new line is the last one, so count() - 1 is its row; the row maps back to the result
        // item for the save.
        arrDataIndex[static_cast<size_t>(chkSearchResult->count() - 1)] = next_;
        ++count_;
    }
    // While items remain and no cancel came, the step returns and waits for the next timeout; a
    // cancelled search still reports the hits found so far.
    if (next_ < total && m_iCancelled == 0) return;
    endSearch(true);
}

// Stops the timer, re-enables Search, and allows select-all only when there are lines; the count
// message is shown only when the main window has a prompt service.
void TfrmSearch::endSearch(bool showCount) {
    searchTimer_.stop();
    chkSelectAll->setEnabled(chkSearchResult->count() > 0);
    setSearchButtons(false);
    if (showCount) {
        const std::u16string message = lang::LocalizedMessageText(main_.tables(), main_.tables().g_FoundFiles);
        // The localized "found files" text takes the hit count through QString::arg, which fills
        // its lowest-numbered placeholder.
        const QString text = QString::fromStdU16String(message).arg(count_);
        if (main_.promptService()) main_.promptService()(text.toStdU16String(), platform::kMbOk | platform::kMbIconInformation);
    }
    emit searchEnded();
}

// searchStep reads this flag before each item; reject sets it too, so a search left running when
// the dialog closes stops on its next step.
void TfrmSearch::RzBitBtn1Click() { m_iCancelled = 1; }

// Every line takes the select-all box's state, overwriting checks made one by one.
void TfrmSearch::chkSelectAllClick() {
    const Qt::CheckState state = chkSelectAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < chkSearchResult->count(); ++i) chkSearchResult->item(i)->setCheckState(state);
}

// Collects the result items of the checked lines in row order and hands them to the main window's
// save; the Save, Search and Close buttons stay disabled until saveEnded.
void TfrmSearch::btnSaveRecoveredClick() {
    const lang::TLangTables& t = main_.tables();
    arrSelItem.clear();
    for (int i = 0; i < chkSearchResult->count(); ++i)
        if (chkSearchResult->item(i)->checkState() == Qt::Checked) arrSelItem.push_back(arrDataIndex[static_cast<size_t>(i)]);
    m_SelCount = static_cast<int32_t>(arrSelItem.size());
    // With no lines the message says there is nothing to save, with lines but no checks it asks
    // for a selection; neither starts a save.
    if (chkSearchResult->count() == 0 || arrSelItem.empty()) {
        lang::ShowLocalizedMessage(t, chkSearchResult->count() == 0 ? t.g_Nofiletosave : t.g_Youhavetoselectatleastoneitemtosave,
                                   platform::kMbOk | platform::kMbIconError, main_.promptService());
        RzBitBtn2->setVisible(false);
        return;
    }
    m_iOutofSpace = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearchRecovered, btnSaveRecovered, btnCloseRecovered}) w->setEnabled(false);
    RzBitBtn2->setVisible(true);
    RzBitBtn2->setEnabled(true);
    RzProgressBar1->setRange(0, m_SelCount);
    RzProgressBar1->setValue(0);
    RzProgressBar1->setVisible(true);
    // The save may yet not start once the save folder has been checked (the user declined): the dialog is
    // given back then as when it did not start at once.
    saving_ = main_.saveItems(arrSelItem, [this] { saveEnded(-1, 0, 0); });
    // A refused save is undone at once through the same reason -1 path as a declined save folder.
    if (!saving_) saveEnded(-1, 0, 0);
}

// Disabling the button stops repeated clicks; the main window's own cancel stops the shared save
// job.
void TfrmSearch::RzBitBtn2Click() {
    RzBitBtn2->setEnabled(false);
    main_.btnCancel1Click();
}

// Reason -1 marks this dialog's own "save never started" call, so it restores the controls even
// though saving_ is false; a finished save started from the main window is ignored. saving_ is
// cleared on every call.
void TfrmSearch::saveEnded(int reason, int, int failed) {
    const bool mine = saving_ || reason == -1;
    saving_ = false;
    if (!mine) return;
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearchRecovered, btnSaveRecovered, btnCloseRecovered}) w->setEnabled(true);
    RzBitBtn2->setVisible(false);
    RzProgressBar1->setVisible(false);
    // The main window tells a finished save and a gone drive; a save with failures is told here.
    if (reason != -1 && failed > 0)
        lang::ShowLocalizedMessage(main_.tables(), main_.tables().g_SaveIncomplete, platform::kMbOk | platform::kMbIconError,
                                   main_.promptService());
}

// While one of this dialog's saves runs, closing is refused; otherwise any running search is
// flagged to stop before the dialog closes.
void TfrmSearch::reject() {
    if (saving_) return;
    m_iCancelled = 1;
    QDialog::reject();
}

}  // namespace kv::gui
