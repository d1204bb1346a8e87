// The window's copies of the results: which records are kept, their paths, sizes and the small path rules.
#include <gtest/gtest.h>

#include "models/result_set.h"

namespace kv::gui {
namespace {

// The size is the name's length, so "b.jpg" gives 5 bytes, and the type defaults to 0, a file.
FindFileStruct deletedFile(const std::string& folder, const std::string& name, uint8_t type = 0) {
    FindFileStruct f;
    f.csFilePath = folder;
    f.csFileName = name;
    f.bTypeOfFile = type;
    f.ulFileSize = name.size();
    return f;
}

TEST(ResultSet, KeepsFilesWithOnePathEach) {
    // Two DCIM files, one with a trailing backslash on its folder and one without, one folder
    // record of type 1, and one file with an empty folder.
    const ResultSet deleted = ResultSet::fromDeleted(
        {deletedFile("E\\DCIM\\", "a.jpg"), deletedFile("E\\", "DCIM", 1), deletedFile("E\\DCIM", "b.jpg"),
         deletedFile("", "c.jpg")},
        "E");
    EXPECT_EQ(deleted.recordCount(), 4u);
    // The folder record still counts as a record, so recordCount is 4 while size is 3.
    ASSERT_EQ(deleted.size(), 3u);  // the folder record is no file
    EXPECT_EQ(deleted.path(0), "E\\DCIM\\a.jpg");
    // The folder without a trailing backslash joins to the same form as the one with it.
    EXPECT_EQ(deleted.path(1), "E\\DCIM\\b.jpg");
    // An empty folder leaves the bare name as the path.
    EXPECT_EQ(deleted.path(2), "c.jpg");
    EXPECT_EQ(deleted.name(1), "b.jpg");
    EXPECT_EQ(deleted.deleted(1).csFileName, "b.jpg");
    EXPECT_EQ(deleted.byteSize(1), 5u);

    // The type 1 record is left out, and byteSize reads the sixth field, 10, not the 5.
    const ResultSet quick = ResultSet::fromQuick({{"a.jpg", "E\\X", 5, 0, "", 10, 1}, {"X", "E\\", 4, 1, "", 0, 0}}, "E");
    ASSERT_EQ(quick.size(), 1u);
    EXPECT_EQ(quick.path(0), "E\\X\\a.jpg");
    EXPECT_EQ(quick.byteSize(0), 10u);

    const ResultSet carved = ResultSet::fromCarved({{"E\\1.jpg", 10, 2, 1000}, {"E\\2.png", 20, 1, 300}}, "E");
    ASSERT_EQ(carved.size(), 2u);
    EXPECT_EQ(carved.path(1), "E\\2.png");
    // For carved records the size comes from the last field, 1000.
    EXPECT_EQ(carved.byteSize(0), 1000u);
}

TEST(ResultSet, ByteSizesReadAsPeopleWriteThem) {
    const std::vector<std::pair<uint64_t, std::string>> cases{
        {0, "0 Bytes"},        {1023, "1,023 Bytes"}, {1024, "1 KB"},       {1536, "1.5 KB"},
        {1048576, "1 MB"},     {1073741824, "1 GB"},  {5368709120, "5 GB"}, {1099511627776, "1,024 GB"},
        {1024 + 10, "1.01 KB"}};
    // Units step by 1024 and stop at GB, so 2^40 shows as "1,024 GB". 1034 / 1024 is about 1.0098,
    // which is written as "1.01 KB".
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatByteSize(value), text) << value;
}

TEST(ResultSet, PathRules) {
    EXPECT_EQ(NodeKindOfPath("E\\DCIM"), NodeKindFolder);
    EXPECT_EQ(NodeKindOfPath("E\\a.jpeg"), NodeKindFile);
    EXPECT_EQ(NodeKindOfPath("E\\a.b\\folder"), NodeKindFolder);  // the dot is further back than five
    EXPECT_EQ(NodeKindOfPath("a.b"), NodeKindFile);
    EXPECT_EQ(AddTrailingBackslash("E"), "E\\");
    EXPECT_EQ(AddTrailingBackslash("E\\"), "E\\");
    EXPECT_EQ(RemoveTrailingBackslash("E\\"), "E");
    // A backslash is put in only when the folder lacks one.
    EXPECT_EQ(JoinFoundPath("E\\A", "b"), "E\\A\\b");
    EXPECT_EQ(JoinFoundPath("E\\A\\", "b"), "E\\A\\b");
    EXPECT_EQ(JoinFoundPath("", "b"), "b");
}

}  // namespace
}  // namespace kv::gui
