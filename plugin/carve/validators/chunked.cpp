// RealMedia and JPEG 2000 files are sequences of sized chunks (boxes) from their first byte: the file ends
// after the last chunk of a type the format defines. What follows it (another file, or a sector's slack)
// does not read as one of those chunks, and a second signature chunk is another file's start.
#include "carve/validators/chunked.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "carve/validators/scan.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr int kMaxChunks = 1 << 20;
// A codestream box that states no size runs to its end-of-codestream marker; this far it is looked for.
constexpr uint64_t kCodestreamSearchBytes = 1ull << 30;

bool isOneOf(std::span<const uint8_t> type, std::initializer_list<std::string_view> types) {
    return std::any_of(types.begin(), types.end(), [&](std::string_view t) {
        return type.size() == 4 && std::memcmp(type.data(), t.data(), 4) == 0;
    });
}

// The top-level chunks of RealMedia: each an id, a 32-bit big-endian size that counts the whole chunk, and
// a 16-bit version.
bool isRealMediaChunk(std::span<const uint8_t> id) {
    return isOneOf(id, {"PROP", "MDPR", "CONT", "DATA", "INDX", "RMMD"});
}

// The top-level boxes of the JP2 format and its extensions (ISO/IEC 15444-1 Annex I, 15444-2 Annex M).
bool isJp2Box(std::span<const uint8_t> type) {
    return isOneOf(type, {"ftyp", "rreq", "jp2h", "jp2i", "xml ", "uuid", "uinf", "jp2c", "ftbl", "asoc", "nlst",
                          "lbl ", "cref", "jpch", "jplh", "cgrp", "dtbl", "free", "res ", "roid", "drep", "mdat"});
}

}  // namespace

Measurement CheckRm(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 10> header{};
    if (!bytes.ReadExact(0, header) || std::memcmp(header.data(), ".RMF", 4) != 0) return {};
    uint64_t at = 0;
    int chunk = 0;
    for (; chunk < kMaxChunks; ++chunk) {
        if (!bytes.ReadExact(at, header)) break;
        if (chunk != 0 && !isRealMediaChunk(std::span<const uint8_t>(header).first(4))) break;
        const uint64_t size = be32(header, 4);
        if (size < header.size()) break;
        // A chunk the medium's end cuts: the file is kept to there.
        if (size > bytes.Limit() - at) return {bytes.Limit(), {}};
        at += size;
    }
    // The header chunk alone is no file.
    return {chunk >= 2 ? at : 0, {}};
}

Measurement CheckJp2(ByteReader& bytes, const Candidate&) {
    static constexpr uint8_t kSignature[] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    std::array<uint8_t, sizeof(kSignature)> first{};
    if (!bytes.ReadExact(0, first) || std::memcmp(first.data(), kSignature, sizeof(kSignature)) != 0) return {};
    uint64_t at = sizeof(kSignature);
    bool codestream = false;
    for (int box = 0; box < kMaxChunks; ++box) {
        std::array<uint8_t, 16> header{};
        const size_t held = bytes.Read(at, header);
        if (held < 8 || !isJp2Box(std::span<const uint8_t>(header).subspan(4, 4))) break;
        const bool isCodestream = std::memcmp(header.data() + 4, "jp2c", 4) == 0;
        uint64_t size = be32(header, 0);
        if (size == 1) {   // the 64-bit length follows the type
            if (held < 16) break;
            size = be64(header, 8);
            if (size < 16) break;
        } else if (size == 0) {
            // Only the last box may run to the file's end; a codestream then ends at its EOC marker, which
            // its coded data cannot hold (a 0xFF there is never followed by a byte above 0x8F).
            if (!isCodestream) break;
            const auto eoc = findPattern(bytes, at + 8, at + 8 + kCodestreamSearchBytes, std::string_view("\xFF\xD9", 2));
            if (!eoc) return {bytes.Limit() - at <= kCodestreamSearchBytes ? bytes.Limit() : 0, {}};
            return {*eoc + 2, {}};
        } else if (size < 8) {
            break;
        }
        if (size > bytes.Limit() - at) {
            // A codestream the medium's end cuts is kept to there; another box past it is not this file's.
            if (isCodestream) return {bytes.Limit(), {}};
            break;
        }
        codestream = codestream || isCodestream;
        at += size;
    }
    return {codestream ? at : 0, {}};
}

}  // namespace kv::carve
