// The installer checks (setupcheck.so, setupwarn.so): the entry the installer host vise-host calls.
#pragma once

#include <stdint.h>

#include "kelvane/export.h"

// The predefined root keys setupcheck accepts by name, with the registry's values; 0 is none.
using KvRootKey = uintptr_t;
inline constexpr KvRootKey kHkeyClassesRoot = 0x80000000;
inline constexpr KvRootKey kHkeyCurrentUser = 0x80000001;
inline constexpr KvRootKey kHkeyLocalMachine = 0x80000002;
inline constexpr KvRootKey kHkeyUsers = 0x80000003;

// Answers of ViseEntry: go on with the installation, or stop it (every stop follows a message box).
inline constexpr int32_t kViseGoOn = 1;
inline constexpr int32_t kViseStop = -1;

using ViseEntryFunction = int32_t (*)(uint32_t number, const char* text, uint32_t reserved);

// setupcheck: text names a key, "<root key name>\<subkey>". While the key opens (or is refused for lack of
// access rights) it stops the installation when Kelvane runs or an earlier installation is of the 3.x line
// or cannot be examined, and otherwise removes the earlier installation's files. setupwarn reads no
// argument and stops it only while Kelvane runs.
KV_EXPORT int32_t ViseEntry(uint32_t number, const char* text, uint32_t reserved);

// setupcheck: the root key of "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or
// "HKEY_USERS" (compared without case); 0 for any other text and for null.
KV_EXPORT KvRootKey RootKeyFromName(const char* name);
