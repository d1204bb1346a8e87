// The quick scan for lost folders: every cluster of the data area that begins with a "." entry is taken
// as a folder, named "Folder<n>", walked once with its sub-folders, and everything in it is kept.
#include "fat/quick_scan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/device_gone.h"
#include "platform/devices.h"
#include "platform/text.h"

namespace kv::fat {

namespace {
// Clusters read per block: few large reads keep a scan of a big card fast.
constexpr uint64_t kClustersPerBlock = 100;
// Entries one scan keeps at most. A card holds far fewer files; a volume of garbage "folders" could
// otherwise ask for more memory than there is. A full list ends the search as a stop does.
constexpr size_t kMaxKeptEntries = size_t{1} << 21;

uint32_t clampToU32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }
}  // namespace

bool startsWithDotEntry(std::span<const uint8_t> cluster) {
    return cluster.size() >= kDotEntryName.size() &&
           std::memcmp(cluster.data(), kDotEntryName.data(), kDotEntryName.size()) == 0;
}

void findDotClusters(std::span<const uint8_t> block, uint32_t bytesPerCluster, std::vector<uint64_t>& indexes) {
    if (bytesPerCluster == 0) return;
    const uint64_t clusters = block.size() / bytesPerCluster;
    for (uint64_t index = 0; index < clusters; ++index) {
        // Only the first byte is tested before the whole name: most clusters fail at once.
        const uint8_t* start = block.data() + index * bytesPerCluster;
        if (*start == '.' && startsWithDotEntry(std::span<const uint8_t>(start, bytesPerCluster))) indexes.push_back(index);
    }
}

LostFolderKind recogniseLostFolder(std::span<const uint8_t> c) {
    if (c.size() < 2 * 32) return LostFolderKind::None;
    static constexpr std::array<uint8_t, 11> kDotDot = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (std::memcmp(c.data(), kDotEntryName.data(), 11) == 0 && std::memcmp(c.data() + 32, kDotDot.data(), 11) == 0)
        return LostFolderKind::Folder;
    const bool named = c[0] != 0 && c[1] != 0;
    const bool highWordZero = c[20] == 0 && c[21] == 0;
    if (highWordZero && c[13] <= 199 && c[11] == 0x20) return LostFolderKind::Extra;
    const uint8_t attr = c[11];
    if (highWordZero && named && c[13] <= 199 && ((attr >= 0x01 && attr <= 0x03) || (attr >= 0x20 && attr <= 0x23)))
        return LostFolderKind::Extra;
    if (attr == kAttrLongName && named && c[52] == 0 && c[53] == 0 && c[32] != 0 && c[33] != 0 && c[45] <= 199 &&
        c[43] != kAttrLongName)
        return LostFolderKind::Extra;
    return LostFolderKind::None;
}

int CFATFileSystem::QuickScan(int driveLetter, QuickScanCallback report) {
    m_cDriveLetter = static_cast<char>(driveLetter & 0xFF);
    m_csImagePath.clear();
    m_nAccessMode = kAccessDrive;
    AttachSource(std::make_shared<CDiskSource>(m_cDriveLetter));
    if (m_SectorBuffer->Source().Open() != 0) return kReadError;
    if (const int result = ReadBootSector(); result != 0) {
        m_SectorBuffer->Source().Close();
        return result;
    }
    const int result = RunQuickScan(report);
    m_SectorBuffer->Source().Close();
    return result;
}

int CFATFileSystem::RunQuickScan(QuickScanCallback report) {
    // Everything of an earlier scan goes: the library stays loaded between scans, and a stop or a pause
    // left behind must not end or hold this one.
    m_pfnQuickScanReport = report;
    m_nQuickScanState.store(kRun);
    m_nAccessMode = kAccessDrive;
    m_Findings = ScanFindings{};
    if (!m_bBootParsed || !m_SectorBuffer || m_Layout.sectorsPerCluster == 0) return kReadError;
    return FatQuickScan(*this, m_Findings, report).Run();
}

FatQuickScan::FatQuickScan(CFATFileSystem& volume, ScanFindings& findings, QuickScanCallback report)
    : m_Volume(volume), m_Layout(volume.Layout()), m_Variant(volume.Variant()), m_Findings(findings),
      m_pfnReport(report) {}

void FatQuickScan::Report(const char* kind, const char* subKind, const std::string& path, uint32_t value) {
    if (!m_pfnReport) return;
    QuickScanReport report;
    report.kind = kind;
    report.subKind = subKind;
    report.path = path;
    report.value = value;
    m_pfnReport(report);
}

bool FatQuickScan::StopRequested() {
    // The state is set from the engine's thread by PauseQuickScan; a pause holds here until it changes.
    while (m_Volume.QuickScanState() == kPause) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_Volume.QuickScanState() == kStop;
}

bool FatQuickScan::MediumGone(int result) const {
    return platform::deviceGone(result) && !platform::isDrivePresent(m_Volume.DriveLetter());
}

int FatQuickScan::Run() {
    CSectorBuffer& buffer = m_Volume.SectorBuffer();
    // One bit per cluster number: a hostile volume cannot make the visited list grow beyond the volume.
    m_VisitedClusters.assign(m_Layout.clusterCount + 2, false);
    const uint64_t sectorsPerCluster = m_Layout.sectorsPerCluster;
    m_nRange = clampToU32(m_Layout.totalSectors / sectorsPerCluster);
    Report(report::kSetRange, "", {}, m_nRange);

    const uint64_t bytesPerCluster = m_Layout.bytesPerCluster();
    const uint64_t clustersPerBlock =
        std::clamp<uint64_t>(CSectorBuffer::kMaxBufferSize / bytesPerCluster, 1, kClustersPerBlock);
    uint64_t lastCluster = m_Layout.clusterCount + 1;
    // A medium shorter than its volume (an image cut short, or a boot sector that claims more than there
    // is) ends the search where the medium ends: a block past it could only fail, and a failed block is
    // tried again one cluster at a time, which on a large claimed volume is millions of failed reads. A
    // cluster the medium holds only in part could not be walked as a folder, so the search ends before it.
    if (const std::optional<uint64_t> mediumSectors = buffer.Source().MediumSectors()) {
        const uint64_t firstData = m_Volume.ClusterToSector(2);
        const uint64_t wholeClusters = *mediumSectors > firstData ? (*mediumSectors - firstData) / sectorsPerCluster : 0;
        if (wholeClusters < m_Layout.clusterCount) {
            lastCluster = wholeClusters + 1;
            // The clusters past the end were not searched: the scan delivers what it found and says so.
            m_bReadFailed = true;
        }
    }
    int result = 0;
    // Blocks run over the clusters of the volume only: the last one is cut where the clusters end, and
    // sectors past the last whole cluster are no cluster.
    for (uint64_t cluster = 2; cluster <= lastCluster;) {
        if (StopRequested()) break;
        const uint64_t count = std::min(clustersPerBlock, lastCluster - cluster + 1);
        bool stopped = false;
        result = ScanBlock(cluster, count, stopped);
        if (result != 0 || stopped) break;
        cluster += count;
        Report(report::kSetStep, "", {}, clampToU32(m_Volume.ClusterToSector(cluster) / sectorsPerCluster));
    }
    buffer.SetBufferSize(m_Layout.bytesPerSector);
    m_Reader.ClearLongName();
    if (result != 0) {
        Report(report::kDisconnected, "", {}, m_nRange);
        return result;
    }
    if (m_pfnReport) {
        QuickScanReport closing;
        closing.kind = m_Volume.FileSystemType() == kFsFat12   ? report::kQuickFat12
                       : m_Volume.FileSystemType() == kFsFat16 ? report::kQuickFat16
                                                               : report::kQuickFat32;
        closing.bytesPerSector = m_Layout.bytesPerSector;
        closing.startCluster = m_Layout.bytesPerSector;  // the slot that carried it in the record's older form
        closing.fatEntries = &m_Findings.entries;
        m_pfnReport(closing);
    }
    // What could not be read was passed over; the scan delivered the rest and says it met a read error.
    return m_bReadFailed ? kReadError : 0;
}

int FatQuickScan::ScanBlock(uint64_t firstCluster, uint64_t clusterCount, bool& stopped) {
    CSectorBuffer& buffer = m_Volume.SectorBuffer();
    const uint64_t bytesPerCluster = m_Layout.bytesPerCluster();
    const uint32_t blockBytes = static_cast<uint32_t>(clusterCount * bytesPerCluster);
    if (buffer.BufferSize() != blockBytes) buffer.SetBufferSize(blockBytes);
    const uint64_t firstSector = m_Volume.ClusterToSector(firstCluster);

    std::vector<uint64_t> indexes;
    std::vector<LostFolderKind> kinds;   // by index, with four rules
    const auto recognise = [&](std::span<const uint8_t> cluster, uint64_t index) {
        if (!m_Variant.fourLostFolderRules) {
            if (startsWithDotEntry(cluster)) indexes.push_back(index);
            return;
        }
        if (const LostFolderKind kind = recogniseLostFolder(cluster); kind != LostFolderKind::None) {
            indexes.push_back(index);
            kinds.resize(index + 1, LostFolderKind::None);
            kinds[index] = kind;
        }
    };
    const int read = buffer.Read(firstSector);
    if (read == 0 && !m_Variant.fourLostFolderRules) {
        findDotClusters(buffer.Data(), static_cast<uint32_t>(bytesPerCluster), indexes);
    } else if (read == 0) {
        for (uint64_t index = 0; index < clusterCount; ++index)
            recognise(buffer.Data().subspan(index * bytesPerCluster, bytesPerCluster), index);
    } else {
        if (MediumGone(read)) return read;
        // A bad sector costs only its cluster: the block is tried again one cluster start at a time.
        std::vector<uint8_t> sector(std::max<uint64_t>(m_Layout.bytesPerSector, 2 * kDirEntrySize));
        CDiskSource& source = buffer.Source();
        for (uint64_t index = 0; index < clusterCount; ++index) {
            const int result = source.ReadRun(m_Volume.ClusterToSector(firstCluster + index), sector);
            if (result != 0) {
                if (MediumGone(result)) return result;
                m_bReadFailed = true;
                continue;
            }
            recognise(sector, index);
        }
    }

    for (const uint64_t index : indexes) {
        if (StopRequested()) {
            stopped = true;
            return 0;
        }
        const bool extra = index < kinds.size() && kinds[index] == LostFolderKind::Extra;
        const int result = WalkLostFolder(firstCluster + index, extra);
        if (MediumGone(result)) return result;
        if (result == kCancelled) {
            stopped = true;
            return 0;
        }
        // Any other failure cost that folder only; the search goes on.
    }
    return 0;
}

int FatQuickScan::WalkLostFolder(uint64_t cluster, bool extra) {
    // One counter numbers both kinds, so no two lost folders share a number.
    const std::string name = (extra ? "Extra\\Folder" : "Folder") + std::to_string(m_Findings.lostFolderCount) + "\\";
    ++m_Findings.lostFolderCount;  // also when the folder was walked already: the numbers then have a gap
    // A folder met before, as a lost folder or below one, is listed once, under its first path.
    if (m_VisitedClusters[cluster]) return 0;
    m_VisitedClusters[cluster] = true;
    FolderContext folder;
    folder.firstCluster = cluster;
    folder.path = m_Volume.RootPathText() + name;
    folder.pathUtf16 = platform::utf8ToUtf16(folder.path);
    folder.bitString = "1";
    m_bExtraWalk = extra;
    const int result = ScanLostDirectory(folder);
    m_bExtraWalk = false;
    m_Reader.ClearLongName();
    return result;
}

int FatQuickScan::ScanLostDirectory(const FolderContext& folder) {
    m_Reader.ClearLongName();
    Report(report::kProgress, report::kFolder, folder.path);
    std::vector<uint8_t> bytes(m_Layout.bytesPerCluster());
    CDiskSource& source = m_Volume.SectorBuffer().Source();
    uint64_t cluster = folder.firstCluster;
    // The folder's first cluster was marked by the caller; every later one is marked here, so a chain
    // that loops or runs into another folder ends, and no cluster is read twice in one scan.
    bool readOn = false;
    for (bool first = true;; first = false) {
        if (!first) {
            // A lost folder's own chain went with its entry: FAT16 reads its first cluster only.
            if (m_Variant.fourLostFolderRules && folder.isRoot()) return 0;
            if (!m_Layout.isValidCluster(cluster) || m_VisitedClusters[cluster]) return 0;
            m_VisitedClusters[cluster] = true;
        }
        if (StopRequested()) return kCancelled;
        const uint64_t sector = m_Volume.ClusterToSector(cluster);
        if (const int result = source.ReadRun(sector, bytes); result != 0)
            return platform::deviceGone(result) ? result : kReadError;
        // A cluster read on into is the folder's only when it holds folder entries: another folder
        // beginning there is the search's to find, under a name of its own, and a cluster of file data (a
        // deleted file's that followed the folder) would give names, sizes and folders that never were.
        if (readOn && (startsWithDotEntry(bytes) || !readsAsFolderEntries(bytes, m_Layout, m_Variant))) {
            m_VisitedClusters[cluster] = false;
            return 0;
        }
        EntryStep step = EntryStep::Next;
        if (const int result = ScanLostEntries(folder, bytes, sector, first && !folder.isRoot(), step); result != 0)
            return result;
        if (step == EntryStep::EndOfDirectory) return 0;
        uint64_t next = 0;
        if (const int result = NextFolderCluster(folder, cluster, next, readOn); result != 0) return result;
        if (next == 0) return 0;
        cluster = next;
    }
}

int FatQuickScan::NextFolderCluster(const FolderContext& folder, uint64_t cluster, uint64_t& next, bool& readOn) {
    next = 0;
    readOn = false;
    uint32_t link = 0;
    if (const int result = m_Volume.ReadFatEntry(cluster, &link); result != 0)
        return platform::deviceGone(result) ? result : kReadError;
    if (link != 0 && link < m_Variant.badCluster) {
        next = link;  // the folder's chain, as the FAT keeps it
        return 0;
    }
    // An end-of-chain mark ends a folder the FAT still holds. A free entry is a lost folder whose chain went
    // with its entry: FAT12 reads on into the cluster after it, unless that one is off the volume, was read
    // before, or belongs to another file (in use, and not this cluster's link).
    if (link != 0 || !m_Variant.readsLostFolderOn || !folder.isRoot()) return 0;
    const uint64_t following = cluster + 1;
    if (!m_Layout.isValidCluster(following) || m_VisitedClusters[following]) return 0;
    uint32_t state = 0;
    if (const int result = m_Volume.ReadFatEntry(following, &state); result != 0)
        return platform::deviceGone(result) ? result : kReadError;
    if (state != 0) return 0;
    next = following;
    readOn = true;
    return 0;
}

bool FatQuickScan::ExtraWalkKeeps() const {
    // Clusters that only look like folder data hold entries worth showing when they carry a plain name.
    if (!m_bExtraWalk) return true;
    const std::u16string& longName = m_Reader.LongName();
    if (longName.empty()) return false;
    return std::all_of(longName.begin(), longName.end(), [](char16_t c) { return c >= 0x20 && c <= 0x7F; });
}

int FatQuickScan::ScanLostEntries(const FolderContext& folder, std::span<const uint8_t> bytes, uint64_t firstSector,
                                  bool checkDots, EntryStep& step) {
    step = EntryStep::Next;
    const uint32_t bytesPerSector = m_Layout.bytesPerSector;
    // Below a lost folder, a folder whose cluster does not start with "." and ".." was overwritten.
    if (checkDots && !startsWithDotEntries(bytes)) {
        step = EntryStep::EndOfDirectory;
        return 0;
    }
    for (size_t position = 0; position + kDirEntrySize <= bytes.size(); position += kDirEntrySize) {
        if (m_Volume.QuickScanState() == kStop) return kCancelled;
        const std::span<const uint8_t> raw = bytes.subspan(position, kDirEntrySize);
        if (raw[0] == 0) {
            m_Reader.ClearLongName();
            step = EntryStep::EndOfDirectory;
            return 0;
        }
        if (m_Findings.entries.size() >= kMaxKeptEntries) return kCancelled;
        m_Reader.Load(raw);
        const DirEntry& entry = m_Reader.Entry();
        const uint64_t sector = firstSector + position / bytesPerSector;
        const uint32_t offset = static_cast<uint32_t>(position % bytesPerSector);
        if (isLongNameEntry(entry)) {
            m_Reader.AppendLongNamePart(raw);
            continue;
        }
        if (!isFolder(entry)) {
            // A live or deleted file, or the volume label.
            if (!ExtraWalkKeeps()) {
                m_Reader.ClearLongName();
                continue;
            }
            m_Findings.entries.push_back(keptEntry(m_Reader, m_Volume.EntrySize(m_Reader.Entry()), folder, sector, offset));
            ++m_Findings.fileCount;
            Report(report::kFileCount, "", {}, static_cast<uint32_t>(m_Findings.fileCount));
            m_Reader.ClearLongName();
            continue;
        }
        if (isDotName(entry.name, 1) || isDotName(entry.name, 2)) {
            m_Reader.ClearLongName();
            continue;
        }
        const bool hasLongName = !m_Reader.LongName().empty();
        // A deleted folder's short name shows '~' for its lost first character, and the case its entry marks.
        const std::string name =
            hasLongName ? trimRight(m_Reader.LongNameUtf8()) : shortDisplayName(entry.name, entry.ntRes);
        if (m_Variant.skipsSystemFolders && folder.isRoot() && hasLongName && name == "Recycled") {
            m_Reader.ClearLongName();
            continue;
        }
        if (ExtraWalkKeeps()) m_Findings.entries.push_back(keptEntry(m_Reader, m_Volume.EntrySize(m_Reader.Entry()), folder, sector, offset));
        m_Reader.ClearLongName();

        const uint64_t cluster = firstCluster(entry, m_Variant);
        if (!shortNameMayBeFolder(entry.name.data()) || !m_Layout.isValidCluster(cluster) ||
            m_VisitedClusters[cluster] || folder.depth + 1 > CFATFileSystem::kMaxFolderDepth)
            continue;
        m_VisitedClusters[cluster] = true;
        FolderContext child;
        child.firstCluster = cluster;
        child.path = folder.path + name + "\\";
        child.pathUtf16 = folder.pathUtf16 + platform::utf8ToUtf16(name) + u"\\";
        child.bitString = folder.bitString + (m_Variant.quickScanMarksDeletedFolders && isDeleted(entry) ? "0" : "1");
        child.depth = folder.depth + 1;
        const int result = ScanLostDirectory(child);
        m_Reader.ClearLongName();
        if (result == kCancelled || platform::deviceGone(result)) return result;
        // A sub-folder that could not be read costs itself only; its siblings are still walked.
        if (result != 0) m_bReadFailed = true;
    }
    return 0;
}

}  // namespace kv::fat
