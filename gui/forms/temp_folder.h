// The window's temporary folder: the process's private folder (mode 0700, emptied at exit).
#pragma once

#include <string>

namespace kv::gui {

// The private temporary folder with a trailing '/', or an empty text when there is none.
std::string GetTempFolder();

}  // namespace kv::gui
