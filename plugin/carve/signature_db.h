// The signature database KVHeaders.dat: a pure reader over the file's bytes, and its loader from the
// program folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::carve {

// One signature: where in a sector which bytes mark the start of a file of a type.
struct SignatureRecord {
    std::string csTypeCode;            // "JPEG", "BMP", "AVI" ...
    std::string csText;                // the record's second text; kept, read by nothing
    int16_t sSigOffset = 0;            // byte position inside the sector where the signature stands
    std::vector<uint8_t> pSignature;   // never empty: an empty signature would match every sector
    uint8_t bFlag = 0;                 // kept, read by nothing
};

// The loaded records in file order: the order is their priority.
using SignatureList = std::vector<SignatureRecord>;

// What the reader made of the bytes of a database.
struct ParsedDatabase {
    bool validTag = false;     // the version tag "KVDATVer1" and its zero byte
    bool cut = false;          // a record broke a rule below, so the list ends before it
    SignatureList records;
};

// The version tag: "KVDATVer", "1", one zero byte.
inline constexpr size_t kTagBytes = 10;
// A signature is compared inside the first 512 bytes of a sector, which every sector size holds.
inline constexpr uint32_t kSignatureWindow = 512;
// The database is read at most this long; a record that runs past it is cut.
inline constexpr size_t kMaxDatabaseBytes = 1u << 20;
// The name of the database in the program folder.
inline constexpr const char* kDatabaseFileName = "KVHeaders.dat";

// Reads a database from its bytes. A record with a negative length, a signature that is empty or reaches
// past the 512-byte window, or that is cut by the end of the bytes ends the list there; the records before
// it are kept. A negative or zero count gives an empty list.
ParsedDatabase parseSignatureDatabase(std::span<const uint8_t> bytes);

// Loads <folder>/KVHeaders.dat into `list` (emptied first): 0, or 8 when the file is missing, cannot be
// read or carries no valid tag (the last shows the message "Not vaild dat file").
int LoadSignatureDatabase(SignatureList& list, const std::string& folder);
// The same from the program folder.
int LoadSignatureDatabase(SignatureList& list);
// Releases what a load holds.
void FreeSignatureDatabase(SignatureList& list);

}  // namespace kv::carve
