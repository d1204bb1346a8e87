// The hex dump's rows and text.
#include "forms/hex_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/unique_fd.h"

namespace kv::gui {

// Bytes 0x20 through 0x7E stand for themselves and everything else becomes a dot. For example,
// 0x41 gives 'A', while 0x0A, 0x7F and 0x80 each give '.'.
char hexDumpCharacter(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// Anything past kHexDumpBytes is dropped first, so there are at most sixteen rows. The rest is
// walked sixteen bytes at a time. For example, 20 bytes give two rows: 00000000 and 00000010. The
// second row has four pairs in firstHalf and an empty secondHalf.
HexDumpText makeHexDump(std::span<const uint8_t> bytes) {
    HexDumpText dump;
    dump.text = " ";
    bytes = bytes.first(std::min(bytes.size(), kHexDumpBytes));
    for (size_t start = 0; start < bytes.size(); start += kHexRowBytes) {
        HexRow row;
        char offset[17];  // room for any size_t, though a dump holds 256 bytes
        std::snprintf(offset, sizeof offset, "%08zX", start);
        row.offset = offset;
        const size_t end = std::min(bytes.size(), start + kHexRowBytes);
        for (size_t i = start; i < end; ++i) {
            // Positions 0-7 of a row go to firstHalf and 8-15 to secondHalf. Each pair after the
            // first in a half follows two spaces, which gives "4D  5A".
            std::string& half = i - start < 8 ? row.firstHalf : row.secondHalf;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            if (!half.empty()) half += "  ";
            half += hex;
            const char shown = hexDumpCharacter(bytes[i]);
            row.characters.emplace_back(1, shown);
            dump.text += shown;
        }
        dump.rows.push_back(std::move(row));
    }
    return dump;
}

std::vector<uint8_t> readHexDumpBytes(const std::string& path) {
    std::vector<uint8_t> bytes(kHexDumpBytes);
    // O_NOFOLLOW refuses a symbolic link as the last path part. O_NONBLOCK keeps a pipe or device
    // from holding up the open. A failed open answers an empty vector.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return {};
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        // An interrupted read is retried. End of file or any other error stops the loop and keeps
        // the bytes already read, so a short file gives a short vector.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

}  // namespace kv::gui
