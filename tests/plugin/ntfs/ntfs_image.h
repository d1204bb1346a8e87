// Test fixtures for the NTFS plug-in: images made with mkntfs and written through libntfs-3g by the
// fixture tool, a corpus volume that holds every case the scan and the save must get right, and byte
// access to patch an image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/fat/fat_image.h"

namespace kv::test {

// Deterministic bytes of a file's content.
std::vector<uint8_t> patternBytes(size_t size, uint32_t seed);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// mkntfs on a new image file of `sizeBytes`; false when mkntfs is missing or fails.
bool makeNtfs(const std::string& image, uint64_t sizeBytes, uint32_t sectorBytes = 512, uint32_t clusterBytes = 4096);
// The fixture tool on `image` with the given commands; its exit status.
int ntfsTool(const std::string& image, const std::vector<std::string>& commands);

// One deleted file of a corpus: where the scan must show it and what its save must hold.
struct ExpectedFile {
    std::string folder;  // as the scan shows it, below the root: "" for the root, "Photos\\2006"
    std::string name;
    std::string content;  // host file with the bytes (for the sparse file: only the part after the hole)
    uint64_t size = 0;
    uint64_t leadingZeros = 0;  // bytes of zeros before `content`
};

// A volume with the cases of the deleted-file scan: files deleted at the root and in nested and deleted
// folders, a non-ASCII name, resident data, a sparse file of 4 GiB + 1 MiB, a fragmented file whose name
// and runs lie in extension records, a file whose record precedes its folder's; and a deleted compressed
// file (listed, not saved).
struct NtfsCorpus {
    std::string image;
    std::vector<ExpectedFile> saved;
    std::string compressedName = "packed.txt";
};
std::optional<NtfsCorpus> makeNtfsCorpus(const TempDir& dir, const std::string& name, uint32_t sectorBytes = 512,
                                         uint32_t clusterBytes = 4096);

// A volume whose files were lost to a quick format (mkntfs -Q over it): one plain run at the root and one in a
// folder, a fragmented file (runs in its base record), resident data, a sparse start, a non-ASCII name and a
// compressed file. `saved` holds where the quick scan places each: "Folder1" for the root, "Folder<hex>"
// with the folder's record number for the others.
struct QuickCorpus {
    std::string image;
    std::vector<ExpectedFile> saved;
    std::string compressedName = "packed.txt";
    std::string compressedFolder;
    std::string fragmentedName = "frag.bin";
};
std::optional<QuickCorpus> makeQuickFormatted(const TempDir& dir, const std::string& name, uint32_t sectorBytes = 512,
                                              uint32_t clusterBytes = 4096);

// The record number of the base record that holds a $FILE_NAME `name` on a volume whose MFT is one run.
std::optional<uint64_t> findRecord(const std::string& image, const std::u16string& name);

// Marks the records of the file named `name` (its base and extension records) free in place, as Windows
// leaves a deleted file; false when no record has that name.
bool deleteInPlace(const std::string& image, const std::u16string& name);

// Rewrites, in place, the run list of the non-resident unnamed $DATA of the base record that holds the name
// `name` (on a volume whose MFT is one run) to one run of `clusters` at `lcn`; its sizes, sequence number and
// flags stay. False when there is no such record or the new list does not fit before its first sector's
// last two bytes (no fix-up is touched).
bool pointDataAt(const std::string& image, const std::u16string& name, uint64_t lcn, uint64_t clusters);
// The same for the record at byte `offset` of the image (record 0 and its mirror's copy too).
bool pointRecordDataAt(const std::string& image, uint64_t offset, uint32_t recordBytes, uint64_t lcn, uint64_t clusters);

// Patching an image.
void patchImage(const std::string& image, uint64_t offset, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readImage(const std::string& image, uint64_t offset, size_t length);

}  // namespace kv::test
