// Documents and scores measured by their end marks: PDF (its last "%%EOF" before the next recognised start),
// HTML (the closing html tag) and standard MIDI files (the header chunk and its tracks).
#include <algorithm>
#include <array>
#include <cstring>

#include "carve/validators/scan.h"
#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

// How far past the next recognised start a PDF's end is looked for when none lies before it (a PDF whose
// pictures begin on a sector of their own).
constexpr uint64_t kPdfPastStartBytes = 100ull << 20;
constexpr uint64_t kHtmlSearchBytes = 20'481ull * 512;
constexpr int kMaxMidiChunks = 1 << 16;

}  // namespace

// A PDF ends with "%%EOF" and its line end; an updated or linearized one has several, and the last before
// the next recognised start is its end. Without one there, the first one beyond (within bounds).
Measurement CheckPdf(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head) || !startsWith(head, "%PDF")) return {};
    const uint64_t gap = std::min(candidate.gapBytes, bytes.Limit());
    std::optional<uint64_t> last;
    for (uint64_t from = 4;;) {
        const auto at = findPattern(bytes, from, gap, "%%EOF");
        if (!at) break;
        last = at;
        from = *at + 5;
    }
    if (!last) last = findPattern(bytes, gap, gap + kPdfPastStartBytes, "%%EOF");
    if (!last) return {};
    return {withLineEnd(bytes, *last + 5, std::max(gap, *last + 5)), {}};
}

// HTML: from "<!DOCTYPE ", "<html>" or "<HTML>" to the closing tag in either case, and its line end.
Measurement CheckHtml(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 10> head{};
    const size_t held = bytes.Read(0, head);
    const std::span<const uint8_t> first(head.data(), held);
    if (!startsWith(first, "<!DOCTYPE ") && !startsWith(first, "<html>") && !startsWith(first, "<HTML>")) return {};
    const auto lower = findPattern(bytes, 5, kHtmlSearchBytes, "</html>");
    const auto upper = findPattern(bytes, 5, lower ? *lower : kHtmlSearchBytes, "</HTML>");
    const auto at = upper ? upper : lower;
    if (!at) return {};
    return {withLineEnd(bytes, *at + 7, bytes.Limit()), {}};
}

// Standard MIDI file: the "MThd" chunk states the number of tracks; the file ends after that many "MTrk"
// chunks, chunk after chunk (a chunk of another type in between is passed over).
Measurement CheckMid(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 14> head{};
    if (!bytes.ReadExact(0, head) || !startsWith(head, "MThd")) return {};
    const uint32_t tracks = be16(head, 10);
    if (tracks == 0) return {};
    uint64_t at = 8 + uint64_t{be32(head, 4)};
    uint32_t found = 0;
    for (int chunk = 0; chunk < kMaxMidiChunks; ++chunk) {
        std::array<uint8_t, 8> header{};
        if (!bytes.ReadExact(at, header)) return {};
        for (size_t i = 0; i < 4; ++i)
            if (header[i] < 0x20 || header[i] > 0x7E) return {};
        at += 8 + uint64_t{be32(header, 4)};
        if (startsWith(header, "MTrk") && ++found == tracks) return {std::min(at, bytes.Limit()), {}};
        if (at >= bytes.Limit()) return {bytes.Limit(), {}};
    }
    return {};
}

}  // namespace kv::carve
