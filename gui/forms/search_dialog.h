// TfrmSearch: the search in the found files by name, size or (deleted files) date, whose checked hits are
// saved through the main window's save job.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

#include "forms/search_match.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kv::gui {

class TfrmMain;

class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearch(TfrmMain& main, QWidget* parent = nullptr);

    void FormShow();
    void radFileNameClick();
    void radFileSizeClick();
    void radDateTimeClick();
    void radCreatedClick();
    void radModifiedClick();
    void btnSearchRecoveredClick();
    void chkSelectAllClick();
    void btnSaveRecoveredClick();
    void RzBitBtn1Click();  // stops a search
    void RzBitBtn2Click();  // stops a save
    bool searching() const { return searchTimer_.isActive(); }
    bool saving() const { return saving_; }

    std::vector<size_t> arrDataIndex;  // the result item of each line
    std::vector<size_t> arrSelItem;    // the items of the checked lines, in line order
    int32_t m_SelCount = 0;
    int32_t m_iCancelled = 0;
    int32_t m_iOutofSpace = 0;

    QLabel* RzLabel5 = nullptr;
    QRadioButton* radFileName = nullptr;
    QLineEdit* txtFileName = nullptr;
    QRadioButton* radFileSize = nullptr;
    QLineEdit* txtFileSize = nullptr;
    QGroupBox* rgbSizeCondition = nullptr;
    QButtonGroup* sizeConditions = nullptr;  // ids 0 Smaller Than, 1 Equal, 2 Bigger Than
    QRadioButton* radDateTime = nullptr;
    QGroupBox* grpDateTime = nullptr;
    QRadioButton* radCreated = nullptr;
    QGroupBox* grpCreated = nullptr;
    QCheckBox* chkCreatedAfter = nullptr;
    QCheckBox* chkCreatedBefore = nullptr;
    QDateEdit* txtCreatedAfter = nullptr;
    QDateEdit* txtCreatedBefore = nullptr;
    QRadioButton* radModified = nullptr;
    QGroupBox* grpModified = nullptr;
    QCheckBox* chkModifiedAfter = nullptr;
    QCheckBox* chkModifiedBefore = nullptr;
    QDateEdit* txtModifiedAfter = nullptr;
    QDateEdit* txtModifiedBefore = nullptr;
    QPushButton* btnSearchRecovered = nullptr;
    QListWidget* chkSearchResult = nullptr;
    QCheckBox* chkSelectAll = nullptr;
    QPushButton* btnSaveRecovered = nullptr;
    QPushButton* btnCloseRecovered = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QProgressBar* RzProgressBar1 = nullptr;

signals:
    void searchEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close box do nothing while a save runs

private:
    enum class Criterion { Name, Size, Date };
    void startSearch(Criterion criterion);
    void searchStep();
    void endSearch(bool showCount);
    bool hit(size_t item) const;
    void saveEnded(int reason, int saved, int failed);
    void setSearchButtons(bool running);

    TfrmMain& main_;
    QTimer searchTimer_;
    Criterion criterion_ = Criterion::Name;
    size_t next_ = 0;
    size_t count_ = 0;
    std::string pattern_;
    int64_t wantedSize_ = 0;
    int sizeCondition_ = kSmallerThan;
    bool byCreation_ = true;
    std::optional<Day> after_;
    std::optional<Day> before_;
    bool saving_ = false;
};

}  // namespace kv::gui
