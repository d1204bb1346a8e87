// The checks a save folder passes before a scan starts.
#pragma once

#include <functional>
#include <string>

namespace kv::gui {

enum class SaveFolderCheck {
    Ok,
    Empty,    // nothing given: the window asks the user to choose a folder
    Invalid,  // refused: the window asks for a valid path
    Declined, // the user would not write there: nothing was made, the window stays on the page
};

// The folder is an absolute path without two separators next to each other, on a file system that
// reports a size. A folder that does not exist yet must be creatable: it is created with its missing
// parents and its last level removed again, so the parents stay and the folder itself is made when the
// first file is saved. `mayWriteThere`, when given, is asked once the path has passed and before anything
// is made, whether or not the folder exists yet; its false leaves everything as it was (Declined). The
// window asks there whether the folder may lie on the drive being recovered.
SaveFolderCheck checkSaveFolder(const std::string& folder, const std::function<bool()>& mayWriteThere = {});
// The two halves of checkSaveFolder, for a caller that asks `mayWriteThere` later, once an answer has come:
// the path's checks (nothing is made), and the making of a missing folder's parents.
SaveFolderCheck checkSaveFolderPath(const std::string& folder);
SaveFolderCheck prepareSaveFolder(const std::string& folder);

}  // namespace kv::gui
