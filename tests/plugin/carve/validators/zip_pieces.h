// Pieces of ZIP records as a medium may hold them, each a shape that makes a ZIP measure search or inflate a
// stretch of the medium: for the measure's tests and the engine's.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv::test {

enum class ZipPiece {
    DescriptorFlood,   // a stored local header with the data-descriptor flag, then descriptor signatures
    HeadersAlone,      // stored descriptor-flag local headers back to back (one at every sector's start),
                       // whose descriptors never come
    DeflateChain,      // a deflated descriptor-flag local header at every sector's start, each sector's stored
                       // deflate block running to the next header's data
    EndRecordFlood,    // a local header whose walk breaks at once, then end-record signatures
};

inline const char* pieceName(ZipPiece piece) {
    switch (piece) {
    case ZipPiece::DescriptorFlood: return "descriptor flood";
    case ZipPiece::HeadersAlone: return "headers whose descriptors never come";
    case ZipPiece::DeflateChain: return "local header on every sector of a stored deflate chain";
    case ZipPiece::EndRecordFlood: return "end-record flood after a broken walk";
    }
    return "";
}

// A local header of version 2.0 with a name of `nameBytes` letters, its sizes 0 unless given.
inline std::vector<uint8_t> localHeader(uint16_t flags, uint16_t method, size_t nameBytes = 1, uint32_t size = 0) {
    std::vector<uint8_t> h(30 + nameBytes, 'a');
    std::memset(h.data(), 0, 30);
    std::memcpy(h.data(), "PK\x03\x04\x14", 5);
    h[6] = static_cast<uint8_t>(flags), h[8] = static_cast<uint8_t>(method);
    for (int i = 0; i < 4; ++i) h[18 + i] = h[22 + i] = static_cast<uint8_t>(size >> (8 * i));
    h[26] = static_cast<uint8_t>(nameBytes);
    return h;
}

// The piece, `bytes` long (whole sectors of 512 bytes).
inline std::vector<uint8_t> zipPiece(ZipPiece piece, size_t bytes) {
    std::vector<uint8_t> out;
    const auto append = [&out](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
    const auto repeat = [&](std::string_view signature) {
        while (out.size() < bytes) out.insert(out.end(), signature.begin(), signature.end());
    };
    switch (piece) {
    case ZipPiece::DescriptorFlood:
        append(localHeader(0x08, 0));
        repeat(std::string_view("PK\x07\x08", 4));
        break;
    case ZipPiece::HeadersAlone:
        while (out.size() < bytes) append(localHeader(0x08, 0, 2));   // 32 bytes: one on every sector's start
        break;
    case ZipPiece::DeflateChain:
        for (size_t sector = 0; sector < bytes / 512; ++sector) {
            const bool last = sector + 1 == bytes / 512;
            std::vector<uint8_t> s = localHeader(0x08, 8);
            const uint16_t length = static_cast<uint16_t>(last ? 512 - s.size() - 5 : 512 - 5);
            const uint8_t block[] = {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(length),
                                     static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(~length),
                                     static_cast<uint8_t>(~length >> 8)};
            s.insert(s.end(), std::begin(block), std::end(block));
            s.resize(512, 0x33);
            append(s);
        }
        break;
    case ZipPiece::EndRecordFlood:
        append(localHeader(0, 0, 1, 10));
        out.resize(out.size() + 10);
        append({'j', 'u', 'n', 'k'});
        repeat(std::string_view("PK\x05\x06", 4));
        break;
    }
    out.resize((bytes + 511) / 512 * 512);
    return out;
}

}  // namespace kv::test
