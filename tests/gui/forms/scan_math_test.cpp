// The scan display's arithmetic: percentages without 32-bit products or division by zero, the bar's whole
// percentage, the remaining time, folder lines and size texts.
#include "forms/scan_math.h"

#include <gtest/gtest.h>

namespace kv::gui {
namespace {

TEST(ScanMath, PercentagesUseTheFullProductAndAZeroRangeShowsZero) {
    EXPECT_EQ(percentText(percentOf(50'000'000, 60'000'000)), "83.33%");
    EXPECT_EQ(percentText(percentOf(5, 0)), "0.00%");
    EXPECT_EQ(percentText(percentOf(0, 0)), "0.00%");
    EXPECT_EQ(percentText(percentOf(7, 5)), "100.00%");  // a step past the range never shows more
    EXPECT_EQ(percentText(1234.5), "1,234.50%");
}

TEST(ScanMath, TheBarShowsWholePercentsAndOnlyAFullRunCompletes) {
    EXPECT_EQ(barPercent(37.5), 37);
    EXPECT_EQ(barPercent(99.99), 99);
    EXPECT_EQ(barPercent(100.0), 100);
    EXPECT_EQ(barPercent(0.75), 0);
    EXPECT_EQ(barPercent(-3.0), 0);
}

TEST(ScanMath, TheGaugeKeepsItsPositionInTheRangeAndAnEmptyRangeStaysEmpty) {
    ProgressGauge gauge;
    gauge.setRange(0);
    gauge.setPosition(12);
    EXPECT_EQ(gauge.position, 0u);
    EXPECT_FALSE(gauge.atEnd());
    gauge.setRange(10);
    gauge.setPosition(0);
    EXPECT_EQ(gauge.position, 1u);  // the range starts at 1
    gauge.setPosition(10'000);
    EXPECT_EQ(gauge.position, 10u);
    EXPECT_TRUE(gauge.atEnd());
    gauge.setRange(uint64_t{1} << 40);  // sector counts beyond 32 bits
    gauge.setPosition((uint64_t{1} << 39));
    EXPECT_EQ(gauge.position, uint64_t{1} << 39);
}

TEST(ScanMath, RemainingTime) {
    EXPECT_EQ(remainingSeconds(1000, 250, 10), 30u);
    EXPECT_EQ(clockText(30), "00:00:30");
    EXPECT_EQ(remainingSeconds(1000, 0, 10), 0u);
    EXPECT_EQ(remainingSeconds(1000, 1000, 10), 0u);
    EXPECT_EQ(remainingSeconds(3, 2, 1), 0u);  // 0.5 rounds to the even 0
    EXPECT_EQ(remainingSeconds(5, 2, 1), 2u);  // 1.5 rounds to the even 2
    EXPECT_EQ(clockText(3600 * 120 + 61), "120:01:01");
}

TEST(ScanMath, FolderLinesShortenLongFolders) {
    const std::string forty(40, 'a');
    EXPECT_EQ(folderLine(forty), "Scan in Directory : .........." + std::string(30, 'a'));
    const std::string thirtyFour(34, 'b');
    EXPECT_EQ(folderLine(thirtyFour), "Scan in Directory : " + thirtyFour);
}

TEST(ScanMath, SizeTexts) {
    EXPECT_EQ(megabyteText(uint64_t{1023} * 1048576), "1,023 MB");
    EXPECT_EQ(megabyteText(uint64_t{1024} * 1048576), "1 GB");
    EXPECT_EQ(megabyteText(uint64_t{15200} * 1048576), "14.84 GB");
    EXPECT_EQ(diskSizeText(614400, 512), "300 MB");
    EXPECT_EQ(diskSizeText(uint64_t{62521344}, 512), "29.81 GB");
    EXPECT_EQ(diskSizeText(uint64_t{1} << 34, 4096), "65536 GB");  // 64-bit sector counts
    EXPECT_EQ(fsTypeSuffix(3), " FAT32");
    EXPECT_EQ(fsTypeSuffix(9), "");
}

// Sizes and counts in the separators of the interface language; the progress record the window reads
// back stays in the English form.
TEST(ScanMath, NumbersFollowTheLanguage) {
    struct Case {
        int32_t language;
        const char* grouped;  // 1234567
        const char* size;     // 14.84 GB
    };
    const Case cases[] = {
        {0, "1,234,567", "14.84 GB"},          {1, "1.234.567", "14,84 GB"},
        {2, "1,234,567", "14.84 GB"},          {4, "1\u00A0234\u00A0567", "14,84 GB"},
        {5, "1\u202F234\u202F567", "14,84 GB"}, {10, "1\u00A0234\u00A0567", "14,84 GB"},
        {11, "1.234.567", "14,84 GB"},         {12, "1.234.567", "14,84 GB"},
        {99, "1,234,567", "14.84 GB"},  // no such language: English
    };
    for (const Case& c : cases) {
        setNumberLanguage(c.language);
        EXPECT_EQ(groupedNumber(1234567), c.grouped) << c.language;
        EXPECT_EQ(megabyteText(uint64_t{15200} * 1048576), c.size) << c.language;
        EXPECT_EQ(decimalText(1234.5), std::string("1") + numberFormat().thousands + "234" + numberFormat().decimal + "5");
        EXPECT_EQ(percentText(1234.5), "1,234.50%") << c.language;
    }
    setNumberLanguage(0);
}

}  // namespace
}  // namespace kv::gui
