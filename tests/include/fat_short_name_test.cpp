// The name a FAT short entry shows, which the plug-ins' scans and the engine's quick-scan results share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kelvane/fat_short_name.h"

namespace kv {
namespace {

TEST(ShortNameText, BaseDotExtensionAndNoFinalDot) {
    struct Case {
        const char* stored;  // the 11 bytes as they lie in the entry
        uint8_t ntCase;
        std::string shown;
    };
    const Case cases[] = {
        {"README  TXT", 0, "README.TXT"},
        {"README     ", 0, "README"},                // no extension: no final dot
        {"PHOTOS  OLD", 0, "PHOTOS.OLD"},            // a folder's name is formed the same way
        {"A       B  ", 0, "A.B"},
        {"\xE5" "EADME  TXT", 0, "~EADME.TXT"},      // deleted
        {"\xE5" "          ", 0, "~"},
        {"\x05" "BC     TXT", 0, "\xE5" "BC.TXT"},   // 0x05 stands for a first character 0xE5
        {"AB\0DEFGHTXT", 0, "AB"},                   // a zero ends the name, extension and all
        {"ABCDEFGHT\0X", 0, "ABCDEFGH.T"},
        {"           ", 0, ""},
        {"INNER   TXT", 0x08, "inner.TXT"},          // the case marks of byte 12
        {"INNER   TXT", 0x18, "inner.txt"},
        {"\xE5NNER   TXT", 0x10, "~NNER.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shortNameText(c.stored, c.ntCase), c.shown);
        EXPECT_EQ(shortNameText(reinterpret_cast<const uint8_t*>(c.stored), c.ntCase), c.shown);
    }
}

}  // namespace
}  // namespace kv
