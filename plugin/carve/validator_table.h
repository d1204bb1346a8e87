// ValidatorTable: how a recognised start of each type code is measured and named. One row per type; a new
// type is its validator file and one row here.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "carve/validator.h"

namespace kv::carve {

// How a row's length is found.
enum class Form : uint8_t {
    Structure,   // the measure reads the candidate and answers its length
    Header,      // the size its header stated when it was recognised (BMP, AVI, EXE)
    GapAtEnd,    // never while scanning; at the end of the scan the rest of the range (gap rule)
    Never,       // recognised, so it ends the candidate before it, but never carved
};


struct ValidatorRow {
    std::string_view code;          // the type code of the signature (exact, case-sensitive)
    int checkFile;                  // the "CHECK_FILE" type number sent before measuring, or kNoCheckFile
    Measure measure;                // Structure and Header forms
    Form form;
    std::string_view typeText;      // the name's type text unless the measure answers its own
    StartTest startTest = nullptr;  // tested when a database signature of this code matches
    HeaderSize headerSize = nullptr;  // Header form: the size the header states; without one no start is taken
    int (*checkFileOf)(ByteReader& bytes) = nullptr;  // when the number depends on the start's kind (TIFF)
    // What the measure notes of the gap while the scan passes it (Candidate::notes); null: nothing.
    std::unique_ptr<PassNotes> (*notes)() = nullptr;
};

// Which rows an engine measures with. The NTFS engine's rows are the same validators under lower-case
// codes for png, zip, mrw, raf and xls (the upper-case codes take the gap rule there), without PDFFF, CR2
// and OLEs (gap rule too).
enum class RowSet : uint8_t { Fat, Ntfs };

std::span<const ValidatorRow> ValidatorTable(RowSet set = RowSet::Fat);
// The row of a type code; null for a code without one (measured by the gap rule, or dropped).
const ValidatorRow* FindValidatorRow(std::string_view code, RowSet set = RowSet::Fat);

}  // namespace kv::carve
