// The checks a save folder passes before a scan starts.
#pragma once

#include <string>

namespace kv::gui {

enum class SaveFolderCheck {
    Ok,
    Empty,    // nothing given: the window asks the user to choose a folder
    Invalid,  // refused: the window asks for a valid path
};

// The folder is an absolute path without two separators next to each other, on a file system that
// reports a size. A folder that does not exist yet must be creatable: it is created with its missing
// parents and its last level removed again, so the parents stay and the folder itself is made when the
// first file is saved.
SaveFolderCheck checkSaveFolder(const std::string& folder);

}  // namespace kv::gui
