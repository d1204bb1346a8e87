// The validators and start tests that ValidatorTable names, one family per file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "carve/validator.h"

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

// raw.cpp: camera raws with structures of their own.
Measurement CheckRaf(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMrw(ByteReader& bytes, const Candidate& candidate);
Measurement CheckX3f(ByteReader& bytes, const Candidate& candidate);
Measurement CheckCrw(ByteReader& bytes, const Candidate& candidate);

// fixed.cpp: types never measured, and types of a fixed length.
Measurement CheckNothing(ByteReader& bytes, const Candidate& candidate);
Measurement MeasureJ6i(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
