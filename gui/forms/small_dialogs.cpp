// The new-name box, the folder picker and the about box.
#include "forms/small_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <fstream>

#include "forms/form_helpers.h"
#include "lang/captions.h"
#include "lang/codepage.h"

namespace kv::gui {
namespace {

// The product's mark: a blue rounded square with a white K.
QPixmap logo(int size) {
    QPixmap picture(size, size);
    // The transparent fill keeps the corners outside the rounded square see-through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2d, 0x6c, 0xc0));
    painter.setPen(Qt::NoPen);
    // The corner radius is a sixth of the side: 40 px gives about 6.7 px.
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font = painter.font();
    font.setBold(true);
    // The letter is two thirds of the side in integer pixels: 40 gives 26 and 72 gives 48.
    font.setPixelSize(size * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, "K");
    return picture;
}

}  // namespace

// ---- TForm2 ----

TForm2::TForm2(const lang::TLangTables& tables, QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit("Edit", this);
    Edit1->setObjectName("Edit1");
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    // With OK as the default button, Enter accepts the typed name.
    Button1->setDefault(true);

    // The title bar is drawn in the system's font: in Russian it shows the English title.
    setWindowTitle(tables.g_iLangID == lang::kLangRussian
                       ? QString::fromStdU16String(tables.g_Inputboxfornewfilename[lang::kLangEnglish])
                       : localized(tables, tables.g_Inputboxfornewfilename));
    Label1->setText(localized(tables, tables.g_Newfilename));
    Button1->setToolTip(localized(tables, tables.g_OK));
    Button2->setToolTip(localized(tables, tables.g_Cancel));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::propose(const QString& name) {
    // The whole proposed name is selected, so typing replaces it.
    Edit1->setText(name);
    Edit1->selectAll();
    // g_Delete is reset so that a Cancel from an earlier showing does not carry over to this one.
    g_Delete = 0;
}

void TForm2::Button1Click() {
    g_Delete = 0;
    // The text is taken as typed, without trimming, so surrounding blanks stay in the name.
    g_InputFileName = Edit1->text();
    accept();
}

void TForm2::Button2Click() {
    // Cancel leaves g_InputFileName as it was before; only g_Delete tells the two outcomes apart.
    g_Delete = 1;
    reject();
}

// ---- TfrmSelectFolder ----

TfrmSelectFolder::TfrmSelectFolder(const lang::TLangTables& tables, QLineEdit& mainSaveFolder, QWidget* parent)
    : QDialog(parent), tables_(tables), mainSaveFolder_(mainSaveFolder) {
    setObjectName("frmSelectFolder");
    setWindowTitle("Kelvane");
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(this);
    banner->setObjectName("imgBanner");
    banner->setPixmap(logo(40));
    auto* head = new QHBoxLayout;
    head->addWidget(banner);
    RzLabel21 = new QLabel("Select folder for saving  recovered file(s)", this);
    RzLabel21->setObjectName("RzLabel21");
    RzLabel21->setAlignment(Qt::AlignCenter);
    QFont bold = RzLabel21->font();
    bold.setBold(true);
    RzLabel21->setFont(bold);
    head->addWidget(RzLabel21, 1);
    layout->addLayout(head);

    model_ = new QFileSystemModel(this);
    // Only folders and drives are listed, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model reads the file system from its root.
    model_->setRootPath(QDir::rootPath());
    shellFolder = new QTreeView(this);
    shellFolder->setObjectName("shellFolder");
    shellFolder->setModel(model_);
    // Only column 0, the name, stays visible.
    for (int column = 1; column < model_->columnCount(); ++column) shellFolder->hideColumn(column);
    shellFolder->header()->hide();
    layout->addWidget(shellFolder, 1);
    txtSaveFolder = new QLineEdit(this);
    txtSaveFolder->setObjectName("txtSaveFolder");
    txtSaveFolder->setReadOnly(true);
    layout->addWidget(txtSaveFolder);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(460, 480);
    // The picker opens at the save folder already given (its nearest folder that exists) and its box
    // starts with it; without one it opens at the home folder.
    const QString given = mainSaveFolder_.text().trimmed();
    QString start = given.isEmpty() ? QDir::homePath() : QDir::cleanPath(given);
    while (!given.isEmpty() && !QDir(start).exists() && start != QDir::rootPath()) start = QFileInfo(start).path();
    // A relative path or a start that is not a folder falls back to the home folder.
    if (!QFileInfo(start).isDir() || !start.startsWith('/')) start = QDir::homePath();
    selectFolder(start);
    // The box shows the given text as typed, not the cleaned or walked-up folder the tree opened
    // at.
    txtSaveFolder->setText(given.isEmpty() ? selectedFolder() : given);
    // The tree reads and sorts its folders in the background, which moves the starting folder: it is kept
    // in view until the user takes the tree in hand.
    const auto keepInView = [this] {
        if (followStart_) shellFolder->scrollTo(shellFolder->currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(model_, &QAbstractItemModel::layoutChanged, this, keepInView);
    connect(model_, &QAbstractItemModel::rowsInserted, this, keepInView);
    // Pressing in the tree or grabbing the scroll bar stops the following for good; turning the
    // mouse wheel does not stop it.
    connect(shellFolder, &QAbstractItemView::pressed, this, [this] { followStart_ = false; });
    connect(shellFolder->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { followStart_ = false; });

    connect(shellFolder, &QTreeView::clicked, this, &TfrmSelectFolder::shellFolderClick);
    // currentChanged covers keyboard moves as well as clicks, so the box follows the tree either
    // way.
    connect(shellFolder->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmSelectFolder::shellFolderClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectFolder::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectFolder::selectFolder(const QString& path) {
    const QModelIndex index = model_->index(path);
    // A path the model cannot resolve leaves the current selection as it was.
    if (!index.isValid()) return;
    shellFolder->setCurrentIndex(index);
    shellFolder->scrollTo(index);
}

QString TfrmSelectFolder::selectedFolder() const {
    const QModelIndex index = shellFolder->currentIndex();
    // Nothing selected gives an empty text, which btnOKClick then treats as no choice.
    return index.isValid() ? model_->filePath(index) : QString();
}

void TfrmSelectFolder::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on every showing, after the base class, so the tooltips and the box are
    // refreshed each time the dialog opens.
    FormShow();
    if (followStart_) shellFolder->scrollTo(shellFolder->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TfrmSelectFolder::FormShow() {
    RzLabel21->setToolTip(localized(tables_, tables_.g_Selectfolderforsavingrecoveredfiles));
    btnOK->setToolTip(QString::fromStdU16String(lang::LocalizedText(tables_, tables_.g_OK)));
    btnCancel->setToolTip(QString::fromStdU16String(lang::LocalizedText(tables_, tables_.g_Cancel)));
    // Only a blank main box lets the tree's current folder replace the dialog's box; focus ends on
    // OK, so Enter confirms that folder.
    if (mainSaveFolder_.text().trimmed().isEmpty()) {
        shellFolder->setFocus();
        txtSaveFolder->setText(selectedFolder());
        btnOK->setFocus();
    }
}

void TfrmSelectFolder::shellFolderClick() { txtSaveFolder->setText(selectedFolder()); }

// OK with no folder in the box leaves the save folder as it was; the caller asks again.
void TfrmSelectFolder::btnOKClick() {
    // The dialog's box is copied untrimmed; a blank box still accepts the dialog but changes
    // nothing.
    if (!txtSaveFolder->text().trimmed().isEmpty()) mainSaveFolder_.setText(txtSaveFolder->text());
    accept();
}

// ---- TfrmAbout ----

TfrmAbout::TfrmAbout(const lang::TLangTables& tables, const std::string& versionFile, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle(localized(tables, tables.g_AboutKelvane));
    auto* layout = new QVBoxLayout(this);
    auto* spMain = new QFrame(this);
    spMain->setObjectName("spMain");
    spMain->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QHBoxLayout(spMain);
    auto* picture = new QLabel(spMain);
    picture->setObjectName("imgLogo");
    picture->setPixmap(logo(72));
    inner->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    lblBigKelvane = new QLabel("Kelvane", spMain);
    lblBigKelvane->setObjectName("lblBigKelvane");
    QFont big = lblBigKelvane->font();
    big.setBold(true);
    // The point size is scaled by 2.2 from the label's default font.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    lblBigKelvane->setFont(big);
    lbKelvaneVersion = new QLabel(localized(tables, tables.g_Version), spMain);
    lbKelvaneVersion->setObjectName("lbKelvaneVersion");
    std::ifstream in(versionFile);
    std::string version;
    // Only the first line counts, and only when it is not empty and is shorter than 100
    // characters; otherwise the label keeps the bare localized "Version".
    if (std::getline(in, version) && !version.empty() && version.size() < 100)
        lbKelvaneVersion->setText(localized(tables, tables.g_Version) + "  " + QString::fromStdString(version));
    lbEmailKelvane = new QLabel("support@kelvane.org", spMain);
    lbEmailKelvane->setObjectName("lbEmailKelvane");
    lbEmailKelvane->setVisible(false);
    // The label is both hidden and disabled, so it neither shows nor reacts.
    lbEmailKelvane->setEnabled(false);
    texts->addWidget(lblBigKelvane);
    texts->addWidget(new QLabel(localized(tables, tables.g_KelvaneDigitalPhotoandDataRecovery), spMain));
    texts->addWidget(lbKelvaneVersion);
    texts->addWidget(lbEmailKelvane);
    texts->addStretch(1);
    inner->addLayout(texts, 1);
    layout->addWidget(spMain, 1);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    // OK sits at the right, and as the default button it takes Enter.
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    setMinimumWidth(380);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kv::gui
