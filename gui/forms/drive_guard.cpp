// The running system's folders, which the tools page keeps from a format or a wipe.
#include "forms/drive_guard.h"

#include "platform/library.h"

namespace kv::gui {

std::vector<std::string> systemFolders() {
    std::vector<std::string> folders{"/", "/boot", "/usr", "/var", "/home", "/etc"};
    const std::string program = platform::programDir();
    if (!program.empty()) folders.push_back(program);
    return folders;
}

}  // namespace kv::gui
