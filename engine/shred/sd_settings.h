// The secure-delete settings in the key store, the shell extension's registration and the file-manager
// actions that run kvshred. Shared with the shell extension, which reads the same values.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// HKEY_CURRENT_USER "Software\Kelvane" and its values.
inline constexpr const char* kKelvaneKey = "Software\\Kelvane";
inline constexpr const char* kSDNumPasses = "SDNumPasses";            // passes of secure delete; 0 = off
inline constexpr const char* kSDNumPass = "SDNumPass";                // passes the main window shows
inline constexpr const char* kIsChecked = "IsChecked";                // the main window's switch
inline constexpr const char* kEnableSDExtension = "EnableSDExtension";  // missing = the menu is shown
inline constexpr int kDefaultSDNumPasses = 3;
inline constexpr int kDefaultSDNumPass = 1;

// The shell extension's one class identifier; its class factory accepts exactly this one.
inline constexpr const char* kShredMenuClassId = "{4B1E7C2A-93D5-4F0E-8A6C-5D2F1B9E7A30}";
inline constexpr const char* kShredMenuHandlerName = "KVSecureDelete";
inline constexpr const char* kShredMenuLibrary = "shredmenu.so";
inline constexpr const char* kShredHost = "kvshred";

// HKEY_CLASSES_ROOT is the per-user class registrations: HKEY_CURRENT_USER "Software\Classes".
inline constexpr const char* kClassesKey = "Software\\Classes";
inline constexpr const char* kApprovedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// "SDNumPasses", or 3 when it cannot be read or lies outside 1 to 255.
int readSecureDeletePasses();
// "EnableSDExtension": the menu entry is shown unless the value is there and 0.
bool secureDeleteMenuEnabled();

// Writes the six registration values and the file-manager actions (best effort, as registry writes are).
void registerShredMenu();
// Removes the registration keys, the extension's approval and the file-manager actions.
void unregisterShredMenu();

// The file-manager actions below dataHome (KDE service menu, Nautilus script, Nemo action) that run
// `host` with the chosen paths. False when host is not a path these files can carry.
bool writeFileManagerActions(const std::string& dataHome, const std::string& host);
void removeFileManagerActions(const std::string& dataHome);
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither is known.
std::string userDataHome();

// Quoting of one argument for a POSIX shell and for a desktop entry's Exec key.
std::string shellQuote(std::string_view text);
std::string desktopExecQuote(std::string_view text);

}  // namespace kv
