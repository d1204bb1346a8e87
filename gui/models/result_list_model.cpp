// The flat result list over the window's copies of the records.
#include "models/result_list_model.h"

namespace kv::gui {

// Takes no results until setResults is called, so rowCount is zero and checkedItems is empty.
ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

// Resets the whole view and sizes the flags to the new set's kept items, all unchecked; a null set
// leaves zero rows and no flags.
void ResultListModel::setResults(std::shared_ptr<const ResultSet> results) {
    beginResetModel();
    results_ = std::move(results);
    checked_.assign(results_ ? results_->size() : 0, 0);
    endResetModel();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a row's child, and a flat list has none, so only the invisible root
    // reports rows.
    return parent.isValid() || !results_ ? 0 : static_cast<int>(results_->size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const size_t row = static_cast<size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return QString::fromStdString(results_->path(row));
        case Qt::CheckStateRole: return checked_[row] ? Qt::Checked : Qt::Unchecked;
        default: return {};
    }
}

bool ResultListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    // Any state but Unchecked, partial included, is stored as 1, so each flag is only ever 0 or 1.
    checked_[static_cast<size_t>(index.row())] = value.value<Qt::CheckState>() == Qt::Unchecked ? 0 : 1;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void ResultListModel::setAllChecked(bool checked) {
    // With no rows, index(0) and index(rowCount() - 1) would both be invalid, so nothing is
    // emitted.
    if (checked_.empty()) return;
    std::fill(checked_.begin(), checked_.end(), checked ? 1 : 0);
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

std::vector<size_t> ResultListModel::checkedItems() const {
    std::vector<size_t> items;
    // Walks the flags from row 0, so the item numbers come back ascending.
    for (size_t row = 0; row < checked_.size(); ++row)
        if (checked_[row]) items.push_back(row);
    return items;
}

}  // namespace kv::gui
