// The carving engine's run loop, sector match and the close of a pending candidate.
#include "carve/carver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "carve/validator_table.h"
#include "carve/validators/memory.h"
#include "kelvane/codes.h"
#include "kelvane/sectors.h"

namespace kv::carve {

// ---- SignatureIndex ----

SignatureIndex::SignatureIndex(const SignatureList& signatures) : m_Signatures(signatures) {
    for (uint32_t i = 0; i < signatures.size(); ++i) {
        const SignatureRecord& record = signatures[i];
        if (record.pSignature.empty()) continue;  // the reader never keeps one; it would match every sector
        auto group = std::find_if(m_Groups.begin(), m_Groups.end(),
                                  [&](const OffsetGroup& g) { return g.offset == static_cast<uint16_t>(record.sSigOffset); });
        if (group == m_Groups.end()) {
            m_Groups.emplace_back();
            m_Groups.back().offset = static_cast<uint16_t>(record.sSigOffset);
            group = m_Groups.end() - 1;
        }
        group->byFirst[record.pSignature[0]].push_back(i);
    }
}

void SignatureIndex::Matches(std::span<const uint8_t> sector, std::vector<uint32_t>& out) const {
    out.clear();
    for (const OffsetGroup& group : m_Groups) {
        if (group.offset >= sector.size()) continue;
        for (const uint32_t i : group.byFirst[sector[group.offset]]) {
            const std::vector<uint8_t>& signature = m_Signatures[i].pSignature;
            if (signature.size() <= sector.size() - group.offset &&
                std::memcmp(sector.data() + group.offset, signature.data(), signature.size()) == 0)
                out.push_back(i);
        }
    }
    if (m_Groups.size() > 1) std::sort(out.begin(), out.end());
}

// ---- The match of one sector ----

SectorStart MatchSector(std::span<const uint8_t> sector, const SignatureList& signatures, const SignatureIndex& index,
                        const BuiltinIndex& builtins, FollowingSectors& following, RowSet rows) {
    thread_local std::vector<uint32_t> hits;
    index.Matches(sector, hits);
    for (const uint32_t i : hits) {
        const std::string_view code = signatures[i].csTypeCode;
        const ValidatorRow* row = FindValidatorRow(code, rows);
        if (row != nullptr && row->startTest != nullptr) {
            const StartVerdict verdict = row->startTest(sector);
            if (verdict == StartVerdict::TryNext) continue;
            if (verdict == StartVerdict::NoStart) return {};
        }
        uint64_t headerSize = 0;
        if (row != nullptr && row->form == Form::Header) {
            // A header-rule type is a start only with the size its header states.
            if (row->headerSize == nullptr) return {};
            headerSize = row->headerSize(sector);
            if (headerSize == 0) return {};
        }
        return {code, headerSize, 0};
    }
    const BuiltinMatch builtin = builtins.Match(sector, following);
    return {builtin.code, 0, builtin.readError};
}

namespace {

// The sectors after the one examined: from the run while it holds them, else from the device.
class RunFollowing : public FollowingSectors {
public:
    RunFollowing(SectorDevice& device, std::span<const uint8_t> run, const std::vector<bool>& unread, uint64_t runFirst,
                 uint64_t rangeEnd, uint32_t sectorSize)
        : m_Device(device), m_Run(run), m_Unread(unread), m_uRunFirst(runFirst), m_uRangeEnd(rangeEnd),
          m_nSectorSize(sectorSize), m_Scratch(sectorSize) {}
    void At(uint64_t index) { m_uIndex = index; }
    int Read(unsigned ahead, std::span<const uint8_t>& out) override {
        const uint64_t index = m_uIndex + ahead;
        const uint64_t runSectors = m_Run.size() / m_nSectorSize;
        if (index < runSectors && (m_Unread.empty() || !m_Unread[index])) {
            out = m_Run.subspan(index * m_nSectorSize, m_nSectorSize);
            return 0;
        }
        const uint64_t sector = m_uRunFirst + index;
        if (sector >= m_uRangeEnd) return kErrorCrc;  // past the medium: there is nothing to classify by
        if (const int error = m_Device.Read(sector, m_Scratch); error != 0) return error;
        out = m_Scratch;
        return 0;
    }

private:
    SectorDevice& m_Device;
    std::span<const uint8_t> m_Run;
    const std::vector<bool>& m_Unread;
    uint64_t m_uRunFirst, m_uRangeEnd;
    uint32_t m_nSectorSize;
    std::vector<uint8_t> m_Scratch;
    uint64_t m_uIndex = 0;
};

// The medium as the scan and its validators read it: once a stop is asked for, nothing more is read from it,
// so a candidate being measured then (or left open by the stop) is measured from what the scan holds.
class StopGate : public SectorDevice {
public:
    StopGate(SectorDevice& device, const std::function<bool()>& cancelled) : m_Device(device), m_Cancelled(cancelled) {}
    uint32_t SectorSize() const override { return m_Device.SectorSize(); }
    int Read(uint64_t sector, std::span<uint8_t> out) override {
        if (Stopped()) return kCancelled;
        return m_Device.Read(sector, out);
    }
    bool Stopped() {
        if (!m_bStopped && m_Cancelled && m_Cancelled()) m_bStopped = true;
        return m_bStopped;
    }

private:
    SectorDevice& m_Device;
    const std::function<bool()>& m_Cancelled;
    bool m_bStopped = false;
};

// The runs the scan read lately, kept so that a candidate's validator, which reads the same sectors again
// when the candidate closes, is served from memory; and the pieces validators read ahead of the scan, kept
// so that the next validators and the scan's own next runs are served from them. What neither holds comes
// from the medium, so each sector is read from it about once. A run with sectors that could not be read is
// not kept, so a validator meets those sectors' read errors itself.
class HeldRuns : public SectorDevice {
public:
    HeldRuns(SectorDevice& device, uint64_t runSectors, uint32_t sectorSize)
        : m_Device(device), m_uRunSectors(runSectors), m_nSectorSize(sectorSize),
          m_Runs(std::max<uint64_t>(2, sectorsFor(kHeldBytes / sectorSize, runSectors))) {}

    // The buffer the next run is read into; it holds nothing to serve until Keep. Pieces read ahead that
    // end before it are the scan's runs' now and are let go.
    std::span<uint8_t> Claim(uint64_t first, uint64_t sectors) {
        LetGoBefore(first);
        m_uFrontier = first + sectors;
        Run& run = m_Runs[m_nNext];
        m_nNext = (m_nNext + 1) % m_Runs.size();
        run.sectors = 0;
        run.first = first;
        run.bytes.resize(m_uRunSectors * m_nSectorSize);
        m_pClaimed = &run;
        return std::span<uint8_t>(run.bytes).first(sectors * m_nSectorSize);
    }
    void Keep(uint64_t sectors) { m_pClaimed->sectors = sectors; }
    // The scan's own read of the claimed run: from the pieces held where they hold it, else the medium. The
    // run holds what it took from them now, so they keep only what lies past it, and the room they leave
    // serves the next reads ahead.
    int ReadRun(uint64_t sector, std::span<uint8_t> out) {
        const int error = ReadThrough(sector, out, false);
        if (error == 0) LetGoBefore(m_uFrontier);
        return error;
    }

    uint32_t SectorSize() const override { return m_nSectorSize; }
    // A validator's read: what the medium gives is kept for the next validators and the scan's runs.
    int Read(uint64_t sector, std::span<uint8_t> out) override { return ReadThrough(sector, out, true); }

private:
    static constexpr uint64_t kHeldBytes = 64u << 20;   // the files of a card but its largest
    // What validators read ahead of the scan, at most: a document cut before its end mark is searched for it
    // 100 MiB past its gap, and the scan then takes those bytes from here, so that a card of such documents
    // is not read again for each of them.
    static constexpr uint64_t kAheadBytes = 100u << 20;

    // Lets go of what the pieces held ahead hold before sector `first`. A piece the scan is part-way through
    // is cut only once at least half of it lies behind, so the bytes moved to cut it are never more than
    // those let go: a large piece passed run by run is not moved again for every run.
    void LetGoBefore(uint64_t first) {
        while (!m_Ahead.empty() && m_Ahead.begin()->first < first) {
            const uint64_t sectors = m_Ahead.begin()->second.size() / m_nSectorSize;
            const uint64_t behind = first - m_Ahead.begin()->first;
            if (behind < sectors && behind < sectors - behind) break;
            auto piece = m_Ahead.extract(m_Ahead.begin());
            m_uAheadBytes -= piece.mapped().size();
            if (behind >= sectors) continue;
            // The part past `first` stays, in a buffer of its own size (what it held before is given back).
            std::vector<uint8_t>& bytes = piece.mapped();
            bytes = std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(behind * m_nSectorSize), bytes.end());
            m_uAheadBytes += bytes.size();
            piece.key() = first;
            m_Ahead.insert(std::move(piece));
            break;
        }
    }

    struct Run {
        uint64_t first = 0;
        uint64_t sectors = 0;   // 0: nothing to serve
        std::vector<uint8_t> bytes;
    };

    int ReadThrough(uint64_t sector, std::span<uint8_t> out, bool keepAhead) {
        const uint64_t count = out.size() / m_nSectorSize;
        uint64_t done = 0;
        while (done < count) {
            const uint64_t at = sector + done;
            uint64_t next = sector + count;   // where the next held piece begins, or the request's end
            const uint8_t* held = nullptr;    // the bytes of sector `at`, where a run or piece holds them
            uint64_t heldSectors = 0;         // and how many sectors follow them there
            for (const Run& run : m_Runs) {
                if (run.sectors == 0) continue;
                if (at >= run.first && at - run.first < run.sectors) {
                    held = run.bytes.data() + (at - run.first) * m_nSectorSize;
                    heldSectors = run.sectors - (at - run.first);
                } else if (run.first > at) {
                    next = std::min(next, run.first);
                }
            }
            if (held == nullptr && !m_Ahead.empty()) {
                auto after = m_Ahead.upper_bound(at);
                if (after != m_Ahead.end()) next = std::min(next, after->first);
                if (after != m_Ahead.begin()) {
                    const auto& [first, bytes] = *std::prev(after);
                    if (at - first < bytes.size() / m_nSectorSize) {
                        held = bytes.data() + (at - first) * m_nSectorSize;
                        heldSectors = bytes.size() / m_nSectorSize - (at - first);
                    }
                }
            }
            if (held != nullptr) {
                const uint64_t pieces = std::min(count - done, heldSectors);
                std::memcpy(out.data() + done * m_nSectorSize, held, pieces * m_nSectorSize);
                done += pieces;
                continue;
            }
            const uint64_t pieces = next - at;
            const std::span<uint8_t> piece = out.subspan(done * m_nSectorSize, pieces * m_nSectorSize);
            if (const int error = m_Device.Read(at, piece); error != 0) return error;
            if (keepAhead) KeepAhead(at, piece);
            done += pieces;
        }
        return 0;
    }

    // Keeps the part of a piece a validator read (where nothing was held) that lies ahead of the scan's
    // run, as long as the pieces stay within their bound; what lies behind it the scan will not read again.
    void KeepAhead(uint64_t first, std::span<const uint8_t> piece) {
        const uint64_t sectors = piece.size() / m_nSectorSize;
        if (first + sectors <= m_uFrontier) return;
        if (first < m_uFrontier) {
            piece = piece.subspan((m_uFrontier - first) * m_nSectorSize);
            first = m_uFrontier;
        }
        if (piece.size() > kAheadBytes - m_uAheadBytes) return;
        m_uAheadBytes += piece.size();
        m_Ahead.emplace(first, std::vector<uint8_t>(piece.begin(), piece.end()));
    }

    SectorDevice& m_Device;
    uint64_t m_uRunSectors;
    uint32_t m_nSectorSize;
    std::vector<Run> m_Runs;
    std::map<uint64_t, std::vector<uint8_t>> m_Ahead;   // by first sector: pieces validators read from the
                                                         // medium that the scan has not passed yet
    uint64_t m_uAheadBytes = 0;
    uint64_t m_uFrontier = 0;          // the end of the run the scan read last
    size_t m_nNext = 0;
    Run* m_pClaimed = nullptr;
};

struct Pending {
    std::string code;
    const ValidatorRow* row = nullptr;
    uint64_t startSector = 0;
    uint64_t headerSize = 0;
    std::unique_ptr<PassNotes> notes;   // what its row notes of the gap as the scan passes it
};

class Carver {
public:
    Carver(SectorDevice& device, const SignatureList& signatures, const CarveParameters& parameters,
           std::vector<CarvedFile>& carved)
        : m_Device(device, parameters.cancelled), m_Signatures(signatures), m_P(parameters), m_Carved(carved),
          m_Index(signatures), m_Builtins(parameters.builtinOrder), m_nSectorSize(device.SectorSize()),
          m_oMediumBytes(device.MediumBytes()) {}

    int Run() {
        if (m_nSectorSize == 0) return kInvalidParameter;
        const uint64_t rangeEnd = m_P.sectorCount <= UINT64_MAX - m_P.firstSector ? m_P.firstSector + m_P.sectorCount
                                                                                 : UINT64_MAX;
        m_uRangeEnd = rangeEnd;
        const uint64_t runSectors = std::max<uint64_t>(1, m_P.runBytes / m_nSectorSize);
        HeldRuns heldRuns(m_Device, runSectors, m_nSectorSize);
        m_pHeld = &heldRuns;
        std::vector<bool> unread;
        bool passedOver = false;
        uint64_t position = m_P.firstSector;
        while (position < rangeEnd) {
            if (const int held = WaitWhilePaused(); held != 0) return Stopped(held, position);
            if (Cancelled()) return Stopped(kCancelled, position);
            const uint64_t sectors = std::min(runSectors, rangeEnd - position);
            const std::span<uint8_t> run = heldRuns.Claim(position, sectors);
            unread.clear();
            m_Run = {};
            if (const int error = heldRuns.ReadRun(position, run); error != 0) {
                if (isMediumGone(error)) return error;
                if (m_Device.Stopped()) return Stopped(kCancelled, position);
                if (m_P.mediumPresent && !m_P.mediumPresent()) return kDeviceGone;
                if (const int gone = ReadInPieces(position, run, unread); gone != 0) return gone;
                passedOver = true;
            }
            if (unread.empty()) heldRuns.Keep(sectors);
            m_Run = {run, position, &unread};
            RunFollowing following(m_Device, run, unread, position, rangeEnd, m_nSectorSize);
            for (uint64_t i = 0; i < sectors; ++i) {
                if (!unread.empty() && unread[i]) continue;
                following.At(i);
                const SectorStart start = MatchSector(run.subspan(i * m_nSectorSize, m_nSectorSize), m_Signatures,
                                                      m_Index, m_Builtins, following, m_P.rows);
                // A following sector that cannot be read is passed over when the loop reaches it.
                if (isMediumGone(start.readError)) return start.readError;
                if (start.code.empty()) continue;
                if (m_Pending) {
                    if (Cancelled()) return Stopped(kCancelled, position + i);
                    FeedNotes(position + i);
                    Close(*m_Pending, position + i, false);
                    m_Pending.reset();
                }
                if (IsOwnRecord(position + i)) continue;
                const ValidatorRow* row = FindValidatorRow(start.code, m_P.rows);
                m_Pending = Pending{std::string(start.code), row, position + i, start.headerSize,
                                    row != nullptr && row->notes != nullptr ? row->notes() : nullptr};
                if (Cancelled()) return Stopped(kCancelled, position + i + 1);
            }
            FeedNotes(position + sectors);
            position += sectors;
            Step(position - m_P.firstSector);
        }
        if (m_Pending) {
            Close(*m_Pending, rangeEnd, true);
            m_Pending.reset();
        }
        Step(m_P.sectorCount);
        return passedOver ? kReadError : kOk;
    }

private:
    bool Cancelled() { return m_Device.Stopped(); }

    // A stop still lists every file whose start was found before it: the candidate left open is closed
    // where the examined sectors end, as a next start would close it (no later start lies before there),
    // and measured from what the scan holds: nothing more is read from the medium after a stop.
    // A type kept only by what follows it to the end of the range is not, as that end was never reached.
    int Stopped(int code, uint64_t examinedEnd) {
        if (m_Pending) {
            FeedNotes(examinedEnd);
            Close(*m_Pending, examinedEnd, false);
            m_Pending.reset();
        }
        return code;
    }

    // A pause holds the scan before its next run; it sleeps between looks and still obeys a cancel.
    int WaitWhilePaused() {
        while (m_P.paused && m_P.paused()) {
            if (Cancelled()) return kCancelled;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    void Report(const char* kind, uint32_t number, uint64_t value) const {
        if (!m_P.report) return;
        SectorScanReport report;
        report.kind = kind;
        report.number = number;
        report.value = value;
        m_P.report(report);
    }
    void Step(uint64_t examined) const { Report(report::kSetStep, 0, examined); }

    // A run that failed is read again in pieces, and the sectors of a piece that still fails one by one;
    // what cannot be read is marked and passed over. Only a medium that went away ends the scan.
    int ReadInPieces(uint64_t first, std::span<uint8_t> run, std::vector<bool>& unread) {
        constexpr uint64_t kPieceSectors = 64;
        const uint64_t sectors = run.size() / m_nSectorSize;
        unread.assign(sectors, false);
        for (uint64_t piece = 0; piece < sectors; piece += kPieceSectors) {
            const uint64_t count = std::min(kPieceSectors, sectors - piece);
            const int error = m_Device.Read(first + piece, run.subspan(piece * m_nSectorSize, count * m_nSectorSize));
            if (error == 0) continue;
            if (isMediumGone(error)) return error;
            for (uint64_t s = piece; s < piece + count; ++s) {
                const std::span<uint8_t> one = run.subspan(s * m_nSectorSize, m_nSectorSize);
                const int single = m_Device.Read(first + s, one);
                if (single == 0) continue;
                if (isMediumGone(single)) return single;
                std::fill(one.begin(), one.end(), 0);
                unread[s] = true;
            }
        }
        return 0;
    }

    // Hands the pending candidate's notes the bytes of the run read last up to sector `end` that they have not
    // had, as far as the medium holds them. Notes that would miss some of the gap (sectors that could not be
    // read, bytes of a run no longer held) are dropped: the measure then reads the gap itself.
    void FeedNotes(uint64_t end) {
        if (!m_Pending || !m_Pending->notes) return;
        carve::PassNotes& notes = *m_Pending->notes;
        const uint64_t sectorsPassed = notes.Passed() / m_nSectorSize;   // whole sectors but at the medium's end
        const uint64_t from = m_Pending->startSector + sectorsPassed;
        if (end <= from || notes.Passed() != BytesBetween(m_Pending->startSector, from)) return;
        const uint64_t runSectors = m_Run.bytes.size() / m_nSectorSize;
        const bool held = from >= m_Run.first && end - m_Run.first <= runSectors;
        const bool readable = held && (m_Run.unread == nullptr || m_Run.unread->empty() ||
                                       std::none_of(m_Run.unread->begin() + static_cast<std::ptrdiff_t>(from - m_Run.first),
                                                    m_Run.unread->begin() + static_cast<std::ptrdiff_t>(end - m_Run.first),
                                                    [](bool unread) { return unread; }));
        if (!readable) {
            m_Pending->notes.reset();
            return;
        }
        const uint64_t bytes = BytesBetween(from, end);
        notes.Pass(m_Run.bytes.subspan((from - m_Run.first) * m_nSectorSize, static_cast<size_t>(bytes)));
    }

    uint64_t BytesOf(uint64_t sectors) const {
        return sectors <= UINT64_MAX / m_nSectorSize ? sectors * m_nSectorSize : UINT64_MAX;
    }
    // The bytes from sector `first` to sector `end` that the medium holds: an image whose size is not whole
    // sectors ends within its last sector, and nothing past its last byte belongs to a file.
    uint64_t BytesBetween(uint64_t first, uint64_t end) const {
        const uint64_t bytes = BytesOf(end - first);
        if (!m_oMediumBytes) return bytes;
        const uint64_t from = BytesOf(first);
        return from >= *m_oMediumBytes ? 0 : std::min(bytes, *m_oMediumBytes - from);
    }

    void Close(const Pending& candidate, uint64_t nextStart, bool atEnd) {
        const ValidatorRow* row = candidate.row;
        const uint64_t gapBytes = BytesBetween(candidate.startSector, nextStart);
        if (row == nullptr) {
            if (m_P.keepUnknownByGap) Accept(candidate, gapBytes, candidate.code);
            return;
        }
        switch (row->form) {
        case Form::Never:
            return;
        case Form::GapAtEnd:
            if (atEnd && m_P.keepUnknownByGap) Accept(candidate, gapBytes, row->typeText);
            return;
        case Form::Structure:
        case Form::Header:
            break;
        }
        ByteReader bytes(*m_pHeld, candidate.startSector, BytesBetween(candidate.startSector, m_uRangeEnd));
        const int checkFile = row->checkFileOf != nullptr ? row->checkFileOf(bytes) : row->checkFile;
        if (checkFile != kNoCheckFile)
            Report(report::kCheckFile, static_cast<uint32_t>(m_uRunning + 1), static_cast<uint64_t>(checkFile));
        carve::PassNotes* notes = candidate.notes && candidate.notes->Passed() == gapBytes ? candidate.notes.get() : nullptr;
        const Candidate measured{m_nSectorSize, gapBytes, candidate.headerSize, atEnd,
                                 m_P.prmScanBytes, notes, &m_Memory, BytesOf(candidate.startSector)};
        Measurement m = row->measure(bytes, measured);
        if (m.length == 0) return;
        Accept(candidate, m.length, m.typeText.empty() ? row->typeText : m.typeText);
        if (!m.ownRecords.empty()) m_Owned.push_back({candidate.startSector, m.length, std::move(m.ownRecords)});
    }

    // True when `sector` holds one of the own records (a later local header, a later member) of a file
    // accepted before, which the scan has not yet passed: that start is part of the file, not a new one.
    // Files the scan has passed are forgotten.
    bool IsOwnRecord(uint64_t sector) {
        std::erase_if(m_Owned, [&](const OwnedRecords& owned) {
            return sector - owned.startSector >= sectorsFor(owned.length, m_nSectorSize);
        });
        for (const OwnedRecords& owned : m_Owned) {
            const uint64_t offset = (sector - owned.startSector) * m_nSectorSize;
            if (std::binary_search(owned.records.begin(), owned.records.end(), offset)) return true;
        }
        return false;
    }

    void Accept(const Pending& candidate, uint64_t length, std::string_view typeText) {
        ++m_uRunning;
        CarvedFile file;
        file.name = m_P.namePrefix + std::to_string(m_uRunning) + "." + std::string(typeText);
        file.startSector = candidate.startSector;
        file.sectorCount = length / m_nSectorSize;
        file.byteCount = length;
        m_Carved.push_back(std::move(file));
        Report(report::kFileCount, static_cast<uint32_t>(m_uRunning), 0);
    }

    StopGate m_Device;
    const SignatureList& m_Signatures;
    const CarveParameters& m_P;
    std::vector<CarvedFile>& m_Carved;
    const SignatureIndex m_Index;
    const BuiltinIndex m_Builtins;
    const uint32_t m_nSectorSize;
    const std::optional<uint64_t> m_oMediumBytes;
    uint64_t m_uRangeEnd = 0;
    HeldRuns* m_pHeld = nullptr;   // the run loop's, while it runs
    struct {
        std::span<const uint8_t> bytes;   // the run read last (empty: none, or not read whole)
        uint64_t first = 0;
        const std::vector<bool>* unread = nullptr;
    } m_Run;
    uint64_t m_uRunning = 0;
    std::optional<Pending> m_Pending;
    struct OwnedRecords {
        uint64_t startSector = 0;
        uint64_t length = 0;
        std::vector<uint64_t> records;   // byte offsets from its start, increasing
    };
    std::vector<OwnedRecords> m_Owned;
    CarveMemory m_Memory;   // what the measures learnt of the medium, for the candidates after them
};

}  // namespace

int CarveSectors(SectorDevice& device, const SignatureList& signatures, const CarveParameters& parameters,
                 std::vector<CarvedFile>& carved) {
    return Carver(device, signatures, parameters, carved).Run();
}

}  // namespace kv::carve
