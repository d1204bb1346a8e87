// Creation of the missing folders in front of a file path, shared by the engine's recovery and the utility library.
#pragma once

#include <string>

namespace kv {

// Creates each missing folder of a POSIX path's parent folders. The last component is a file name and is
// not created (also when it begins with '.'); a path that ends with '/' names a folder and creates every
// component. A path with a ".." component creates nothing. The path is walked one folder at a time from
// "/" (or the working folder) and no link is followed, so a link planted among the folders stops the walk
// (pass real paths). Returns true when every parent folder now exists as a folder; a caller that goes on
// to create its file learns of a failure there as well.
bool CreatePath(const std::string& path);

}  // namespace kv
