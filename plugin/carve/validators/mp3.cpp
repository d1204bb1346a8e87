// MPEG audio files (MP3 and its layer I and II siblings): an optional ID3 version 2 tag, the audio frames one
// after another as long as each header leads to the next, then the 128-byte ID3 version 1 tag when one
// follows. A frame header states its own length, so the audio is measured without searching it.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"

namespace kv::carve {

namespace {

constexpr uint64_t kId3v1Bytes = 128;
constexpr int kMaxId3Tags = 8;                 // tags written one after another by several programs
constexpr uint64_t kMaxPaddingBytes = 65'536;  // zeros some taggers leave after a tag's stated size
constexpr uint64_t kMaxFrames = 1u << 24;      // days of audio

// Kilobits per second by bitrate index 1 to 14: MPEG-1 layers I, II, III, then MPEG-2 and 2.5 layer I, and
// layers II and III.
constexpr uint16_t kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr uint32_t kSampleRates[3] = {44'100, 48'000, 32'000};   // MPEG-1; halved for 2, quartered for 2.5

// What stays the same from frame to frame of one stream.
struct Stream {
    uint8_t version = 0;   // header bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint8_t layer = 0;     // header bits: 3 layer I, 2 layer II, 1 layer III
    uint8_t rate = 0;
    bool operator==(const Stream&) const = default;
};

struct Frame {
    Stream stream;
    uint32_t length = 0;
};

// The frame whose header is these four bytes; nothing when they are no header (free-format frames, whose
// length only the next sync tells, included).
std::optional<Frame> parseFrameHeader(std::span<const uint8_t> h) {
    if (h.size() < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    Frame frame;
    frame.stream.version = (h[1] >> 3) & 3;
    frame.stream.layer = (h[1] >> 1) & 3;
    frame.stream.rate = (h[2] >> 2) & 3;
    const uint8_t bitrateIndex = h[2] >> 4;
    const uint32_t padding = (h[2] >> 1) & 1;
    if (frame.stream.version == 1 || frame.stream.layer == 0 || frame.stream.rate == 3) return std::nullopt;
    if (bitrateIndex == 0 || bitrateIndex == 15 || (h[3] & 3) == 2) return std::nullopt;
    const bool mpeg1 = frame.stream.version == 3;
    const int layer = 4 - frame.stream.layer;   // 1, 2 or 3
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const uint32_t bitsPerSecond = uint32_t{kBitrates[table][bitrateIndex - 1]} * 1000;
    const uint32_t sampleRate = kSampleRates[frame.stream.rate] >> (mpeg1 ? 0 : frame.stream.version == 2 ? 1 : 2);
    if (layer == 1) frame.length = (12 * bitsPerSecond / sampleRate + padding) * 4;
    else if (layer == 3 && !mpeg1) frame.length = 72 * bitsPerSecond / sampleRate + padding;
    else frame.length = 144 * bitsPerSecond / sampleRate + padding;
    return frame;
}

// Past the ID3 version 2 tags at `at` (and the zeros after them); nothing when a tag is damaged.
std::optional<uint64_t> afterId3v2(ByteReader& bytes, uint64_t at) {
    for (int tag = 0; tag < kMaxId3Tags; ++tag) {
        std::array<uint8_t, 10> head{};
        if (bytes.Read(at, head) < head.size() || std::memcmp(head.data(), "ID3", 3) != 0) break;
        if (head[3] < 2 || head[3] > 4) return std::nullopt;   // versions 2.2, 2.3 and 2.4
        uint64_t size = 0;
        for (size_t i = 6; i < 10; ++i) {
            if (head[i] & 0x80) return std::nullopt;   // the size is written 7 bits a byte
            size = size << 7 | head[i];
        }
        const bool footer = head[3] == 4 && (head[5] & 0x10) != 0;
        at += head.size() + size + (footer ? 10 : 0);
    }
    for (uint64_t zeros = 0; zeros < kMaxPaddingBytes; ++zeros) {
        const std::span<const uint8_t> b = bytes.View(at, 1);
        if (b.empty() || b[0] != 0) break;
        ++at;
    }
    return at;
}

bool tagAt(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 3> tag{};
    return bytes.ReadExact(at, tag) && std::memcmp(tag.data(), "TAG", 3) == 0;
}

}  // namespace

Measurement CheckMp3(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head)) return {};
    const bool tagged = std::memcmp(head.data(), "ID3", 3) == 0;
    uint64_t at = 0;
    if (tagged) {
        const auto audio = afterId3v2(bytes, 0);
        if (!audio) return {};
        at = *audio;
    }
    std::array<uint8_t, 4> header{};
    if (bytes.Read(at, header) < header.size()) return {};
    const auto first = parseFrameHeader(header);
    if (!first) return {};
    uint64_t frames = 0, lastFrame = at;
    while (frames < kMaxFrames) {
        if (bytes.Read(at, header) < header.size()) {
            // The data ends here (the file ended with its last frame) or inside this header (cut).
            return {bytes.Limit(), {}};
        }
        const auto frame = parseFrameHeader(header);
        if (!frame || !(frame->stream == first->stream)) break;
        lastFrame = at;
        ++frames;
        if (frame->length > bytes.Limit() - at) return {bytes.Limit(), {}};   // cut by the medium's end
        at += frame->length;
    }
    if (tagAt(bytes, at)) return {std::min(at + kId3v1Bytes, bytes.Limit()), {}};
    // A last frame cut short by the tag: the tag begins inside the length its header states.
    if (const auto tag = findPattern(bytes, lastFrame + 4, at + 2, "TAG"))
        return {std::min(*tag + kId3v1Bytes, bytes.Limit()), {}};
    // Two frames in a row are the least that tells audio from a sector that happens to start like a header.
    if (!tagged && frames < 2) return {};
    return {at, {}};
}

}  // namespace kv::carve
