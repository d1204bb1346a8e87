// The validators and start tests that ValidatorTable names, one family per file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "carve/validator.h"
#include "carve/validators/chunked.h"
#include "carve/validators/end_marker.h"
#include "carve/validators/gzip.h"
#include "carve/validators/header_field.h"

namespace kv::carve {

// jpeg.cpp: JPEG photographs.
StartVerdict JpegStart(std::span<const uint8_t> sector);
Measurement CheckJpeg(ByteReader& bytes, const Candidate& candidate);
// One picture that a Multi-Picture Format index lists: its offset from the index's byte-order mark, its size.
struct MpfImage {
    uint64_t offset = 0;
    uint64_t size = 0;
};
// The pictures listed in an APP2 "MPF" segment's payload (the bytes after "MPF\0"); empty when it holds none.
std::vector<MpfImage> parseMpfIndex(std::span<const uint8_t> payload);

// header.cpp: files whose header states their size (BMP, RIFF forms, EXE).
StartVerdict BmpStart(std::span<const uint8_t> sector);
uint64_t BmpHeaderSize(std::span<const uint8_t> sector);
uint64_t RiffHeaderSize(std::span<const uint8_t> sector);
Measurement MeasureHeader(ByteReader& bytes, const Candidate& candidate);

// tiff.cpp: TIFF and the camera raws built on it; the type text names the camera kind (NEF, SR2, PEF, CR2,
// ORF, KDC, TIFF, DCR, SRF, MOS, DNG).
Measurement CheckTiff(ByteReader& bytes, const Candidate& candidate);
// The "CHECK_FILE" number of a TIFF-style start: 20 for CR2, 3 for SR2, 30 for a known SRF, none otherwise.
int TiffCheckFile(ByteReader& bytes);

// raw.cpp: camera raws with structures of their own.
Measurement CheckRaf(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMrw(ByteReader& bytes, const Candidate& candidate);
Measurement CheckX3f(ByteReader& bytes, const Candidate& candidate);
Measurement CheckCrw(ByteReader& bytes, const Candidate& candidate);

// picture.cpp: PNG, GIF (within the gap to the next start) and Windows metafiles.
Measurement CheckPng(ByteReader& bytes, const Candidate& candidate);
Measurement CheckGif(ByteReader& bytes, const Candidate& candidate);
Measurement CheckWmf(ByteReader& bytes, const Candidate& candidate);

// archive.cpp: ZIP, RAR 4 and 5, cabinets, Outlook Express stores.
Measurement CheckZip(ByteReader& bytes, const Candidate& candidate);
Measurement CheckRar(ByteReader& bytes, const Candidate& candidate);
Measurement CheckCab(ByteReader& bytes, const Candidate& candidate);
Measurement CheckDbx(ByteReader& bytes, const Candidate& candidate);

// document.cpp: PDF (its last end mark before the next start), HTML, standard MIDI files.
Measurement CheckPdf(ByteReader& bytes, const Candidate& candidate);
// What CheckPdf notes of a gap as the scan passes it: where its end marks lie.
std::unique_ptr<PassNotes> NotePdf();
Measurement CheckHtml(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMid(ByteReader& bytes, const Candidate& candidate);

// program.cpp: Windows programs, a start only where the sector holds the PE header the MZ stub points to.
StartVerdict ExeStart(std::span<const uint8_t> sector);
Measurement CheckExe(ByteReader& bytes, const Candidate& candidate);

// mov.cpp: QuickTime and MPEG-4 files by their top-level atoms (MOV, M4B), 3GPP texts by their vendor block.
struct AtomWalk {
    uint64_t end = 0;                       // where the last atom of the file ends (bounded by the data)
    uint64_t atoms = 0;                     // atoms walked
    bool media = false;                     // a "moov", "mdat" or "moof" among them
    std::array<uint8_t, 4> majorBrand{};    // of a first "ftyp" atom
};
// The top-level atoms from byte 0 on, sizes in 64 bits; an atom whose size is 0 runs to `openEnd`.
AtomWalk WalkQuickTimeAtoms(ByteReader& bytes, uint64_t openEnd);
Measurement CheckMov(ByteReader& bytes, const Candidate& candidate);
Measurement CheckM4b(ByteReader& bytes, const Candidate& candidate);
Measurement Check3gpp(ByteReader& bytes, const Candidate& candidate);
Measurement Check3gpp2(ByteReader& bytes, const Candidate& candidate);

// ole.cpp: compound documents, to the last sector their allocation table uses; OFF is named by its streams
// (DOC, XLS, PPT, else OFF).
enum class OleKind : uint8_t { Other, Word, Workbook, PowerPoint };
struct CompoundMeasure {
    uint64_t length = 0;   // 0: not a compound document
    OleKind kind = OleKind::Other;
};
CompoundMeasure MeasureCompoundFile(ByteReader& bytes);
Measurement CheckOff(ByteReader& bytes, const Candidate& candidate);
Measurement CheckVss(ByteReader& bytes, const Candidate& candidate);
Measurement CheckVst(ByteReader& bytes, const Candidate& candidate);
Measurement CheckVsd(ByteReader& bytes, const Candidate& candidate);

// mp3.cpp, xmp.cpp, dwg.cpp: MPEG audio by its frames, XMP by its closing tag, DWG by its version's sentinels.
Measurement CheckMp3(ByteReader& bytes, const Candidate& candidate);
Measurement CheckXmp(ByteReader& bytes, const Candidate& candidate);
Measurement CheckDwg(ByteReader& bytes, const Candidate& candidate);

// fixed.cpp: types never measured, and types of a fixed length.
Measurement CheckNothing(ByteReader& bytes, const Candidate& candidate);
Measurement MeasureJ6i(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
