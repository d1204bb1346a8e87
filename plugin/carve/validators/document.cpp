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

// What a page or an XML document starting with a doctype ends with. A page ("<html>", or a doctype naming
// html, or one whose name cannot be read) closes with "</html>" or "</HTML>" and may hold script elements
// that write that tag in a text of their own; an XML document ("<!DOCTYPE node", "<!DOCTYPE svg") closes
// with the end tag of the root element its doctype names, which may hold elements of the same name.
constexpr size_t kMaxRootName = 64;
// How far a start tag's closing ">" is looked for.
constexpr size_t kMaxTagBytes = 4096;
// Blank lines after the closing tag that still belong to the file.
constexpr size_t kMaxTrailingBytes = 64;

bool markupSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool nameChar(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || asciiDigit(c) || c == '_' || c == ':' || c == '-' ||
           c == '.';
}

struct Markup {
    bool page = true;
    std::array<char, kMaxRootName + 2> close{};   // "</" and the root's name
    std::array<char, kMaxRootName + 1> open{};    // "<" and the root's name
    size_t nameBytes = 0;

    // The root's end tag ("</node"), and its start tag ("<node"): an XML document's patterns.
    std::string_view Close() const { return {close.data(), nameBytes + 2}; }
    std::string_view Open() const { return {open.data(), nameBytes + 1}; }
};

// What the file's first bytes start; nothing when they start no page nor doctype.
std::optional<Markup> markupOf(std::span<const uint8_t> head) {
    Markup markup;
    if (startsWith(head, "<html>") || startsWith(head, "<HTML>")) return markup;
    if (!startsWith(head, "<!DOCTYPE ") && !startsWith(head, "<!doctype ")) return std::nullopt;
    size_t at = 10;
    while (at < head.size() && markupSpace(head[at])) ++at;
    size_t name = 0;
    while (at + name < head.size() && name < kMaxRootName && nameChar(head[at + name])) ++name;
    // A name that runs on past the bytes read, or none at all, leaves the page's rule.
    if (name == 0 || at + name >= head.size() || nameChar(head[at + name])) return markup;
    static constexpr std::string_view kHtml = "html";
    bool html = name == kHtml.size();
    for (size_t i = 0; html && i < name; ++i) html = (head[at + i] | 0x20) == kHtml[i];
    if (html) return markup;
    markup.page = false;
    markup.close[0] = markup.open[0] = '<';
    markup.close[1] = '/';
    std::memcpy(markup.close.data() + 2, head.data() + at, name);
    std::memcpy(markup.open.data() + 1, head.data() + at, name);
    markup.nameBytes = name;
    return markup;
}

// A start tag whose name ends at `at`: where it ends (past its ">") and whether it closes its element itself
// ("/>"); nothing when no ">" stands within kMaxTagBytes outside its attributes' quotes.
struct StartTag {
    uint64_t end = 0;
    bool selfClosing = false;
};
std::optional<StartTag> startTag(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 256> piece{};
    uint8_t quote = 0;
    uint8_t previous = 0;
    for (uint64_t from = at; from - at < kMaxTagBytes;) {
        const size_t wanted = std::min<size_t>(piece.size(), kMaxTagBytes - (from - at));
        const size_t held = bytes.Peek(from, std::span(piece).first(wanted));
        if (held == 0) break;
        for (size_t i = 0; i < held; previous = piece[i++]) {
            const uint8_t c = piece[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return StartTag{from + i + 1, previous == '/'};
            }
        }
        from += held;
    }
    return std::nullopt;
}

// Whether the name of a tag matched at `at` (its `size` bytes) ends there, so "<scripts" is no "<script": a
// start tag's name is followed by white space, ">" or "/", an end tag's by white space or ">".
bool nameEnds(ByteReader& bytes, uint64_t at, size_t size, bool startTagName) {
    std::array<uint8_t, 1> after{};
    if (bytes.Peek(at + size, after) != 1) return false;
    return after[0] == '>' || markupSpace(after[0]) || (startTagName && after[0] == '/');
}

// Where an end tag whose name ends at `at` ends: past its ">", white space allowed before it.
std::optional<uint64_t> endTagEnd(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 64> rest{};
    const size_t held = bytes.Peek(at, rest);
    for (size_t i = 0; i < held; ++i) {
        if (rest[i] == '>') return at + i + 1;
        if (!markupSpace(rest[i])) return std::nullopt;
    }
    return std::nullopt;
}

// The closing tags a walk through a page or an XML document meets: its own (the first that its markup
// leaves outside comments, CDATA sections and script elements, and for a document at the root's depth), and
// the first and the last of all, wherever they stand. Offsets are those of the tag's end.
struct ClosingTags {
    std::optional<uint64_t> own, first, last;
};

// The state of a walk, carried from the gap to what follows it.
class MarkupWalk {
public:
    MarkupWalk(ByteReader& bytes, const Markup& markup) : m_Bytes(bytes), m_Markup(markup) {
        if (markup.page) {
            m_Patterns = {"</html>", "</HTML>", "<!--", "-->", "<script", "<SCRIPT", "<Script",
                          "</script", "</SCRIPT", "</Script"};
            m_nPatterns = 10;
        } else {
            m_Patterns = {markup.Close(), markup.Open(), "<!--", "-->", "<![CDATA[", "]]>"};
            m_nPatterns = 6;
        }
    }

    // Walks the tags that begin within [from, end), up to the first own closing tag.
    ClosingTags Walk(uint64_t from, uint64_t end) {
        ClosingTags tags;
        PatternScan scan(m_Bytes, from, end, std::span(m_Patterns).first(m_nPatterns), end + kMaxTagBytes);
        while (const auto match = scan.Next()) {
            const auto closing = m_Markup.page ? PageMark(match->pattern, match->offset)
                                                 : DocumentMark(match->pattern, match->offset);
            if (!closing) continue;
            if (!tags.first) tags.first = closing->end;
            tags.last = closing->end;
            if (closing->own) {
                tags.own = closing->end;
                break;
            }
        }
        return tags;
    }

private:
    enum class In { Markup, Comment, Cdata, Script };
    struct Closing {
        uint64_t end = 0;
        bool own = false;
    };
    enum class Tag { Open, SelfClosing, Unclosed, Inside };

    // The start tag whose name begins at `at` and ends at `nameEnd`. Each byte is searched once: a name
    // that begins within the bytes an earlier tag's search went through (its attributes, or a run with no
    // ">") is inside that tag, no tag of its own.
    Tag StartTagAt(uint64_t at, uint64_t nameEnd) {
        if (at < m_uSearchedTo) return Tag::Inside;
        const auto tag = startTag(m_Bytes, nameEnd);
        m_uSearchedTo = tag ? tag->end : nameEnd + kMaxTagBytes;
        return !tag ? Tag::Unclosed : tag->selfClosing ? Tag::SelfClosing : Tag::Open;
    }

    // "</html>", "</HTML>", "<!--", "-->", "<script" in three cases, "</script" in three cases.
    std::optional<Closing> PageMark(size_t mark, uint64_t at) {
        if (mark <= 1) return Closing{at + 7, m_In == In::Markup};
        switch (m_In) {
        case In::Markup:
            if (mark == 2) m_In = In::Comment;
            if (mark >= 4 && mark <= 6 && nameEnds(m_Bytes, at, 7, true)) {
                // A script element that closes itself ("<script src=... />") holds no script text.
                const Tag tag = StartTagAt(at, at + 7);
                if (tag == Tag::Open || tag == Tag::Unclosed) m_In = In::Script;
            }
            break;
        case In::Comment:
            if (mark == 3) m_In = In::Markup;
            break;
        case In::Script:
            if (mark >= 7) m_In = In::Markup;
            break;
        case In::Cdata:
            break;
        }
        return std::nullopt;
    }

    // The root's end tag, its start tag, "<!--", "-->", "<![CDATA[", "]]>".
    std::optional<Closing> DocumentMark(size_t mark, uint64_t at) {
        const size_t closeBytes = m_Markup.Close().size();
        if (mark == 0) {
            if (!nameEnds(m_Bytes, at, closeBytes, false)) return std::nullopt;
            const auto end = endTagEnd(m_Bytes, at + closeBytes);
            if (!end) return std::nullopt;
            // One inside a comment or a CDATA section is still a closing tag the fallbacks may take.
            if (m_In != In::Markup) return Closing{*end, false};
            const bool own = m_nDepth <= 1;
            if (m_nDepth > 0) --m_nDepth;
            return Closing{*end, own};
        }
        switch (m_In) {
        case In::Markup:
            if (mark == 1 && nameEnds(m_Bytes, at, closeBytes - 1, true)) {
                const Tag tag = StartTagAt(at, at + closeBytes - 1);
                if (tag == Tag::Open || tag == Tag::Unclosed) ++m_nDepth;
            }
            if (mark == 2) m_In = In::Comment;
            if (mark == 4) m_In = In::Cdata;
            break;
        case In::Comment:
            if (mark == 3) m_In = In::Markup;
            break;
        case In::Cdata:
            if (mark == 5) m_In = In::Markup;
            break;
        case In::Script:
            break;
        }
        return std::nullopt;
    }

    ByteReader& m_Bytes;
    Markup m_Markup;
    std::array<std::string_view, 10> m_Patterns{};
    size_t m_nPatterns = 0;
    In m_In = In::Markup;
    uint64_t m_nDepth = 0;
    uint64_t m_uSearchedTo = 0;   // how far the start tags' searches for their ">" went
};

// `at` moved past the blank lines that follow it (white space up to a last line end), within kMaxTrailingBytes
// and before `end`.
uint64_t withBlankLines(ByteReader& bytes, uint64_t at, uint64_t end) {
    std::array<uint8_t, kMaxTrailingBytes> tail{};
    const size_t held = bytes.Read(at, tail);
    uint64_t past = at;
    for (size_t i = 0; i < held && at + i < end && markupSpace(tail[i]); ++i)
        if (tail[i] == '\n' || tail[i] == '\r') past = at + i + 1;
    return past;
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

// HTML, and XML documents that start with a doctype: from "<!DOCTYPE ", "<!doctype ", "<html>" or "<HTML>"
// to the file's own closing tag within its gap to the next start (a page's first "</html>" or "</HTML>"
// outside comments and script elements, a document's root end tag) and the blank lines after it. A file
// whose own tag cannot be told apart there ends at its last closing tag within the gap; only with none at
// all before the next start is its own looked for beyond (else the first there), within the search's reach.
Measurement CheckHtml(ByteReader& bytes, const Candidate& candidate) {
    std::array<uint8_t, 10 + 16 + kMaxRootName> head{};
    const size_t held = bytes.Read(0, head);
    const auto markup = markupOf(std::span<const uint8_t>(head.data(), held));
    if (!markup) return {};
    const uint64_t gap = std::clamp<uint64_t>(candidate.gapBytes, 5, kHtmlSearchBytes);
    MarkupWalk walk(bytes, *markup);
    const ClosingTags inGap = walk.Walk(5, gap);
    std::optional<uint64_t> end = inGap.own ? inGap.own : inGap.last;
    uint64_t tailEnd = std::min(candidate.gapBytes, bytes.Limit());
    if (!end) {
        const ClosingTags beyond = walk.Walk(gap, kHtmlSearchBytes);
        end = beyond.own ? beyond.own : beyond.first;
        tailEnd = bytes.Limit();
    }
    if (!end) return {};
    return {withBlankLines(bytes, *end, std::max(tailEnd, *end)), {}};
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
