// QuickTime movies and the MPEG-4 family built on the same atoms (MP4, M4A, M4B, phone videos): the file is
// its sequence of top-level atoms, walked size by size in 64 bits. The two 3GPP codes name a text format of
// their own that ends with a vendor block.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

// Top-level atoms of QuickTime and of the ISO base media format (and the formats built on it). An atom of
// any other type after the first one is not part of the file: it is whatever follows it on the medium.
constexpr std::array<std::string_view, 20> kTopLevelAtoms{
    "ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "PICT", "uuid", "meta",
    "moof", "mfra", "sidx", "ssix", "styp", "udta", "pdin", "prft", "emsg", "meco"};

// Atoms that hold media or the description of media: a walk that met none of them found no movie.
constexpr std::array<std::string_view, 3> kMediaAtoms{"moov", "mdat", "moof"};

// Fragmented recordings write an atom pair per fragment; no file has more atoms at its top level.
constexpr uint64_t kMaxAtoms = 1u << 20;

bool isOneOf(std::span<const uint8_t> type, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return std::memcmp(type.data(), name.data(), 4) == 0; });
}

}  // namespace

AtomWalk WalkQuickTimeAtoms(ByteReader& bytes, uint64_t openEnd) {
    AtomWalk walk;
    uint64_t at = 0;
    for (uint64_t count = 0; count < kMaxAtoms; ++count) {
        std::array<uint8_t, 16> head{};
        const size_t held = bytes.Read(at, head);
        if (held < 8) {
            // The medium ends at or inside this header: the file ended there, or runs on past the medium.
            walk.end = bytes.Limit();
            return walk;
        }
        const std::span<const uint8_t> type(head.data() + 4, 4);
        if (count > 0 && !isOneOf(type, kTopLevelAtoms)) break;
        const uint32_t size32 = be32(head, 0);
        uint64_t size = size32;
        if (size32 == 1) {
            // The 64-bit form: the size follows the type.
            if (held < 16) {
                walk.end = bytes.Limit();
                return walk;
            }
            size = be64(head, 8);
            if (size < 16) break;
        } else if (size32 == 0) {
            // The last atom, written without its size: it runs to the end of the file, which only the next
            // recognised start tells.
            if (openEnd <= at + 8) break;
            size = openEnd - at;
        } else if (size < 8) {
            break;
        }
        if (count == 0 && std::memcmp(type.data(), "ftyp", 4) == 0) std::copy_n(head.begin() + 8, 4, walk.majorBrand.begin());
        if (isOneOf(type, kMediaAtoms)) walk.media = true;
        ++walk.atoms;
        if (size > bytes.Limit() - at) {
            walk.end = bytes.Limit();
            return walk;
        }
        at += size;
        if (size32 == 0) break;
    }
    walk.end = at;
    return walk;
}

// A QuickTime or MPEG-4 file: its top-level atoms from the first on, which must include media; a file that
// runs past the medium's end is kept up to there. An MPEG-4 audio book keeps its own kind in the name.
Measurement CheckMov(ByteReader& bytes, const Candidate& candidate) {
    const AtomWalk walk = WalkQuickTimeAtoms(bytes, std::min(candidate.gapBytes, bytes.Limit()));
    if (!walk.media || walk.end == 0) return {};
    if (std::memcmp(walk.majorBrand.data(), "M4B ", 4) == 0) return {walk.end, "M4B"};
    return {walk.end, {}};
}

// The built-in start of an audio book (an "ftyp" atom of 32 bytes with the major brand "M4B ") is an MPEG-4
// file like any other.
Measurement CheckM4b(ByteReader& bytes, const Candidate& candidate) { return CheckMov(bytes, candidate); }

Measurement Check3gpp(ByteReader& bytes, const Candidate&) { return afterMark(bytes, "END-VENDOR", 16); }

Measurement Check3gpp2(ByteReader& bytes, const Candidate&) { return afterMark(bytes, "END-VENDOR", 17); }

}  // namespace kv::carve
