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
// How far a PDF's last end mark is looked for: a gap to the next start can be most of an emptied card, whose
// bytes the scan has read already.
constexpr uint64_t kPdfSearchBytes = 256ull << 20;
constexpr uint64_t kHtmlSearchBytes = 20'481ull * 512;
constexpr int kMaxMidiChunks = 1 << 16;

// The last of the marks that lies whole in [from, gap); without one there, the first that lies whole in
// [gap, gap + past).
template <size_t N>
std::optional<PatternScan::Match> lastMark(ByteReader& bytes, uint64_t from, uint64_t gap, uint64_t past,
                                           const std::array<std::string_view, N>& marks) {
    std::optional<PatternScan::Match> last;
    PatternScan inGap(bytes, from, std::max(from, gap), marks, gap);
    while (const auto match = inGap.Next()) last = match;
    if (last) return last;
    const uint64_t afterGap = std::max(from, gap);
    PatternScan after(bytes, afterGap, afterGap + past, marks, afterGap + past);
    return after.Next();
}

}  // namespace

// A PDF ends with "%%EOF" and its line end; an updated or linearized one has several, and the last before
// the next recognised start is its end. Without one there, the first one beyond (within bounds).
Measurement CheckPdf(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head) || !startsWith(head, "%PDF")) return {};
    const auto last = lastMark(bytes, 4, std::min(candidate.gapBytes, kPdfSearchBytes), kPdfPastStartBytes,
                               std::array<std::string_view, 1>{"%%EOF"});
    if (!last) return {};
    const uint64_t gap = std::min(candidate.gapBytes, bytes.Limit());
    return {withLineEnd(bytes, last->offset + 5, std::max(gap, last->offset + 5)), {}};
}

// HTML: from "<!DOCTYPE ", "<html>" or "<HTML>" to the last closing tag in either case before the next
// recognised start (a script may write the tag in a text of its own), and its line end; without one there,
// the first one after it.
Measurement CheckHtml(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 10> head{};
    const size_t held = bytes.Read(0, head);
    const std::span<const uint8_t> first(head.data(), held);
    if (!startsWith(first, "<!DOCTYPE ") && !startsWith(first, "<html>") && !startsWith(first, "<HTML>")) return {};
    const uint64_t inGap = std::min(candidate.gapBytes, kHtmlSearchBytes);
    const auto last = lastMark(bytes, 5, inGap, kHtmlSearchBytes - inGap,
                               std::array<std::string_view, 2>{"</html>", "</HTML>"});
    if (!last) return {};
    return {withLineEnd(bytes, last->offset + 7, bytes.Limit()), {}};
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
