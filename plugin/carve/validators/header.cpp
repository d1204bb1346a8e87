// Files whose header states their size: BMP pictures and the RIFF forms (AVI, WAV, RMI). The size is taken
// when the start is recognised; the rule keeps exactly that many bytes.
#include <array>
#include <cstring>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

bool startsWith(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The top-level chunks of a RIFF file of `riffBytes` (its size field plus 8) lie one after another from
// byte 12 and end exactly there. A file cut by another file's start fails this walk.
bool riffChunksFill(ByteReader& bytes, uint64_t riffBytes) {
    constexpr int kMaxTopChunks = 4096;   // an AVI has a handful (hdrl, movi, idx1, JUNK)
    uint64_t position = 12;
    for (int i = 0; i < kMaxTopChunks && position < riffBytes; ++i) {
        std::array<uint8_t, 8> header{};
        if (riffBytes - position < header.size() || !bytes.ReadExact(position, header)) return false;
        const uint64_t size = le32(header, 4);
        position += header.size() + size + (size & 1);
    }
    // The last chunk may leave out its pad byte.
    return position == riffBytes || position == riffBytes + 1;
}

}  // namespace

// The DIB header follows the 14-byte file header; every size the formats define is taken (BITMAPCOREHEADER
// 12, OS/2 16 and 64, BITMAPINFOHEADER 40, the V2/V3 forms 52 and 56, V4 108, V5 124).
StartVerdict BmpStart(std::span<const uint8_t> sector) {
    if (sector.size() < 18) return StartVerdict::NoStart;
    switch (le32(sector, 14)) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
        return StartVerdict::Start;
    default:
        return StartVerdict::NoStart;
    }
}

uint64_t BmpHeaderSize(std::span<const uint8_t> sector) { return sector.size() >= 6 ? le32(sector, 2) : 0; }

uint64_t RiffHeaderSize(std::span<const uint8_t> sector) {
    return sector.size() >= 8 ? uint64_t{le32(sector, 4)} + 8 : 0;
}

Measurement MeasureHeader(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 16> head{};
    const size_t held = bytes.Read(0, head);
    const std::span<const uint8_t> first(head.data(), held);
    // A CorelDRAW drawing in RIFF is measured as one, up to the medium's end.
    if (startsWith(first, 0, "RIFF") && startsWith(first, 8, "CDR") && startsWith(first, 12, "vrsn")) {
        const Measurement drawing = CheckCdr(bytes, candidate);
        return drawing.length == 0 ? Measurement{} : Measurement{drawing.length, "CDR"};
    }
    const uint64_t stated = candidate.headerSize;
    if (stated == 0 || stated > bytes.Limit()) return {};
    if (startsWith(first, 0, "RIFF")) {
        if (startsWith(first, 8, "RMI")) return {stated, "RMI"};
        if (startsWith(first, 8, "WAVE")) return {stated, "WAV"};
        // An AVI whose chunks fill its size is whole, whatever starts (its JPEG frames) lie inside it.
        if (stated > candidate.gapBytes && !riffChunksFill(bytes, stated)) return {};
        return {stated, {}};
    }
    if (stated > candidate.gapBytes) return {};
    return {stated, {}};
}

}  // namespace kv::carve
