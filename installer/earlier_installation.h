// An earlier installation as "ApplicationPath" names it: its program, its version and the folder to clean.
#pragma once

#include <optional>
#include <string>

namespace kv::setup {

// The version of an installation that predates this layout; its files sit in a "Kelvane" folder below
// the folder that "ApplicationPath" names.
inline constexpr char kFolderLayoutVersion[] = "4.0.0.0";

struct EarlierInstallation {
    std::string programFile;             // the value itself when its last component is "kelvane", else
                                         // the value followed by "Kelvane/kelvane"
    std::optional<std::string> version;  // the first line of kelvane.version beside the program
    std::string folder;                  // the folder to clean; empty when the value holds no '/'
};

EarlierInstallation locateEarlierInstallation(const std::string& applicationPath);

// The first line of "kelvane.version" in the program file's folder, at most 99 characters; none when the
// file cannot be read as a regular file.
std::optional<std::string> readVersionText(const std::string& programFile);

// Removes the listed names of an installation from folder, then its emptied sub-folders and the folder
// itself when nothing else is left. Only an earlier installation is touched: an absolute path to a real
// folder (not a link) that holds "kelvane" as a regular file; false, with nothing removed, otherwise.
// Entries are removed relative to the opened folder and never through a link.
bool cleanEarlierInstallation(const std::string& folder);

}  // namespace kv::setup
