// Forward searches through a candidate's bytes, for the validators that measure by a pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "carve/validator.h"

namespace kv::carve {

// Walks the places where one of a few patterns lies, forward through a candidate: every position in
// increasing order (matches may overlap), and at one position the patterns in the order given. A match may
// begin before `startEnd` and run past it, and one that straddles two of the reader's windows is found
// like any other. Each byte is read from the medium once.
class PatternScan {
public:
    struct Match {
        uint64_t offset = 0;
        size_t pattern = 0;   // which of the patterns lies there
    };

    // Positions [from, startEnd) are examined; no byte at or past `dataEnd` is read (nor past the data's end).
    PatternScan(ByteReader& bytes, uint64_t from, uint64_t startEnd, std::span<const std::string_view> patterns,
                uint64_t dataEnd = UINT64_MAX);
    std::optional<Match> Next();

private:
    bool Extend();
    std::optional<Match> MatchIn(uint64_t firstPosition, uint64_t positionsEnd) const;

    ByteReader& m_Bytes;
    std::span<const std::string_view> m_Patterns;
    uint64_t m_uStartEnd;
    uint64_t m_uDataEnd;
    size_t m_nLongest = 0;
    std::vector<uint8_t> m_Piece;     // the bytes held, from m_uPieceStart on
    uint64_t m_uPieceStart;
    uint64_t m_uNext;                 // the first position not yet examined
    bool m_bDataEnded = false;        // nothing more follows the piece
};

// The same walk over bytes handed over piece by piece as they come (the sectors a scan passes): every
// position once, in increasing order, at one position the first of the patterns that lies there; a match
// that straddles two pieces is found like any other. It holds back no more than the longest pattern's bytes.
class PatternFeed {
public:
    using Found = std::function<void(const PatternScan::Match&)>;

    explicit PatternFeed(std::span<const std::string_view> patterns);
    // The next bytes: reports the matches at the positions behind which the longest pattern fits.
    void Feed(std::span<const uint8_t> piece, const Found& found);
    // No more bytes follow: reports the matches at the last positions, where shorter patterns still fit.
    void Finish(const Found& found);
    // Bytes handed over so far.
    uint64_t Fed() const { return m_uFed; }

private:
    void Examine(std::span<const uint8_t> bytes, uint64_t offset, size_t positions, const Found& found) const;

    std::span<const std::string_view> m_Patterns;
    size_t m_nLongest = 0;
    std::vector<uint8_t> m_Tail;   // the bytes from the first position not examined yet to the end
    uint64_t m_uFed = 0;
    bool m_bFinished = false;
};

// The first offset in [from, end) at which `pattern` lies whole, end being `end` or the data's end;
// patterns that straddle two of the reader's windows are found too.
std::optional<uint64_t> findPattern(ByteReader& bytes, uint64_t from, uint64_t end, std::string_view pattern);

// How far the types measured by a closing mark look for it.
constexpr uint64_t kMarkSearchBytes = 26'214'400;

// The first `mark` that begins within kMarkSearchBytes (it may run past them), measured `tail` bytes on from
// its start and at most to the data's end; nothing when there is none.
Measurement afterMark(ByteReader& bytes, std::string_view mark, uint64_t tail);

// Whether `bytes` begin with `text`.
bool startsWith(std::span<const uint8_t> bytes, std::string_view text);

// `at` moved past the line end (LF, CR or CR LF) that stands there, when the bytes hold one before `end`.
uint64_t withLineEnd(ByteReader& bytes, uint64_t at, uint64_t end);

}  // namespace kv::carve
