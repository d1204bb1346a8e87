// The key store standing in for the registry: one text file per hive, rewritten atomically under a lock.
//
// File format (UTF-8, one record a line, fields separated by a TAB):
//   kelvane-keystore 1
//   K <key>                          a key (also one that holds no values)
//   V <key> <name> dword <decimal>   a DWORD value
//   V <key> <name> sz <text>         a string value
// Every field is escaped: '%', TAB, CR, LF, every other byte below 0x20 and 0x7F are written as %XX, so
// no value can break a line or a field. Key and value names keep their spelling and compare without
// regard to ASCII case, as the registry does.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "internal.h"
#include "platform/system.h"

namespace kv::platform {
namespace {

constexpr size_t kMaxStoreBytes = 16 << 20;
constexpr const char* kHeader = "kelvane-keystore 1";

struct Value {
    std::string name;  // as first written
    bool isDword = false;
    uint32_t dword = 0;
    std::string text;
};

struct Key {
    std::string name;                      // as first written
    std::map<std::string, Value> values;   // by folded name
};

using Store = std::map<std::string, Key>;  // by folded key path

std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "\Software\\Kelvane\" -> "Software\Kelvane": no leading, trailing or doubled separators.
std::string normaliseKey(std::string_view key) {
    std::string out;
    for (const char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (text.size() - i < 3) return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (true) {
        const size_t tab = line.find('\t', pos);
        fields.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
        if (tab == std::string_view::npos) break;
        pos = tab + 1;
    }
    return fields;
}

Key& keyOf(Store& store, const std::string& key) {
    Key& entry = store[fold(key)];
    if (entry.name.empty()) entry.name = key;
    return entry;
}

// Malformed lines are skipped: a damaged store loses those lines, never the rest.
Store parseStore(std::string_view text) {
    Store store;
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            if (line == kHeader) continue;
        }
        const std::vector<std::string_view> fields = splitFields(line);
        std::string key;
        if (fields.size() < 2 || !unescape(fields[1], key)) continue;
        key = normaliseKey(key);
        if (key.empty()) continue;
        if (fields[0] == "K" && fields.size() == 2) {
            keyOf(store, key);
        } else if (fields[0] == "V" && fields.size() == 5) {
            Value value;
            if (!unescape(fields[2], value.name)) continue;
            if (fields[3] == "dword") {
                const std::string digits(fields[4]);
                if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
                if (number > 0xFFFFFFFFULL) continue;
                value.isDword = true;
                value.dword = static_cast<uint32_t>(number);
            } else if (fields[3] != "sz" || !unescape(fields[4], value.text)) {
                continue;
            }
            keyOf(store, key).values[fold(value.name)] = std::move(value);
        }
    }
    return store;
}

std::string serialiseStore(const Store& store) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [folded, key] : store) {
        out += "K\t" + escape(key.name) + "\n";
        for (const auto& [foldedName, value] : key.values) {
            out += "V\t" + escape(key.name) + "\t" + escape(value.name) + "\t";
            out += value.isDword ? "dword\t" + std::to_string(value.dword) : "sz\t" + escape(value.text);
            out += "\n";
        }
    }
    return out;
}

std::string storePath(Hive hive) {
    if (hive == Hive::LocalMachine) {
        const char* path = detail::envOrNull("KELVANE_MACHINE_REGISTRY");
        return path != nullptr && path[0] != '\0' ? std::string(path) : std::string("/etc/kelvane/registry");
    }
    return detail::configHome() + "/kelvane/registry";
}

Store loadStore(const std::string& path) {
    std::string text;
    if (!detail::readSmallFile(path, text, kMaxStoreBytes)) return {};
    return parseStore(text);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Read, change and replace the store under an exclusive lock on its companion lock file, so that two
// writers (threads or processes) never lose each other's changes. Readers need no lock: the rename
// hands them either the old file or the new one, whole.
template <typename Change>
bool updateStore(Hive hive, Change change) {
    const std::string path = storePath(hive);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const unsigned fileMode = hive == Hive::CurrentUser ? 0600 : 0644;
    if (!detail::makeFolders(folder, hive == Hive::CurrentUser ? 0700 : 0755)) return false;

    detail::UniqueFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode));
    if (!lock.valid()) return false;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return false;

    Store store = loadStore(path);
    if (!change(store)) return false;

    std::string temp = path + ".XXXXXX";
    detail::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.valid()) return false;
    const bool written = ::fchmod(out.get(), fileMode) == 0 && writeAll(out.get(), serialiseStore(store)) &&
                         ::fsync(out.get()) == 0;
    out.reset();
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        debugOutput("key store: could not write " + path);
        return false;
    }
    detail::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return true;
}

const Value* findValue(const Store& store, const std::string& key, const std::string& name) {
    const auto keyIt = store.find(fold(normaliseKey(key)));
    if (keyIt == store.end()) return nullptr;
    const auto valueIt = keyIt->second.values.find(fold(name));
    return valueIt == keyIt->second.values.end() ? nullptr : &valueIt->second;
}

bool writeValue(Hive hive, const std::string& key, const std::string& name, Value value) {
    const std::string normalised = normaliseKey(key);
    if (normalised.empty()) return false;
    value.name = name;
    return updateStore(hive, [&](Store& store) {
        Key& entry = keyOf(store, normalised);
        const auto existing = entry.values.find(fold(name));
        if (existing != entry.values.end()) value.name = existing->second.name;  // keep the first spelling
        entry.values[fold(name)] = value;
        return true;
    });
}

// The key itself and every key below it.
bool isSameOrBelow(const std::string& folded, const std::string& foldedKey) {
    return folded == foldedKey ||
           (folded.size() > foldedKey.size() && folded.compare(0, foldedKey.size(), foldedKey) == 0 &&
            folded[foldedKey.size()] == '\\');
}

// A key exists when it was made or when a key below it was (its parents exist with it).
bool keyInStore(const Store& store, const std::string& foldedKey) {
    for (const auto& [name, entry] : store)
        if (isSameOrBelow(name, foldedKey)) return true;
    return false;
}

}  // namespace

std::optional<uint32_t> regReadDword(Hive hive, const std::string& key, const std::string& name) {
    const Store store = loadStore(storePath(hive));
    const Value* value = findValue(store, key, name);
    if (value == nullptr || !value->isDword) return std::nullopt;
    return value->dword;
}

std::optional<std::string> regReadString(Hive hive, const std::string& key, const std::string& name) {
    const Store store = loadStore(storePath(hive));
    const Value* value = findValue(store, key, name);
    if (value == nullptr || value->isDword) return std::nullopt;
    return value->text;
}

bool regWriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t value) {
    Value v;
    v.isDword = true;
    v.dword = value;
    return writeValue(hive, key, name, std::move(v));
}

bool regWriteString(Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    Value v;
    v.text = value;
    return writeValue(hive, key, name, std::move(v));
}

bool regDeleteValue(Hive hive, const std::string& key, const std::string& name) {
    const std::string folded = fold(normaliseKey(key));
    bool found = false;
    const bool written = updateStore(hive, [&](Store& store) {
        const auto keyIt = store.find(folded);
        found = keyIt != store.end() && keyIt->second.values.erase(fold(name)) > 0;
        return found;
    });
    return written && found;
}

bool regDeleteKey(Hive hive, const std::string& key) {
    const std::string folded = fold(normaliseKey(key));
    if (folded.empty()) return false;
    bool found = false;
    const bool written = updateStore(hive, [&](Store& store) {
        for (auto it = store.begin(); it != store.end();) {
            if (isSameOrBelow(it->first, folded)) {
                it = store.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    });
    return written && found;
}

bool regKeyExists(Hive hive, const std::string& key) {
    const std::string folded = fold(normaliseKey(key));
    if (folded.empty()) return false;
    return keyInStore(loadStore(storePath(hive)), folded);
}

int regOpenKey(Hive hive, const std::string& key) {
    const std::string folded = fold(normaliseKey(key));
    if (folded.empty()) return 0;
    const std::string path = storePath(hive);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? detail::kErrorFileNotFound : detail::kErrorAccessDenied;
    std::string text;
    // A store we cannot read (no permission, or not a file at all) hides its keys: the registry would
    // refuse them, not report them missing.
    if (!S_ISREG(st.st_mode) || !detail::readSmallFile(path, text, kMaxStoreBytes)) return detail::kErrorAccessDenied;
    return keyInStore(parseStore(text), folded) ? 0 : detail::kErrorFileNotFound;
}

bool regCreateKey(Hive hive, const std::string& key) {
    const std::string normalised = normaliseKey(key);
    if (normalised.empty()) return false;
    if (regKeyExists(hive, normalised)) return true;
    return updateStore(hive, [&](Store& store) {
        keyOf(store, normalised);
        return true;
    });
}

}  // namespace kv::platform
