// The names by which other programs (the installer checks) recognise a running Kelvane.
#pragma once

namespace kv {

// The main window's single-instance lock (platform::SingleInstance, platform::singleInstanceHeld).
inline constexpr char kSingleInstanceLock[] = "ASingleInstanceMutex";
// The application title the window carries from start-up until it ends.
inline constexpr char kApplicationTitle[] = "Kelvane - Digital Photo and Data Recovery";

}  // namespace kv
