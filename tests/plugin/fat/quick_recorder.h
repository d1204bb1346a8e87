// Records what a quick scan reports, for the tests to look at.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kv::test {

struct QuickRecorder {
    static inline std::vector<QuickScanReport> reports;  // copies, pointer fields cleared
    static inline std::vector<FoundEntry> entries;       // the kept entries of the closing report
    static inline std::atomic<int> reportCount{0};
    // Runs inside the callback, before the report is recorded (to pause, stop or pull the medium).
    static inline std::function<void(const QuickScanReport&)> hook;

    static void reset() {
        reports.clear();
        entries.clear();
        reportCount = 0;
        hook = nullptr;
    }

    static void callback(const QuickScanReport& report) {
        if (hook) hook(report);
        QuickScanReport copy = report;
        if (report.fatEntries) entries = *report.fatEntries;
        copy.fatEntries = nullptr;
        copy.ntfsEntries = nullptr;
        reports.push_back(std::move(copy));
        ++reportCount;
    }

    static size_t count(const std::string& kind) {
        size_t n = 0;
        for (const QuickScanReport& r : reports) n += r.kind == kind ? 1 : 0;
        return n;
    }

    // "<folder><name>" of every kept entry, by long name when there is one, else by the stored 8.3 name.
    static std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const FoundEntry& e : entries)
            out.push_back(e.csFolder + (e.csLongName.empty() ? std::string(e.szShortName.data()) : e.csLongName));
        return out;
    }
};

}  // namespace kv::test
