// KVHeaders.dat as the fuzzer writes it: the reader keeps only records whose signature lies inside the
// window and is not empty, and never reads past the bytes.
#include <cstdint>
#include <cstdlib>

#include "carve/carver.h"
#include "carve/signature_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = kv::carve::parseSignatureDatabase({data, size});
    for (const auto& record : parsed.records) {
        if (record.pSignature.empty() || record.sSigOffset < 0 ||
            record.sSigOffset + record.pSignature.size() > kv::carve::kSignatureWindow)
            std::abort();
    }
    // The index over what was read takes every record.
    const kv::carve::SignatureIndex index(parsed.records);
    std::vector<uint32_t> hits;
    const std::vector<uint8_t> sector(512, size > 0 ? data[0] : 0);
    index.Matches(sector, hits);
    return 0;
}
