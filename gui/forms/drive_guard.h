// The folders the tools page never lets a format or a wipe touch: the running system's. Whether a drive
// holds one is the platform's rule (platform/drive_holds.h).
#pragma once

#include <string>
#include <vector>

namespace kv::gui {

// The folders of the running system: "/", /boot, /usr, /var, /home, /etc and the program's own folder.
std::vector<std::string> systemFolders();

}  // namespace kv::gui
