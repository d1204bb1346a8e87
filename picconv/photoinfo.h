// Pure parsers that picconv uses to read a JPEG's size and its EXIF maker, model and date taken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::raw {

struct PhotoInfo {
    int32_t width = 0;
    int32_t height = 0;
    std::string maker;
    std::string model;
    std::string dateTaken;   // EXIF form "YYYY:MM:DD HH:MM:SS"
};

// A JPEG (SOI, then marker segments up to the first scan): its frame size and, from an APP1 "Exif"
// segment, maker, model and date taken (DateTimeOriginal, else DateTime). nullopt when the bytes are not a
// JPEG or no frame header with a non-zero width lies within them.
std::optional<PhotoInfo> parseJpegInfo(std::span<const uint8_t> bytes);

// The TIFF structure of an EXIF block ("II*\0" or "MM\0*"): maker, model and date taken of IFD0 and its
// EXIF IFD, filled into info. Returns false when the header is not TIFF.
bool parseExifTiff(std::span<const uint8_t> tiff, PhotoInfo& info);

}  // namespace kv::raw
