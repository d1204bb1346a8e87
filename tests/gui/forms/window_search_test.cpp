// The search dialog over the window's results: each criterion, sizes above 2^31, dates on one day, the
// refusals, Cancel, and saving the checked hits through the main window's save job.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>

#include <filesystem>
#include <fstream>
#include <memory>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "forms/search_dialog.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;
using test::waitFor;

// Each test gets a main window over FakeEngine with a drive E, results fed in directly rather than
// scanned, and a search dialog open over them. Every prompt is recorded as UTF-8 text and answered
// with kIdOk.
class WindowSearch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_winsearch_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        // The file only has to exist for KELVANE_DRIVES to map E onto it; no scan reads it here.
        std::ofstream(dir_ / "card.img") << "not a device";
        ::setenv("KELVANE_DRIVES", ("E=" + (dir_ / "card.img").string() + ",removable").c_str(), 1);
        MainWindowOptions options;
        options.settingsPath = (dir_ / "kelvane.INI").string();
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        // Prompts are kept as std::string so the tests can compare them with plain literals.
        window_ = std::make_unique<TfrmMain>(engine_, [this](const std::u16string& text, unsigned) {
            prompts_.push_back(QString::fromStdU16String(text).toStdString());
            return static_cast<int>(platform::kIdOk);
        }, options);
        window_->txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
        // These are the fields a finished scan would leave behind, so each hit's path starts with
        // "E:\".
        window_->CurrentSelectedDrive = "E:\\";
        window_->iFatNo = 3;
        window_->ScanRootText = "E";
        // Every record's times derive from 1700000000 seconds; ByDateOnOneDay computes its day
        // from the same number.
        records_ = test::dcimFiles(1700000000);
        window_->ScanType = ScanKindDeleted;
        // A deleted-file scan type is set before the results arrive, so the dialog offers dates;
        // DeepScanResultsOfferNoDates switches this to deep.
        window_->WMCaptureMessage10(records_);
        // The dialog reads this count: at "0" it answers "Found 0 Files" with no hits.
        window_->lblFileFound->setText(QString::number(records_.size()));
        // The window is the dialog's Qt parent, so resetting the window deletes the dialog too.
        search_ = new TfrmSearch(*window_, window_.get());
        search_->show();
    }
    void TearDown() override {
        // The window, and with it the dialog, goes before the folder it saves into.
        window_.reset();
        fs::remove_all(dir_);
    }
    // The search runs in the background, so the wait comes before reading the hit list; a timeout
    // fails the test but still returns what is listed.
    std::vector<std::string> hits() {
        EXPECT_TRUE(waitFor([&] { return !search_->searching(); }));
        std::vector<std::string> lines;
        for (int i = 0; i < search_->chkSearchResult->count(); ++i) lines.push_back(search_->chkSearchResult->item(i)->text().toStdString());
        return lines;
    }
    std::vector<std::string> byName(const QString& pattern) {
        search_->radFileName->click();
        search_->txtFileName->setText(pattern);
        // Each search starts with no prompts, so a test sees only that search's messages.
        prompts_.clear();
        search_->btnSearchRecoveredClick();
        return hits();
    }
    std::vector<std::string> bySize(const QString& size, int condition) {
        search_->radFileSize->click();
        search_->txtFileSize->setText(size);
        // The group's button ids are the conditions kBiggerThan, kEqual and kSmallerThan.
        search_->sizeConditions->button(condition)->setChecked(true);
        prompts_.clear();
        search_->btnSearchRecoveredClick();
        return hits();
    }

    FakeEngine engine_;
    fs::path dir_;
    std::unique_ptr<TfrmMain> window_;
    TfrmSearch* search_ = nullptr;
    std::vector<FindFileStruct> records_;
    std::vector<std::string> prompts_;
};

TEST_F(WindowSearch, ByName) {
    // A wildcard pattern must match the whole name, so photo.jpeg is left out; a bare "img"
    // matches anywhere, regardless of case, catching both IMG_0001.JPG and PIMG.BMP.
    EXPECT_EQ(byName("*.jpg"), std::vector<std::string>{"E:\\DCIM\\IMG_0001.JPG"});
    EXPECT_EQ(prompts_, std::vector<std::string>{"Found 1 Files"});
    EXPECT_EQ(byName("img"), (std::vector<std::string>{"E:\\DCIM\\IMG_0001.JPG", "E:\\DCIM\\PIMG.BMP"}));
    EXPECT_TRUE(search_->chkSelectAll->isEnabled());
    // arrDataIndex maps each hit row back to its record: PIMG.BMP, the second hit, is record 1.
    EXPECT_EQ(search_->arrDataIndex[1], 1u);
    // With no hits, Select All is disabled; an empty name is refused with one prompt.
    EXPECT_TRUE(byName("zzz").empty());
    EXPECT_FALSE(search_->chkSelectAll->isEnabled());
    EXPECT_TRUE(byName("").empty());
    EXPECT_EQ(prompts_, std::vector<std::string>{"Incomplete Filename for Searching."});
}

TEST_F(WindowSearch, NoFilesFoundAnswersAtOnce) {
    window_->lblFileFound->setText("0");
    EXPECT_TRUE(byName("img").empty());
    EXPECT_EQ(prompts_, std::vector<std::string>{"Found 0 Files"});
}

TEST_F(WindowSearch, BySizeAbove2To31) {
    // 4294967303 is 2^32 + 7, so a size kept in 32 bits would turn into 7 and match the next
    // search.
    EXPECT_EQ(bySize("2147483648", kBiggerThan), (std::vector<std::string>{"E:\\DCIM\\PIMG.BMP", "E:\\DCIM\\photo.jpeg"}));
    EXPECT_EQ(bySize("4294967303", kEqual), std::vector<std::string>{"E:\\DCIM\\photo.jpeg"});
    EXPECT_TRUE(bySize("7", kEqual).empty());  // no 32-bit wrap
    // Spaces around the number are ignored; "-1" bigger matches all four records.
    EXPECT_EQ(bySize(" 100 ", kSmallerThan), std::vector<std::string>{"E:\\DCIM\\notes.txt"});
    EXPECT_TRUE(bySize("0", kSmallerThan).empty());
    EXPECT_EQ(bySize("-1", kBiggerThan).size(), 4u);
    EXPECT_TRUE(bySize("12 KB", kEqual).empty());
    // Only the "12 KB" search's prompt is left here, since each search clears the earlier ones.
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_NE(prompts_[0].find("integer"), std::string::npos);
    EXPECT_TRUE(search_->btnSearchRecovered->isEnabled());
    EXPECT_FALSE(search_->RzBitBtn1->isEnabled());
}

TEST_F(WindowSearch, ByDateOnOneDay) {
    search_->radDateTime->click();
    EXPECT_TRUE(search_->grpDateTime->isEnabled());
    EXPECT_TRUE(search_->radCreated->isChecked());
    // The day is taken in local time, and After and Before on that same day take in the whole day,
    // catching the two files created then.
    const QDate day = QDateTime::fromSecsSinceEpoch(1700000000).date();
    search_->chkCreatedAfter->setChecked(true);
    search_->chkCreatedBefore->setChecked(true);
    search_->txtCreatedAfter->setDate(day);
    search_->txtCreatedBefore->setDate(day);
    prompts_.clear();
    search_->btnSearchRecoveredClick();
    EXPECT_EQ(hits(), (std::vector<std::string>{"E:\\DCIM\\IMG_0001.JPG", "E:\\DCIM\\photo.jpeg"}));
    // The modification dates lie a hundred days later.
    search_->radModified->click();
    search_->chkModifiedAfter->setChecked(true);
    search_->txtModifiedAfter->setDate(day.addDays(100));
    search_->btnSearchRecoveredClick();
    // Three records were modified on or after the hundredth day.
    EXPECT_EQ(hits().size(), 3u);
    // After past Before, and no limit at all.
    search_->radCreated->click();
    // An After date past Before is refused before any search.
    search_->txtCreatedAfter->setDate(day.addDays(1));
    prompts_.clear();
    search_->btnSearchRecoveredClick();
    EXPECT_TRUE(hits().empty());
    EXPECT_EQ(prompts_, std::vector<std::string>{"Please enter after date less than before date"});
    // With both date limits off, the date criterion has nothing to search by.
    search_->chkCreatedAfter->setChecked(false);
    search_->chkCreatedBefore->setChecked(false);
    prompts_.clear();
    search_->btnSearchRecoveredClick();
    EXPECT_EQ(prompts_, std::vector<std::string>{"Incomplete Search Criteria"});
}

TEST_F(WindowSearch, DeepScanResultsOfferNoDates) {
    window_->ScanType = ScanKindDeep;
    // FormShow reads the scan type again; with deep results, clicking dates anyway gives one
    // prompt and falls back to the file name.
    search_->FormShow();
    EXPECT_FALSE(search_->radDateTime->isEnabled());
    prompts_.clear();
    search_->radDateTimeClick();
    EXPECT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(search_->radFileName->isChecked());
}

TEST_F(WindowSearch, CheckedHitsAreSavedThroughTheSaveJob) {
    byName("img");
    search_->btnSaveRecoveredClick();
    test::settle(*window_);
    // The search's "Found 2 Files" prompt is still recorded, plus the one saying nothing is
    // checked.
    ASSERT_EQ(prompts_.size(), 2u);  // none checked yet
    search_->chkSelectAll->click();
    // Select All and then unchecking the first hit leaves only PIMG.BMP, record 1.
    search_->chkSearchResult->item(0)->setCheckState(Qt::Unchecked);
    prompts_.clear();
    search_->btnSaveRecoveredClick();
    EXPECT_TRUE(search_->saving());  // the save folder's check, then the save
    EXPECT_FALSE(search_->btnCloseRecovered->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !search_->saving(); }));
    EXPECT_EQ(search_->arrSelItem, std::vector<size_t>{1});
    // FakeEngine records each target it was asked to save.
    EXPECT_EQ(engine_.savedTargets().size(), 1u);
    EXPECT_NE(engine_.savedTargets()[0].find("PIMG.BMP"), std::string::npos);
    EXPECT_TRUE(search_->btnCloseRecovered->isEnabled());
    EXPECT_FALSE(search_->RzBitBtn2->isVisible());
}

TEST_F(WindowSearch, TheSearchButtonOpensTheDialogAndForgetsItsHits) {
    // runDialog stands in for the modal run, driving the dialog in place and reporting Accepted.
    window_->runDialog = [&](QDialog& dialog) {
        auto& search = static_cast<TfrmSearch&>(dialog);
        search.radFileName->click();
        search.txtFileName->setText("*.txt");
        search.btnSearchRecoveredClick();
        waitFor([&] { return !search.searching(); });
        EXPECT_EQ(search.chkSearchResult->count(), 1);
        return int(QDialog::Accepted);
    };
    // After the dialog closes, its hits are cleared and the name option is reset, but the typed
    // pattern stays.
    window_->RzBitBtn3Click();
    ASSERT_NE(window_->frmSearch, nullptr);
    EXPECT_EQ(window_->frmSearch->chkSearchResult->count(), 0);
    EXPECT_FALSE(window_->frmSearch->radFileName->isChecked());
    EXPECT_FALSE(window_->frmSearch->txtFileName->isEnabled());
    EXPECT_EQ(window_->frmSearch->txtFileName->text(), "*.txt");  // criteria stay
}

}  // namespace
}  // namespace kv::gui
