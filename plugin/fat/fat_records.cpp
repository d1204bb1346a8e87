// The records a FAT scan hands to the engine: reports during the walk and the result array at its end.
#include <algorithm>

#include "fat/fat_filesystem.h"
#include "kelvane/fat_short_name.h"
#include "kelvane/sectors.h"
#include "platform/text.h"

namespace kv::fat {

namespace {
// Maps an attribute byte to the code the results carry, by exact match: 0x22 gives 0 and 0x21
// gives 1; any other byte, such as 0x23 or one with the directory bit, gives 2.
int32_t attrCode(uint8_t attr) {
    if (attr == 0x22) return 0;
    if (attr == 0x21) return 1;
    return 2;
}

// The display name of a short entry, or its long name when one was gathered.
std::string displayName(const std::array<uint8_t, 11>& name, uint8_t ntCase, const std::string& longName) {
    // An empty long name means none was gathered, so the short entry's name is shown with its
    // DIR_NTRes lower-case marks.
    return longName.empty() ? shortDisplayName(name, ntCase) : longName;
}
}  // namespace

// With physical access the step goes to the partition callback and otherwise to the scan callback;
// with no callback for the mode nothing is sent.
void CFATFileSystem::ReportStepUp(uint32_t value) {
    if (m_nAccessMode == kAccessPhysical) {
        if (!m_pfnPartitionReport) return;
        PartitionFileRecord record;
        FindFileStruct& file = record.file;
        // Every text field carries the step-up marker, which sets this record apart from a found
        // entry; the value travels in ulOffset.
        file.csFileName = file.csBitString = file.csFilePath = file.csLongFileName = file.csImagePath = report::kStepUp;
        file.ulOffset = value;
        file.iCondition = 101;
        m_pfnPartitionReport(record, 0);
    } else if (m_pfnReport) {
        ScanReport report;
        report.kind = report.subKind = report.path = report.longName = report.imagePath = report::kStepUp;
        report.value = value;
        m_pfnReport(report);
    }
}

void CFATFileSystem::ReportFoundFile(const EntryReader& reader, const std::string& folderPath,
                                     const std::u16string& pathUtf16, const std::string& bitString, uint64_t sector,
                                     uint32_t offset) {
    const DirEntry& entry = reader.Entry();
    const bool folder = isFolder(entry);
    const std::string longName = reader.LongNameUtf8();
    const std::string name = displayName(entry.name, entry.ntRes, longName);
    // Without a long name the UTF-16 name is converted from the display name; with one, the
    // reader's UTF-16 long name is used as it is.
    const std::u16string nameUtf16 = longName.empty() ? platform::utf8ToUtf16(name) : reader.LongName();
    const uint64_t cluster = firstCluster(entry, m_Variant);
    // EntrySize caps DIR_FileSize at what the clusters from the start cluster on can hold, so a
    // report never gives a larger size than that.
    const uint32_t size = EntrySize(entry);
    const Time created = platform::fatTimeToTime(entry.crtDate, entry.crtTime);
    const Time modified = platform::fatTimeToTime(entry.wrtDate, entry.wrtTime);
    // Each entry goes to one callback only: with physical access the scan report below is never
    // built.
    if (m_nAccessMode == kAccessPhysical) {
        if (!m_pfnPartitionReport) return;
        PartitionFileRecord record;
        const CDiskSource& source = m_SectorBuffer->Source();
        // The header takes its disk number and start sector from the source the sector buffer
        // reads.
        record.header.diskNumber = static_cast<uint8_t>(source.DiskNumber());
        record.header.lba = source.StartSector();
        record.header.index = static_cast<int16_t>(source.DiskNumber());
        FindFileStruct& file = record.file;
        file.csFileName = name;
        file.csBitString = bitString;
        file.csFilePath = folderPath;
        file.ulStartClustNo = cluster;
        file.bTypeOfFile = folder ? 1 : 0;
        file.tCreationTime = created;
        file.tModificationTime = modified;
        file.uliSectorNo = sector;
        file.ulOffset = offset;
        file.csLongFileName = longName;
        file.ulFileSize = size;
        file.iCondition = 101;
        file.cDriveLetter = m_cDriveLetter;
        file.csImagePath = m_csImagePath;
        file.unicodeFileName = nameUtf16;
        file.unicodeFilePath = pathUtf16;
        m_pfnPartitionReport(record, 0);
        return;
    }
    if (!m_pfnReport) return;
    ScanReport report;
    report.kind = name;
    report.subKind = bitString;
    report.path = folderPath;
    report.startCluster = cluster;
    report.folderFlag = folder ? 1 : 0;
    report.creationTime = created;
    report.sector = sector;
    report.value = offset;
    report.longName = longName;
    report.modificationTime = modified;
    report.fileSize = size;
    report.driveLetter = m_cDriveLetter;
    report.imagePath = m_csImagePath;
    // These pointers point into local strings that live only until this method returns, so the
    // callback must copy what it keeps.
    report.wName = nameUtf16.c_str();
    report.wPath = pathUtf16.c_str();
    report.wLongName = reader.LongName().c_str();
    m_pfnReport(report);
}

// Turns the entries the walk kept into the result array and hands it to the scan callback with the
// finished-scan mark; the answer is 0 even when there is no callback.
int CFATFileSystem::BuildScanResults() {
    // A partition scan reports each entry as it is met and keeps none; a drive and an image keep theirs.
    std::vector<FindFileStruct> results(m_Findings.entries.size());
    for (size_t i = 0; i < m_Findings.entries.size(); ++i) {
        const FoundEntry& kept = m_Findings.entries[i];
        FindFileStruct& file = results[i];
        std::array<uint8_t, 11> shortName{};
        // Takes exactly 11 bytes, so szShortName must hold at least 11.
        std::copy_n(kept.szShortName.begin(), shortName.size(), shortName.begin());
        const bool folder = (kept.bAttr & kAttrDirectory) != 0;
        file.csFileName = displayName(shortName, kept.bNtCase, kept.csLongName);
        file.csBitString = kept.csBitString;
        file.csFilePath = kept.csFolder;
        // Unsigned: a high word of 0x8000 or more is a cluster beyond the volume, not a negative one.
        file.ulStartClustNo = m_Variant.highClusterWord
                                  ? (uint64_t{kept.wClusterHigh} << 16) | kept.wClusterLow
                                  : uint64_t{kept.wClusterLow};
        file.bTypeOfFile = folder ? 1 : 0;
        file.tCreationTime = platform::fatTimeToTime(kept.wCrtDate, kept.wCrtTime);
        file.uliSectorNo = kept.uliDirSector;
        file.ulOffset = kept.ulEntryOffset;
        file.csLongFileName = kept.csLongName;
        file.tModificationTime = platform::fatTimeToTime(kept.wWrtDate, kept.wWrtTime);
        file.ulFileSize = kept.ulFileSize;
        file.cDriveLetter = m_cDriveLetter;
        file.csImagePath = m_csImagePath;
        // The sector count follows from the kept file size and the volume's bytes per sector.
        file.ulTotSecOfFile = sectorsFor(kept.ulFileSize, m_wBytesPerSector);
        file.unicodeFileName = platform::utf8ToUtf16(file.csFileName);
        file.unicodeFilePath = kept.pwszFolder;
        file.iAttr = attrCode(kept.bAttr);
    }
    if (m_pfnReport) {
        ScanReport report;
        report.kind = report::kFinishedScan;
        report.value = static_cast<uint32_t>(results.size());
        // The array is local: the pointer is valid only during the callback, which must copy any
        // results it keeps.
        report.results = &results;
        m_pfnReport(report);
    }
    return 0;
}

}  // namespace kv::fat
