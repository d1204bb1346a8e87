// The secure-delete dialogs and the adapter between the worker thread and them.
#include "shred_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace kv::shreddialogs {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A path label shows the whole path as a tooltip and cuts the middle of a long one, so both ends stay
// readable in a dialog of fixed width.
void setElidedPath(QLabel* label, const QString& path) {
    label->setToolTip(path);
    const int width = std::max(label->width(), 360);
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
}

QProgressBar* makeBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, kBarRange);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Runs call on the widget's thread: directly when already there, else queued (or, blocking, waiting
// for it to have run).
template <typename Call>
void onWidgetThread(QObject* widget, Call call) {
    if (!widget)
        return;
    if (QThread::currentThread() == widget->thread())
        call();
    else
        QMetaObject::invokeMethod(widget, std::move(call), Qt::QueuedConnection);
}

}  // namespace

int scaledProgress(uint64_t done, uint64_t total, int barRange) {
    if (total == 0 || barRange <= 0)
        return 0;
    if (done >= total)
        return barRange;
    // done < total, so done * barRange / total < barRange; split to stay inside 64 bits.
    const uint64_t range = static_cast<uint64_t>(barRange);
    const uint64_t whole = done / total * range;
    const uint64_t part = (done % total) > UINT64_MAX / range
                              ? (done % total) / (total / range + 1)
                              : (done % total) * range / total;
    return static_cast<int>(std::min<uint64_t>(whole + part, range));
}

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    path_ = new QLabel(this);
    path_->setMinimumWidth(360);
    overall_ = makeBar(this);
    pass_ = new QLabel(this);
    file_ = makeBar(this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAutoDefault(false);
    layout->addWidget(path_);
    layout->addWidget(overall_);
    layout->addWidget(pass_);
    layout->addWidget(file_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::requestCancel);
}

void ProgressDialog::showPath(const QString& path) {
    // Once cancelled the label says that the file in hand is being finished, and keeps saying it.
    if (!cancelRequested_)
        setElidedPath(path_, path);
}

void ProgressDialog::showPass(int pass) { pass_->setText(QStringLiteral("Pass %1...").arg(pass)); }
void ProgressDialog::setOverall(int value) { overall_->setValue(value); }
void ProgressDialog::setFile(int value) { file_->setValue(value); }

void ProgressDialog::reject() { requestCancel(); }

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // The run, not the user, closes this dialog: closing it asks to cancel.
    event->ignore();
    requestCancel();
}

void ProgressDialog::requestCancel() {
    if (cancelRequested_)
        return;
    cancelRequested_ = true;
    path_->setToolTip(QString());
    path_->setText(kCancellingText);
    cancel_->setEnabled(false);
    emit cancelled();
}

ErrorDialog::ErrorDialog(const QString& path, const QString& reason, QWidget* parent) : QDialog(parent) {
    setWindowTitle(kErrorCaption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("An error occured while deleting"), this));
    path_ = new QLabel(this);
    path_->setMinimumWidth(400);
    setElidedPath(path_, path);
    reason_ = new QLabel(reason, this);
    layout->addWidget(path_);
    layout->addWidget(reason_);
    auto* question = new QLabel(QStringLiteral("Do you want to abort the process ?"), this);
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    auto* row = new QHBoxLayout;
    dontShow_ = new QCheckBox(QStringLiteral("Don't show this message again"), this);
    abort_ = new QPushButton(QStringLiteral("Abort"), this);
    continue_ = new QPushButton(QStringLiteral("Continue"), this);
    abort_->setDefault(true);
    row->addWidget(dontShow_);
    row->addStretch();
    row->addWidget(abort_);
    row->addWidget(continue_);
    layout->addLayout(row);
    connect(abort_, &QPushButton::clicked, this, [this] { finishWith(shredmenu::kErrorAbort); });
    connect(continue_, &QPushButton::clicked, this, [this] { finishWith(shredmenu::kErrorContinue); });
}

// Escape and the close box continue, as the Continue button does.
void ErrorDialog::reject() { finishWith(shredmenu::kErrorContinue); }

void ErrorDialog::finishWith(int button) {
    done(button | (dontShow_->isChecked() ? shredmenu::kErrorDontShowAgain : 0));
}

QtShredDialog::QtShredDialog(QWidget* owner) : owner_(owner) {}

QtShredDialog::~QtShredDialog() { close(); }

bool QtShredDialog::confirm() {
    QMessageBox box(QMessageBox::Question, kCaption, kConfirmText, QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtShredDialog::open(std::function<void()> onCancel) {
    progress_ = new ProgressDialog(owner_);
    progress_->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(progress_, &ProgressDialog::cancelled, progress_, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    progress_->show();
}

void QtShredDialog::waitUntilFinished() {
    if (!finished_)
        loop_.exec();
}

void QtShredDialog::close() {
    if (progress_) {
        progress_->hide();
        delete progress_.data();
    }
}

// Calls (dialog->*set)(value) on the dialog's thread while the dialog lives.
template <typename Value>
void QtShredDialog::post(void (ProgressDialog::*set)(Value), Value value) {
    onWidgetThread(progress_, [dialog = progress_, set, value] {
        if (dialog)
            (dialog.data()->*set)(value);
    });
}

// A bar is sent its value only when the scaled value moved, or when a count starts anew.
void QtShredDialog::postBar(std::atomic<int>& last, void (ProgressDialog::*set)(int), uint64_t done,
                            uint64_t total) {
    const int value = scaledProgress(done, total);
    if (last.exchange(value) == value && done != 0)
        return;
    post(set, value);
}

void QtShredDialog::showPath(const std::string& path) {
    post<const QString&>(&ProgressDialog::showPath, fromUtf8(path));
}
void QtShredDialog::setOverall(uint64_t done, uint64_t total) {
    postBar(lastOverall_, &ProgressDialog::setOverall, done, total);
}
void QtShredDialog::showPass(int pass) { post(&ProgressDialog::showPass, pass); }
void QtShredDialog::setFile(uint64_t done, uint64_t total) { postBar(lastFile_, &ProgressDialog::setFile, done, total); }

int QtShredDialog::askError(const std::string& path, const std::string& reason) {
    int result = shredmenu::kErrorContinue;
    const auto ask = [this, &result, p = fromUtf8(path), r = fromUtf8(reason)] {
        ErrorDialog dialog(p, r, progress_);
        result = dialog.exec();
    };
    if (!progress_ || QThread::currentThread() == progress_->thread())
        ask();
    else
        QMetaObject::invokeMethod(progress_, ask, Qt::BlockingQueuedConnection);
    return result;
}

void QtShredDialog::finished() {
    const auto done = [this] {
        finished_ = true;
        loop_.quit();
    };
    if (!progress_ || QThread::currentThread() == progress_->thread())
        done();
    else
        QMetaObject::invokeMethod(progress_, done, Qt::QueuedConnection);
}

}  // namespace kv::shreddialogs

namespace kv::shredmenu {

std::unique_ptr<ShredDialog> makeShredDialog(shellext::WindowHandle) {
    // The handle names a window of the platform's registry, not a widget: the dialogs stand on their own.
    if (!QApplication::instance())
        return nullptr;
    return std::make_unique<shreddialogs::QtShredDialog>();
}

}  // namespace kv::shredmenu
