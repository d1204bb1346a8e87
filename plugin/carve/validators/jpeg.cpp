// JPEG photographs: the structure is walked from SOI segment by segment, through the entropy-coded data of
// every scan, to the EOI that ends the picture; then the further pictures a Multi-Picture Format index lists
// (the large previews cameras append) extend the file to the end of the last one.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp2 = 0xE2;

// A marker that may come right after SOI: APPn, DQT, DHT, DAC, DRI, COM, or a frame header.
bool mayFollowSoi(uint8_t marker) {
    if (marker >= 0xE0 && marker <= 0xEF) return true;               // APP0..APP15
    if (marker >= 0xC0 && marker <= 0xCF) return marker != 0xC8;     // SOFn, DHT, DAC (C8 is reserved)
    return marker == 0xDB || marker == 0xDD || marker == 0xFE;       // DQT, DRI, COM
}

// A marker that may stand between segments once the picture has begun.
bool isSegmentMarker(uint8_t marker) {
    return mayFollowSoi(marker) || marker == kSos || marker == 0xDC || marker == 0xDE || marker == 0xDF ||
           (marker >= 0xF0 && marker <= 0xFD);  // DNL, DHP, EXP, JPGn
}

// The first FF in the entropy-coded data from `position` that begins a marker (not a stuffed FF 00, not
// a restart marker, not fill bytes before a marker). Answers its offset, or the data's end.
uint64_t nextMarker(ByteReader& bytes, uint64_t position) {
    constexpr size_t kChunk = 1u << 16;
    for (;;) {
        const std::span<const uint8_t> piece = bytes.View(position, kChunk);
        if (piece.empty()) return bytes.Limit();
        const auto* found = static_cast<const uint8_t*>(std::memchr(piece.data(), 0xFF, piece.size()));
        if (found == nullptr) {
            position += piece.size();
            continue;
        }
        const uint64_t at = position + static_cast<uint64_t>(found - piece.data());
        uint8_t next = 0;
        if (!bytes.ReadExact(at + 1, std::span<uint8_t>(&next, 1))) return bytes.Limit();
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
            position = at + 1;
            continue;
        }
        return at;
    }
}

}  // namespace

StartVerdict JpegStart(std::span<const uint8_t> sector) {
    if (sector.size() < 4 || sector[0] != 0xFF || sector[1] != kSoi || sector[2] != 0xFF) return StartVerdict::TryNext;
    return mayFollowSoi(sector[3]) ? StartVerdict::Start : StartVerdict::TryNext;
}

std::vector<MpfImage> parseMpfIndex(std::span<const uint8_t> payload) {
    constexpr size_t kMaxImages = 64;
    std::vector<MpfImage> images;
    if (payload.size() < 8) return images;
    const bool little = payload[0] == 'I' && payload[1] == 'I';
    if (!little && !(payload[0] == 'M' && payload[1] == 'M')) return images;
    const auto u16 = [&](size_t at) { return load16(payload, at, !little); };
    const auto u32 = [&](size_t at) { return load32(payload, at, !little); };
    if (u16(2) != 42) return images;
    const uint64_t ifd = u32(4);
    if (ifd > payload.size() || payload.size() - ifd < 2) return images;
    const uint16_t count = u16(ifd);
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t{i} * 12;
        if (entry > payload.size() || payload.size() - entry < 12) break;
        if (u16(entry) != 0xB002) continue;  // MPEntry: 16 bytes per picture
        const uint64_t bytesListed = u32(entry + 4);
        const uint64_t at = u32(entry + 8);
        if (at > payload.size() || bytesListed > payload.size() - at) break;
        for (uint64_t e = at; e + 16 <= at + bytesListed && images.size() < kMaxImages; e += 16)
            images.push_back({u32(e + 8), u32(e + 4)});
        break;
    }
    return images;
}

Measurement CheckJpeg(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head) || JpegStart(head) != StartVerdict::Start) return {};
    std::vector<MpfImage> listed;
    uint64_t mpfBase = 0;
    bool scanBegun = false;
    uint64_t position = 2;
    uint64_t end = 0;
    while (end == 0) {
        std::array<uint8_t, 4> marker{};
        const size_t held = bytes.Read(position, marker);
        // The medium ends inside the picture: a photo cut short keeps what is there, headers alone are none.
        if (held < 2) return {scanBegun ? bytes.Limit() : 0, {}};
        if (marker[0] != 0xFF || (marker[1] != kEoi && (!isSegmentMarker(marker[1]) || held < 4))) {
            // Damage (another file's bytes) after the picture's data began: the picture ends where it did.
            return {scanBegun ? position : 0, {}};
        }
        if (marker[1] == kEoi) {
            end = position + 2;
            break;
        }
        const uint16_t length = be16(marker, 2);
        if (length < 2) return {scanBegun ? position : 0, {}};
        const uint64_t segmentEnd = position + 2 + length;
        if (marker[1] == kApp2 && listed.empty() && length >= 2 + 4 + 8) {
            std::vector<uint8_t> segment(length - 2);
            if (bytes.ReadExact(position + 4, segment) && std::memcmp(segment.data(), "MPF", 4) == 0) {
                listed = parseMpfIndex(std::span<const uint8_t>(segment).subspan(4));
                mpfBase = position + 8;
            }
        }
        if (marker[1] == kSos) {
            scanBegun = true;
            if (segmentEnd >= bytes.Limit()) return {bytes.Limit(), {}};
            position = nextMarker(bytes, segmentEnd);
            if (position >= bytes.Limit()) return {bytes.Limit(), {}};
        } else {
            position = segmentEnd;
        }
    }
    // The pictures listed after the first (which is this one, at offset 0) follow its EOI.
    for (const MpfImage& image : listed) {
        if (image.offset == 0 || image.size == 0) continue;
        const uint64_t first = mpfBase + image.offset;
        if (first < end || image.size > UINT64_MAX - first) continue;
        std::array<uint8_t, 3> soi{};
        if (!bytes.ReadExact(first, soi) || soi[0] != 0xFF || soi[1] != kSoi || soi[2] != 0xFF) continue;
        end = std::max(end, std::min(first + image.size, bytes.Limit()));
    }
    return {end, {}};
}

}  // namespace kv::carve
