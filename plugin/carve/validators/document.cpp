// Documents and scores measured by their end marks: PDF (its last own "%%EOF" before the next recognised
// start), HTML (its own closing html tag) and standard MIDI files (the header chunk and its tracks).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

constexpr std::array<std::string_view, 2> kPdfMarks{"startxref", "%%EOF"};

// One search for a PDF's end marks, fed the marks in the order of their offsets (none overlap another):
// those at offsets [from, end) that lie whole before `end`. It keeps the trailers ("startxref" with its
// "%%EOF") whose ownership decides: the last ones when the last own mark is wanted, else the first ones.
class PdfMarkWalk {
public:
    PdfMarkWalk(uint64_t from, uint64_t end, bool firstOwnEnough)
        : m_uFrom(from), m_uEnd(end), m_bFirstOwnEnough(firstOwnEnough) {}
    uint64_t From() const { return m_uFrom; }
    uint64_t End() const { return m_uEnd; }

    // Takes the next mark; true when it closes a trailer the walk keeps.
    bool Mark(const PatternScan::Match& match) {
        if (match.offset < m_uFrom || match.offset >= m_uEnd ||
            kPdfMarks[match.pattern].size() > m_uEnd - match.offset)
            return false;
        if (match.pattern == 0) {
            m_oKeyword = match.offset;
            return false;
        }
        const uint64_t eof = match.offset;
        if (!m_Marks.firstAny) m_Marks.firstAny = eof;
        m_Marks.lastAny = eof;
        if (!m_oKeyword || eof - *m_oKeyword > kStartxrefBytes + 9) return false;
        const Trailer trailer{eof, *m_oKeyword};
        m_oKeyword.reset();
        if (m_bFirstOwnEnough) {
            if (m_Trailers.size() == kMaxTrailerChecks) return false;
        } else if (m_Trailers.size() == kMaxTrailerChecks) {
            m_Trailers.erase(m_Trailers.begin());
        }
        m_Trailers.push_back(trailer);
        return true;
    }

    // When the first own mark is enough: checks the trailers kept since the last look, in order; true once
    // one is the PDF's own.
    bool FoundFirstOwn(ByteReader& bytes) {
        if (!m_bFirstOwnEnough) return false;
        for (; !m_Marks.firstOwn && m_nChecked < m_Trailers.size(); ++m_nChecked)
            if (ownTrailer(bytes, m_Trailers[m_nChecked])) m_Marks.firstOwn = m_Marks.lastOwn = m_Trailers[m_nChecked].eof;
        return m_Marks.firstOwn.has_value();
    }

    // What the walk found; the last own mark looked for from the last trailer back.
    PdfMarks Marks(ByteReader& bytes) {
        if (!m_bFirstOwnEnough)
            for (auto it = m_Trailers.rbegin(); it != m_Trailers.rend(); ++it)
                if (ownTrailer(bytes, *it)) {
                    m_Marks.lastOwn = it->eof;
                    break;
                }
        return m_Marks;
    }

private:
    uint64_t m_uFrom, m_uEnd;
    bool m_bFirstOwnEnough;
    PdfMarks m_Marks;
    std::optional<uint64_t> m_oKeyword;   // the last "startxref" not yet closed
    std::vector<Trailer> m_Trailers;
    size_t m_nChecked = 0;
};

// The first offset past the searches for a PDF's end: what the scan notes of it goes no further.
constexpr uint64_t kPdfNotedBytes = kPdfSearchBytes + kPdfPastStartBytes;

// A PDF's end marks noted while the scan passes its gap: the search within the gap (its first 256 MiB), and
// the one beyond, which starts there when the gap reaches further. The trailers are kept, not checked: that
// is done when the PDF is measured.
class PdfNotes final : public PassNotes {
public:
    PdfNotes() : m_Feed(kPdfMarks) {}

    // The walks over what was passed: marks wholly before its end (or their own end) are in them.
    PdfMarkWalk& InGap() { return Finished().m_Gap; }
    PdfMarkWalk& Beyond() { return Finished().m_Beyond; }
    // How far the walks know the marks.
    uint64_t Noted() const { return std::min(Passed(), kPdfNotedBytes); }

private:
    void Note(uint64_t offset, std::span<const uint8_t> bytes) override {
        if (offset >= kPdfNotedBytes) return;
        m_Feed.Feed(bytes.first(static_cast<size_t>(std::min<uint64_t>(bytes.size(), kPdfNotedBytes - offset))),
                    [this](const PatternScan::Match& match) { Take(match); });
    }
    void Take(const PatternScan::Match& match) {
        m_Gap.Mark(match);
        m_Beyond.Mark(match);
    }
    PdfNotes& Finished() {
        m_Feed.Finish([this](const PatternScan::Match& match) { Take(match); });
        return *this;
    }

    PatternFeed m_Feed;
    PdfMarkWalk m_Gap{4, kPdfSearchBytes, false};
    PdfMarkWalk m_Beyond{kPdfSearchBytes, kPdfNotedBytes, true};
};

// Carries a walk on through the bytes themselves: the marks wholly before `known` are in it already. Stops at
// the first own mark when that is enough.
PdfMarks walkOn(ByteReader& bytes, PdfMarkWalk& walk, uint64_t known) {
    if (walk.FoundFirstOwn(bytes) || known >= walk.End()) return walk.Marks(bytes);
    const uint64_t from = std::max(walk.From(), known >= kPdfMarks[0].size() ? known - kPdfMarks[0].size() + 1 : 0);
    PatternScan scan(bytes, from, std::max(from, walk.End()), kPdfMarks, walk.End());
    while (const auto match = scan.Next()) {
        if (kPdfMarks[match->pattern].size() <= known - std::min(known, match->offset)) continue;
        if (walk.Mark(*match) && walk.FoundFirstOwn(bytes)) break;
    }
    PdfMarks marks = walk.Marks(bytes);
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

// The notes of the PDF rows.
std::unique_ptr<PassNotes> NotePdf() { return std::make_unique<PdfNotes>(); }

// A PDF ends with "%%EOF" and its line end; an updated or linearized one has several. Its end is the last of
// its own before the next recognised start: one that closes a trailer whose "startxref" points back into the
// PDF at its cross-reference table or stream, so that a PostScript file behind it (which ends with "%%EOF"
// too) is not taken in. Without one there, the first of its own beyond (within bounds). A PDF whose trailers
// cannot be followed so ends at its last "%%EOF" before the next start, else the first one beyond.
// What the scan noted of the gap stands for reading it again.
Measurement CheckPdf(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 4> head{};
    if (!bytes.ReadExact(0, head) || !startsWith(head, "%PDF")) return {};
    const uint64_t inGap = std::min(candidate.gapBytes, kPdfSearchBytes);
    auto* notes = dynamic_cast<PdfNotes*>(candidate.notes);
    PdfMarkWalk fresh(4, inGap, false);
    const PdfMarks before = notes != nullptr ? notes->InGap().Marks(bytes) : walkOn(bytes, fresh, 4);
    std::optional<uint64_t> end = before.lastOwn ? before.lastOwn : before.lastAny;
    if (!end) {
        const uint64_t afterGap = std::max<uint64_t>(4, inGap);
        PdfMarkWalk ahead(afterGap, afterGap + kPdfPastStartBytes, true);
        const bool noted = notes != nullptr && afterGap == kPdfSearchBytes;
        const PdfMarks beyond = noted ? walkOn(bytes, notes->Beyond(), notes->Noted()) : walkOn(bytes, ahead, afterGap);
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
