// The scan filters' settings (KVSettings.dat, an archive of CScanPreserveSettings) and the file-type list
// (KVData.dat): readers over byte spans, their file loaders, and a writer for the settings archive.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

namespace kv {

// The saved scan filters. A fresh object filters nothing.
struct CScanPreserveSettings {
    // Three lists that the archive never holds and nothing reads.
    std::list<int32_t> lstUnused1;
    std::list<std::string> lstUnused2;
    std::list<int32_t> lstUnused3;
    std::list<std::string> lstNamePatterns;  // patterns of filter kind 2

    int32_t iFilterKind = 0;                // 1 file types, 2 name patterns, anything else none
    int32_t iCreationFilter = 0;            // each non-zero = on
    int32_t iModificationFilter = 0;
    int32_t iSizeFilter = 0;
    int32_t iDateSizeFilters = 0;           // 0: the date and size filters are all off
    int32_t iCreationSecondBound = -1;      // each 1 = its second bound applies
    int32_t iModificationSecondBound = -1;
    int32_t iSizeSecondBound = -1;
    int32_t iSizeKB1 = -1;                  // sizes in units of 1024 bytes
    int32_t iSizeKB2 = -1;

    // Seconds since 1970, stored as signed 32-bit values.
    int64_t tModificationTime2 = 0;
    int64_t tModificationTime1 = 0;
    int64_t tCreationTime2 = 0;
    int64_t tCreationTime1 = 0;

    int32_t iCreationMode = -1;
    int32_t iModificationMode = -1;
    int32_t iSizeMode = -1;
    int32_t iUnusedMode = 0;                // stored, never read

    std::list<std::string> lstUnused4;      // the archive's second list of strings, not used
};

enum class ArchiveLoad {
    Loaded,      // the whole object was read
    NotOpened,   // no file: the settings are unchanged
    BadHeader,   // not "KVVer" / "1": the settings are unchanged
    Cut,         // the data ended early or was damaged: the members read before stay changed
};

// The archive's header strings.
inline constexpr const char* kSettingsTag = "KVVer";
inline constexpr const char* kSettingsVersion = "1";
// Where the settings and the type list live in the program folder.
inline constexpr const char* kSettingsFileName = "KVSettings.dat";
inline constexpr const char* kTypeListFileName = "KVData.dat";

// Loads the archive form into `settings`, member by member in storing order, as the archive reader does:
// what was read before a cut keeps its new value.
ArchiveLoad loadScanSettings(std::span<const uint8_t> data, CScanPreserveSettings& settings);
// The archive form of `settings` (header, the fields, the name patterns and the unused second list).
std::vector<uint8_t> storeScanSettings(const CScanPreserveSettings& settings);
// Reads `path` (at most 16 MiB) and loads it; a file that does not open leaves the settings as they were.
ArchiveLoad loadScanSettingsFile(const std::string& path, CScanPreserveSettings& settings);

// One 124-byte entry of the file-type list, kept whole as stored.
struct FileTypeRecord {
    static constexpr size_t kSize = 124;
    std::array<uint8_t, kSize> bytes{};

    uint32_t value() const;           // offset 0: 0 = the record is not used
    std::string extension() const;    // offset 4: zero-terminated text
};

inline constexpr char kTypeListMagic[] = "KVV 1  ";  // seven bytes, without the terminator
inline constexpr size_t kTypeListMagicSize = 7;

// The kept records (value not 0) in file order; an empty list for a foreign or short file. A trailing
// partial record is not a record.
std::vector<FileTypeRecord> loadTypeList(std::span<const uint8_t> data);
std::vector<FileTypeRecord> loadTypeListFile(const std::string& path);

// The first maxBytes (or fewer) of a file, for both loaders: false when it does not open.
bool readSmallFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);

}  // namespace kv
