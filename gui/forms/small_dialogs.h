// The small dialogs of the main program: the new-name box of a save (TForm2), the folder picker for the
// save folder (TfrmSelectFolder) and the about box (TfrmAbout).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

#include "lang/langtables.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kv::gui {

// "Input box for new filename": OK keeps the typed name (not trimmed) with g_Delete 0, Cancel sets
// g_Delete 1; closing by the title bar or Escape changes neither.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(const lang::TLangTables& tables, QWidget* parent = nullptr);

    // What the save does before showing it: the proposed name in the box and g_Delete 0.
    void propose(const QString& name);

    QString g_InputFileName;
    int32_t g_Delete = 0;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;  // OK
    QPushButton* Button2 = nullptr;  // Cancel

    void Button1Click();
    void Button2Click();
};

// The folder picker: a folder tree and the chosen path. It opens at the save folder of the box it was
// given, its own box starting with that folder; OK writes a chosen folder into that box (never an empty
// one), Cancel leaves that box alone.
class TfrmSelectFolder : public QDialog {
    Q_OBJECT
public:
    TfrmSelectFolder(const lang::TLangTables& tables, QLineEdit& mainSaveFolder, QWidget* parent = nullptr);

    // FormShow: with the main box blank, the tree's current folder goes into the dialog's box.
    void FormShow();
    // The path of the tree's selected folder ("" when none).
    QString selectedFolder() const;
    // Selects a folder in the tree (tests, and the starting folder).
    void selectFolder(const QString& path);

    QLabel* RzLabel21 = nullptr;
    QTreeView* shellFolder = nullptr;
    QLineEdit* txtSaveFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void shellFolderClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const lang::TLangTables& tables_;
    QLineEdit& mainSaveFolder_;
    QFileSystemModel* model_ = nullptr;
    bool followStart_ = true;  // the starting folder is kept in view while the tree is read
};

// "About Kelvane": the product name, the version and OK.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // `versionFile`: the program folder's kelvane.version; the label shows "Version" alone when it
    // cannot be read.
    TfrmAbout(const lang::TLangTables& tables, const std::string& versionFile, QWidget* parent = nullptr);

    QLabel* lblBigKelvane = nullptr;
    QLabel* lbKelvaneVersion = nullptr;
    QLabel* lbEmailKelvane = nullptr;  // hidden and disabled
    QPushButton* btnOk = nullptr;
};

}  // namespace kv::gui
