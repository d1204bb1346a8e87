// Fuzzes the FILE record parser: fix-ups, the attribute walk, run lists, attribute lists and names, on
// records of 1024 and 4096 bytes cut from the input.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "ntfs/ntfs_format.h"

// Cuts one FILE record from the input and runs each parser the record's attributes reach, aborting
// when a span or run breaks the bounds checked below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::ntfs;
    // Inputs over 1024 bytes take a 4096-byte record: 1025 bytes give 4096, the last 3071 zeros.
    const size_t recordBytes = size > 1024 ? 4096 : 1024;
    std::vector<uint8_t> record(recordBytes, 0);
    std::copy_n(data, std::min(size, recordBytes), record.begin());
    RecordHeader header;
    // Only a record whose fix-ups check out is walked.
    if (fixRecord(record, header) != RecordState::Good) return 0;
    std::vector<Attribute> attrs;
    walkAttributes(record, header, attrs);
    const auto* base = record.data();
    for (const Attribute& a : attrs) {
        // Every span the walk hands out lies inside the record's bytes in use.
        const auto inside = [&](std::span<const uint8_t> s) {
            // The bound is the bytes in use the header states, not the buffer's size.
            return s.empty() || (s.data() >= base && s.data() + s.size() <= base + header.bytesInUse);
        };
        if (!inside(a.value) || !inside(a.runList)) std::abort();
        if (a.nonResident) {
            std::vector<DataRun> runs;
            // A volume of 2^32 clusters, so every non-sparse run must end at or before cluster
            // 2^32.
            decodeRuns(a.runList, a.lowestVcn, 1ull << 32, runs);
            for (const DataRun& r : runs)
                if (!r.sparse && (r.lcn >= (1ull << 32) || r.clusterCount > (1ull << 32) - r.lcn)) std::abort();
        } else if (a.type == kAttrList) {
            std::vector<AttributeListEntry> entries;
            parseAttributeList(a.value, entries);
        } else if (a.type == kAttrFileName) {
            // A name that parses is never empty.
            if (const auto name = parseFileName(a.value); name && name->name.empty()) std::abort();
        }
    }
    FolderPaths paths("E");
    for (const Attribute& a : attrs)
        if (a.type == kAttrFileName)
            if (const auto name = parseFileName(a.value))
                paths.add({recordOf(name->parentReference) ^ 1, 1, true, name->parentReference, "x"});
    for (const Attribute& a : attrs)
        if (a.type == kAttrFileName)
            if (const auto name = parseFileName(a.value)) (void)paths.folderOf(name->parentReference);
    return 0;
}
