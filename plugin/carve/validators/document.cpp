// Documents and scores measured by their end marks: PDF (its last own "%%EOF" before the next recognised
// start), HTML (its own closing html tag) and standard MIDI files (the header chunk and its tracks).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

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
// From "startxref" to its "%%EOF" stand only the offset and white space.
constexpr uint64_t kStartxrefBytes = 64;
// How far from the offset "startxref" names its table may begin: writers miscount their line ends now and then.
constexpr uint64_t kXrefSlackBytes = 64;
// The trailers of a search checked against what they point at: the last ones of a gap, and the first ones
// beyond it.
constexpr size_t kMaxTrailerChecks = 256;
constexpr uint64_t kHtmlSearchBytes = 20'481ull * 512;
constexpr int kMaxMidiChunks = 1 << 16;

bool pdfSpace(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool asciiDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The offset a "startxref" at `keyword` names, when white space, one decimal number and white space alone
// stand between it and the "%%EOF" at `eof`.
std::optional<uint64_t> startxrefOffset(ByteReader& bytes, uint64_t keyword, uint64_t eof) {
    const uint64_t from = keyword + 9;
    if (eof < from || eof - from > kStartxrefBytes) return std::nullopt;
    std::array<uint8_t, kStartxrefBytes> between{};
    const size_t count = static_cast<size_t>(eof - from);
    if (bytes.Peek(from, std::span<uint8_t>(between).first(count)) != count) return std::nullopt;
    size_t at = 0;
    while (at < count && pdfSpace(between[at])) ++at;
    if (at == 0 || at == count || !asciiDigit(between[at])) return std::nullopt;
    uint64_t offset = 0;
    for (int digits = 0; at < count && asciiDigit(between[at]); ++at)
        if (++digits > 12) return std::nullopt;
        else offset = offset * 10 + (between[at] - '0');
    if (at == count || !pdfSpace(between[at])) return std::nullopt;
    while (at < count && pdfSpace(between[at])) ++at;
    if (at != count) return std::nullopt;
    return offset;
}

// Whether a cross-reference table ("xref") or the header of the object that holds a cross-reference stream
// ("12 0 obj") begins within kXrefSlackBytes of `offset`.
bool xrefNear(ByteReader& bytes, uint64_t offset) {
    const uint64_t from = offset > kXrefSlackBytes ? offset - kXrefSlackBytes : 0;
    std::array<uint8_t, 2 * kXrefSlackBytes + 24> near{};
    const size_t held = bytes.Peek(from, near);
    const std::span<const uint8_t> b(near.data(), held);
    for (size_t at = 1; at + 4 <= b.size(); ++at) {
        if (!pdfSpace(b[at - 1])) continue;
        if (std::memcmp(b.data() + at, "xref", 4) == 0) return true;
        // number, space, number, space, "obj"
        size_t k = at;
        const auto number = [&] {
            const size_t first = k;
            while (k < b.size() && asciiDigit(b[k])) ++k;
            return k > first;
        };
        const auto space = [&] {
            const size_t first = k;
            while (k < b.size() && pdfSpace(b[k])) ++k;
            return k > first;
        };
        if (number() && space() && number() && space() && k + 3 <= b.size() && std::memcmp(b.data() + k, "obj", 3) == 0)
            return true;
    }
    return false;
}

// A "%%EOF" that closes its own PDF: the "startxref" right before it names an offset before itself at
// which the PDF's cross-reference table or stream begins (an incremental update's trailer does too). A
// PostScript file's "%%EOF" has none.
struct Trailer {
    uint64_t eof = 0;
    uint64_t keyword = 0;
};
bool ownTrailer(ByteReader& bytes, const Trailer& trailer) {
    const auto offset = startxrefOffset(bytes, trailer.keyword, trailer.eof);
    return offset && *offset < trailer.keyword && xrefNear(bytes, *offset);
}

// The end marks of a PDF within [from, end): the last of all, the last that closes a trailer of the PDF's
// own, and the first of each kind.
struct PdfMarks {
    std::optional<uint64_t> firstAny, lastAny, firstOwn, lastOwn;
};
PdfMarks pdfMarks(ByteReader& bytes, uint64_t from, uint64_t end, bool firstOwnEnough) {
    static constexpr std::array<std::string_view, 2> kMarks{"startxref", "%%EOF"};
    PdfMarks marks;
    std::vector<Trailer> trailers;   // the last ones found, when the last own one is wanted
    size_t checks = 0;
    std::optional<uint64_t> keyword;
    PatternScan scan(bytes, from, std::max(from, end), kMarks, end);
    while (const auto match = scan.Next()) {
        if (match->pattern == 0) {
            keyword = match->offset;
            continue;
        }
        const uint64_t eof = match->offset;
        if (!marks.firstAny) marks.firstAny = eof;
        marks.lastAny = eof;
        if (!keyword || eof - *keyword > kStartxrefBytes + 9) continue;
        const Trailer trailer{eof, *keyword};
        keyword.reset();
        if (firstOwnEnough) {
            if (checks++ < kMaxTrailerChecks && ownTrailer(bytes, trailer)) {
                marks.firstOwn = marks.lastOwn = eof;
                return marks;
            }
            continue;
        }
        if (trailers.size() == kMaxTrailerChecks) trailers.erase(trailers.begin());
        trailers.push_back(trailer);
    }
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it)
        if (ownTrailer(bytes, *it)) {
            marks.lastOwn = it->eof;
            break;
        }
    return marks;
}

// Where an HTML page's own closing tag begins: the first "</html>" or "</HTML>" within [from, end) that
// its markup leaves outside a comment and a script element (a script may write the tag in a text of its
// own).
std::optional<uint64_t> ownClosingTag(ByteReader& bytes, uint64_t from, uint64_t end) {
    static constexpr std::array<std::string_view, 10> kMarks{"</html>", "</HTML>", "<!--", "-->",
                                                             "<script", "<SCRIPT", "<Script",
                                                             "</script", "</SCRIPT", "</Script"};
    enum class In { Markup, Comment, Script } in = In::Markup;
    PatternScan scan(bytes, from, end, kMarks, end + 8);
    while (const auto match = scan.Next()) {
        const size_t mark = match->pattern;
        switch (in) {
        case In::Markup:
            if (mark <= 1) return match->offset;
            if (mark == 2) in = In::Comment;
            if (mark >= 4 && mark <= 6) {
                // "<script" begins the element only as a whole tag name.
                std::array<uint8_t, 1> after{};
                if (bytes.Peek(match->offset + 7, after) == 1 &&
                    (after[0] == '>' || after[0] == '/' || pdfSpace(after[0])))
                    in = In::Script;
            }
            break;
        case In::Comment:
            if (mark == 3) in = In::Markup;
            break;
        case In::Script:
            if (mark >= 7) in = In::Markup;
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

// A PDF ends with "%%EOF" and its line end; an updated or linearized one has several. Its end is the last of
// its own before the next recognised start: one that closes a trailer whose "startxref" points back into the
// PDF at its cross-reference table or stream, so that a PostScript file behind it (which ends with "%%EOF"
// too) is not taken in. Without one there, the first of its own beyond (within bounds). A PDF whose trailers
// cannot be followed so ends at its last "%%EOF" before the next start, else the first one beyond.
Measurement CheckPdf(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head) || !startsWith(head, "%PDF")) return {};
    const uint64_t inGap = std::min(candidate.gapBytes, kPdfSearchBytes);
    const PdfMarks before = pdfMarks(bytes, 4, inGap, false);
    std::optional<uint64_t> end = before.lastOwn ? before.lastOwn : before.lastAny;
    if (!end) {
        const uint64_t afterGap = std::max<uint64_t>(4, inGap);
        const PdfMarks beyond = pdfMarks(bytes, afterGap, afterGap + kPdfPastStartBytes, true);
        end = beyond.firstOwn ? beyond.firstOwn : beyond.firstAny;
    }
    if (!end) return {};
    const uint64_t gap = std::min(candidate.gapBytes, bytes.Limit());
    return {withLineEnd(bytes, *end + 5, std::max(gap, *end + 5)), {}};
}

// HTML: from "<!DOCTYPE ", "<!doctype ", "<html>" or "<HTML>" to its own closing tag in either case (the
// first that is not inside a script element or a comment) and its line end.
Measurement CheckHtml(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 10> head{};
    const size_t held = bytes.Read(0, head);
    const std::span<const uint8_t> first(head.data(), held);
    if (!startsWith(first, "<!DOCTYPE ") && !startsWith(first, "<!doctype ") && !startsWith(first, "<html>") &&
        !startsWith(first, "<HTML>"))
        return {};
    const auto tag = ownClosingTag(bytes, 5, kHtmlSearchBytes);
    if (!tag) return {};
    return {withLineEnd(bytes, *tag + 7, bytes.Limit()), {}};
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
