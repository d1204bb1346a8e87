// kvshred's host: finds the secure-delete handler registered for the chosen paths as a file manager does,
// loads it, and runs its "Secure Delete" item on them. Needs a QApplication for the handler's dialogs.
#pragma once

#include <string>
#include <vector>

namespace kv::shredhost {

inline constexpr int kRan = 0;
inline constexpr int kNoHandler = 1;  // no handler, no server, or no item to run
inline constexpr int kWrongArguments = 2;

// The paths of `kvshred -- PATH...`; false when the arguments are not of that form.
bool parseArguments(int argc, const char* const* argv, std::vector<std::string>& paths);

// Runs the handler's item on the paths (made absolute, links not resolved); kRan or kNoHandler.
int runShredHost(const std::vector<std::string>& paths);

}  // namespace kv::shredhost
