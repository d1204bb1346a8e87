// The running system's folders, which the tools page keeps from a format or a wipe (whether a drive holds
// one is the platform's rule, tested in tests/platform).
#include <gtest/gtest.h>

#include "forms/drive_guard.h"

namespace kv::gui {
namespace {

TEST(DriveGuard, TheSystemsFoldersStartAtTheRoot) {
    EXPECT_FALSE(systemFolders().empty());
    EXPECT_EQ(systemFolders().front(), "/");
}

}  // namespace
}  // namespace kv::gui
