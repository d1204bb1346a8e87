// What both installer checks share: the product key, their messages, and whether Kelvane runs.
#pragma once

#include <optional>
#include <string>

namespace kv::setup {

inline constexpr char kProductKey[] = "Software\\Kelvane";          // in the machine key store
inline constexpr char kApplicationPathValue[] = "ApplicationPath";  // the installation's program file
inline constexpr char kCloseTheApplication[] = "Please close the application";
inline constexpr char kDifferentVersion[] = "Different version of Kelvane has been installed.Please uninstall it";

// A plain message box: caption "Kelvane", OK only, no owner.
void showMessage(const char* text);

// "ApplicationPath" of the machine key store; none when the store, the key or the value cannot be read.
std::optional<std::string> readApplicationPath();

// True while Kelvane runs: some process of this user holds the main window's single-instance lock. Run as
// root, also when a process runs the earlier installation's program that applicationPath names, since
// each user's lock lives in that user's own runtime folder, out of root's sight.
bool programRunning(const std::optional<std::string>& applicationPath);

}  // namespace kv::setup
