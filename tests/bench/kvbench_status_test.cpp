// kvbench's exit status for each way a scan and its save can end: a failure is never answered 0, and where
// several hold the one a script must hear first wins (a drive gone before all else, no results before a
// measurement that failed, a measurement before a scan cut short, a scan cut short before a failed save).
#include <gtest/gtest.h>

#include "kvbench_status.h"

namespace {

using kv::bench::Ending;
using kv::bench::exitStatus;

struct Row {
    const char* what;
    Ending ending;
    int status;
};

TEST(KvbenchExitStatus, EveryEndingHasItsOwnAnswer) {
    // {results, driveGone, incomplete, readCountUnknown, saveFailed}
    const Row rows[] = {
        {"completed, every file saved", {true, false, false, false, 0}, 0},
        {"no results", {false, false, false, false, 0}, 1},
        {"no results, no read count", {false, false, false, true, 0}, 3},
        {"results, no read count", {true, false, false, true, 0}, 3},
        {"results, part of the drive unread", {true, false, true, false, 0}, 4},
        {"results, one save failed", {true, false, false, false, 1}, 5},
        {"results, part unread and a save failed", {true, false, true, false, 2}, 4},
        {"results, then the drive went away", {true, true, false, false, 0}, 6},
        {"the drive went away before any result", {false, true, false, false, 0}, 6},
        {"the drive went away, its saves failed", {true, true, true, false, 7}, 6},
        {"the drive went away, no read count", {true, true, false, true, 0}, 6},
    };
    for (const Row& row : rows) EXPECT_EQ(exitStatus(row.ending), row.status) << row.what;
}

}  // namespace
