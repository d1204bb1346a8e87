// libauxutil.so: the engine's wildcard matchers and CreatePath, and ConvertToString, as plain C exports.
#include "kelvane/auxutil.h"

#include <cstring>
#include <string>

#include "create_path.h"
#include "match.h"

namespace {

// The conversion's work buffer: 511 words of two characters and the terminator.
constexpr int kMaxWords = 511;
constexpr size_t kWorkBytes = 1024;

}  // namespace

KV_EXPORT int gu_IsMatch(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return 0;
    return kv::gu_IsMatch(text, pattern);
}

KV_EXPORT int gu_ismatching(const char* pattern, const char* text) {
    if (pattern == nullptr || text == nullptr) return 0;
    return kv::gu_ismatching(pattern, text);
}

KV_EXPORT int CreatePath(const char* path) {
    if (path == nullptr) return 0;
    return kv::CreatePath(path) ? 1 : 0;
}

KV_EXPORT int ConvertToString(char* destination, const uint32_t* words, int first, int last) {
    if (destination == nullptr || words == nullptr || first < 0 || last < 0 || first > last) return 1;
    // A longer range would overrun the work buffer: take its first 511 words.
    const int64_t range = int64_t{last} - first + 1;
    const int count = range > kMaxWords ? kMaxWords : static_cast<int>(range);
    char work[kWorkBytes];
    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t word = words[first + i];
        work[length++] = static_cast<char>((word >> 8) & 0xFF);
        work[length++] = static_cast<char>(word & 0xFF);
    }
    work[length] = '\0';
    while (length > 1 && work[length - 1] == ' ') --length;
    std::memcpy(destination, work, strnlen(work, length));
    return 1;
}
