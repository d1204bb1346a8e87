// What a validator is: a pure function that measures one carved candidate through a bounded reader of its
// bytes and answers its length, or 0 when the bytes are not a file of its type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kv::carve {

// Where the sectors of a scan come from (a drive, an image, a physical disk, a test's bytes).
class SectorDevice {
public:
    virtual ~SectorDevice() = default;
    // Bytes per sector of the medium.
    virtual uint32_t SectorSize() const = 0;
    // Reads out.size() bytes (whole sectors) from `sector` on: 0, or a Windows error code.
    virtual int Read(uint64_t sector, std::span<uint8_t> out) = 0;
    // The medium's size in bytes from sector 0 on, when it is known and may end within its last sector (an
    // image whose size is not whole sectors); empty when every sector it holds is whole.
    virtual std::optional<uint64_t> MediumBytes() const { return std::nullopt; }
};

// The bytes of one candidate, from its first byte on, as far as the medium holds them. A read that fails
// ends the data where it failed: a validator sees a file cut short there, never stale or made-up bytes.
class ByteReader {
public:
    // The candidate starts at `firstSector`; `limitBytes` is how far the medium (or the scanned range)
    // reaches from there.
    ByteReader(SectorDevice& device, uint64_t firstSector, uint64_t limitBytes);
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Up to `count` bytes from `offset` on, valid until the next call; fewer where the data ends, empty
    // at or past its end.
    std::span<const uint8_t> View(uint64_t offset, size_t count);
    // Copies up to out.size() bytes from `offset` on; answers how many.
    size_t Read(uint64_t offset, std::span<uint8_t> out);
    // True when all of out could be filled.
    bool ReadExact(uint64_t offset, std::span<uint8_t> out) { return Read(offset, out) == out.size(); }
    // Like Read, for a few bytes looked at aside from a forward walk: the window stays where it is, and bytes
    // it does not hold are read from the sectors that hold them alone.
    size_t Peek(uint64_t offset, std::span<uint8_t> out);
    // How far the data reaches so far (it shrinks when a read fails).
    uint64_t Limit() const { return m_uLimit; }
    uint32_t SectorSize() const { return m_nSectorSize; }
    // The bytes handed to the measure so far (views and copies): what measuring the candidate cost.
    uint64_t Handed() const { return m_uHanded; }

    // Bytes held per device read: large enough that a photo is read in a few requests.
    static constexpr uint32_t kWindowBytes = 1u << 20;

private:
    bool Load(uint64_t offset);

    SectorDevice& m_Device;
    uint64_t m_uFirstSector;
    uint64_t m_uLimit;
    uint32_t m_nSectorSize;
    std::vector<uint8_t> m_Window;
    uint64_t m_uWindowStart = 0;   // byte offset of m_Window[0] in the candidate
    size_t m_nWindowBytes = 0;     // bytes of m_Window that hold data
    uint64_t m_uHanded = 0;
};

// What a measure notes of its candidate's bytes while the scan passes over them, so that it need not read
// again what the scan has left behind: the bytes come in order, each once, from the candidate's first byte
// on to the end of its gap (as far as the medium holds them). Its notes are bounded, however far that is.
class PassNotes {
public:
    virtual ~PassNotes() = default;
    void Pass(std::span<const uint8_t> bytes) {
        Note(m_uPassed, bytes);
        m_uPassed += bytes.size();
    }
    // Bytes passed so far.
    uint64_t Passed() const { return m_uPassed; }

private:
    // The bytes from `offset` (from the candidate's first byte) on.
    virtual void Note(uint64_t offset, std::span<const uint8_t> bytes) = 0;

    uint64_t m_uPassed = 0;
};

// What the measures of one carve learn of the medium that later candidates' measures use again, so that a
// stretch is not searched or inflated again for each candidate that reaches it (validators/memory.h). The
// engine keeps one for the whole carve.
struct CarveMemory;

// What the engine knows of a candidate when it measures it.
struct Candidate {
    uint32_t sectorSize = 512;
    uint64_t gapBytes = 0;        // from its start to the next recognised start (or to the end of the range)
    uint64_t headerSize = 0;      // the size its header stated when it was recognised (header rule)
    bool atEnd = false;           // closed by the end of the scan, not by a next start
    uint64_t prmScanBytes = 2'200'000;  // how far a PRM file's end is searched for (the engine's setting)
    // The notes its row took while the scan passed its gap, when they cover the whole gap; else null.
    PassNotes* notes = nullptr;
    // The carve's memory, and where the candidate's first byte lies on the medium (its offsets are the
    // memory's); null: the measure remembers nothing beyond the candidate.
    CarveMemory* memory = nullptr;
    uint64_t mediumOffset = 0;
};

// The answer of a measure: a length in bytes (0: not a file of the type, corrupt), the type text of the
// name when it is not the row's own (empty: the row's), and the offsets (in increasing order, within the
// length) of the file's own records that look like the start of a file (the local headers of an archive's
// later entries, a gzip file's later members): a start found there is part of this file, not a new one.
struct Measurement {
    uint64_t length = 0;
    std::string_view typeText;
    std::vector<uint64_t> ownRecords = {};
};

using Measure = Measurement (*)(ByteReader& bytes, const Candidate& candidate);

// No "CHECK_FILE" report is sent for the candidate.
inline constexpr int kNoCheckFile = -1;

// What a row says of a start when it is recognised.
enum class StartVerdict : uint8_t {
    Start,       // a start of this type
    TryNext,     // not this type after all: the next signature is compared
    NoStart,     // the sector holds no start
};
using StartTest = StartVerdict (*)(std::span<const uint8_t> sector);
// The size a header states (bytes), read when the start is recognised; 0 when it states none.
using HeaderSize = uint64_t (*)(std::span<const uint8_t> sector);

}  // namespace kv::carve
