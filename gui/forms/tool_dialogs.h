// The dialogs of the tools page: the format dialog, which the format's confirmation is put to, and the
// suggestion to format after a wipe.
#pragma once

#include <QDialog>

#include "lang/langtables.h"
#include "platform/system.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::gui {

// The format dialog: the drive, its file system, the volume label and the quick choice. Start accepts
// and writes the user's choices back into the request; Cancel, Escape and the close box refuse.
class TfrmFormatDrive : public QDialog {
    Q_OBJECT
public:
    TfrmFormatDrive(const lang::TLangTables& tables, const platform::FormatRequest& request, const QString& deviceText,
                    QWidget* parent = nullptr);

    // The request as the user left it.
    platform::FormatRequest request() const;

    // Volume labels the file systems take: FAT 11 characters, exFAT 15, NTFS 32.
    static int labelLimit(const std::string& fileSystem);

    QComboBox* cmbFileSystem = nullptr;
    QLineEdit* txtLabel = nullptr;
    QCheckBox* chkQuick = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    platform::FormatRequest request_;
};

// "AFTER WIPE SUGGESTION": Format ends the dialog with 1, Close with 2.
class TfrmSuggestion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSuggestion(const lang::TLangTables& tables, QWidget* parent = nullptr);

    static constexpr int kFormat = 1;
    static constexpr int kClose = 2;

    QPushButton* RzBitBtn2 = nullptr;  // Format
    QPushButton* RzBitBtn1 = nullptr;  // Close
};

}  // namespace kv::gui
