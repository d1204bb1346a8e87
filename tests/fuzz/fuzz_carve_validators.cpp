// Every validator of ValidatorTable over the fuzzer's medium: the first byte chooses the row, the second the
// header size the engine would have taken and the gap to the next start (and, odd, a medium that ends within its
// last sector), the rest is the candidate from its first sector on. A measure never answers more than the medium holds (its fixed-length rows aside) and never
// reads outside it; the own records it names lie after its first byte and within its length, in increasing
// order (the engine looks them up by halves); a row that takes notes of the gap measures the same from them.
// The rows that use the carve's memory (ZIP and JAR), given one, measure the candidate and then one at every
// later sector, as the engine meets them, within the medium too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carve/validator_table.h"
#include "carve/validators/memory.h"
#include "carve/validators/validators.h"
#include "carve_medium.h"

using Medium = kv::fuzz::CarveMedium;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto table = kv::carve::ValidatorTable();
    const kv::carve::ValidatorRow& row = table[data[0] % table.size()];
    std::vector<uint8_t> bytes(data + 2, data + size);
    // An odd second byte makes the medium end within its last sector, as an image of any size does.
    const uint64_t held = bytes.size();
    bytes.resize((bytes.size() + 511) / 512 * 512);
    const uint64_t limit = (data[1] & 1) != 0 ? held : bytes.size();
    Medium medium(std::move(bytes));
    kv::carve::ByteReader reader(medium, 0, limit);
    kv::carve::Candidate candidate;
    candidate.gapBytes = data[1] == 0 ? limit : std::min<uint64_t>(limit, data[1] * 512u);
    candidate.headerSize = data[1] * 64u;
    if (row.headerSize != nullptr) {
        std::vector<uint8_t> first(512);
        first.resize(reader.Read(0, first));
        candidate.headerSize = row.headerSize(first);
    }
    const kv::carve::Measurement m = row.measure(reader, candidate);
    if (m.length > limit) std::abort();
    // A row that takes notes of the gap as the scan passes it measures the same from them.
    if (row.notes != nullptr) {
        std::vector<uint8_t> gap(candidate.gapBytes);
        kv::carve::ByteReader gapReader(medium, 0, limit);
        if (gapReader.Read(0, gap) != gap.size()) std::abort();
        const auto notes = row.notes();
        const size_t piece = data[1] % 61 + 1;
        for (size_t at = 0; at < gap.size(); at += piece)
            notes->Pass(std::span<const uint8_t>(gap).subspan(at, std::min(piece, gap.size() - at)));
        kv::carve::ByteReader notedReader(medium, 0, limit);
        kv::carve::Candidate noted = candidate;
        noted.notes = notes.get();
        if (row.measure(notedReader, noted).length != m.length) std::abort();
    }
    for (size_t i = 0; i < m.ownRecords.size(); ++i)
        if (m.ownRecords[i] == 0 || m.ownRecords[i] >= m.length || (i != 0 && m.ownRecords[i] <= m.ownRecords[i - 1]))
            std::abort();
    kv::carve::CarveMemory memory;
    for (uint64_t sector = 0; row.measure == kv::carve::CheckZip && sector * 512 < limit; ++sector) {
        kv::carve::ByteReader later(medium, sector, limit - sector * 512);
        kv::carve::Candidate at = candidate;
        at.gapBytes = std::min<uint64_t>(at.gapBytes, later.Limit());
        at.memory = &memory;
        at.mediumOffset = sector * 512;
        if (row.measure(later, at).length > later.Limit()) std::abort();
    }
    return 0;
}
