// gzip members (RFC 1952): a header, a raw deflate stream, then the CRC-32 and the size (mod 2^32) of what it
// inflates to. Where the stream ends only inflating it tells; the trailer then proves the bytes are the file's.
#include "carve/validators/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "carve/validators/memory.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr uint8_t kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
constexpr uint8_t kReservedFlags = 0xE0;
// A name or comment is one line of text; a run this long without its end is not a header.
constexpr uint64_t kMaxHeaderText = 64u << 10;
// Members of a blocked gzip (bgzip) are at most 64 KiB each; this bounds the walk, not the file.
constexpr uint64_t kMaxMembers = 1u << 24;
// The input handed to zlib at a time: a stream that ends early is handed little more than it takes.
constexpr size_t kInflateInput = 64u << 10;

// Where the zero that ends a header text lies, from `at` on.
std::optional<uint64_t> textEnd(ByteReader& bytes, uint64_t at) {
    for (uint64_t i = 0; i < kMaxHeaderText; ++i) {
        const std::span<const uint8_t> b = bytes.View(at + i, 1);
        if (b.empty()) return std::nullopt;
        if (b[0] == 0) return at + i + 1;
    }
    return std::nullopt;
}

// The offset of the deflate stream of the member whose header starts at `at`; nothing when no gzip header
// stands there whole.
std::optional<uint64_t> memberData(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 10> head{};
    if (!bytes.ReadExact(at, head) || head[0] != 0x1F || head[1] != 0x8B || head[2] != 8) return std::nullopt;
    const uint8_t flags = head[3];
    if ((flags & kReservedFlags) != 0) return std::nullopt;
    uint64_t p = at + head.size();
    if ((flags & kExtra) != 0) {
        std::array<uint8_t, 2> length{};
        if (!bytes.ReadExact(p, length)) return std::nullopt;
        p += 2 + uint64_t{le16(length, 0)};
    }
    for (const uint8_t text : {kName, kComment}) {
        if ((flags & text) == 0) continue;
        const auto end = textEnd(bytes, p);
        if (!end) return std::nullopt;
        p = *end;
    }
    if ((flags & kHeaderCrc) != 0) p += 2;
    return p;
}

// The remembered stream's end, as the stream that reached one of its blocks ends.
DeflateStream rememberedEnd(const ByteReader& bytes, const StreamMemory& memory, uint64_t mediumOffset) {
    switch (static_cast<Inflated>(memory.state)) {
    case Inflated::Whole: return {Inflated::Whole, memory.end - mediumOffset};
    case Inflated::Cut: return {Inflated::Cut, bytes.Limit()};
    case Inflated::Broken: break;
    }
    return {};
}

bool remembered(const StreamMemory* memory, uint64_t at) {
    return memory != nullptr && memory->known && std::binary_search(memory->blocks.begin(), memory->blocks.end(), at);
}

}  // namespace

DeflateStream inflateStream(ByteReader& bytes, uint64_t data, std::vector<uint8_t>& out, StreamMemory* memory,
                            uint64_t mediumOffset) {
    if (remembered(memory, mediumOffset + data)) return rememberedEnd(bytes, *memory, mediumOffset);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return {};
    uLong crc = crc32(0, nullptr, 0);
    uint64_t inflatedBytes = 0;
    uint64_t at = data;
    int status = Z_OK;
    std::vector<uint64_t> blocks;   // where this stream's blocks begin on a whole byte (on the medium)
    if (memory != nullptr) blocks.push_back(mediumOffset + data);
    // With a memory the inflate stops at every block's end, so that where the next block begins is known.
    const int flush = memory != nullptr ? Z_BLOCK : Z_NO_FLUSH;
    while (status != Z_STREAM_END) {
        const std::span<const uint8_t> in = bytes.View(at, kInflateInput);
        if (in.empty()) break;
        stream.next_in = const_cast<Bytef*>(in.data());   // zlib reads through it only
        stream.avail_in = static_cast<uInt>(in.size());
        for (;;) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = inflate(&stream, flush);
            const size_t produced = out.size() - stream.avail_out;
            crc = crc32(crc, out.data(), static_cast<uInt>(produced));
            inflatedBytes += produced;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                inflateEnd(&stream);
                if (memory != nullptr) *memory = StreamMemory{true, static_cast<uint8_t>(Inflated::Broken), 0, std::move(blocks)};
                return {};
            }
            if (status == Z_STREAM_END) break;
            // At a block's end (not the last block's) whose next block begins on a whole byte: the bits zlib
            // holds are the next block's first.
            const int bits = stream.data_type & 63;
            if (memory != nullptr && (stream.data_type & 128) != 0 && (stream.data_type & 64) == 0 && bits % 8 == 0) {
                const uint64_t next = mediumOffset + at + (in.size() - stream.avail_in) - static_cast<uint64_t>(bits / 8);
                if (remembered(memory, next)) {
                    inflateEnd(&stream);
                    return rememberedEnd(bytes, *memory, mediumOffset);
                }
                if (blocks.size() < StreamMemory::kMaxBlocks && next >= blocks.back() + StreamMemory::kSpacing)
                    blocks.push_back(next);
            }
            // More input is needed, or no progress can be made with what is given.
            if (stream.avail_in == 0 || (status == Z_BUF_ERROR && stream.avail_out != 0)) break;
        }
        at += in.size() - stream.avail_in;
    }
    inflateEnd(&stream);
    const DeflateStream ended = status == Z_STREAM_END ? DeflateStream{Inflated::Whole, at, static_cast<uint32_t>(crc), inflatedBytes}
                                                       : DeflateStream{Inflated::Cut, bytes.Limit()};
    if (memory != nullptr)
        *memory = StreamMemory{true, static_cast<uint8_t>(ended.state), mediumOffset + ended.end, std::move(blocks)};
    return ended;
}

Measurement CheckGzip(ByteReader& bytes, const Candidate&) {
    std::vector<uint8_t> out(256u << 10);   // what the stream inflates to is only counted and summed
    std::vector<uint64_t> members;          // where the members after the first begin: no starts of their own
    uint64_t end = 0;
    for (uint64_t member = 0; member < kMaxMembers; ++member) {
        const auto data = memberData(bytes, end);
        if (!data) break;   // what follows the last member is another file's
        const DeflateStream stream = inflateStream(bytes, *data, out);
        if (stream.state == Inflated::Broken) break;
        if (stream.state == Inflated::Cut) return {stream.end, {}, std::move(members)};
        // The trailer: the CRC-32 and the size (mod 2^32) of what the stream inflated to.
        std::array<uint8_t, 8> trailer{};
        if (!bytes.ReadExact(stream.end, trailer)) return {bytes.Limit(), {}, std::move(members)};
        if (le32(trailer, 0) != stream.crc || le32(trailer, 4) != static_cast<uint32_t>(stream.inflatedBytes)) break;
        if (end != 0) members.push_back(end);
        end = stream.end + trailer.size();
    }
    return {end, {}, std::move(members)};
}

}  // namespace kv::carve
