// Records that cross our libraries: scan reports, found files, carved files, partitions, previews.
//
// Field names and order follow the system's record definitions; texts are UTF-8 std::string, the UTF-16
// fields std::u16string. A 64-bit value that once travelled as two 32-bit halves is one 64-bit field here.
// These records live inside one process and are never written to a medium, so nothing here is packed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

using Time = int64_t;  // seconds since 1970, UTC; 0 means "no time"

// One file found by a deleted-file scan (element of the FAT and NTFS result arrays, and the single
// record of WM_FOUND_ITEM with iAttr unused).
struct FindFileStruct {
    std::string csFileName;      // display name
    std::string csBitString;     // one character per folder level: '1' live, '0' deleted or below one
    std::string csFilePath;      // folder path text: drive letter or image name, then folders, each + '\'
    uint64_t ulStartClustNo = 0; // first cluster (FAT) or MFT record reference (NTFS)
    uint8_t bTypeOfFile = 0;     // 1 folder, 0 file
    Time tCreationTime = 0;
    uint64_t uliSectorNo = 0;    // sector of the directory entry (FAT) or first data sector (NTFS)
    uint32_t ulOffset = 0;       // byte offset of the directory entry in that sector
    std::string csLongFileName;
    Time tModificationTime = 0;
    uint64_t ulFileSize = 0;
    std::string csFATList;
    int32_t iCondition = 0;      // recoverability percent
    std::string csTempFilePath;
    char cDriveLetter = 0;
    std::string csImagePath;
    uint64_t ulTotSecOfFile = 0;
    std::u16string unicodeFileName;
    std::u16string unicodeFilePath;
    int32_t iAttr = 0;           // 0 attr 0x22, 1 attr 0x21, otherwise 2
};

// One kept FAT directory entry of a walk (the FAT plug-ins' m_KeptEntries, read by the engine through
// the quick-scan report).
struct FoundEntry {
    std::string csFolder;        // folder path text of the entry's folder
    std::u16string pwszFolder;   // the same folder path in UTF-16 (owned, unlike the original pointer)
    std::string csBitString;
    uint64_t uliDirSector = 0;
    uint32_t ulEntryOffset = 0;
    uint16_t wClusterHigh = 0;
    uint16_t wClusterLow = 0;
    uint8_t bAttr = 0;
    uint8_t bNtCase = 0;  // DIR_NTRes: 0x08 the short name's base, 0x10 its extension, is shown in lower case
    uint16_t wCrtTime = 0;
    uint16_t wWrtTime = 0;
    uint16_t wWrtDate = 0;
    uint16_t wCrtDate = 0;
    std::array<char, 12> szShortName{};  // DIR_Name as stored (a deleted entry keeps 0xE5), then 0
    uint32_t ulFileSize = 0;
    std::string csLongName;
};

// One file carved out of raw sectors.
struct CarvedFile {
    std::string name;            // "%c\%u.%s" on a drive, "<partition>\%u.%s" on a physical disk
    uint64_t startSector = 0;
    uint64_t sectorCount = 0;
    uint64_t byteCount = 0;
};

// One element of the quick-scan result array.
struct QuickScanEntry {
    std::string name;
    std::string folderPath;
    uint64_t start = 0;          // cluster (FAT) or first sector (NTFS)
    uint8_t folderFlag = 0;      // 1 folder, 0 file
    std::string longName;
    uint64_t size = 0;
    uint64_t sectorCount = 0;
    uint64_t recordSector = 0;   // NTFS: the FILE record's sector of a file that is not one plain run
};

// One file of the NTFS deep scan (element of the NTFS plug-in's result vector).
struct NtfsScanEntry {
    std::string name;
    std::string second;
    std::string folderPath;
    uint64_t mftReference = 0;
    uint8_t folderFlag = 0;
    Time creationTime = 0;
    uint64_t firstDataSector = 0;
    uint32_t offset = 0;
    std::string longName;
    Time modificationTime = 0;
    uint64_t size = 0;
    char driveLetter = 0;
    std::string imagePath;
    std::u16string unicodeName;  // the UTF-16 name, lossless
};

// One element of the NTFS quick-scan vector.
struct NtfsQuickEntry {
    std::string name;
    std::string folderPath;
    uint64_t firstSector = 0;
    uint64_t size = 0;
    uint64_t recordSector = 0;   // its FILE record's sector when the file is not one plain run, else 0
};

// One entry of the engine's partition table.
struct PartitionEntry {
    std::string name;
    uint64_t firstSector = 0;    // LBA on the disk, 512-byte sectors
    uint64_t sectorCount = 0;
};

// One boot sector found by the lost-partition search; also the header of PartitionFileRecord.
struct LostPartitionRecord {
    uint8_t diskNumber = 0;
    uint64_t lba = 0;
    uint64_t totalSectors = 0;   // NTFS; 0 for FAT
    int16_t index = 0;           // records sent earlier in this search
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint8_t numberOfFats = 0;    // 0 for NTFS
    int32_t sectorsPerFat = 0;   // 0 for NTFS
    std::array<char, 12> label{};      // FAT volume label or NTFS serial as decimal, zero-terminated
    std::array<char, 9> fileSystem{};  // boot sector's type text, or "NTFS", zero-terminated
    int32_t clusterCount = 0;    // FAT; 0 for NTFS
};

// One file of a partition scan.
struct PartitionFileRecord {
    LostPartitionRecord header;
    FindFileStruct file;
};

// The photo data of a raw preview (one block per plug-in library).
struct PreviewResult {
    int32_t height = 0;
    int32_t width = 0;
    int32_t code = 0;            // picconv's result code
    std::string maker;
    std::string model;
    std::string dateTaken;
};

// What a plug-in reports to the engine's report callback.
struct ScanReport {
    std::string kind;            // event name, or a found file's display name
    std::string subKind;         // "RBS", "SDT", "SPD", or a found file's bit string
    std::string path;
    uint64_t startCluster = 0;
    uint32_t folderFlag = 0;
    Time creationTime = 0;
    uint64_t sector = 0;
    uint32_t value = 0;          // a count, a step or an entry offset
    std::string longName;
    Time modificationTime = 0;
    uint64_t fileSize = 0;
    char driveLetter = 0;
    std::string imagePath;
    const char16_t* wName = nullptr;     // valid during the call only
    const char16_t* wPath = nullptr;
    const char16_t* wLongName = nullptr;
    std::vector<FindFileStruct>* results = nullptr;  // "finished scan": the receiver moves it out
};

// What a quick scan reports: a ScanReport with the FAT and NTFS result vectors.
struct QuickScanReport : ScanReport {
    uint64_t bytesPerSector = 0;                     // with "Quick Fat32/16/12"
    std::vector<FoundEntry>* fatEntries = nullptr;   // with "Quick Fat32/16/12"
    std::vector<NtfsQuickEntry>* ntfsEntries = nullptr;  // with "finished quick scan ntfs"
};

// What the NTFS deleted-file scan reports.
struct NtfsScanReport {
    std::string kind;
    const char16_t* wName = nullptr;
    std::string subKind;
    std::string path;
    uint64_t start = 0;
    uint8_t folderFlag = 0;
    Time creationTime = 0;
    uint64_t sector = 0;
    uint32_t countOrOffset = 0;
    std::string longName;
    Time modificationTime = 0;
    uint64_t sizeOrCount = 0;
    char driveLetter = 0;
    std::string imagePath;
    std::vector<NtfsScanEntry>* results = nullptr;   // "finished scan": the receiver moves it out
};

// What carving reports.
struct SectorScanReport {
    std::string kind;
    uint32_t number = 0;
    uint64_t value = 0;
    const std::vector<CarvedFile>* carved = nullptr; // "finished adv Scan": valid during the call
};

// Event names of the reports.
namespace report {
inline constexpr const char* kProgress = "Progress_Message";
inline constexpr const char* kFileCount = "No of Files";
inline constexpr const char* kFinishedScan = "finished scan";
inline constexpr const char* kDisconnected = "disconnected";
inline constexpr const char* kStepUp = "KV_Progress_Step_Up";
inline constexpr const char* kSetRange = "KV_SECTOR_SCAN_SET_RANGE";
inline constexpr const char* kSetStep = "KV_SECTOR_SCAN_SET_STEP";
inline constexpr const char* kFinishedCarve = "finished adv Scan";
inline constexpr const char* kFinishedQuickNtfs = "finished quick scan ntfs";
inline constexpr const char* kQuickFat32 = "Quick Fat32";
inline constexpr const char* kQuickFat16 = "Quick Fat16";
inline constexpr const char* kQuickFat12 = "Quick Fat12";
inline constexpr const char* kCheckFile = "CHECK_FILE";
// Sub-kinds of "Progress_Message".
inline constexpr const char* kBootSector = "RBS";
inline constexpr const char* kDirTable = "SDT";
inline constexpr const char* kFolder = "SPD";
inline constexpr const char* kPassEnd = "END";
}  // namespace report

// picconv's ImageInfo: a 260-byte buffer filled by SampleFunction (a C interface of an outside
// library, so it stays bytes): height at 0, width at 4, maker at 8, model at 83, date at 158, each
// text at most 75 bytes and zero-terminated.
inline constexpr size_t kImageInfoSize = 260;
inline constexpr size_t kImageInfoMakerOffset = 8;
inline constexpr size_t kImageInfoModelOffset = 83;
inline constexpr size_t kImageInfoDateOffset = 158;
inline constexpr size_t kImageInfoTextMax = 75;

}  // namespace kv
