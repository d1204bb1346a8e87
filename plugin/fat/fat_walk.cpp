// The deleted-file walk: every directory from the root, keeping deleted entries, entries below a deleted
// folder and entries whose first cluster is free.
#include "fat/fat_walk.h"

#include <algorithm>

#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/text.h"

namespace kv::fat {

void CFATFileSystem::ResetScanState() {
    m_Findings.entries.clear();
    m_Findings.fileCount = 0;
    m_bScanPaused.store(0);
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
        ReportEvent(report::kProgress, report::kDirTable);
        if (m_bBootParsed && m_SectorBuffer) {
            FolderContext root;
            root.firstCluster = m_Variant.rootIsClusterChain ? m_Layout.rootCluster : 0;
            root.path = RootPathText();
            root.pathUtf16 = RootPathUtf16();
            root.bitString = "1";
            // A root cluster outside the volume is a root that cannot be read, not an empty one.
            const bool rootLost = m_Variant.rootIsClusterChain && !m_Layout.isValidCluster(root.firstCluster);
            m_wBytesPerSector = static_cast<uint16_t>(m_Layout.bytesPerSector);
            result = rootLost ? kReadError : FatWalk(*this, m_Findings).Run(root);
        }
    }
    if (platform::deviceGone(result) && m_cDriveLetter != 0 && !platform::isDrivePresent(m_cDriveLetter)) {
        ReportEvent(report::kDisconnected);
        return result;
    }
    BuildScanResults();
    return result;
}

FatWalk::FatWalk(CFATFileSystem& volume, ScanFindings& findings)
    : m_Volume(volume), m_Layout(volume.Layout()), m_Variant(volume.Variant()), m_Findings(findings) {}

int FatWalk::Run(const FolderContext& root) {
    int result = ScanDirectory(root);
    // Folders that could not be read were passed over; the scan still says it met a read error.
    if (result == 0 && m_nUnreadDirectories != 0) result = kReadError;
    return result;
}

int FatWalk::DirectoryReadFailed(const FolderContext& dir, int result) {
    // A medium that went away ends the walk. A bad sector, or a cluster beyond the end of a cut image,
    // costs that folder only: the walk goes on and the scan answers 3 at its end. The root has nothing
    // to go on to.
    if (platform::deviceGone(result)) return result;
    if (dir.isRoot()) return kReadError;
    ++m_nUnreadDirectories;
    m_Reader.ClearLongName();
    return 0;
}

int FatWalk::ScanDirectory(const FolderContext& dir) {
    m_Reader.ClearLongName();
    const bool fixedRoot = dir.firstCluster == 0 && !m_Variant.rootIsClusterChain;
    // FAT12 tells where the folder begins as well.
    const uint64_t firstSector = !m_Variant.folderReportSector ? 0
                                 : fixedRoot                   ? m_Layout.firstRootDirSector
                                                               : m_Volume.ClusterToSector(dir.firstCluster);
    m_Volume.ReportEvent(report::kProgress, report::kFolder, dir.path, 0, firstSector);
    CDiskSource& source = m_Volume.SectorBuffer().Source();
    EntryStep step = EntryStep::Next;

    if (fixedRoot) {
        // The fixed root region of FAT12/16: one read, at most 65,535 entries.
        std::vector<uint8_t> bytes(m_Layout.rootDirSectors * m_Layout.bytesPerSector);
        m_Volume.WaitWhilePaused();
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
        m_Volume.WaitWhilePaused();
        if (m_Volume.CancelRequested()) {
            m_Reader.ClearLongName();
            return kCancelled;
        }
        const uint64_t sector = m_Volume.ClusterToSector(cluster);
        if (const int result = source.ReadRun(sector, bytes); result != 0) return DirectoryReadFailed(dir, result);
        if (const int result = ScanDirectoryBytes(dir, bytes, sector, firstCluster && !dir.isRoot(), step); result != 0)
            return result;
        if (step == EntryStep::EndOfDirectory) return 0;
        firstCluster = false;
        uint32_t next = 0;
        if (const int result = m_Volume.ReadFatEntry(cluster, &next); result != 0) return DirectoryReadFailed(dir, result);
        if (next == 0 || next >= m_Variant.badCluster) return 0;
        cluster = next;
    }
    return 0;
}

int FatWalk::ScanDirectoryBytes(const FolderContext& dir, std::span<const uint8_t> bytes, uint64_t firstSector,
                                bool firstOfSubdirectory, EntryStep& step) {
    step = EntryStep::Next;
    const uint32_t bytesPerSector = m_Layout.bytesPerSector;
    // A folder whose cluster does not start with "." and ".." was overwritten: it is not walked.
    if (firstOfSubdirectory && !startsWithDotEntries(bytes)) {
        step = EntryStep::EndOfDirectory;
        return 0;
    }
    for (size_t position = 0; position + kDirEntrySize <= bytes.size(); position += kDirEntrySize) {
        if (m_Volume.CancelRequested()) {
            m_Reader.ClearLongName();
            return kCancelled;
        }
        const std::span<const uint8_t> raw = bytes.subspan(position, kDirEntrySize);
        if (raw[0] == 0) {
            m_Reader.ClearLongName();
            if (dir.isRoot()) m_Volume.ReportStepUp(0);
            step = EntryStep::EndOfDirectory;
            return 0;
        }
        m_Reader.Load(raw);
        const DirEntry& entry = m_Reader.Entry();
        if (!isLongNameEntry(entry) && m_Reader.LongNameEntries() > 0) {
            // Long-name entries left by another file (an orphan sequence, entries out of order, damage)
            // would put a wrong name on this one: it keeps its short name then. Those that lie in an
            // earlier cluster are not held here and go unchecked.
            const size_t gathered = static_cast<size_t>(m_Reader.LongNameEntries());
            const size_t held = std::min<size_t>(gathered, position / kDirEntrySize);
            if (!longNameBelongs(bytes.subspan(position - held * kDirEntrySize, held * kDirEntrySize), gathered, raw))
                m_Reader.ClearLongName();
        }
        const uint64_t sector = firstSector + position / bytesPerSector;
        const uint32_t offset = static_cast<uint32_t>(position % bytesPerSector);
        const bool volumeLabel = isVolumeLabelAttribute(entry.attr);
        if (!isLongNameEntry(entry) && (raw[0] == ' ' || volumeLabel)) {
            // No short name starts with a blank: this is garbage, and would be a file without a name. A
            // volume label (an old one is left deleted when the label changes) is no file either.
            m_Reader.ClearLongName();
        } else if (isFolder(entry)) {
            if (const int result = ExamineFolderEntry(dir, sector, offset); result != 0) return result;
        } else if (isLongNameEntry(entry)) {
            m_Reader.AppendLongNamePart(raw);
        } else {
            const bool keep = isDeleted(entry) ||
                              (!m_Variant.keepsOwnMarkOnly && (dir.bitString.back() == '0' ||
                                                               FirstClusterIsFree(firstCluster(entry, m_Variant))));
            if (keep && m_Volume.AccessMode() == kAccessPhysical) {
                // A partition of a disk hands each file to the engine as it is met, as it does folders.
                m_Volume.ReportFoundFile(m_Reader, dir.path, dir.pathUtf16, dir.bitString, sector, offset);
            } else if (keep) {
                // A drive and an image file keep the same entries: an image is scanned to get them back.
                KeepCurrentEntry(dir, sector, offset);
                ++m_Findings.fileCount;
                m_Volume.ReportEvent(report::kFileCount, "", {}, static_cast<uint32_t>(m_Findings.fileCount));
            }
            m_Reader.ClearLongName();
        }
        if (dir.isRoot()) m_Volume.ReportStepUp(1);
    }
    return 0;
}

int FatWalk::ExamineFolderEntry(const FolderContext& dir, uint64_t sector, uint32_t offset) {
    const DirEntry& entry = m_Reader.Entry();
    if (isDotName(entry.name, 1) || isDotName(entry.name, 2)) {
        m_Reader.ClearLongName();
        return 0;
    }
    // A long name of blanks only would leave the folder without a name: its short name stands then.
    if (trimRight(m_Reader.LongName()).empty()) m_Reader.ClearLongName();
    const bool hasLongName = !m_Reader.LongName().empty();
    std::string name;
    std::u16string nameUtf16;
    if (hasLongName) {
        name = trimRight(m_Reader.LongNameUtf8());
        nameUtf16 = trimRight(m_Reader.LongName());
    } else {
        name = shortDisplayName(entry.name, entry.ntRes);  // a deleted name already shows '~'
        nameUtf16 = platform::utf8ToUtf16(name);
    }
    if (m_Variant.skipsSystemFolders && dir.isRoot() && hasLongName &&
        (name == "Recycled" || name == "System Volume Information")) {
        m_Reader.ClearLongName();
        return 0;
    }
    const uint64_t cluster = firstCluster(entry, m_Variant);
    const bool deleted = isDeleted(entry);
    const bool belowDeleted = deleted || dir.bitString.back() == '0';
    const bool keep = m_Variant.keepsOwnMarkOnly ? deleted : belowDeleted || FirstClusterIsFree(cluster);
    const bool physical = m_Volume.AccessMode() == kAccessPhysical;
    if (keep && !physical) KeepCurrentEntry(dir, sector, offset);
    if (physical) m_Volume.ReportFoundFile(m_Reader, dir.path, dir.pathUtf16, dir.bitString, sector, offset);
    m_Reader.ClearLongName();

    if (!shortNameMayBeFolder(entry.name.data()) || !m_Layout.isValidCluster(cluster) ||
        m_VisitedDirClusters.count(cluster) != 0 || dir.depth + 1 > CFATFileSystem::kMaxFolderDepth)
        return m_Volume.CancelRequested() ? kCancelled : 0;

    FolderContext child;
    child.firstCluster = cluster;
    child.path = dir.path + name + "\\";
    child.pathUtf16 = dir.pathUtf16 + nameUtf16 + u"\\";
    child.bitString = dir.bitString + (belowDeleted ? "0" : "1");
    child.depth = dir.depth + 1;
    if (const int result = ScanDirectory(child); result != 0) {
        m_Reader.ClearLongName();
        return result;
    }
    m_Reader.ClearLongName();
    return m_Volume.CancelRequested() ? kCancelled : 0;
}

bool FatWalk::FirstClusterIsFree(uint64_t cluster) {
    // Only a cluster of the volume can be free; a failed lookup counts as allocated.
    if (!m_Layout.isValidCluster(cluster)) return false;
    uint32_t value = 0;
    if (m_Volume.ReadFatEntry(cluster, &value) != 0) return false;
    return value == 0;
}

void FatWalk::KeepCurrentEntry(const FolderContext& dir, uint64_t sector, uint32_t offset) {
    m_Findings.entries.push_back(keptEntry(m_Reader, m_Volume.EntrySize(m_Reader.Entry()), dir, sector, offset));
}

}  // namespace kv::fat
