// The folder tree of the results: one root (the scanned drive, disk or partition) whose children are made
// only when a folder is first opened. Folders sort before files; a check on a folder stands for everything
// below it, whether its children exist yet or not, and a folder shows partly checked when only some of its
// children are.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "models/result_set.h"

namespace kv::gui {

class ResultTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ResultTreeModel(QObject* parent = nullptr);
    ~ResultTreeModel() override;

    void setResults(std::shared_ptr<const ResultSet> results);
    const ResultSet* results() const { return results_.get(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex rootIndex() const;
    QString fullPath(const QModelIndex& index) const;
    // The result item through which the node was made; -1 for the root.
    int selectIndex(const QModelIndex& index) const;
    int nodeKind(const QModelIndex& index) const;         // NodeKindFolder or NodeKindFile
    bool childrenMade(const QModelIndex& index) const;    // the folder was opened (its children exist)
    bool hasChildNodes(const QModelIndex& index) const { return childrenMade(index) && rowCount(index) > 0; }

    void setAllChecked(bool checked);
    // Every file below a checked node, once each, without making the nodes of folders not yet opened.
    std::vector<size_t> checkedItems() const;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    void makeChildren(Node* node);
    void setSubtree(Node* node, Qt::CheckState state);
    void updateAncestors(Node* node);
    void collect(const Node* node, std::vector<size_t>& items, std::vector<uint8_t>& taken) const;

    std::shared_ptr<const ResultSet> results_;
    QStringList paths_;        // the items' paths as shown
    QStringList foldedPaths_;  // the same, case-folded, for the case-blind comparisons
    std::unique_ptr<Node> root_;
};

}  // namespace kv::gui
