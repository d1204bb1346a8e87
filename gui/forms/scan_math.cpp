// The scan display's arithmetic, kept apart from the widgets so that tests read it directly.
#include "forms/scan_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kv::gui {
namespace {

// The separators numbers are shown with; English until the window has chosen its language.
NumberFormat& currentFormat() {
    static NumberFormat format;
    return format;
}

// Digits with `separator` between thousands.
std::string group(std::string digits, const std::string& separator) {
    for (int pos = static_cast<int>(digits.size()) - 3; pos > 0; pos -= 3) digits.insert(static_cast<size_t>(pos), separator);
    return digits;
}

std::string group(std::string digits) { return group(std::move(digits), currentFormat().thousands); }

// A value with at most two decimals and no trailing zeros after the point ("####.##").
std::string upToTwoDecimals(double value, bool grouped) {
    const auto hundredths = static_cast<uint64_t>(std::llround(std::max(value, 0.0) * 100.0));
    std::string text = grouped ? group(std::to_string(hundredths / 100)) : std::to_string(hundredths / 100);
    if (const auto cents = static_cast<unsigned>(hundredths % 100); cents != 0) {
        char decimals[16];
        std::snprintf(decimals, sizeof decimals, "%02u", cents);
        std::string fraction(decimals);
        if (fraction.back() == '0') fraction.pop_back();
        text += currentFormat().decimal + fraction;
    }
    return text;
}

}  // namespace

NumberFormat numberFormatFor(int32_t language) {
    // By language number (see lang/langtables.h): en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
    // Czech, French, Polish and Russian group with a no-break space, French with the narrow one.
    static const std::array<NumberFormat, 13> kFormats{{
        {",", "."}, {".", ","}, {",", "."}, {",", "."}, {"\u00A0", ","}, {"\u202F", ","}, {".", ","},
        {",", "."}, {",", "."}, {"\u00A0", ","}, {"\u00A0", ","}, {".", ","}, {".", ","},
    }};
    return language >= 0 && language < static_cast<int32_t>(kFormats.size()) ? kFormats[static_cast<size_t>(language)]
                                                                             : kFormats[0];
}

void setNumberLanguage(int32_t language) { currentFormat() = numberFormatFor(language); }

const NumberFormat& numberFormat() { return currentFormat(); }

std::string decimalText(double value) { return upToTwoDecimals(value, true); }

void ProgressGauge::setRange(uint64_t total) {
    // The gauge counts from 1 like the engine's steps; an empty range stays empty instead of refusing.
    minimum = total == 0 ? 0 : 1;
    maximum = total;
    position = std::clamp(position, minimum, maximum);
}

void ProgressGauge::setPosition(uint64_t step) { position = std::clamp(step, minimum, maximum); }

double percentOf(uint64_t step, uint64_t total) {
    if (total == 0) return 0.0;
    const double percent = static_cast<double>(step) * 100.0 / static_cast<double>(total);
    return std::min(percent, 100.0);
}

std::string percentText(double percent) {
    if (!(percent >= 0.0)) percent = 0.0;
    const auto hundredths = static_cast<uint64_t>(std::llround(percent * 100.0));
    char decimals[16];
    std::snprintf(decimals, sizeof decimals, "%02u", static_cast<unsigned>(hundredths % 100));
    return group(std::to_string(hundredths / 100), ",") + "." + decimals + "%";
}

int barPercent(double percent) {
    if (!(percent >= 1.0)) return 0;
    return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

uint64_t remainingSeconds(uint64_t total, uint64_t done, uint64_t elapsedSeconds) {
    if (done == 0 || done >= total) return 0;
    const double left = static_cast<double>(total - done) / static_cast<double>(done) * static_cast<double>(elapsedSeconds);
    return static_cast<uint64_t>(std::nearbyint(left));  // the default rounding mode: halves to even
}

std::string clockText(uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string folderLine(std::string_view folder) {
    constexpr size_t kLongest = 34;
    constexpr size_t kTail = 30;
    std::string shown = folder.size() > kLongest ? ".........." + std::string(folder.substr(folder.size() - kTail))
                                                 : std::string(folder);
    return "Scan in Directory : " + shown;
}

std::string_view fsTypeSuffix(int fsType) {
    switch (fsType) {
        case 0: return " UNKNOWN";
        case 1: return " FAT12";
        case 2: return " FAT16";
        case 3: return " FAT32";
        case 4: return " NTFS";
        case 5: return " EXFAT";
        default: return {};
    }
}

std::string groupedNumber(uint64_t value) { return group(std::to_string(value)); }

std::string megabyteText(uint64_t bytes) {
    const uint64_t megabytes = bytes / 1048576;
    if (megabytes < 1024) return upToTwoDecimals(static_cast<double>(megabytes), true) + " MB";
    return upToTwoDecimals(static_cast<double>(megabytes) / 1024.0, true) + " GB";
}

std::string diskSizeText(uint64_t sectors, uint64_t bytesPerSector) {
    const double bytes = static_cast<double>(sectors) * static_cast<double>(bytesPerSector);
    const double gigabytes = bytes / 1073741824.0;
    if (gigabytes >= 1.0) return upToTwoDecimals(gigabytes, false) + " GB";
    return upToTwoDecimals(bytes / 1048576.0, false) + " MB";
}

}  // namespace kv::gui
