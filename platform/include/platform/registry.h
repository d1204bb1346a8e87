// The key store standing in for the registry: HKEY_CURRENT_USER in $XDG_CONFIG_HOME/kelvane/registry,
// HKEY_LOCAL_MACHINE in $KELVANE_MACHINE_REGISTRY (default /etc/kelvane/registry). Keys and value names
// as the system names them ("Software\Kelvane", "SDNumPasses"), DWORD and string values; every write is
// atomic (temporary file and rename) under a file lock and re-reads the file first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/export.h"

namespace kv::platform {

enum class Hive { CurrentUser, LocalMachine };

KV_API std::optional<uint32_t> regReadDword(Hive hive, const std::string& key, const std::string& name);
KV_API std::optional<std::string> regReadString(Hive hive, const std::string& key, const std::string& name);
KV_API bool regWriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t value);
KV_API bool regWriteString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
KV_API bool regDeleteValue(Hive hive, const std::string& key, const std::string& name);
KV_API bool regDeleteKey(Hive hive, const std::string& key);  // with its subkeys
KV_API bool regKeyExists(Hive hive, const std::string& key);
KV_API bool regCreateKey(Hive hive, const std::string& key);
// RegOpenKeyEx for reading: 0 when the key exists (an empty key is the hive's root, which always opens),
// 2 when it does not, 5 when the hive's store exists but cannot be read (refused for lack of access rights).
KV_API int regOpenKey(Hive hive, const std::string& key);

}  // namespace kv::platform
