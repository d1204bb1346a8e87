// Asks the drive rule about one drive as the tools page does, and times it: driveUse and planWipe, each
// the median of a few runs. Built by decision_time.sh against a build's libkvplatform.so.
//   kvrule [-n runs] [--letter] DRIVE     (with --letter, DRIVE is a letter of the device table)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/drive_guard.h"
#include "platform/drive_holds.h"

using namespace kv::platform;

namespace {

const char* wayName(WipeWay way) {
    switch (way) {
        case WipeWay::Overwrite: return "Overwrite";
        case WipeWay::FreeSpace: return "FreeSpace";
        case WipeWay::Untellable: return "Untellable";
        case WipeWay::HoldsSystem: return "HoldsSystem";
        case WipeWay::InUse: return "InUse";
    }
    return "?";
}

// Runs `ask` `runs` times, sorts the durations and returns the element at size/2: with 5 runs that
// is index 2, the median; with 4 it is index 2, the upper of the two middle values.
template <typename Ask>
double medianSeconds(int runs, Ask ask) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ask();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool letter = false;
    std::string drive;
    for (int i = 1; i < argc; ++i) {
        // A non-numeric count reads as 0 and is raised to 1, so medianSeconds always has a sample.
        // A trailing "-n" with no value falls through and becomes the drive, and of several bare
        // arguments the last one wins.
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--letter") == 0) letter = true;
        else drive = argv[i];
    }
    if (drive.empty()) {
        std::fprintf(stderr, "usage: kvrule [-n runs] [--letter] DRIVE\n");
        return 2;
    }
    if (letter) {
        // Only the first character is looked up, so "E" and "E:" both resolve drive E.
        const auto entry = resolveDrive(drive[0]);
        if (!entry) {
            std::printf("drive %c: not in the table\n", drive[0]);
            return 1;
        }
        drive = entry->path;
    }
    DriveUse use;
    WipePlan plan;
    // The lambdas assign on every run, so after timing, `use` and `plan` hold the last run's
    // answers, which are printed below.
    const double useSeconds = medianSeconds(runs, [&] { use = driveUse(drive); });
    const double planSeconds = medianSeconds(runs, [&] { plan = planWipe(drive); });
    std::printf("drive %s\n", drive.c_str());
    std::printf("use: known=%d inUse=%d mounts=%zu loop=%d busy=%d openedBy=%zu filesOpenBy=%zu untold=%d:%s\n", use.known,
                use.inUse(), use.mounts.size(), use.loopAttached, use.busy, use.openedBy.size(), use.filesOpenBy.size(),
                static_cast<int>(use.untold.what), use.untold.where.c_str());
    // wayName prints "?" for a value outside the five listed ways.
    std::printf("plan: %s %s untold=%d:%s\n", wayName(plan.way), plan.root.c_str(), static_cast<int>(plan.untold.what),
                plan.untold.where.c_str());
    std::printf("seconds: driveUse %.4f planWipe %.4f (median of %d)\n", useSeconds, planSeconds, runs);
    return 0;
}
