// The window's own copies of one scan's results and the one full path derived for each kept file: what the
// result list and the folder tree show, what the details describe and what a save copies out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/records.h"

namespace kv::gui {

// Kinds of result (the scan kinds that deliver an array).
enum class ResultKind : int32_t { Deleted = 0, Deep = 1, Quick = 5 };

// Node kinds of the tree: a folder sorts before a file.
inline constexpr int NodeKindFolder = 100;
inline constexpr int NodeKindFile = 200;

// 200 when one of the last five characters of `path` is a dot, else 100 (a name without an extension
// counts as a folder).
int NodeKindOfPath(const std::string& path);
std::string AddTrailingBackslash(const std::string& path);
std::string RemoveTrailingBackslash(const std::string& path);
// "1,023 Bytes", "1.5 KB", "1 MB", "2.25 GB": thousands separators, at most two decimals.
std::string FormatByteSize(uint64_t value);
// Folder text and name joined by one backslash (none added when the folder already ends with one or is empty).
std::string JoinFoundPath(const std::string& folder, const std::string& name);

class ResultSet {
public:
    ResultSet() = default;
    static ResultSet fromDeleted(std::vector<FindFileStruct> records, std::string root);
    static ResultSet fromCarved(std::vector<CarvedFile> records, std::string root);
    static ResultSet fromQuick(std::vector<QuickScanEntry> records, std::string root);

    ResultKind kind() const { return kind_; }
    // The tree's root text: the scanned drive's letter, or the disk or partition scanned.
    const std::string& root() const { return root_; }
    // Kept items (files only), in arrival order; item k is row k of the list.
    size_t size() const { return kept_.size(); }
    const std::string& path(size_t item) const { return paths_[item]; }
    const std::vector<std::string>& paths() const { return paths_; }
    std::string name(size_t item) const;        // the part after the last backslash
    uint64_t byteSize(size_t item) const;
    // How many records came, folders included (a deleted-file scan of folders only keeps none).
    size_t recordCount() const { return recordCount_; }

    // The record behind a kept item (the one that fits kind()).
    const FindFileStruct& deleted(size_t item) const { return deleted_[kept_[item]]; }
    const CarvedFile& carved(size_t item) const { return carved_[kept_[item]]; }
    const QuickScanEntry& quick(size_t item) const { return quick_[kept_[item]]; }

private:
    ResultKind kind_ = ResultKind::Deleted;
    std::string root_;
    size_t recordCount_ = 0;
    std::vector<FindFileStruct> deleted_;
    std::vector<CarvedFile> carved_;
    std::vector<QuickScanEntry> quick_;
    std::vector<size_t> kept_;        // index into the kind's records
    std::vector<std::string> paths_;  // one full path per kept item
};

}  // namespace kv::gui
