// The machine's mounts that the drive rule cannot follow, taken away from a test about a mounted card.
#pragma once

#include <sys/mount.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drive_holds.h"

namespace kv::platform::test {

// A mount elsewhere that the rule cannot follow (a FUSE pool of bare branch names, an overlay whose layers
// are gone) may show any mounted card's folders, so beside it a mounted card's use cannot be told, rightly:
// a test about a mounted card would answer for the machine's other mounts. This takes away, in the test's own
// mount namespace (entered with ownMountNamespace before the test made its mounts, so that they go with it
// and the machine keeps its own), every mount that the rule names as leaving the use of `drive` untold; the
// test's own mount points (`own`) are never taken away. Answers what leaves it untold and could not be taken
// away, empty when the use is told.
inline std::string withoutMountsTheRuleCannotFollow(const std::string& drive, const std::vector<std::string>& own) {
    for (DriveUse use = driveUse(drive, SystemRoots{}); !use.known; use = driveUse(drive, SystemRoots{})) {
        const std::string& where = use.untold.where;
        if (where.empty() || std::find(own.begin(), own.end(), where) != own.end() ||
            ::umount2(where.c_str(), MNT_DETACH) != 0)
            return where.empty() ? std::string("the mount table or sysfs") : where;
    }
    return {};
}

}  // namespace kv::platform::test
