// The byte loads: both orders, every width, and what a field that does not lie inside the span gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelvane/bytes.h"

namespace kv {
namespace {

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteLoads, BothOrdersAndEveryWidth) {
    EXPECT_EQ(le16(kBytes, 0), 0x0201);
    EXPECT_EQ(be16(kBytes, 0), 0x0102);
    EXPECT_EQ(le32(kBytes, 1), 0x05040302u);
    EXPECT_EQ(be32(kBytes, 1), 0x02030405u);
    EXPECT_EQ(le64(kBytes, 1), 0x0908070605040302ull);
    EXPECT_EQ(load16(kBytes, 2, true), 0x0304);
    EXPECT_EQ(load32(kBytes, 2, false), 0x06050403u);
}

TEST(ByteLoads, AFieldPastTheEndNeverReadsOutsideTheSpan) {
    struct Case {
        size_t offset;
        uint32_t le;            // the plain form: bytes past the end load as zero
        bool checkedAnswers;    // the checked form answers only for a field wholly inside
    };
    const Case cases[] = {{5, 0x09080706u, true}, {6, 0x00090807u, false}, {8, 0x00000009u, false},
                          {9, 0, false}, {SIZE_MAX - 1, 0, false}, {SIZE_MAX, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(le32(kBytes, c.offset), c.le) << c.offset;
        EXPECT_EQ(checkedLe32(kBytes, c.offset).has_value(), c.checkedAnswers) << c.offset;
        EXPECT_EQ(checkedBe32(kBytes, c.offset).has_value(), c.checkedAnswers) << c.offset;
    }
    EXPECT_EQ(*checkedLe16(kBytes, 7), 0x0908);
    EXPECT_FALSE(checkedLe16(kBytes, 8));
    EXPECT_FALSE(checkedLe64(kBytes, 2));
    EXPECT_EQ(*checkedLe64(kBytes, 1), 0x0908070605040302ull);
    EXPECT_EQ(le16({}, 0), 0);
}

TEST(ByteLoads, StoresStayInsideTheSpan) {
    std::vector<uint8_t> bytes(6, 0);
    storeLe32(bytes, 1, 0xA1B2C3D4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0xD4, 0xC3, 0xB2, 0xA1, 0}));
    storeLe32(bytes, 4, 0x11223344);   // only the two bytes that exist are written
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0xD4, 0xC3, 0xB2, 0x44, 0x33}));
}

}  // namespace
}  // namespace kv
