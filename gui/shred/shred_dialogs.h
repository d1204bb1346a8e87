// The secure-delete dialogs of the file manager's "Secure Delete" item: the confirmation, the progress
// dialog and the error dialog, and the adapter that lets the worker thread drive them.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shred_dialog.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kv::shreddialogs {

inline constexpr const char* kCaption = "Kelvane - Secure Delete";
inline constexpr const char* kErrorCaption = "Kelvane - Secure Delete - Error";
inline constexpr const char* kConfirmText = "Are you sure you want to securely delete selected item(s) ?";
inline constexpr const char* kCancellingText = "Deleting current file...";
// The bars run over this range whatever the counts, which are 64-bit.
inline constexpr int kBarRange = 10000;

// done of total on a bar of 0 .. barRange, without overflow for any 64-bit counts.
int scaledProgress(uint64_t done, uint64_t total, int barRange = kBarRange);

// "Kelvane - Secure Delete": the path in hand, the overall bar, "Pass %d...", the file bar and Cancel.
// Cancel (and Escape or the close box) asks once, then greys the button and shows that the file in hand
// is being finished; the dialog stays until its owner closes it.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    void showPath(const QString& path);
    void showPass(int pass);
    void setOverall(int value);
    void setFile(int value);
    bool cancelRequested() const { return cancelRequested_; }

    QLabel* pathLabel() const { return path_; }
    QLabel* passLabel() const { return pass_; }
    QProgressBar* overallBar() const { return overall_; }
    QProgressBar* fileBar() const { return file_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelled();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* path_;
    QLabel* pass_;
    QProgressBar* overall_;
    QProgressBar* file_;
    QPushButton* cancel_;
    bool cancelRequested_ = false;
};

// "Kelvane - Secure Delete - Error": ends with kErrorAbort or kErrorContinue (also Escape and the close
// box), plus kErrorDontShowAgain when "Don't show this message again" is ticked.
class ErrorDialog : public QDialog {
    Q_OBJECT
public:
    ErrorDialog(const QString& path, const QString& reason, QWidget* parent = nullptr);

    QLabel* pathLabel() const { return path_; }
    QLabel* reasonLabel() const { return reason_; }
    QPushButton* abortButton() const { return abort_; }
    QPushButton* continueButton() const { return continue_; }
    QCheckBox* dontShowAgain() const { return dontShow_; }

public slots:
    void reject() override;

private:
    void finishWith(int button);

    QLabel* path_;
    QLabel* reason_;
    QPushButton* abort_;
    QPushButton* continue_;
    QCheckBox* dontShow_;
};

// The run's dialogs on the thread that invoked the command. The worker's reports are queued to that
// thread; its questions are blocking queued calls, answered while the invoking thread serves its event
// loop in waitUntilFinished, which never waits on the worker itself.
class QtShredDialog : public shredmenu::ShredDialog {
public:
    explicit QtShredDialog(QWidget* owner = nullptr);
    ~QtShredDialog() override;

    bool confirm() override;
    void open(std::function<void()> onCancel) override;
    void waitUntilFinished() override;
    void close() override;

    void showPath(const std::string& path) override;
    void setOverall(uint64_t done, uint64_t total) override;
    void showPass(int pass) override;
    void setFile(uint64_t done, uint64_t total) override;
    int askError(const std::string& path, const std::string& reason) override;
    void finished() override;

    ProgressDialog* progress() const { return progress_; }

private:
    template <typename Value>
    void post(void (ProgressDialog::*set)(Value), Value value);
    void postBar(std::atomic<int>& last, void (ProgressDialog::*set)(int), uint64_t done, uint64_t total);

    QWidget* owner_;
    QPointer<ProgressDialog> progress_;
    QEventLoop loop_;
    bool finished_ = false;  // touched on the invoking thread only
    // The last bar values sent, so a large file does not flood the event queue with equal updates.
    std::atomic<int> lastOverall_{-1};
    std::atomic<int> lastFile_{-1};
};

}  // namespace kv::shreddialogs
