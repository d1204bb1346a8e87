// The arithmetic of the scan display: percentages, the remaining time, sizes and the status texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gui {

// The progress gauge that the engine's messages move: a range and a position kept inside it.
struct ProgressGauge {
    uint64_t minimum = 0;
    uint64_t maximum = 100;
    uint64_t position = 0;

    // The total of the range; a total of 0 leaves an empty range (minimum = maximum = 0).
    void setRange(uint64_t total);
    // The engine's absolute position, kept within the range.
    void setPosition(uint64_t step);
    bool atEnd() const { return maximum > minimum && position >= maximum; }
};

// step × 100 / total in floating point (no 32-bit product); 0 when the total is 0; at most 100.
double percentOf(uint64_t step, uint64_t total);

// How numbers are written for the user: the interface language's separators. The language is chosen
// once, at start-up; until then numbers are written the English way.
struct NumberFormat {
    std::string thousands = ",";
    std::string decimal = ".";
};
NumberFormat numberFormatFor(int32_t language);
void setNumberLanguage(int32_t language);
const NumberFormat& numberFormat();

// A value with thousands separators and at most two decimals, no trailing zeros ("1,234.5").
std::string decimalText(double value);

// "#,#0.00%" with '.' for the decimals and ',' between thousands: 1234.5 -> "1,234.50%". The window's
// own record of the progress, read back by its timer: always written the English way.
std::string percentText(double percent);

// The whole percentage the bar shows: below 1 (and not a number) gives 0.
int barPercent(double percent);

// Seconds left: (total − done) / done × elapsed, rounded half to even; 0 while nothing is done.
uint64_t remainingSeconds(uint64_t total, uint64_t done, uint64_t elapsedSeconds);
// "HH:MM:SS", each part at least two digits (hours keep all theirs).
std::string clockText(uint64_t seconds);

// "Scan in Directory : " and the folder, its last 30 characters after ten dots when longer than 34.
std::string folderLine(std::string_view folder);

// " FAT32" and the like after the drive-type text; empty for a code without a name.
std::string_view fsTypeSuffix(int fsType);

// Thousands separators: 1234567 -> "1,234,567" (in German "1.234.567").
std::string groupedNumber(uint64_t value);

// A free or total size from bytes: below 1024 MB as MB, else as GB, each with at most two decimals
// and thousands separators ("1,023 MB", "1 GB", "14.84 GB").
std::string megabyteText(uint64_t bytes);

// The size of a disk or partition: GB with at most two decimals, MB below 1 GB ("7.4 GB", "300 MB").
std::string diskSizeText(uint64_t sectors, uint64_t bytesPerSector);

}  // namespace kv::gui
