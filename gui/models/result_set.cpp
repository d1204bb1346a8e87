// The window's copies of one scan's results and their paths.
#include "models/result_set.h"

#include "forms/scan_math.h"

#include <cmath>
#include <cstdio>

namespace kv::gui {

// For "C:\a.b\readme" (13 characters) the search starts at 8 and sees "eadme", so the dot in "a.b"
// is ignored and the result is a folder; "photo.jpeg" starts at 5, finds the dot and is a file.
int NodeKindOfPath(const std::string& path) {
    const size_t from = path.size() > 5 ? path.size() - 5 : 0;
    return path.find('.', from) == std::string::npos ? NodeKindFolder : NodeKindFile;
}

// Adds at most one backslash; an empty path becomes a lone backslash.
std::string AddTrailingBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + '\\';
}

// Removes only one trailing backslash; an empty path stays empty.
std::string RemoveTrailingBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

std::string FormatByteSize(uint64_t value) {
    static constexpr const char* kUnits[] = {" Bytes", " KB", " MB", " GB"};
    int unit = 0;
    double scaled = static_cast<double>(value);
    // Scaled is recomputed from the original value at each step. For 1536: 1536 >= 1024 gives unit
    // 1 and 1.5, 1536 < 1048576 stops, so "1.5 KB". The unit stops at GB, so larger values stay in
    // GB.
    for (uint64_t step = 1024; unit < 3 && value >= step; step *= 1024) {
        ++unit;
        scaled = static_cast<double>(value) / static_cast<double>(step);
    }
    // At most two decimals, no trailing zeros, the language's separators.
    return decimalText(scaled) + kUnits[unit];
}

std::string JoinFoundPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the name alone.
    if (folder.empty() || folder.back() == '\\') return folder + name;
    return folder + '\\' + name;
}

std::string ResultSet::name(size_t item) const {
    // Paths are indexed by kept item, not by record.
    const std::string& full = paths_[item];
    const size_t slash = full.rfind('\\');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

uint64_t ResultSet::byteSize(size_t item) const {
    switch (kind_) {
        case ResultKind::Deleted: return deleted(item).ulFileSize;
        case ResultKind::Deep: return carved(item).byteCount;
        case ResultKind::Quick: return quick(item).size;
    }
    // Reached only for a kind value outside the three cases.
    return 0;
}

ResultSet ResultSet::fromDeleted(std::vector<FindFileStruct> records, std::string root) {
    ResultSet set;
    set.kind_ = ResultKind::Deleted;
    set.root_ = std::move(root);
    // Counted before filtering, so folders are included; the tree builds no root when this is
    // zero.
    set.recordCount_ = records.size();
    set.deleted_ = std::move(records);
    for (size_t i = 0; i < set.deleted_.size(); ++i) {
        const FindFileStruct& record = set.deleted_[i];
        if (record.bTypeOfFile != 0) continue;  // folders are where files lie, not files to show
        // Kept and paths grow together, so item k has both its record index and its path.
        set.kept_.push_back(i);
        set.paths_.push_back(JoinFoundPath(record.csFilePath, record.csFileName));
    }
    return set;
}

ResultSet ResultSet::fromCarved(std::vector<CarvedFile> records, std::string root) {
    ResultSet set;
    set.kind_ = ResultKind::Deep;
    set.root_ = std::move(root);
    set.recordCount_ = records.size();
    set.carved_ = std::move(records);
    for (size_t i = 0; i < set.carved_.size(); ++i) {
        // Every carved record is kept, and its path is its name alone with no folder joined.
        set.kept_.push_back(i);
        set.paths_.push_back(set.carved_[i].name);
    }
    return set;
}

ResultSet ResultSet::fromQuick(std::vector<QuickScanEntry> records, std::string root) {
    ResultSet set;
    set.kind_ = ResultKind::Quick;
    set.root_ = std::move(root);
    set.recordCount_ = records.size();
    set.quick_ = std::move(records);
    for (size_t i = 0; i < set.quick_.size(); ++i) {
        const QuickScanEntry& entry = set.quick_[i];
        // Entries with a folder flag are dropped, as folders are in a deleted-file scan.
        if (entry.folderFlag != 0) continue;
        set.kept_.push_back(i);
        set.paths_.push_back(JoinFoundPath(entry.folderPath, entry.name));
    }
    return set;
}

}  // namespace kv::gui
