// kvbench's exit status, from how its scan and its save ended: a script that runs kvbench learns from the
// status alone whether it may trust what was found and saved.
#pragma once

#include <cstdint>

namespace kv::bench {

enum ExitStatus : int {
    kCompleted = 0,        // the scan handed over its results and every found file asked for was saved
    kNoResults = 1,        // the scan ended without results (volume not recognised, no such scan, no signatures)
    kUsage = 2,            // wrong arguments, or no such image
    kNoReadCount = 3,      // KVBENCH_READS is set, and the bytes read or the image's size cannot be told
    kIncomplete = 4,       // results, but part of the drive could not be read
    kSaveFailed = 5,       // one found file or more could not be saved
    kDriveGone = 6,        // the drive went away during the scan
    kRecordsDisagree = 7,  // results of a whole scan, but two records of some files disagree: those are not saved
};

struct Ending {
    bool results = false;       // the scan's results message arrived
    bool driveGone = false;     // the drive went away during the scan
    bool incomplete = false;    // the done message's answer was neither success nor a cancel nor the one below
    bool recordsDisagree = false;  // the done message's answer: two records of some files disagree
    bool readCountUnknown = false;
    uint64_t saveFailed = 0;
};

// One status, the first reason that holds: the drive gone, then no results, then a read count that cannot be
// told (what the caller asked to measure), then a scan that did not complete, then records that disagree (whose
// files' saves fail with them), then a failed save.
inline int exitStatus(const Ending& end) {
    if (end.driveGone) return kDriveGone;
    if (!end.results) return end.readCountUnknown ? kNoReadCount : kNoResults;
    if (end.readCountUnknown) return kNoReadCount;
    if (end.incomplete) return kIncomplete;
    if (end.recordsDisagree) return kRecordsDisagree;
    if (end.saveFailed != 0) return kSaveFailed;
    return kCompleted;
}

}  // namespace kv::bench
