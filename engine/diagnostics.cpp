// Diagnostic exports without a caller in the program: reading and writing the first line of small text files.
//
// "TestUnicode.txt" of testC lives in the program folder (the root of the system drive has no counterpart
// here); testW reads it from the current folder. A file that cannot be opened leaves the buffer as it was.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app.h"
#include "platform/library.h"
#include "platform/system.h"
#include "platform/text.h"
#include "salvor/salvor.h"

namespace {

constexpr size_t kLineMax = 255;  // bytes (or UTF-16 units) of a line, without its terminating zero

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The first line with its line end, at most kLineMax bytes, the way a text-mode fgets reads it.
std::optional<std::string> readFirstLine(const std::string& path) {
    if (!kv::engine::pathFits(path)) return std::nullopt;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::string line;
    int c = 0;
    while (line.size() < kLineMax && (c = std::fgetc(file.get())) != EOF) {
        if (c == '\r') {
            // Text mode reads CR LF as LF.
            const int next = std::fgetc(file.get());
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, file.get());
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return line;
}

void copyToBuffer(char* buffer, const std::string& line) {
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
}

// The length of a zero-terminated UTF-16 text, looked at no further than `limit` units.
size_t boundedLength(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n <= limit && text[n] != u'\0') ++n;
    return n;
}

}  // namespace

KV_EXPORT int testC(char* buffer) {
    const std::string path = kv::platform::programDir() + "/TestUnicode.txt";
    const auto line = readFirstLine(path);
    if (!line) return 1;
    // The line's bytes taken as UTF-16 units, as the check of a wide text written by another tool.
    std::u16string units;
    for (size_t i = 0; i + 1 < line->size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>((*line)[i]) |
                                              (static_cast<uint8_t>((*line)[i + 1]) << 8)));
    kv::platform::messageBox(kv::platform::utf16ToUtf8(units), "Char", kv::platform::kMbOk);
    if (buffer) copyToBuffer(buffer, *line);
    return 1;
}

KV_EXPORT int testW(char16_t* buffer) {
    const auto line = readFirstLine("TestUnicode.txt");
    if (!line || !buffer) return 1;
    std::u16string wide = kv::platform::utf8ToUtf16(*line);
    if (wide.size() > kLineMax) {
        wide.resize(kLineMax);
        // Never end on the first half of a surrogate pair.
        if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    }
    std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
    buffer[wide.size()] = u'\0';
    return 1;
}

KV_EXPORT int readCfileStream(const char* path, char* buffer) {
    if (!path || !buffer) return 1;
    if (const auto line = readFirstLine(path)) copyToBuffer(buffer, *line);
    return 1;
}

KV_EXPORT int readWfileStream(const char16_t* path) {
    if (!path) return 1;
    const size_t length = boundedLength(path, kv::engine::kMaxPathBytes);
    const std::string name = kv::platform::utf16ToUtf8(std::u16string_view(path, length));
    if (length > kv::engine::kMaxPathBytes || !kv::engine::pathFits(name)) return 1;
    File file(std::fopen(name.c_str(), "wb"));
    if (!file) return 1;
    // A wide text written to a binary stream: UTF-16 little-endian units, no byte-order mark.
    static constexpr char16_t kText[] = u"fopen example";
    for (const char16_t unit : std::u16string_view(kText)) {
        std::fputc(unit & 0xFF, file.get());
        std::fputc(unit >> 8, file.get());
    }
    return 1;
}
