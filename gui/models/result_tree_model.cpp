// The lazily built result tree.
#include "models/result_tree_model.h"

#include <QApplication>
#include <QIcon>
#include <QSet>
#include <QStyle>

#include <algorithm>

namespace kv::gui {

// Model indexes carry a raw Node pointer, and each node is owned by its parent's children (the
// root by root_), so nodes are only destroyed inside a model reset.
struct ResultTreeModel::Node {
    QString fullPath;
    int kind = NodeKindFolder;
    // The path index that first produced this node; -1 for the root, which no path creates.
    int selectIndex = -1;
    bool below = false;    // found files lie below it (it can be opened)
    bool made = false;     // its children exist
    Qt::CheckState check = Qt::Unchecked;
    Node* parent = nullptr;
    // Position among the parent's children, which indexOf uses to build indexes; it is set after
    // sorting.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

QString withBackslash(const QString& path) { return path.endsWith('\\') ? path : path + '\\'; }

}  // namespace

ResultTreeModel::ResultTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
ResultTreeModel::~ResultTreeModel() = default;

void ResultTreeModel::setResults(std::shared_ptr<const ResultSet> results) {
    beginResetModel();
    results_ = std::move(results);
    paths_.clear();
    foldedPaths_.clear();
    // Freed between begin and end of the reset, because existing indexes point into these nodes.
    root_.reset();
    // Zero records gives no root and an empty view; records that were all folders still give a
    // root, with below false, that cannot be opened.
    if (results_ && results_->recordCount() > 0) {
        for (const std::string& path : results_->paths()) {
            paths_ << QString::fromStdString(path);
            // Every match runs on the case-folded copies, so "C:\Photos" and "c:\photos" meet in
            // one folder; the originals keep their case for display.
            foldedPaths_ << paths_.back().toCaseFolded();
        }
        root_ = std::make_unique<Node>();
        root_->fullPath = QString::fromStdString(results_->root());
        const QString prefix = withBackslash(root_->fullPath).toCaseFolded();
        root_->below = std::any_of(foldedPaths_.begin(), foldedPaths_.end(), [&](const QString& p) {
            // The path must be longer than the prefix, so a path equal to "root\" alone puts
            // nothing below.
            return p.startsWith(prefix) && p.size() > prefix.size();
        });
        root_->kind = NodeKindFolder;
    }
    endResetModel();
}

ResultTreeModel::Node* ResultTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ResultTreeModel::indexOf(const Node* node) const {
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex ResultTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // The top level holds only the root, at row 0.
    if (!parent.isValid()) return row == 0 && root_ ? indexOf(root_.get()) : QModelIndex();
    const Node* node = nodeOf(parent);
    // Only children already made count, so an unopened node has none here.
    if (static_cast<size_t>(row) >= node->children.size()) return {};
    return indexOf(node->children[static_cast<size_t>(row)].get());
}

QModelIndex ResultTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int ResultTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return root_ ? 1 : 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int ResultTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ResultTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return root_ != nullptr;
    if (parent.column() > 0) return false;
    const Node* node = nodeOf(parent);
    // Before children are made, below tells the view whether to draw an expand arrow; afterwards
    // the real count does.
    return node->made ? !node->children.empty() : node->below;
}

bool ResultTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // True at most once per node: makeChildren sets made.
    return node && !node->made && node->below;
}

void ResultTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = nodeOf(parent);
    if (node && !node->made) makeChildren(node);
}

// One pass over every path: the components right below the node become its children. A folder met again
// (in any case) adds no second child; for carved files, whose names are flat, every path is its own child.
void ResultTreeModel::makeChildren(Node* node) {
    const ResultKind kind = results_->kind();
    const QString prefix = withBackslash(node->fullPath);
    const QString foldedPrefix = prefix.toCaseFolded();
    std::vector<std::unique_ptr<Node>> made;
    QSet<QString> seenFolders;      // folder components already given a child
    QSet<QString> foldersBelow;     // every component that has something below it
    for (qsizetype i = 0; i < foldedPaths_.size(); ++i) {
        const QString& folded = foldedPaths_[i];
        if (!folded.startsWith(foldedPrefix)) continue;
        // With prefix "c:\" (3) and "c:\dcim\a.jpg", end is 7, length 4, and the component "dcim"
        // is a folder; "c:\a.jpg" has no further backslash, so length 5 gives the file "a.jpg".
        const qsizetype end = folded.indexOf('\\', foldedPrefix.size());
        const qsizetype length = (end < 0 ? folded.size() : end) - foldedPrefix.size();
        // Zero when the path is the prefix itself or a second backslash follows it.
        if (length <= 0) continue;
        const QString foldedComponent = folded.mid(foldedPrefix.size(), length);
        const bool folder = end >= 0;
        if (folder) foldersBelow.insert(foldedComponent);
        // Only folders enter seenFolders, so two files of one name each get a node; for carved
        // files nothing is merged.
        if (kind != ResultKind::Deep && seenFolders.contains(foldedComponent)) continue;
        auto child = std::make_unique<Node>();
        // The shown case is that of the first path that reached this component.
        child->fullPath = prefix + paths_[i].mid(prefix.size(), length);
        child->selectIndex = static_cast<int>(i);
        child->parent = node;
        // Children of a checked node are born checked, so a check set before the folder was opened
        // reaches them; other children start unchecked.
        child->check = node->check == Qt::Checked ? Qt::Checked : Qt::Unchecked;
        if (folder && kind != ResultKind::Deep) seenFolders.insert(foldedComponent);
        made.push_back(std::move(child));
    }
    for (auto& child : made) {
        // A child is a folder when any path goes on past its component, even if the path that made
        // it ended there; otherwise its extension decides through NodeKindOfPath.
        child->below = foldersBelow.contains(child->fullPath.mid(prefix.size()).toCaseFolded());
        child->kind = child->below ? NodeKindFolder : NodeKindOfPath(child->fullPath.toStdString());
    }
    // Folders first, then by path without regard to case; carved files keep their order, and so do the
    // folders right below a quick scan's root.
    const bool sorted = kind == ResultKind::Deleted || (kind == ResultKind::Quick && node->parent != nullptr);
    if (sorted)
        std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) {
            if (a->kind != b->kind) return a->kind == NodeKindFolder;
            return a->fullPath.compare(b->fullPath, Qt::CaseInsensitive) < 0;
        });
    // Inserts are announced only for a non-empty list, since a row range ending before it starts
    // is invalid.
    if (!made.empty()) beginInsertRows(indexOf(node), 0, static_cast<int>(made.size()) - 1);
    node->children = std::move(made);
    // Rows are numbered after sorting so that indexOf matches each child's place.
    for (size_t row = 0; row < node->children.size(); ++row) node->children[row]->row = static_cast<int>(row);
    node->made = true;
    if (!node->children.empty()) endInsertRows();
}

QVariant ResultTreeModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const Node* node = nodeOf(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return node->fullPath;
        case Qt::CheckStateRole: return node->check;
        case Qt::DecorationRole:
            // Standard icons need a widget style, so without a QApplication no icon is given.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
            return QApplication::style()->standardIcon(node->kind == NodeKindFolder ? QStyle::SP_DirIcon
                                                                                     : QStyle::SP_FileIcon);
        default: return {};
    }
}

bool ResultTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    Node* node = nodeOf(index);
    // A click on a partly checked folder checks all of it.
    const Qt::CheckState state = value.value<Qt::CheckState>() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    // Reaches only children already made; later ones inherit the state when they are created.
    setSubtree(node, state);
    // The parent chain is recomputed from its children, upward.
    updateAncestors(node->parent);
    return true;
}

void ResultTreeModel::setSubtree(Node* node, Qt::CheckState state) {
    node->check = state;
    const QModelIndex at = indexOf(node);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    // Emits one change per node, the node before its children.
    for (auto& child : node->children) setSubtree(child.get(), state);
}

void ResultTreeModel::updateAncestors(Node* node) {
    for (; node; node = node->parent) {
        bool all = true;
        bool any = false;
        for (const auto& child : node->children) {
            all = all && child->check == Qt::Checked;
            any = any || child->check != Qt::Unchecked;
        }
        const Qt::CheckState state = all ? Qt::Checked : any ? Qt::PartiallyChecked : Qt::Unchecked;
        // Ancestors above depend only on this one's state, so an unchanged state ends the walk.
        if (state == node->check) break;
        node->check = state;
        const QModelIndex at = indexOf(node);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
}

Qt::ItemFlags ResultTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QModelIndex ResultTreeModel::rootIndex() const { return indexOf(root_.get()); }

QString ResultTreeModel::fullPath(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->fullPath : QString();
}

int ResultTreeModel::selectIndex(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->selectIndex : -1;
}

int ResultTreeModel::nodeKind(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->kind : NodeKindFolder;
}

bool ResultTreeModel::childrenMade(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node && node->made;
}

void ResultTreeModel::setAllChecked(bool checked) {
    // Only made nodes change; a checked root still counts every path through collect.
    if (root_) setSubtree(root_.get(), checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<size_t> ResultTreeModel::checkedItems() const {
    std::vector<size_t> items;
    // One flag per path index, so a path reached both as a file node and under a checked folder is
    // listed once.
    std::vector<uint8_t> taken(static_cast<size_t>(foldedPaths_.size()), 0);
    if (root_) collect(root_.get(), items, taken);
    return items;
}

void ResultTreeModel::collect(const Node* node, std::vector<size_t>& items, std::vector<uint8_t>& taken) const {
    const auto take = [&](qsizetype i) {
        if (taken[static_cast<size_t>(i)]) return;
        taken[static_cast<size_t>(i)] = 1;
        items.push_back(static_cast<size_t>(i));
    };
    if (node->check == Qt::Checked) {
        // A file node is its own item (two deleted files of one name are two nodes); a folder is every
        // path below it, opened or not.
        if (node->selectIndex >= 0 && foldedPaths_[node->selectIndex] == node->fullPath.toCaseFolded())
            take(node->selectIndex);
        // Every path under a checked folder is taken by prefix, opened or not, so its children
        // need no visit.
        if (node->below) {
            const QString prefix = withBackslash(node->fullPath).toCaseFolded();
            for (qsizetype i = 0; i < foldedPaths_.size(); ++i)
                if (foldedPaths_[i].startsWith(prefix)) take(i);
        }
        return;
    }
    // A partly checked node is searched child by child, and unchecked nodes add nothing; items
    // come out in tree order, not ascending.
    if (node->check == Qt::PartiallyChecked)
        for (const auto& child : node->children) collect(child.get(), items, taken);
}

}  // namespace kv::gui
