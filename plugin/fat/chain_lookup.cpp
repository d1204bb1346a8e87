// The lookup of a file by its path: the folders along the path are searched by name, without a scan, and
// the file's entry position and cluster chain are answered.
#include <unordered_set>

#include "fat/fat_filesystem.h"
#include "kelvane/fat_short_name.h"
#include "platform/device_gone.h"
#include "platform/text.h"

namespace kv::fat {

namespace {
// Simple case folding of the scripts FAT names are written in: Latin, Greek and Cyrillic.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c | 1);
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1)) return static_cast<char16_t>(c + 1);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

std::u16string folded(std::u16string text) {
    for (char16_t& c : text) c = foldCase(c);
    return text;
}

// The path's components; both separators are taken and empty components (doubled or edge separators)
// are dropped.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (const char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) components.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) components.push_back(std::move(current));
    return components;
}
}  // namespace

struct CFATFileSystem::PathMatch {
    std::u16string component;  // folded
    bool found = false;
    uint64_t sector = 0;
    uint32_t offset = 0;
    uint64_t cluster = 0;
};

int CFATFileSystem::GetClusterChain(int driveLetter, const std::string& path, uint64_t* entrySector,
                                    uint32_t* entryOffset, std::string* chainText) {
    if (const int result = InitialiseDrive(driveLetter, nullptr); result != 0) {
        DeInitialise();  // a medium that opened but holds no volume of ours is not left open
        return result;
    }
    *entrySector = 0;
    *entryOffset = 0;
    chainText->clear();
    int result = 0;
    try {
        result = FindFileByPath(path, entrySector, entryOffset, chainText);
    } catch (...) {
        result = kReadError;  // an allocation a hostile volume asked for failed
    }
    DeInitialise();
    return result;
}

int CFATFileSystem::FindFileByPath(const std::string& path, uint64_t* entrySector, uint32_t* entryOffset,
                                   std::string* chainText) {
    if (!m_bBootParsed || !m_SectorBuffer) return kReadError;
    const std::vector<std::string> components = splitPath(path);
    if (components.empty()) return 0;
    uint64_t directory = m_Variant.rootIsClusterChain ? m_Layout.rootCluster : 0;
    for (size_t index = 0; index < components.size(); ++index) {
        PathMatch match;
        match.component = folded(platform::utf8ToUtf16(components[index]));
        if (const int result = FindInDirectory(directory, match); result != 0) return result;
        if (!match.found) return 0;
        if (index + 1 == components.size()) {
            *entrySector = match.sector;
            *entryOffset = match.offset;
            chainText->clear();
            return ChainToText(match.cluster, chainText);
        }
        // The path goes on below this entry, whether or not it is marked as a folder.
        if (!m_Layout.isValidCluster(match.cluster)) return 0;
        directory = match.cluster;
    }
    return 0;
}

int CFATFileSystem::FindInDirectory(uint64_t directoryCluster, PathMatch& match) {
    EntryReader reader;
    CDiskSource& source = m_SectorBuffer->Source();
    const uint32_t bytesPerSector = m_Layout.bytesPerSector;
    // Compares the entries of one run of directory bytes; false when the directory ended in it.
    auto searchBytes = [&](std::span<const uint8_t> bytes, uint64_t firstSector) {
        for (size_t position = 0; position + kDirEntrySize <= bytes.size(); position += kDirEntrySize) {
            const std::span<const uint8_t> raw = bytes.subspan(position, kDirEntrySize);
            if (raw[0] == 0) return false;
            reader.Load(raw);
            const DirEntry& entry = reader.Entry();
            if (isLongNameEntry(entry)) {
                reader.AppendLongNamePart(raw);
                continue;
            }
            bool same = false;
            if (!reader.LongName().empty()) {
                // An entry with a long name is known by it alone.
                same = folded(reader.LongName()) == match.component;
            } else {
                // By the name the scans show it under ("README", never "README.").
                same = folded(platform::utf8ToUtf16(platform::cp437ToUtf8(shortNameText(entry.name.data())))) ==
                       match.component;
            }
            reader.ClearLongName();
            if (same) {
                match.found = true;
                match.sector = firstSector + position / bytesPerSector;
                match.offset = static_cast<uint32_t>(position % bytesPerSector);
                match.cluster = firstCluster(entry, m_Variant);
                return false;
            }
        }
        return true;
    };

    if (directoryCluster == 0 && !m_Variant.rootIsClusterChain) {
        // The fixed root region of FAT12/16: one read, at most 65,535 entries.
        std::vector<uint8_t> bytes(m_Layout.rootDirSectors * bytesPerSector);
        if (const int result = source.ReadRun(m_Layout.firstRootDirSector, bytes); result != 0) return result;
        searchBytes(bytes, m_Layout.firstRootDirSector);
        return 0;
    }

    // The folder's clusters, the root's too, follow the FAT chain; a chain that loops ends the folder.
    std::vector<uint8_t> bytes(m_Layout.bytesPerCluster());
    std::unordered_set<uint64_t> seen;
    uint64_t cluster = directoryCluster;
    while (m_Layout.isValidCluster(cluster) && seen.insert(cluster).second) {
        const uint64_t sector = ClusterToSector(cluster);
        if (const int result = source.ReadRun(sector, bytes); result != 0) return result;
        if (!searchBytes(bytes, sector)) break;
        uint32_t next = 0;
        if (const int result = ReadFatEntry(cluster, &next); result != 0) return platform::deviceGone(result) ? result : kReadError;
        if (next == 0 || next >= m_Variant.badCluster) break;
        cluster = next;
    }
    return 0;
}

}  // namespace kv::fat
