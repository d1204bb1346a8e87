// The deleted-file walk: every directory from the root, keeping deleted entries, entries below a deleted
// folder and entries whose first cluster is free.
#include <algorithm>

#include "fat/fat_filesystem.h"
#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/text.h"

namespace kv::fat {

namespace {
std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
std::u16string trimRight(std::u16string text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}
}  // namespace

void CFATFileSystem::ResetScanState() {
    m_KeptEntries.clear();
    m_nKeptFileCount = 0;
    m_VisitedDirClusters.clear();
    m_nUnreadDirectories = 0;
    m_bScanPaused.store(0);
    ClearLongName();
}

std::string CFATFileSystem::RootPathText() const {
    if (m_nAccessMode == kAccessDrive && m_cDriveLetter != 0) return std::string(1, m_cDriveLetter) + "\\";
    const size_t slash = m_csImagePath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? m_csImagePath : m_csImagePath.substr(slash + 1);
    return name + "\\";
}

std::u16string CFATFileSystem::RootPathUtf16() const {
    std::u16string root;
    if (m_cDriveLetter != 0) root.push_back(static_cast<char16_t>(static_cast<unsigned char>(m_cDriveLetter)));
    root.push_back(u'\\');
    return root;
}

int CFATFileSystem::ScanDrive() {
    ResetScanState();
    int result = kReadError;
    {
        CancelScope cancel(*this);
        if (m_pfnReport) ReportEvent(report::kProgress, report::kDirTable);
        if (m_bBootParsed && m_SectorBuffer) {
            DirectoryContext root;
            root.firstCluster = m_Variant.rootIsClusterChain ? m_Layout.rootCluster : 0;
            root.path = RootPathText();
            root.pathUtf16 = RootPathUtf16();
            root.bitString = "1";
            // A root cluster outside the volume is a root that cannot be read, not an empty one.
            const bool rootLost = m_Variant.rootIsClusterChain && !m_Layout.isValidCluster(root.firstCluster);
            result = rootLost ? kReadError : ScanDirectory(root);
            // Folders that could not be read were passed over; the scan still says it met a read error.
            if (result == 0 && m_nUnreadDirectories != 0) result = kReadError;
        }
    }
    if (platform::deviceGone(result) && m_cDriveLetter != 0 && !platform::isDrivePresent(m_cDriveLetter)) {
        if (m_pfnReport) ReportEvent(report::kDisconnected);
        return result;
    }
    BuildScanResults();
    return result;
}

int CFATFileSystem::DirectoryReadFailed(const DirectoryContext& dir, int result) {
    // A medium that went away ends the walk. A bad sector, or a cluster beyond the end of a cut image,
    // costs that folder only: the walk goes on and the scan answers 3 at its end. The root has nothing
    // to go on to.
    if (platform::deviceGone(result)) return result;
    if (dir.isRoot()) return kReadError;
    ++m_nUnreadDirectories;
    ClearLongName();
    return 0;
}

int CFATFileSystem::ScanDirectory(const DirectoryContext& dir) {
    ClearLongName();
    if (m_pfnReport) ReportEvent(report::kProgress, report::kFolder, dir.path);
    m_wBytesPerSector = static_cast<uint16_t>(m_Layout.bytesPerSector);
    CDiskSource& source = m_SectorBuffer->Source();
    EntryStep step = EntryStep::Next;

    if (dir.firstCluster == 0 && !m_Variant.rootIsClusterChain) {
        // The fixed root region of FAT12/16: one read, at most 65,535 entries.
        std::vector<uint8_t> bytes(m_Layout.rootDirSectors * m_Layout.bytesPerSector);
        WaitWhilePaused();
        if (const int result = source.ReadRun(m_Layout.firstRootDirSector, bytes); result != 0)
            return DirectoryReadFailed(dir, result);
        return ScanDirectoryBytes(dir, bytes, m_Layout.firstRootDirSector, false, step);
    }

    // Each cluster of the directory is read once, whole, into a private copy: the FAT lookups made while
    // its entries are examined go through the caches and must not disturb it.
    std::vector<uint8_t> bytes(m_Layout.bytesPerCluster());
    uint64_t cluster = dir.firstCluster;
    bool firstCluster = true;
    for (uint64_t steps = 0; steps <= m_Layout.clusterCount + 1; ++steps) {
        // A link out of the volume, or back into a directory cluster already read, ends the directory.
        if (!m_Layout.isValidCluster(cluster) || !m_VisitedDirClusters.insert(cluster).second) return 0;
        WaitWhilePaused();
        if (CancelRequested()) {
            ClearLongName();
            return kCancelled;
        }
        const uint64_t sector = ClusterToSector(cluster);
        if (const int result = source.ReadRun(sector, bytes); result != 0) return DirectoryReadFailed(dir, result);
        if (const int result = ScanDirectoryBytes(dir, bytes, sector, firstCluster && !dir.isRoot(), step); result != 0)
            return result;
        if (step == EntryStep::EndOfDirectory) return 0;
        firstCluster = false;
        uint32_t next = 0;
        if (const int result = ReadFatEntry(cluster, &next); result != 0) return DirectoryReadFailed(dir, result);
        if (next == 0 || next >= m_Variant.badCluster) return 0;
        cluster = next;
    }
    return 0;
}

int CFATFileSystem::ScanDirectoryBytes(const DirectoryContext& dir, std::span<const uint8_t> bytes,
                                       uint64_t firstSector, bool firstOfSubdirectory, EntryStep& step) {
    step = EntryStep::Next;
    const uint32_t bytesPerSector = m_Layout.bytesPerSector;
    if (firstOfSubdirectory) {
        // A folder whose cluster does not start with "." and ".." was overwritten: it is not walked.
        if (bytes.size() < 2 * kDirEntrySize || bytes[0] == 0 ||
            !isDotName(parseDirEntry(bytes.subspan(0, kDirEntrySize)).name, 1) ||
            !isDotName(parseDirEntry(bytes.subspan(kDirEntrySize, kDirEntrySize)).name, 2)) {
            step = EntryStep::EndOfDirectory;
            return 0;
        }
    }
    for (size_t position = 0; position + kDirEntrySize <= bytes.size(); position += kDirEntrySize) {
        if (CancelRequested()) {
            ClearLongName();
            return kCancelled;
        }
        const std::span<const uint8_t> raw = bytes.subspan(position, kDirEntrySize);
        if (raw[0] == 0) {
            ClearLongName();
            if (dir.isRoot()) ReportFoundFile(report::kStepUp, {}, report::kStepUp, 0, 0);
            step = EntryStep::EndOfDirectory;
            return 0;
        }
        LoadDirEntry(raw);
        if (!isLongNameEntry(m_CurEntry) && m_nLongNameEntries > 0 && !m_bLongNameOverflow) {
            // Long-name entries left by another file (an orphan sequence, entries out of order, damage)
            // would put a wrong name on this one: it keeps its short name then. Those that lie in an
            // earlier cluster are not held here and go unchecked.
            const size_t held = std::min<size_t>(static_cast<size_t>(m_nLongNameEntries), position / kDirEntrySize);
            if (!longNameBelongs(bytes.subspan(position - held * kDirEntrySize, held * kDirEntrySize),
                                 static_cast<size_t>(m_nLongNameEntries), raw))
                ClearLongName();
        }
        const uint64_t sector = firstSector + position / bytesPerSector;
        const uint32_t offset = static_cast<uint32_t>(position % bytesPerSector);
        const bool volumeLabel = (m_CurEntry.attr & (kAttrVolumeId | kAttrDirectory)) == kAttrVolumeId;
        if (!isLongNameEntry(m_CurEntry) && (raw[0] == ' ' || volumeLabel)) {
            // No short name starts with a blank: this is garbage, and would be a file without a name. A
            // volume label (an old one is left deleted when the label changes) is no file either.
            ClearLongName();
        } else if (isFolder(m_CurEntry)) {
            if (const int result = ExamineFolderEntry(dir, sector, offset); result != 0) return result;
        } else if (isLongNameEntry(m_CurEntry)) {
            AppendLongNamePart(raw);
        } else {
            const bool keep = isDeleted(m_CurEntry) ||
                              (!m_Variant.keepsOwnMarkOnly && (dir.bitString.back() == '0' ||
                                                               FirstClusterIsFree(firstCluster(m_CurEntry, m_Variant))));
            if (keep && m_nAccessMode == kAccessPhysical) {
                // A partition of a disk hands each file to the engine as it is met, as it does folders.
                ReportFoundFile(dir.path, dir.pathUtf16, dir.bitString, sector, offset);
            } else if (keep) {
                // A drive and an image file keep the same entries: an image is scanned to get them back.
                KeepCurrentEntry(dir, sector, offset);
                ++m_nKeptFileCount;
                ReportFoundFile(report::kFileCount, {}, {}, 0, static_cast<uint32_t>(m_nKeptFileCount));
            }
            ClearLongName();
        }
        if (dir.isRoot()) ReportFoundFile(report::kStepUp, {}, report::kStepUp, 0, 1);
    }
    return 0;
}

int CFATFileSystem::ExamineFolderEntry(const DirectoryContext& dir, uint64_t sector, uint32_t offset) {
    if (isDotName(m_CurEntry.name, 1) || isDotName(m_CurEntry.name, 2)) {
        ClearLongName();
        return 0;
    }
    // A long name of blanks only would leave the folder without a name: its short name stands then.
    if (trimRight(m_wszLongName).empty()) ClearLongName();
    const bool hasLongName = !m_wszLongName.empty();
    std::string name;
    std::u16string nameUtf16;
    if (hasLongName) {
        name = trimRight(LongNameUtf8());
        nameUtf16 = trimRight(m_wszLongName);
    } else {
        name = shortDisplayName(m_CurEntry.name, true, m_CurEntry.ntRes);  // a deleted name already shows '~'
        nameUtf16 = platform::utf8ToUtf16(name);
    }
    if (m_Variant.skipsSystemFolders && dir.isRoot() && hasLongName &&
        (name == "Recycled" || name == "System Volume Information")) {
        ClearLongName();
        return 0;
    }
    const uint64_t cluster = firstCluster(m_CurEntry, m_Variant);
    const bool deleted = isDeleted(m_CurEntry);
    const bool belowDeleted = deleted || dir.bitString.back() == '0';
    const bool keep = m_Variant.keepsOwnMarkOnly ? deleted : belowDeleted || FirstClusterIsFree(cluster);
    if (keep && m_nAccessMode != kAccessPhysical)
        KeepCurrentEntry(dir, sector, offset);
    if (m_nAccessMode == kAccessPhysical) ReportFoundFile(dir.path, dir.pathUtf16, dir.bitString, sector, offset);
    ClearLongName();

    if (!shortNameMayBeFolder(m_CurEntry.name.data()) || !m_Layout.isValidCluster(cluster) || m_VisitedDirClusters.count(cluster) != 0 ||
        dir.depth + 1 > kMaxFolderDepth)
        return CancelRequested() ? kCancelled : 0;

    DirectoryContext child;
    child.firstCluster = cluster;
    child.path = dir.path + name + "\\";
    child.pathUtf16 = dir.pathUtf16 + nameUtf16 + u"\\";
    child.bitString = dir.bitString + (belowDeleted ? "0" : "1");
    child.depth = dir.depth + 1;
    if (const int result = ScanDirectory(child); result != 0) {
        ClearLongName();
        return result;
    }
    ClearLongName();
    return CancelRequested() ? kCancelled : 0;
}

bool CFATFileSystem::FirstClusterIsFree(uint64_t cluster) {
    // Only a cluster of the volume can be free; a failed lookup counts as allocated.
    if (!m_Layout.isValidCluster(cluster)) return false;
    uint32_t value = 0;
    if (ReadFatEntry(cluster, &value) != 0) return false;
    return value == 0;
}

void CFATFileSystem::KeepCurrentEntry(const DirectoryContext& dir, uint64_t sector, uint32_t offset) {
    FoundEntry entry;
    entry.csFolder = dir.path;
    entry.pwszFolder = dir.pathUtf16;
    entry.csBitString = dir.bitString;
    entry.uliDirSector = sector;
    entry.ulEntryOffset = offset;
    entry.wClusterHigh = m_CurEntry.fstClusHi;
    entry.wClusterLow = m_CurEntry.fstClusLo;
    entry.bAttr = m_CurEntry.attr;
    entry.bNtCase = m_CurEntry.ntRes;
    entry.wCrtTime = m_CurEntry.crtTime;
    entry.wWrtTime = m_CurEntry.wrtTime;
    entry.wWrtDate = m_CurEntry.wrtDate;
    entry.wCrtDate = m_CurEntry.crtDate;
    std::copy(m_CurEntry.name.begin(), m_CurEntry.name.end(), entry.szShortName.begin());
    entry.szShortName[11] = 0;
    entry.ulFileSize = m_CurEntry.fileSize;
    entry.csLongName = LongNameUtf8();
    m_KeptEntries.push_back(std::move(entry));
}

void CFATFileSystem::LoadDirEntry(std::span<const uint8_t> entry) {
    static_cast<DirEntry&>(m_CurEntry) = parseDirEntry(entry);
}

void CFATFileSystem::ClearLongName() {
    m_wszLongName.clear();
    m_nLongNameEntries = 0;
    m_bLongNameOverflow = false;
}

void CFATFileSystem::AppendLongNamePart(std::span<const uint8_t> entry) {
    if (m_bLongNameOverflow) return;
    if (++m_nLongNameEntries > kMaxLongNameEntries) {
        // Longer than any name can be: the entries are damaged, and the short name stands alone.
        m_wszLongName.clear();
        m_bLongNameOverflow = true;
        return;
    }
    m_wszLongName.insert(0, longNamePart(entry));
}

std::string CFATFileSystem::LongNameUtf8() const { return platform::utf16ToUtf8(m_wszLongName); }

}  // namespace kv::fat
