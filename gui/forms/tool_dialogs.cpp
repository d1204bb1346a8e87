// The format dialog and the suggestion after a wipe.
#include "forms/tool_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/form_helpers.h"
#include "lang/captions.h"

namespace kv::gui {
namespace {

QLabel* wrapped(QWidget* parent, const QString& value, const char* name) {
    // The label wraps at word boundaries, so long localized texts grow in height rather than
    // widening the dialog.
    auto* label = new QLabel(value, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TfrmFormatDrive::TfrmFormatDrive(const lang::TLangTables& tables, const platform::FormatRequest& request,
                                 const QString& deviceText, QWidget* parent)
    : QDialog(parent), request_(request) {
    setObjectName("frmFormatDrive");
    // The drive letter goes in parentheses after the localized title: with 'E' the title ends in "
    // (E:)".
    setWindowTitle(localized(tables, tables.g_Format) + QString(" (%1:)").arg(QChar(request.driveLetter)));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // The bold first line shows the drive letter and the device text, e.g. "E:  " followed by
    // `deviceText`.
    auto* drive = new QLabel(QString("%1:  %2").arg(QChar(request.driveLetter)).arg(deviceText), this);
    drive->setObjectName("lblDrive");
    QFont bold = drive->font();
    bold.setBold(true);
    drive->setFont(bold);
    layout->addWidget(drive);

    auto* form = new QFormLayout;
    cmbFileSystem = new QComboBox(this);
    cmbFileSystem->setObjectName("cmbFileSystem");
    cmbFileSystem->addItems({"FAT", "FAT32", "exFAT", "NTFS"});
    const int current = cmbFileSystem->findText(QString::fromStdString(request.fileSystem));
    // The requested file system must match a choice exactly, including case; anything else
    // ("fat32", "ext4") selects index 1, FAT32.
    cmbFileSystem->setCurrentIndex(current >= 0 ? current : 1);
    txtLabel = new QLineEdit(QString::fromStdString(request.label), this);
    txtLabel->setObjectName("txtLabel");
    // The limit is set only after the choice is made, so it fits the system that is actually
    // selected.
    txtLabel->setMaxLength(labelLimit(cmbFileSystem->currentText().toStdString()));
    form->addRow(localized(tables, tables.g_Filesystem), cmbFileSystem);
    form->addRow(localized(tables, tables.g_Volumelabel), txtLabel);
    layout->addLayout(form);
    chkQuick = new QCheckBox(localized(tables, tables.g_QuickFormat), this);
    chkQuick->setObjectName("chkQuick");
    chkQuick->setChecked(request.quick);
    layout->addWidget(chkQuick);
    auto* warning = wrapped(this, localized(tables, tables.g_FormattingwillerasealldataonthisdiskToformatclickStart), "lblWarning");
    // The warning is shown in red under the choices.
    warning->setStyleSheet("color: #a02020;");
    layout->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStart = new QPushButton(localized(tables, tables.g_Start), this);
    btnStart->setObjectName("btnStart");
    btnCancel = new QPushButton(localized(tables, tables.g_Cancel), this);
    btnCancel->setObjectName("btnCancel");
    // Nothing is formatted by a stray Enter: Cancel is the default button, and Start does not take Enter
    // over when it has the focus.
    btnCancel->setDefault(true);
    btnStart->setAutoDefault(false);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    // A label longer than the new file system takes is cut to what it takes.
    connect(cmbFileSystem, &QComboBox::currentTextChanged, this,
            [this](const QString& fileSystem) { txtLabel->setMaxLength(labelLimit(fileSystem.toStdString())); });
    // Start only accepts the dialog; the caller reads the choices through request().
    connect(btnStart, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Names are compared exactly: NTFS allows 32, exFAT 15, and FAT, FAT32 and any other name 11.
int TfrmFormatDrive::labelLimit(const std::string& fileSystem) {
    if (fileSystem == "NTFS") return 32;
    if (fileSystem == "exFAT") return 15;
    return 11;
}

platform::FormatRequest TfrmFormatDrive::request() const {
    // The stored request is copied first, so the fields the dialog does not show, such as the
    // drive letter, come back unchanged.
    platform::FormatRequest request = request_;
    request.fileSystem = cmbFileSystem->currentText().toStdString();
    // The label is trimmed after the length limit was applied: "  DATA " becomes "DATA".
    request.label = txtLabel->text().trimmed().toStdString();
    request.quick = chkQuick->isChecked();
    return request;
}

TfrmSuggestion::TfrmSuggestion(const lang::TLangTables& tables, QWidget* parent) : QDialog(parent) {
    setObjectName("frmSuggestion");
    setWindowTitle(localized(tables, tables.g_Informations));
    setModal(true);
    // The minimum size keeps the three wrapped texts readable.
    setMinimumSize(349, 203);
    auto* layout = new QVBoxLayout(this);
    auto* heading = wrapped(this, localized(tables, tables.g_AFTERWIPESUGGESTION), "lblHeading");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(wrapped(this, localized(tables, tables.g_Kelvanesuggeststhatafterthewipeprocess), "lblSuggestion"));
    // The question text is trimmed of the blanks around it.
    layout->addWidget(wrapped(this, localized(tables, tables.g_Doyouwanttoformatyourremovablemedianow).trimmed(), "lblQuestion"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    RzBitBtn2 = new QPushButton(localized(tables, tables.g_Format), this);
    RzBitBtn2->setObjectName("RzBitBtn2");
    RzBitBtn1 = new QPushButton(localized(tables, tables.g_Close), this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    // Enter closes, also while Format has the focus: a format is started only by pressing Format.
    RzBitBtn1->setDefault(true);
    RzBitBtn2->setAutoDefault(false);
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(RzBitBtn1);
    layout->addLayout(buttons);
    // exec() returns kFormat or kClose from these two buttons; Escape or the title bar ends the
    // dialog with QDialog::Rejected instead.
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { done(kFormat); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { done(kClose); });
}

}  // namespace kv::gui
