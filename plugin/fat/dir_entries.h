// What every walk of FAT folders shares: the entry being examined with the long name gathered in front of
// it, the folder being walked, and the kept form of an entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fat/fat_format.h"
#include "kelvane/records.h"

namespace kv::fat {

// The directory entry being examined, as loaded from the medium, and the long name its long-name entries
// spelled so far (the entries lie in front of the short entry, last part first).
class EntryReader {
public:
    // Long-name entries one name may have (20 x 13 = 260 characters); more is not a name.
    static constexpr int kMaxLongNameEntries = 20;

    void Load(std::span<const uint8_t> raw) { m_Entry = parseDirEntry(raw); }
    const DirEntry& Entry() const { return m_Entry; }

    // Puts one long-name entry's characters in front of the pending long name.
    void AppendLongNamePart(std::span<const uint8_t> raw);
    void ClearLongName();
    const std::u16string& LongName() const { return m_wszLongName; }
    std::string LongNameUtf8() const;
    // Long-name entries gathered for the pending name; 0 once it overflowed.
    int LongNameEntries() const { return m_bLongNameOverflow ? 0 : m_nLongNameEntries; }

private:
    DirEntry m_Entry;
    std::u16string m_wszLongName;     // pending long name, lossless
    int m_nLongNameEntries = 0;       // entries gathered for it
    bool m_bLongNameOverflow = false; // more entries than a name may have: the name is dropped
};

// The folder a walk is in.
struct FolderContext {
    uint64_t firstCluster = 0;       // 0: the fixed root region of FAT12/16
    std::string path;                // "E\DCIM\"
    std::u16string pathUtf16;
    std::string bitString;           // "1" at the root
    int depth = 0;
    bool isRoot() const { return bitString == "1"; }
};

enum class EntryStep { Next, EndOfDirectory };

// The kept form of the entry `reader` holds, found at `sector`/`offset` in `folder`, with the size the
// volume backs (CFATFileSystem::EntrySize) in place of the entry's own.
FoundEntry keptEntry(const EntryReader& reader, uint32_t sizeBytes, const FolderContext& folder, uint64_t sector,
                     uint32_t offset);

// True when a subfolder's first cluster starts with "." and ".."; a cluster that does not was overwritten.
bool startsWithDotEntries(std::span<const uint8_t> bytes);

// `text` without its trailing blanks.
std::string trimRight(std::string text);
std::u16string trimRight(std::u16string text);

}  // namespace kv::fat
