// The carving engine: walks a range of sectors run by run, recognises file starts by the signature
// database and the built-in tests, and measures each start by its row of ValidatorTable when the next start
// is found or the range ends. One engine serves a logical drive and a physical disk; what differs is in
// CarveParameters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "carve/builtin_signatures.h"
#include "carve/signature_db.h"
#include "carve/validator.h"
#include "carve/validator_table.h"
#include "kelvane/records.h"

namespace kv::carve {

struct CarveParameters {
    uint64_t firstSector = 0;          // the range, in the device's sectors; sector 0 may be a start
    uint64_t sectorCount = 0;
    std::string namePrefix;            // "E\" on a drive, "P2\" on a disk: carved names are prefix + "12.JPEG"
    bool keepUnknownByGap = true;      // a type code without a row is carved by the gap rule (drive) or dropped (disk)
    BuiltinOrder builtinOrder = BuiltinOrder::Drive;
    std::function<bool()> paused;      // the pause source: while it answers true no sector is read
    std::function<bool()> cancelled;   // the cancel event
    std::function<void(const SectorScanReport&)> report;  // steps, "CHECK_FILE", "No of Files"
    // Asked when a run cannot be read: a medium no longer there ends the scan with 2 whatever the read's
    // code was (a drive's image or device can fail its reads with other codes as it goes).
    std::function<bool()> mediumPresent;
    uint32_t runBytes = 4u << 20;      // bytes read per request
    RowSet rows = RowSet::Fat;         // the validator rows the starts are measured by
    uint64_t prmScanBytes = 2'200'000; // how far a PRM file's end is searched for
};

// Answers 0 when the range was carved to its end, 3 when it was but some sectors could not be read (they were
// passed over), 102 when cancelled, or the code of a read that found the medium gone (2, 1006, 55). The files
// accepted on the way are in `carved` whatever the answer.
int CarveSectors(SectorDevice& device, const SignatureList& signatures, const CarveParameters& parameters,
                 std::vector<CarvedFile>& carved);

// A plug-in's disk source as the engine's device: anything with SectorSize() and ReadRun(sector, out).
template <typename Source>
class SourceDevice : public SectorDevice {
public:
    explicit SourceDevice(Source& source) : m_Source(source) {}
    uint32_t SectorSize() const override { return m_Source.SectorSize(); }
    int Read(uint64_t sector, std::span<uint8_t> out) override { return m_Source.ReadRun(sector, out); }
    std::optional<uint64_t> MediumBytes() const override {
        if constexpr (requires { m_Source.MediumBytes(); }) return m_Source.MediumBytes();
        else return std::nullopt;
    }

private:
    Source& m_Source;
};

// The sectors of [first, first + count) that a medium of `mediumSectors` really holds (all of them when its
// size is unknown).
inline uint64_t SectorsThere(std::optional<uint64_t> mediumSectors, uint64_t first, uint64_t count) {
    if (!mediumSectors) return count;
    return first >= *mediumSectors ? 0 : std::min(count, *mediumSectors - first);
}

// True for the read errors that mean the medium went away, which end a scan; any other failed read only
// passes over what it could not read.
inline bool isMediumGone(int code) { return code == 2 || code == 1006 || code == 55; }

// The database signatures indexed for one scan: by the byte at each signature's offset, priorities kept.
class SignatureIndex {
public:
    explicit SignatureIndex(const SignatureList& signatures);
    // The indices of the records whose bytes stand in the sector, in priority (file) order.
    void Matches(std::span<const uint8_t> sector, std::vector<uint32_t>& out) const;

private:
    struct OffsetGroup {
        uint16_t offset = 0;
        std::array<std::vector<uint32_t>, 256> byFirst;
    };
    const SignatureList& m_Signatures;
    std::vector<OffsetGroup> m_Groups;
};

// What one sector's bytes start, by the database (every record, in order) and then the built-in tests.
struct SectorStart {
    std::string_view code;     // empty: no start
    uint64_t headerSize = 0;   // the size a header-rule type's header states
    int readError = 0;         // a following sector the built-in tests needed could not be read
};
SectorStart MatchSector(std::span<const uint8_t> sector, const SignatureList& signatures, const SignatureIndex& index,
                        const BuiltinIndex& builtins, FollowingSectors& following, RowSet rows = RowSet::Fat);

}  // namespace kv::carve
