// The secure-delete dialogs offscreen: the confirmation, Cancel that stays until the run ends, the error
// dialog's answers, the bars' scaling of 64-bit counts, and a worker thread that drives them all.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <thread>

#include "qt_test_app.h"
#include "shred_dialogs.h"

namespace kv {
namespace {

using namespace shreddialogs;

// The fixture makes the shared QApplication once before its cases; the scale test needs no widgets
// and is a plain TEST.
class ShredDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureQtApplication(); }
};

TEST(ShredProgressScale, SixtyFourBitCountsFitTheBars) {
    // scaledProgress maps done of total onto 0 up to kBarRange. A zero total gives 0, and done at
    // or past total gives kBarRange. 9 of 18 giving 5000 shows kBarRange is 10000. 70000 of 210000
    // gives 3333 and UINT64_MAX/2 of UINT64_MAX gives 4999, so results round down, even at counts
    // near the 64-bit limit.
    const std::tuple<uint64_t, uint64_t, int> cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 18, 0},
        {9, 18, 5000},
        {18, 18, kBarRange},
        {19, 18, kBarRange},
        {uint64_t(1) << 40, uint64_t(1) << 41, 5000},  // past 16 and 32 bits
        {UINT64_MAX / 2, UINT64_MAX, 4999},
        {UINT64_MAX - 1, UINT64_MAX, 9999},
        {70000, 70000 * 3, 3333},
    };
    for (const auto& [done, total, expected] : cases)
        EXPECT_EQ(scaledProgress(done, total), expected) << done << " of " << total;
}

TEST_F(ShredDialogs, CancelGreysTheButtonAndTheDialogStays) {
    ProgressDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Kelvane - Secure Delete");
    dialog.showPath("/media/card/DCIM/100CANON/IMG_0001.JPG");
    dialog.showPass(2);
    EXPECT_EQ(dialog.passLabel()->text(), "Pass 2...");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");

    // The spy counts each emission of cancelled, so a second request would show up as 2.
    QSignalSpy cancelled(&dialog, &ProgressDialog::cancelled);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(dialog.cancelRequested());
    // After cancel the path label shows a fixed text instead of the file.
    EXPECT_EQ(dialog.pathLabel()->text(), "Deleting current file...");
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    // The worker's last reports do not bring the path back; Escape and the close box cancel no twice.
    dialog.showPath("/media/card/other.jpg");
    EXPECT_EQ(dialog.pathLabel()->text(), "Deleting current file...");
    // Once cancel was requested, Escape and closing neither emit cancelled again nor hide the
    // dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

// Escape on a fresh dialog counts as Cancel, yet the dialog stays open for the run to end.
TEST_F(ShredDialogs, EscapeOnTheProgressDialogIsCancel) {
    ProgressDialog dialog;
    dialog.show();
    QSignalSpy cancelled(&dialog, &ProgressDialog::cancelled);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ShredDialogs, TheErrorDialogAnswersAbortOrContinueAndTheCheckBox) {
    enum Action { ClickAbort, ClickContinue, PressEscape, PressEnter };
    // Abort answers 1 and Continue 2, and a ticked box adds 16 (17, 18). Escape answers as
    // Continue, and Enter hits the default button, Abort.
    const std::tuple<const char*, Action, bool, int> cases[] = {
        {"abort", ClickAbort, false, 1},
        {"continue", ClickContinue, false, 2},
        {"abort, don't show again", ClickAbort, true, 17},
        {"continue, don't show again", ClickContinue, true, 18},
        {"escape", PressEscape, false, 2},
        {"enter is the default, Abort", PressEnter, false, 1},
    };
    for (const auto& [name, action, tick, expected] : cases) {
        ErrorDialog dialog("/home/anna/Report 2008.doc", "Read-only file");
        EXPECT_EQ(dialog.windowTitle(), "Kelvane - Secure Delete - Error");
        EXPECT_EQ(dialog.reasonLabel()->text(), "Read-only file");
        EXPECT_EQ(dialog.pathLabel()->toolTip(), "/home/anna/Report 2008.doc");
        EXPECT_EQ(dialog.dontShowAgain()->text(), "Don't show this message again");
        // The zero-delay timer runs the answer inside exec's own loop. The init-captures copy the
        // structured bindings into the lambda.
        QTimer::singleShot(0, &dialog, [&dialog, action = action, tick = tick] {
            dialog.dontShowAgain()->setChecked(tick);
            switch (action) {
            case ClickAbort: QTest::mouseClick(dialog.abortButton(), Qt::LeftButton); break;
            case ClickContinue: QTest::mouseClick(dialog.continueButton(), Qt::LeftButton); break;
            case PressEscape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case PressEnter: QTest::keyClick(&dialog, Qt::Key_Return); break;
            }
        });
        EXPECT_EQ(dialog.exec(), expected) << name;
    }
}

TEST_F(ShredDialogs, TheConfirmationAsksYesOrNo) {
    for (const bool yes : {true, false}) {
        QtShredDialog dialogs;
        QString text;
        QString caption;
        // whenShown polls every 10 ms for a visible message box, records its text and title, then
        // clicks the chosen button, which ends confirm.
        test::whenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            caption = box->windowTitle();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(dialogs.confirm(), yes);
        EXPECT_EQ(text, "Are you sure you want to securely delete selected item(s) ?");
        EXPECT_EQ(caption, "Kelvane - Secure Delete");
    }
}

TEST_F(ShredDialogs, AWorkerThreadDrivesTheDialogsWhileTheInvokingThreadServesThem) {
    QtShredDialog dialogs;
    bool cancelledByUser = false;
    // open shows the progress dialog and keeps the callback to run when the user cancels.
    dialogs.open([&] { cancelledByUser = true; });
    ASSERT_NE(dialogs.progress(), nullptr);
    EXPECT_TRUE(dialogs.progress()->isVisible());

    QString askedPath;
    test::whenShown<ErrorDialog>([&](ErrorDialog* error) {
        askedPath = error->pathLabel()->toolTip();
        error->dontShowAgain()->setChecked(true);
        error->continueButton()->click();
    });
    int answer = 0;
    // All dialog calls come from this thread; the test thread serves them in waitUntilFinished, so
    // the calls must end with finished or the wait would not return.
    std::thread worker([&] {
        dialogs.showPath("/tmp/secret.txt");
        dialogs.setOverall(0, 4);
        // 1 of 4 sets the overall bar to 2500; 3<<34 of 1<<36 later sets the file bar to 7500.
        dialogs.setOverall(1, 4);
        dialogs.showPass(3);
        dialogs.setFile(0, uint64_t(1) << 36);
        dialogs.setFile(uint64_t(3) << 34, uint64_t(1) << 36);  // three quarters of 64 Gi writes
        // askError blocks the worker until the ErrorDialog, answered by whenShown above, closes;
        // the answer combines Continue with the don't-show-again flag.
        answer = dialogs.askError("/tmp/locked.txt", "Read-only file");
        dialogs.finished();
    });
    dialogs.waitUntilFinished();  // serves the dialogs; returns once the worker said it has ended
    worker.join();
    EXPECT_EQ(answer, shredmenu::kErrorContinue | shredmenu::kErrorDontShowAgain);
    EXPECT_EQ(askedPath, "/tmp/locked.txt");
    EXPECT_EQ(dialogs.progress()->pathLabel()->toolTip(), "/tmp/secret.txt");
    EXPECT_EQ(dialogs.progress()->passLabel()->text(), "Pass 3...");
    EXPECT_EQ(dialogs.progress()->overallBar()->value(), 2500);
    EXPECT_EQ(dialogs.progress()->fileBar()->value(), 7500);

    // Even after the run has finished, Cancel still reaches the callback given to open.
    QTest::mouseClick(dialogs.progress()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(cancelledByUser);
    // close destroys the progress dialog, and progress() then returns null.
    dialogs.close();
    EXPECT_EQ(dialogs.progress(), nullptr);
}

}  // namespace
}  // namespace kv
