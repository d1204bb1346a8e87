// Fuzzes the quick scan's recogniser over one chunk of a volume: every record position is tested and each
// FILE record read through the parser at the size it states. Slots whose first input byte is odd get a
// valid update sequence (and the signature, a size of 1024 bytes, and a header whose attributes begin right
// after it), so the attribute walk, the runs and the names are reached from small inputs too; other slots
// state what their bytes say, so records of other sizes and records that run past the chunk are met.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ntfs/ntfs_quick.h"
#include "plugin/ntfs/ntfs_builder.h"

namespace {

using namespace kv::ntfs;

constexpr size_t kRecordBytes = 1024;
constexpr size_t kMaxChunk = 64u << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const BootSector boot = *parseBootSector(test::bootSector());
    // Whole records: a short input is one record, padded with zeros.
    const size_t used = std::min(size, kMaxChunk);
    std::vector<uint8_t> chunk(std::max<size_t>(kRecordBytes, (used + kRecordBytes - 1) / kRecordBytes * kRecordBytes));
    std::memcpy(chunk.data(), data, used);
    for (size_t at = 0; at + kRecordBytes <= chunk.size(); at += kRecordBytes) {
        if ((chunk[at] & 1) == 0) continue;
        std::vector<uint8_t> record(chunk.begin() + static_cast<ptrdiff_t>(at),
                                    chunk.begin() + static_cast<ptrdiff_t>(at + kRecordBytes));
        std::memcpy(record.data(), "FILE", 4);
        test::put(record, 20, 0x38, 2);            // first attribute
        test::put(record, 24, kRecordBytes, 4);    // bytes in use
        test::put(record, 28, kRecordBytes, 4);    // bytes allocated
        test::protectRecord(record, 0x0101);
        std::copy(record.begin(), record.end(), chunk.begin() + static_cast<ptrdiff_t>(at));
    }
    // Clusters of a record and more, and clusters of half a record (records begin at any cluster start).
    for (const uint32_t step : {1024u, 512u}) {
        std::vector<QuickFile> files;
        size_t untested = 0;
        recogniseQuickRecords(chunk, step, boot, files, untested);
        if (untested > chunk.size()) __builtin_trap();
        for (const QuickFile& f : files) {
            const auto stated = statedRecordBytes(std::span(chunk).subspan(f.recordOffset));
            if (f.recordOffset % step != 0 || !stated || f.recordOffset + *stated > chunk.size()) __builtin_trap();
            if (f.data.dataSize == 0 || quickFolderName(f.parentRecord).empty()) __builtin_trap();
        }
    }
    return 0;
}
