// One sector's match: the fuzzer's bytes are the sector and the sectors after it; the shipped signatures and
// the built-in tests of both orders are tried on it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "carve/carver.h"

namespace {

// Serves the sectors held from the input by their index; asking past them (there are at most four)
// fails with 23 instead of reading beyond the fuzzer's bytes.
struct Following : kv::carve::FollowingSectors {
    std::vector<std::vector<uint8_t>> sectors;
    int Read(unsigned ahead, std::span<const uint8_t>& out) override {
        if (ahead >= sectors.size()) return 23;
        out = sectors[ahead];
        return 0;
    }
};

// Builds one signature row: its type code, the bytes to find and the offset in the sector where
// they must stand, as MOV's "ftyp" at 4.
kv::carve::SignatureRecord record(const char* code, std::vector<uint8_t> bytes, int16_t offset = 0) {
    kv::carve::SignatureRecord r;
    r.csTypeCode = code;
    r.pSignature = std::move(bytes);
    r.sSigOffset = offset;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the signatures and indexes are built once for all runs and each run pays only for
    // the matching.
    static const kv::carve::SignatureList signatures = {
        record("JPEG", {0xFF, 0xD8, 0xFF}), record("BMP", {'B', 'M'}),       record("AVI", {'R', 'I', 'F', 'F'}),
        record("EXE", {'M', 'Z'}),          record("GIF", {'G', 'I', 'F', '8'}), record("TIFF", {'I', 'I', 0x2A, 0}),
        record("TIFF", {'M', 'M', 0, 0x2A}), record("MOV", {'f', 't', 'y', 'p'}, 4)};
    static const kv::carve::SignatureIndex index(signatures);
    static const kv::carve::BuiltinIndex drive(kv::carve::BuiltinOrder::Drive);
    static const kv::carve::BuiltinIndex disk(kv::carve::BuiltinOrder::PhysicalDisk);
    static const kv::carve::BuiltinIndex ntfs(kv::carve::BuiltinOrder::Ntfs);
    Following following;
    // Cuts the input into at most four 512-byte sectors, the last padded with zeros: 700 bytes
    // give one full sector and one of 188 bytes plus 324 zeros.
    for (size_t at = 0; at < size && following.sectors.size() < 4; at += 512) {
        std::vector<uint8_t> sector(512, 0);
        std::memcpy(sector.data(), data + at, std::min<size_t>(512, size - at));
        following.sectors.push_back(std::move(sector));
    }
    // An empty input has no sector to match.
    if (following.sectors.empty()) return 0;
    const std::vector<uint8_t> sector = following.sectors[0];
    kv::carve::MatchSector(sector, signatures, index, drive, following);
    kv::carve::MatchSector(sector, signatures, index, disk, following);
    kv::carve::MatchSector(sector, signatures, index, ntfs, following, kv::carve::RowSet::Ntfs);
    // A sector shorter than the window is matched without reading past it.
    kv::carve::MatchSector(std::span<const uint8_t>(sector).first(std::min<size_t>(size, 512)), signatures, index,
                           drive, following);
    return 0;
}
