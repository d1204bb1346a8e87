// The Search button under the results: the search dialog, made once and kept, so its criteria stay
// between openings.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "forms/main_window.h"
#include "forms/search_dialog.h"

namespace kv::gui {

void TfrmMain::buildSearch() { connect(RzBitBtn3, &QPushButton::clicked, this, &TfrmMain::RzBitBtn3Click); }

void TfrmMain::RzBitBtn3Click() {
    if (!frmSearch) frmSearch = new TfrmSearch(*this, this);
    runDialog(*frmSearch);
    // The hits go with the dialog; the name and size criteria start unchosen next time.
    frmSearch->chkSearchResult->clear();
    frmSearch->txtFileName->setEnabled(false);
    frmSearch->txtFileSize->setEnabled(false);
    for (QRadioButton* choice : {frmSearch->radFileName, frmSearch->radFileSize}) {
        choice->setAutoExclusive(false);
        choice->setChecked(false);
        choice->setAutoExclusive(true);
    }
}

}  // namespace kv::gui
