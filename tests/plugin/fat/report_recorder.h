// Records what a FAT plug-in reports through the engine's callbacks, for the tests to look at.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kv::test {

struct ReportRecorder {
    // Copies of every report (pointer fields cleared) and the result array of "finished scan".
    static inline std::vector<ScanReport> reports;
    static inline std::vector<FindFileStruct> results;
    static inline int finishedCount = 0;
    static inline std::vector<PartitionFileRecord> partitionRecords;
    // Runs inside the callback, before the report is recorded (to cancel or pull the medium mid-scan).
    static inline std::function<void(const ScanReport&)> hook;

    static void reset() {
        reports.clear();
        results.clear();
        finishedCount = 0;
        partitionRecords.clear();
        hook = nullptr;
    }

    static void callback(const ScanReport& report) {
        if (hook) hook(report);
        ScanReport copy = report;
        copy.wName = copy.wPath = copy.wLongName = nullptr;
        copy.results = nullptr;
        if (report.kind == report::kFinishedScan) {
            ++finishedCount;
            if (report.results) results = std::move(*report.results);
        }
        reports.push_back(std::move(copy));
    }

    static void partitionCallback(const PartitionFileRecord& record, uint32_t) { partitionRecords.push_back(record); }

    static size_t count(const std::string& kind, const std::string& subKind = {}) {
        size_t n = 0;
        for (const ScanReport& r : reports)
            if (r.kind == kind && (subKind.empty() || r.subKind == subKind)) ++n;
        return n;
    }

    static const FindFileStruct* result(const std::string& name) {
        for (const FindFileStruct& f : results)
            if (f.csFileName == name) return &f;
        return nullptr;
    }
};

}  // namespace kv::test
