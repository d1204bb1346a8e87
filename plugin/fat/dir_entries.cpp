// The entry reader and the kept form of an entry, shared by the deleted-file walk, the quick scan and the
// lookup by path.
#include "fat/dir_entries.h"

#include <algorithm>

#include "platform/text.h"

namespace kv::fat {

void EntryReader::ClearLongName() {
    m_wszLongName.clear();
    m_nLongNameEntries = 0;
    m_bLongNameOverflow = false;
}

void EntryReader::AppendLongNamePart(std::span<const uint8_t> raw) {
    if (m_bLongNameOverflow) return;
    if (++m_nLongNameEntries > kMaxLongNameEntries) {
        // Longer than any name can be: the entries are damaged, and the short name stands alone.
        m_wszLongName.clear();
        m_bLongNameOverflow = true;
        return;
    }
    m_wszLongName.insert(0, longNamePart(raw));
}

std::string EntryReader::LongNameUtf8() const { return platform::utf16ToUtf8(m_wszLongName); }

FoundEntry keptEntry(const EntryReader& reader, uint32_t sizeBytes, const FolderContext& folder, uint64_t sector,
                     uint32_t offset) {
    const DirEntry& e = reader.Entry();
    FoundEntry entry;
    entry.csFolder = folder.path;
    entry.pwszFolder = folder.pathUtf16;
    entry.csBitString = folder.bitString;
    entry.uliDirSector = sector;
    entry.ulEntryOffset = offset;
    entry.wClusterHigh = e.fstClusHi;
    entry.wClusterLow = e.fstClusLo;
    entry.bAttr = e.attr;
    entry.bNtCase = e.ntRes;
    entry.wCrtTime = e.crtTime;
    entry.wWrtTime = e.wrtTime;
    entry.wWrtDate = e.wrtDate;
    entry.wCrtDate = e.crtDate;
    std::copy(e.name.begin(), e.name.end(), entry.szShortName.begin());
    entry.szShortName[11] = 0;
    entry.ulFileSize = sizeBytes;
    entry.csLongName = reader.LongNameUtf8();
    return entry;
}

bool startsWithDotEntries(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 * kDirEntrySize && bytes[0] != 0 &&
           isDotName(parseDirEntry(bytes.subspan(0, kDirEntrySize)).name, 1) &&
           isDotName(parseDirEntry(bytes.subspan(kDirEntrySize, kDirEntrySize)).name, 2);
}

std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::u16string trimRight(std::u16string text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

}  // namespace kv::fat
