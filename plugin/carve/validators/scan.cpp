// Forward pattern search over a candidate, one reader window at a time.
#include "carve/validators/scan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kv::carve {

// The piece starts empty at `from`, and the next position to examine is `from`.
PatternScan::PatternScan(ByteReader& bytes, uint64_t from, uint64_t startEnd, std::span<const std::string_view> patterns,
                         uint64_t dataEnd)
    : m_Bytes(bytes), m_Patterns(patterns), m_uStartEnd(startEnd), m_uDataEnd(dataEnd), m_uPieceStart(from),
      m_uNext(from) {
    // The longest pattern sets how many bytes must lie behind a position before it is examined,
    // and how far past `startEnd` bytes are read.
    for (const std::string_view pattern : patterns) m_nLongest = std::max(m_nLongest, pattern.size());
    // With no non-empty pattern, the data counts as ended. Extend, whose read end subtracts 1 from
    // the longest length, is then never reached, and MatchIn skips every pattern.
    if (m_nLongest == 0) m_bDataEnded = true;
}

// Appends the next window's bytes to the piece, first dropping what lies before the next position.
bool PatternScan::Extend() {
    const uint64_t pieceEnd = m_uPieceStart + m_Piece.size();
    // The last position is startEnd-1, so its longest match ends before startEnd+longest-1. For
    // example, startEnd 100 and longest 4 give readEnd 103, which holds bytes 99..102. The sum
    // saturates instead of wrapping.
    const uint64_t readEnd = std::min(m_uDataEnd, m_uStartEnd > UINT64_MAX - m_nLongest ? UINT64_MAX
                                                                                         : m_uStartEnd + m_nLongest - 1);
    if (pieceEnd >= readEnd) return false;
    // Reading begins at the piece's end, so bytes already held are never read again, and at most
    // one reader window is taken per call.
    const std::span<const uint8_t> more =
        m_Bytes.View(pieceEnd, static_cast<size_t>(std::min<uint64_t>(readEnd - pieceEnd, ByteReader::kWindowBytes)));
    if (more.empty()) return false;
    // Bytes before the next position are already examined. They are dropped only after new bytes
    // arrive, so a failed extend leaves the piece whole for the last pass.
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(m_uNext - m_uPieceStart, m_Piece.size()));
    m_Piece.erase(m_Piece.begin(), m_Piece.begin() + static_cast<std::ptrdiff_t>(drop));
    m_uPieceStart += drop;
    // Appending keeps a match that straddles two windows contiguous in the piece.
    m_Piece.insert(m_Piece.end(), more.begin(), more.end());
    return true;
}

// The first match at a position in [firstPosition, positionsEnd) whose bytes the piece holds whole.
std::optional<PatternScan::Match> PatternScan::MatchIn(uint64_t firstPosition, uint64_t positionsEnd) const {
    std::optional<Match> first;
    const uint8_t* const piece = m_Piece.data();
    const size_t pieceBytes = m_Piece.size();
    // Patterns are tried in the order given; the strict comparison below keeps the earlier pattern
    // when two match at one offset.
    for (size_t k = 0; k < m_Patterns.size(); ++k) {
        const std::string_view pattern = m_Patterns[k];
        if (pattern.empty() || pattern.size() > pieceBytes) continue;
        // m_uNext never lies before m_uPieceStart, because Extend drops at most that many bytes,
        // so this index is never negative.
        size_t at = static_cast<size_t>(firstPosition - m_uPieceStart);
        // Positions past an earlier pattern's match cannot come first.
        const uint64_t end = first ? std::min(positionsEnd, first->offset + 1) : positionsEnd;
        // Only indices where the pattern fits whole in the piece count. A 10-byte piece and a
        // 4-byte pattern allow indices 0..6.
        const size_t lastAt = std::min(static_cast<size_t>(end - m_uPieceStart), pieceBytes - pattern.size() + 1);
        const auto lead = static_cast<uint8_t>(pattern[0]);
        while (at < lastAt) {
            // memchr jumps to the next byte that could begin the pattern; the full compare is done
            // only there.
            const void* hit = std::memchr(piece + at, lead, lastAt - at);
            if (hit == nullptr) break;
            at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - piece);
            if (std::memcmp(piece + at, pattern.data(), pattern.size()) == 0) {
                const uint64_t offset = m_uPieceStart + at;
                if (!first || offset < first->offset) first = Match{offset, k};
                // The first hit is this pattern's earliest, so its search stops.
                break;
            }
            // A lead byte that began no match is stepped over.
            ++at;
        }
    }
    return first;
}

std::optional<PatternScan::Match> PatternScan::Next() {
    for (;;) {
        if (m_uNext >= m_uStartEnd) return std::nullopt;
        // While more bytes may follow, a position is examined only once the longest pattern fits behind it.
        const uint64_t pieceEnd = m_uPieceStart + m_Piece.size();
        // For example, pieceEnd 1000 and longest 8 give examinedEnd 993, where position 992 holds
        // bytes 992..999. Once the data has ended, every held position is examined and MatchIn's
        // fit check lets shorter patterns match near the end.
        uint64_t examinedEnd = m_bDataEnded ? pieceEnd : (pieceEnd >= m_nLongest - 1 ? pieceEnd - (m_nLongest - 1) : 0);
        examinedEnd = std::min(examinedEnd, m_uStartEnd);
        if (m_uNext < examinedEnd) {
            if (const auto match = MatchIn(m_uNext, examinedEnd)) {
                // The walk resumes one past the match, so overlapping matches are still reported.
                m_uNext = match->offset + 1;
                return match;
            }
            m_uNext = examinedEnd;
        }
        if (m_bDataEnded) return std::nullopt;
        // A failed extend marks the data ended, so the next turn examines the held positions up to
        // the piece's end.
        if (!Extend()) m_bDataEnded = true;
    }
}

PatternFeed::PatternFeed(std::span<const std::string_view> patterns) : m_Patterns(patterns) {
    for (const std::string_view pattern : patterns) m_nLongest = std::max(m_nLongest, pattern.size());
}

// Reports the matches at positions [0, positions) of `bytes` (which begin at `offset`), each pattern compared
// where it fits, in increasing order of position: one cursor per pattern, the nearest first.
void PatternFeed::Examine(std::span<const uint8_t> bytes, uint64_t offset, size_t positions, const Found& found) const {
    // SIZE_MAX also orders after every real index, so the nearest search below passes over
    // exhausted cursors.
    constexpr size_t kNone = SIZE_MAX;
    const auto find = [&](size_t k, size_t at) {
        const std::string_view pattern = m_Patterns[k];
        if (pattern.empty() || pattern.size() > bytes.size()) return kNone;
        const size_t lastAt = std::min(positions, bytes.size() - pattern.size() + 1);
        const auto lead = static_cast<uint8_t>(pattern[0]);
        while (at < lastAt) {
            const void* hit = std::memchr(bytes.data() + at, lead, lastAt - at);
            if (hit == nullptr) return kNone;
            at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes.data());
            if (std::memcmp(bytes.data() + at, pattern.data(), pattern.size()) == 0) return at;
            ++at;
        }
        return kNone;
    };
    std::vector<size_t> next(m_Patterns.size());
    for (size_t k = 0; k < next.size(); ++k) next[k] = find(k, 0);
    for (;;) {
        size_t first = 0;
        for (size_t k = 1; k < next.size(); ++k)
            if (next[k] < next[first]) first = k;
        // The empty check comes before the index is used, so no patterns means nothing is
        // reported.
        if (next.empty() || next[first] == kNone) return;
        const size_t at = next[first];
        found({offset + at, first});
        // Every cursor at this position moves past it, so one position yields only its
        // lowest-numbered pattern.
        for (size_t k = 0; k < next.size(); ++k)
            if (next[k] != kNone && next[k] <= at) next[k] = find(k, at + 1);
    }
}

void PatternFeed::Feed(std::span<const uint8_t> piece, const Found& found) {
    // Bytes that cannot be searched are still counted, which keeps later offsets right.
    if (m_bFinished || piece.empty() || m_nLongest == 0) {
        m_uFed += piece.size();
        return;
    }
    if (!m_Tail.empty()) {
        // The positions held back, with the head of the new bytes behind them.
        const size_t head = std::min(piece.size(), m_nLongest - 1);
        std::vector<uint8_t> joined(m_Tail);
        joined.insert(joined.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(head));
        const size_t fit = joined.size() >= m_nLongest ? joined.size() - m_nLongest + 1 : 0;
        // For example, with longest 5 and a 4-byte tail, a 100-byte piece gives a joined length of
        // 8, a fit of 4 and all 4 tail positions. A 2-byte piece gives only 2 positions, and the
        // rest is held again.
        const size_t positions = std::min(m_Tail.size(), fit);
        // m_uFed does not yet count this piece, so the joined bytes begin at m_uFed minus the
        // tail.
        Examine(joined, m_uFed - m_Tail.size(), positions, found);
        if (positions < m_Tail.size()) {   // the piece was shorter than the longest pattern
            m_Tail.assign(joined.begin() + static_cast<std::ptrdiff_t>(positions), joined.end());
            m_uFed += piece.size();
            return;
        }
    }
    // For example, a 512-byte piece and longest 5 give 508 positions, and the last 4 bytes wait as
    // the tail.
    const size_t fit = piece.size() >= m_nLongest ? piece.size() - m_nLongest + 1 : 0;
    Examine(piece, m_uFed, fit, found);
    m_Tail.assign(piece.begin() + static_cast<std::ptrdiff_t>(fit), piece.end());
    m_uFed += piece.size();
}

void PatternFeed::Finish(const Found& found) {
    if (m_bFinished) return;
    m_bFinished = true;
    // Shorter patterns are still compared at the tail's positions; find skips any pattern that no
    // longer fits.
    Examine(m_Tail, m_uFed - m_Tail.size(), m_Tail.size(), found);
    m_Tail.clear();
}

std::optional<uint64_t> findPattern(ByteReader& bytes, uint64_t from, uint64_t end, std::string_view pattern) {
    // This also keeps the subtraction below from wrapping.
    if (pattern.empty() || end < pattern.size()) return std::nullopt;
    const std::string_view patterns[] = {pattern};
    // Positions run to the last one whose match ends by `end`. For example, end 100 and a 4-byte
    // pattern allow positions up to 96, and no byte at or past 100 is read.
    PatternScan scan(bytes, from, end - pattern.size() + 1, patterns, end);
    const auto match = scan.Next();
    return match ? std::optional<uint64_t>(match->offset) : std::nullopt;
}

Measurement afterMark(ByteReader& bytes, std::string_view mark, uint64_t tail) {
    // Searching mark.size()-1 bytes further lets a mark that begins at the last allowed position
    // lie whole.
    const auto at = findPattern(bytes, 0, kMarkSearchBytes + mark.size() - 1, mark);
    if (!at) return {};
    return {std::min(*at + tail, bytes.Limit()), {}};
}

bool startsWith(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

uint64_t withLineEnd(ByteReader& bytes, uint64_t at, uint64_t end) {
    std::array<uint8_t, 2> tail{};
    // Fewer than two bytes may be held at the data's end; the held count guards each test.
    const size_t held = bytes.Read(at, tail);
    if (held >= 1 && at + 1 <= end && tail[0] == '\n') return at + 1;
    // A lone CR counts too, and an LF after it is taken only when it lies before `end`.
    if (held >= 1 && at + 1 <= end && tail[0] == '\r') return held == 2 && at + 2 <= end && tail[1] == '\n' ? at + 2 : at + 1;
    return at;
}

}  // namespace kv::carve
