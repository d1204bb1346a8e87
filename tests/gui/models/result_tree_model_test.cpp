// The result tree under Qt's model tester: lazy folders, folders first, case-blind merging, and checks
// that stand for whole folders whether they were opened or not. The list beside it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringList>

#include <algorithm>
#include <memory>

#include "models/result_list_model.h"
#include "models/result_tree_model.h"

namespace kv::gui {
namespace {

FindFileStruct fileAt(const std::string& path) {
    const size_t slash = path.rfind('\\');
    FindFileStruct f;
    f.csFilePath = path.substr(0, slash + 1);
    f.csFileName = path.substr(slash + 1);
    return f;
}

std::shared_ptr<const ResultSet> deletedSet(const std::vector<std::string>& paths) {
    std::vector<FindFileStruct> records;
    for (const std::string& p : paths) records.push_back(fileAt(p));
    return std::make_shared<const ResultSet>(ResultSet::fromDeleted(records, "E"));
}

QStringList childTexts(ResultTreeModel& model, const QModelIndex& parent) {
    if (model.canFetchMore(parent)) model.fetchMore(parent);
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row) texts << model.fullPath(model.index(row, 0, parent));
    return texts;
}

QModelIndex childNamed(ResultTreeModel& model, const QModelIndex& parent, const QString& path) {
    if (model.canFetchMore(parent)) model.fetchMore(parent);
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.fullPath(model.index(row, 0, parent)) == path) return model.index(row, 0, parent);
    return {};
}

std::vector<size_t> sorted(std::vector<size_t> items) {
    std::sort(items.begin(), items.end());
    return items;
}

const std::vector<std::string> kCard{
    "E\\DCIM\\100\\c.jpg",  // 0
    "E\\x.txt",             // 1
    "E\\DCIM\\b.jpg",       // 2
    "E\\~.txt",             // 3
    "E\\notes",             // 4 no extension: sorts among the folders
    "E\\dcim\\a.jpg",       // 5 the same folder in another case
    "E\\~.txt",             // 6 a second deleted file of that name
    "E\\Music.old\\",       // 7 a folder name met only as a folder text
};

// The tester walks the whole tree when it is attached (it opens every folder), so a test that shows what
// is not made yet attaches it afterwards; from then on it checks every change the model signals. It is
// attached after a reset: its own walk on modelReset would open folders while the reset is in flight.
class ResultTree : public ::testing::Test {
protected:
    void SetUp() override { model_.setResults(deletedSet(kCard)); }
    void attachTester() {
        tester_ = std::make_unique<QAbstractItemModelTester>(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ResultTreeModel model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(ResultTree, FoldersAreMadeWhenOpenedAndSortBeforeFiles) {
    ASSERT_EQ(model_.rowCount(), 1);
    const QModelIndex root = model_.rootIndex();
    EXPECT_EQ(model_.fullPath(root), "E");
    EXPECT_EQ(model_.selectIndex(root), -1);
    EXPECT_TRUE(model_.hasChildren(root));
    EXPECT_EQ(model_.rowCount(root), 0);  // nothing is made before the root is opened
    EXPECT_TRUE(model_.canFetchMore(root));
    EXPECT_EQ(childTexts(model_, root),
              (QStringList{"E\\DCIM", "E\\Music.old", "E\\notes", "E\\x.txt", "E\\~.txt", "E\\~.txt"}));
    const QModelIndex dcim = childNamed(model_, root, "E\\DCIM");
    EXPECT_EQ(model_.nodeKind(dcim), NodeKindFolder);
    EXPECT_FALSE(model_.childrenMade(dcim));
    EXPECT_EQ(model_.selectIndex(dcim), 0);  // made through the first path below it
    // "dcim" merged into "DCIM": its file shows under the first spelling.
    EXPECT_EQ(childTexts(model_, dcim), (QStringList{"E\\DCIM\\100", "E\\DCIM\\a.jpg", "E\\DCIM\\b.jpg"}));
    EXPECT_EQ(model_.nodeKind(childNamed(model_, root, "E\\notes")), NodeKindFolder);
    EXPECT_FALSE(model_.hasChildren(childNamed(model_, root, "E\\notes")));
    EXPECT_EQ(model_.nodeKind(childNamed(model_, root, "E\\x.txt")), NodeKindFile);
    attachTester();
    EXPECT_EQ(childTexts(model_, childNamed(model_, dcim, "E\\DCIM\\100")), (QStringList{"E\\DCIM\\100\\c.jpg"}));
}

TEST_F(ResultTree, ACheckedFolderStandsForEveryFileBelowItOpenedOrNot) {
    const QModelIndex root = model_.rootIndex();
    childTexts(model_, root);
    const QModelIndex dcim = childNamed(model_, root, "E\\DCIM");
    ASSERT_TRUE(model_.setData(dcim, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model_.childrenMade(dcim));  // checking opens nothing
    EXPECT_EQ(sorted(model_.checkedItems()), (std::vector<size_t>{0, 2, 5}));
    EXPECT_EQ(model_.data(root, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    attachTester();

    // Opened later, its children come checked; unchecking one leaves the folder partly checked.
    childTexts(model_, dcim);
    const QModelIndex b = childNamed(model_, dcim, "E\\DCIM\\b.jpg");
    EXPECT_EQ(model_.data(b, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    model_.setData(b, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(model_.data(dcim, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    EXPECT_EQ(sorted(model_.checkedItems()), (std::vector<size_t>{0, 5}));

    // One of two files of the same name is that one file.
    const QModelIndex firstTilde = model_.index(4, 0, root);
    model_.setData(firstTilde, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(sorted(model_.checkedItems()), (std::vector<size_t>{0, 3, 5}));

    // Checking a partly checked folder checks all of it; every file counts once however it is reached.
    model_.setData(dcim, Qt::PartiallyChecked, Qt::CheckStateRole);
    EXPECT_EQ(model_.data(b, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    model_.setAllChecked(true);
    EXPECT_EQ(sorted(model_.checkedItems()), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(model_.checkedItems().size(), 8u);
    model_.setAllChecked(false);
    EXPECT_TRUE(model_.checkedItems().empty());
    EXPECT_EQ(model_.data(b, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
}

TEST_F(ResultTree, CheckingEveryChildChecksTheFolder) {
    attachTester();
    const QModelIndex root = model_.rootIndex();
    const QModelIndex dcim = childNamed(model_, root, "E\\DCIM");
    for (const QString& path : childTexts(model_, dcim))
        model_.setData(childNamed(model_, dcim, path), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model_.data(dcim, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(sorted(model_.checkedItems()), (std::vector<size_t>{0, 2, 5}));
}

TEST(ResultTreeKinds, QuickRootKeepsArrivalOrderAndCarvedFilesAreNeverSorted) {
    ResultTreeModel model;
    model.setResults(std::make_shared<const ResultSet>(ResultSet::fromQuick(
        {{"z.jpg", "E\\", 1, 0, "", 1, 1}, {"b.jpg", "E\\Zed", 2, 0, "", 1, 1}, {"a.jpg", "E\\Zed", 3, 0, "", 1, 1},
         {"y.jpg", "E\\Alpha\\", 4, 0, "", 1, 1}},
        "E")));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex root = model.rootIndex();
    EXPECT_EQ(childTexts(model, root), (QStringList{"E\\z.jpg", "E\\Zed", "E\\Alpha"}));
    EXPECT_EQ(childTexts(model, childNamed(model, root, "E\\Zed")), (QStringList{"E\\Zed\\a.jpg", "E\\Zed\\b.jpg"}));

    ResultTreeModel carved;
    carved.setResults(std::make_shared<const ResultSet>(
        ResultSet::fromCarved({{"E\\2.png", 1, 1, 1}, {"E\\1.jpg", 1, 1, 1}, {"3.gif", 1, 1, 1}}, "E")));
    QAbstractItemModelTester carvedTester(&carved, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A carved name outside the root (a disk's, with no drive) is only in the list.
    EXPECT_EQ(childTexts(carved, carved.rootIndex()), (QStringList{"E\\2.png", "E\\1.jpg"}));
}

TEST(ResultTreeKinds, FoldersOnlyLeaveARootWithoutChildren) {
    ResultTreeModel model;
    FindFileStruct folder = fileAt("E\\DCIM");
    folder.bTypeOfFile = 1;
    model.setResults(std::make_shared<const ResultSet>(ResultSet::fromDeleted({folder}, "E")));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.hasChildren(model.rootIndex()));
    model.setResults(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ResultList, RowsCheckOneByOneOrAllAtOnce) {
    ResultListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setResults(deletedSet(kCard));
    ASSERT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "E\\x.txt");
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
    model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.index(6), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model.checkedItems(), (std::vector<size_t>{2, 6}));
    model.setAllChecked(true);
    EXPECT_EQ(model.checkedItems().size(), 8u);
    model.setAllChecked(false);
    EXPECT_TRUE(model.checkedItems().empty());
}

}  // namespace
}  // namespace kv::gui
