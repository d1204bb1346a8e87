// The parsers of one partition record. The walk over whole disks is tested through the engine's listing of
// every disk (tests/engine/partition_test.cpp) and the window's reading of one disk (tests/gui/forms).
#include <gtest/gtest.h>

#include <cstdint>

#include "partition_record.h"

namespace kv::partition {
namespace {

TEST(PartitionTypes, TextsOfTheTypeByte) {
    for (const uint8_t type : {2, 3, 8, 9, 10, 13, 16, 0x83, 0xEE}) EXPECT_STREQ(partitionTypeText(type), "Unknown");
    EXPECT_STREQ(partitionTypeText(1), "FAT12");
    for (const uint8_t type : {4, 6, 14}) EXPECT_STREQ(partitionTypeText(type), "FAT16");
    EXPECT_STREQ(partitionTypeText(7), "NTFS");
    for (const uint8_t type : {11, 12}) EXPECT_STREQ(partitionTypeText(type), "FAT32");
}

}  // namespace
}  // namespace kv::partition
