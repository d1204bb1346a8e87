// The scan report callbacks: each turns a plug-in's report into window messages, and at the end of a scan
// takes the plug-in's results into the engine's result arrays.
#include "report_callbacks.h"

#include <sys/stat.h>

#include <array>
#include <mutex>
#include <utility>

#include "app.h"
#include "kelvane/fat_short_name.h"
#include "kelvane/sectors.h"
#include "messages.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "scan_session.h"
#include "settings/scan_filters.h"

namespace kv::engine {

namespace {

constexpr size_t kUtf16FieldUnits = 260;      // FindFileStruct's UTF-16 fields, terminator included
// How many numbered names uniqueTargetName tries after the plain name before it gives up and
// returns the plain name unchanged.
constexpr int kUniqueNameCandidates = 2000;
// The condition every forwarded record starts with; only a successful cross-link check replaces it
// with the plug-in's percent.
constexpr int32_t kNotEstimated = 101;

// The text of the last carved name, which a type without an extension sends again.
std::mutex gCarvedNameMutex;
// Read and written only under gCarvedNameMutex, in SectorScanCallback's check-file branch.
std::string gCarvedName;

// lstat does not follow a link, so a link, even a dangling one, counts as a taken name; an empty
// name never counts as existing.
bool fileExists(const std::string& name) {
    struct stat info{};
    return !name.empty() && ::lstat(name.c_str(), &info) == 0;
}

// Only spaces are removed; tabs or other blanks at the end stay.
std::string trimTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The steps common to the single found files of both deleted-file callbacks: the scan filter, the
// recoverability estimate through the scan's plug-in, and the send. The record goes to the window, which
// keeps its address until the next scan starts.
void forwardFoundFile(FindFileStruct record) {
    // Only files (type 0) go through the scan filter; a record with any other type is always
    // forwarded.
    if (record.bTypeOfFile == 0 && !PassesScanFilter(record)) return;
    // These four fields are reset so that a record whose check is skipped or fails carries none of
    // the report's values in them.
    record.csFATList.clear();
    record.csTempFilePath.clear();
    record.iCondition = kNotEstimated;
    record.ulTotSecOfFile = 0;
    const ScanSession* session = ScanSession::current();
    const PlugInHandle plugIn = session ? session->plugIn() : nullptr;
    // The estimate runs only for a record with a start cluster, during a scan session whose
    // plug-in exports checkCrossLinks.
    if (record.ulStartClustNo != 0 && plugIn && plugIn->checkCrossLinks) {
        // The plug-in is given a target name that no existing file has, preferring the long name;
        // on success that name is kept as the record's temp path.
        const std::string target =
            uniqueTargetName(record.csLongFileName.empty() ? record.csFileName : record.csLongFileName);
        uint16_t percent = 0;
        std::string chain;
        uint64_t sectors = 0;
        // Only a return of 0 counts as success; any other answer leaves the reset values in place.
        if (plugIn->checkCrossLinks(record.ulStartClustNo, target.c_str(), record.ulFileSize,
                                    static_cast<uint16_t>(record.bTypeOfFile), &percent, &chain, &sectors) == 0) {
            record.iCondition = percent;
            record.csTempFilePath = target;
            record.ulTotSecOfFile = sectors;
            // The whole chain text: the window shows the free clusters it lists.
            record.csFATList = trimTrailingBlanks(std::move(chain));
        }
    }
    // The long name is overwritten with path plus short name only after the check has used it, so
    // this line must stay below the check.
    record.csLongFileName = record.csFilePath + record.csFileName;
    // The pending progress is flushed before the record is sent, as every callback below does
    // before its own reports.
    flushProgress();
    reportFoundFile(std::move(record));
}

// Example: a count of 5 announces a range of 5 steps, while 0 and 1 each post the next step
// number.
void reportStepUp(uint64_t count) {
    // A count above 1 announces a range in steps; 0 and 1 are one more step each.
    if (count > 1) {
        flushProgress();
        reportRange(kRangeSteps, count);
        return;
    }
    postProgress(ProgressGate::kStep, WM_SCAN_PROGRESS, nextStepNumber(), 0);
}

// A step report is recognised by all five text fields equalling kStepUp; the callers also require
// zero drive letter, size and sector, so a found file cannot be taken for one.
bool isStepUp(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
              const std::string& e) {
    const std::string_view step = report::kStepUp;
    return a == step && b == step && c == step && d == step && e == step;
}

// "Progress_Message" of the deleted-file scans; a sub-kind they do not know sends nothing.
void reportStatus(const std::string& subKind, const std::string& folder) {
    if (subKind == report::kBootSector) {
        flushProgress();
        // The boot-sector report carries the file-system type the app holds, not one from the
        // report.
        reportBootSectorRead(static_cast<int>(CSalvorApp::instance().fsType()));
    } else if (subKind == report::kDirTable) {
        flushProgress();
        reportDirTable();
    } else if (subKind == report::kFolder) {
        postFolder(folder, false);
    }
}

// Read from the current user's registry; a missing or zero value gives 512.
uint32_t ntfsBytesPerSector() {
    const auto value = platform::regReadDword(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec");
    return value && *value != 0 ? *value : 512;
}

// Maps a carved type number, as sent in a check-file report, to the extension used in the carved
// name.
struct TypeRow {
    uint64_t number;
    std::string_view extension;
};

// The numbers are not contiguous, so the table is searched rather than indexed; a number not
// listed has no extension.
constexpr std::array<TypeRow, 70> kCarvedTypes{{
    {0, "CRW"},    {1, "NEF"},    {2, "PEF"},   {3, "SR2"},   {4, "ORF"},   {5, "X3F"},    {6, "RAR"},
    {7, "ZIP"},    {8, "PNG"},    {9, "JPEG"},  {10, "XLS"},  {11, "HTML"}, {12, "PDF"},   {13, "MID"},
    {20, "CR2"},   {21, "MOV"},   {30, "SRF"},  {80, "MP3"},
    {121, "ARJ"},  {122, "MP1"},  {123, "M1V"}, {124, "FBX"}, {125, "EML"}, {126, "NSF"},  {127, "HLP"},
    {128, "LWP"},  {129, "RPT"},  {130, "WRI"}, {131, "AIF"}, {132, "AIFF"}, {133, "DVF"}, {134, "M4B"},
    {135, "LSO"},  {136, "ASX"},  {137, "BKF"}, {138, "JAR"}, {139, "GZ"},  {140, "URL"},
    {141, "GZIP"}, {142, "RM"},   {143, "MIDI"}, {144, "MBX"}, {145, "VSS"}, {146, "VSD"}, {147, "VST"},
    {148, "MDX"},  {149, "RA"},   {150, "AI"},  {151, "3GPP"}, {152, "3GPP2"}, {153, "PRM"}, {154, "DBC"},
    {155, "EMF"},  {156, "FH11"}, {157, "JP2"}, {158, "FH9"}, {159, "FH8"}, {160, "EPX"},
    {161, "DXF"},  {162, "XAR"},  {163, "DWG"}, {164, "QXD"}, {165, "SWF"}, {166, "CDR"},  {167, "SWI"},
    {168, "C0"},   {169, "SCX"},  {170, "QBB"}, {171, "LDF"}, {172, "ENL"},
}};

}  // namespace

// ---- Helpers ----

std::string_view carvedTypeExtension(uint64_t typeNumber) {
    // A linear search; the first row with the number wins, and an unknown number gives an empty
    // view.
    for (const TypeRow& row : kCarvedTypes)
        if (row.number == typeNumber) return row.extension;
    return {};
}

// Example: if "photo.jpg" exists, "photo1.jpg" and then "photo2.jpg" are tried; a name without a
// dot gets the number appended, as "notes1".
std::string uniqueTargetName(const std::string& name) {
    if (!fileExists(name)) return name;
    const size_t point = name.rfind('.');
    for (int k = 1; k <= kUniqueNameCandidates; ++k) {
        const std::string candidate = point == std::string::npos
                                          ? name + std::to_string(k)
                                          : name.substr(0, point) + std::to_string(k) + name.substr(point);
        if (!fileExists(candidate)) return candidate;
    }
    // With all 2000 candidates taken, the original, existing name is returned.
    return name;
}

// A null pointer gives an empty string; otherwise at most 259 units are copied, leaving room for
// the field's terminator.
std::u16string boundedUtf16(const char16_t* text) {
    std::u16string result;
    if (!text) return result;
    while (result.size() < kUtf16FieldUnits - 1 && text[result.size()] != 0) result.push_back(text[result.size()]);
    // A cut that separates a surrogate pair would leave half a character.
    if (result.size() == kUtf16FieldUnits - 1 && text[result.size()] != 0 && result.back() >= 0xD800 &&
        result.back() <= 0xDBFF)
        result.pop_back();
    return result;
}

QuickScanEntry quickEntryFromFat(const FoundEntry& entry, uint64_t bytesPerSector, bool fat32) {
    // Bit 0x10 of the FAT attribute byte marks a directory.
    const bool folder = (entry.bAttr & 0x10) != 0;
    QuickScanEntry result;
    // The name the plug-in's scan shows for the same entry: short names are OEM text, and a blank extension
    // gives no final dot, so a file is saved under the name it shows.
    result.name = entry.csLongName.empty()
                      ? platform::cp437ToUtf8(shortNameText(entry.szShortName.data(), entry.bNtCase))
                      : entry.csLongName;
    result.folderPath = entry.csFolder;
    // FAT12 and FAT16 keep other data in the high word; a cluster number is never negative.
    result.start = fat32 ? (uint64_t{entry.wClusterHigh} << 16) | entry.wClusterLow : uint64_t{entry.wClusterLow};
    result.folderFlag = folder ? 1 : 0;
    result.size = entry.ulFileSize;
    // The sector count is derived from the size and the sector size the report gives.
    result.sectorCount = sectorsFor(entry.ulFileSize, bytesPerSector);
    return result;
}

// ---- ReportCallback ----

void ReportCallback(const ScanReport& r) {
    // Known kinds are handled first; the step-up test comes only after them, and anything left is
    // taken as a found file.
    if (r.kind == report::kFileCount) {
        postProgress(ProgressGate::kCount, WM_FILE_COUNT, r.value, 0);
        return;
    }
    if (r.kind == report::kDisconnected) {
        flushProgress();
        reportDisconnected();
        return;
    }
    if (r.kind == report::kFinishedScan) {
        // The engine owns the results from here on; an array the window did not release is freed.
        std::vector<FindFileStruct> results;
        // The results are moved out of the plug-in's vector, so the plug-in's copy is left in a
        // moved-from state.
        if (r.results) results = std::move(*r.results);
        flushProgress();
        publishFatResults(std::move(results));
        return;
    }
    if (r.kind == report::kProgress) {
        reportStatus(r.subKind, r.path);
        return;
    }
    if (isStepUp(r.kind, r.subKind, r.path, r.longName, r.imagePath) && r.driveLetter == 0 && r.fileSize == 0 &&
        r.sector == 0) {
        reportStepUp(r.value);
        return;
    }
    // The report's fields map one to one onto the record; ulOffset takes r.value, and only the low
    // byte of the folder flag is kept.
    FindFileStruct record;
    record.csFileName = r.kind;
    record.csBitString = r.subKind;
    record.csFilePath = r.path;
    record.ulStartClustNo = r.startCluster;
    record.bTypeOfFile = static_cast<uint8_t>(r.folderFlag & 0xFF);
    record.tCreationTime = r.creationTime;
    record.uliSectorNo = r.sector;
    record.ulOffset = r.value;
    record.csLongFileName = r.longName;
    record.tModificationTime = r.modificationTime;
    record.ulFileSize = r.fileSize;
    record.cDriveLetter = r.driveLetter;
    record.csImagePath = r.imagePath;
    record.unicodeFileName = boundedUtf16(r.wName);
    record.unicodeFilePath = boundedUtf16(r.wPath);
    forwardFoundFile(std::move(record));
}

// ---- NtfsReportCallback ----

void NtfsReportCallback(const NtfsScanReport& r) {
    // In this report, sizeOrCount holds the file count here and a file's size below, and
    // countOrOffset holds a step count or an offset.
    if (r.kind == report::kFileCount) {
        postProgress(ProgressGate::kCount, WM_FILE_COUNT, r.sizeOrCount, 0);
        return;
    }
    if (r.kind == report::kDisconnected) {
        flushProgress();
        reportDisconnected();
        return;
    }
    if (r.kind == report::kFinishedScan) {
        // The registry is read once per finished scan, and every result's sector count uses that
        // value.
        const uint64_t bytesPerSector = ntfsBytesPerSector();
        std::vector<FindFileStruct> results;
        if (r.results) {
            results.reserve(r.results->size());
            for (const NtfsScanEntry& e : *r.results) {
                FindFileStruct& f = results.emplace_back();
                f.csFileName = e.name;
                f.csBitString = e.second;
                f.csFilePath = e.folderPath;
                // For NTFS results, the start-cluster field carries the MFT reference.
                f.ulStartClustNo = e.mftReference;
                f.bTypeOfFile = e.folderFlag;
                f.tCreationTime = e.creationTime;
                f.uliSectorNo = e.firstDataSector;
                f.ulOffset = e.offset;
                f.csLongFileName = e.longName;
                f.tModificationTime = e.modificationTime;
                f.ulFileSize = e.size;
                f.cDriveLetter = e.driveLetter;
                f.csImagePath = e.imagePath;
                f.ulTotSecOfFile = sectorsFor(e.size, bytesPerSector);
                f.unicodeFileName = boundedUtf16(e.unicodeName.c_str());
            }
            // The plug-in finds its vector empty afterwards.
            r.results->clear();
        }
        flushProgress();
        publishNtfsResults(std::move(results));
        return;
    }
    if (r.kind == report::kProgress) {
        // The pass-end sub-kind exists only in the NTFS report; every other sub-kind goes to the
        // shared status handler.
        if (r.subKind == report::kPassEnd) {
            flushProgress();
            reportNtfsPassEnd();
        } else {
            reportStatus(r.subKind, r.path);
        }
        return;
    }
    if (isStepUp(r.kind, r.subKind, r.path, r.longName, r.imagePath) && r.driveLetter == 0 && r.sizeOrCount == 0 &&
        r.sector == 0) {
        reportStepUp(r.countOrOffset);
        return;
    }
    FindFileStruct record;
    record.csFileName = r.kind;
    record.csBitString = r.subKind;
    record.csFilePath = r.path;
    record.ulStartClustNo = r.start;
    record.bTypeOfFile = r.folderFlag;
    record.tCreationTime = r.creationTime;
    record.uliSectorNo = r.sector;
    record.ulOffset = r.countOrOffset;
    record.csLongFileName = r.longName;
    record.tModificationTime = r.modificationTime;
    record.ulFileSize = r.sizeOrCount;
    record.cDriveLetter = r.driveLetter;
    record.csImagePath = r.imagePath;
    record.unicodeFileName = boundedUtf16(r.wName);  // the NTFS report carries no UTF-16 path
    forwardFoundFile(std::move(record));
}

// ---- SectorScanCallback ----

void SectorScanCallback(const SectorScanReport& r) {
    CSalvorApp& app = CSalvorApp::instance();
    // Kinds not listed here are ignored.
    if (r.kind == report::kSetRange) {
        flushProgress();
        reportRange(kRangeFat, r.value);
    } else if (r.kind == report::kSetStep) {
        postProgress(ProgressGate::kStep, WM_SCAN_PROGRESS, static_cast<platform::WParam>(r.value), 0);
    } else if (r.kind == report::kDisconnected) {
        flushProgress();
        reportDisconnected();
    } else if (r.kind == report::kCheckFile) {
        // A type without an extension leaves the last name as it was; the window is told either way.
        const std::string_view extension = carvedTypeExtension(r.value);
        std::string text;
        {
            std::lock_guard lock(gCarvedNameMutex);
            // Example: a report with number 7 and type value 9 gives "7.JPEG"; r.number names the
            // file and r.value picks the type.
            if (!extension.empty()) gCarvedName = std::to_string(r.number) + "." + std::string(extension);
            text = gCarvedName;
        }
        // The results object keeps the string and hands back its address, which goes to the window
        // as the message's LParam.
        const std::string* name = app.results().setCarvedName(std::move(text));
        postProgress(ProgressGate::kCarvedName, WM_CARVED_FILE_NAME, 0, reinterpret_cast<platform::LParam>(name));
    } else if (r.kind == report::kFinishedCarve) {
        // A copy: the vector stays the plug-in's.
        std::vector<CarvedFile> carved;
        if (r.carved) carved = *r.carved;
        flushProgress();
        publishCarvedResults(std::move(carved));
    } else if (r.kind == report::kFileCount) {
        postProgress(ProgressGate::kCount, WM_FILE_COUNT, r.number, 0);
    }
}

// ---- QuickScanCallback ----

void QuickScanCallback(const QuickScanReport& r) {
    if (r.kind == report::kDisconnected) {
        flushProgress();
        reportDisconnected();
    } else if (r.kind == report::kFileCount) {
        postProgress(ProgressGate::kCount, WM_FILE_COUNT, r.value, 0);
    } else if (r.kind == report::kProgress) {
        if (r.subKind == report::kFolder) postFolder(r.path, true);
    } else if (r.kind == report::kFinishedQuickNtfs) {
        std::vector<QuickScanEntry> entries;
        if (r.ntfsEntries) {
            entries.reserve(r.ntfsEntries->size());
            for (const NtfsQuickEntry& e : *r.ntfsEntries) {
                QuickScanEntry& q = entries.emplace_back();
                q.name = e.name;
                q.folderPath = e.folderPath;
                q.start = e.firstSector;
                q.size = e.size;
                q.recordSector = e.recordSector;
            }
        }
        flushProgress();
        publishQuickResults(std::move(entries));
    } else if (r.kind == report::kQuickFat32 || r.kind == report::kQuickFat16 || r.kind == report::kQuickFat12) {
        // Only FAT32 entries take the cluster's high word into their start.
        const bool fat32 = r.kind == report::kQuickFat32;
        std::vector<QuickScanEntry> entries;
        if (r.fatEntries) {
            entries.reserve(r.fatEntries->size());
            // Each FAT entry is converted with the sector size carried by this report.
            for (const FoundEntry& e : *r.fatEntries) entries.push_back(quickEntryFromFat(e, r.bytesPerSector, fat32));
        }
        flushProgress();
        publishQuickResults(std::move(entries));
    } else if (r.kind == report::kSetRange) {
        flushProgress();
        reportRange(kRangeFat, r.value);
    } else if (r.kind == report::kSetStep) {
        // Unlike the sector scan, the quick scan sends kQuickStepTag as the WParam and the step
        // value as the LParam.
        postProgress(ProgressGate::kStep, WM_SCAN_PROGRESS, kQuickStepTag, static_cast<platform::LParam>(r.value));
    }
}

// ---- PreviewCallback ----

void PreviewCallback(PreviewResult* result) { reportPreviewInfo(result); }

}  // namespace kv::engine
