// The flat result list: one row per kept file, in arrival order, each with a check box.
#pragma once

#include <QAbstractListModel>

#include <memory>
#include <vector>

#include "models/result_set.h"

namespace kv::gui {

class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ResultListModel(QObject* parent = nullptr);

    void setResults(std::shared_ptr<const ResultSet> results);
    const ResultSet* results() const { return results_.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setAllChecked(bool checked);
    bool isChecked(int row) const { return checked_[static_cast<size_t>(row)] != 0; }
    // The checked rows in list order: each is an item of the result set.
    std::vector<size_t> checkedItems() const;

private:
    std::shared_ptr<const ResultSet> results_;
    std::vector<uint8_t> checked_;
};

}  // namespace kv::gui
