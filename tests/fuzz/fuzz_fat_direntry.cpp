// Fuzzes the directory-entry parsers: short entries, long-name parts, display names and the test whether a
// cluster holds folder entries.
#include <span>

#include "fat/fat_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::fat;
    const std::span<const uint8_t> bytes(data, size);
    for (size_t at = 0; at + kDirEntrySize <= size; at += kDirEntrySize) {
        const std::span<const uint8_t> raw = bytes.subspan(at, kDirEntrySize);
        const DirEntry entry = parseDirEntry(raw);
        (void)firstCluster(entry, kFat32Variant);
        (void)shortDisplayName(entry.name);
        (void)longNamePart(raw);
        (void)isDotName(entry.name, 1);
    }
    VolumeLayout layout;
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = 4;
    layout.clusterCount = 4000;
    (void)readsAsFolderEntries(bytes, layout, kFat12Variant);
    return 0;
}
