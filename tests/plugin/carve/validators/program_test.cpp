// CheckExe: a program ends where its furthest section's data or its certificate table ends.
#include <gtest/gtest.h>

#include <cstring>

#include "measure.h"

namespace {

using kv::carve::CheckExe;
using kv::carve::ExeStart;
using kv::test::measureAt;
using kv::test::sample;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A PE32 program with sections {pointer, size} and a certificate table {offset, size}.
std::vector<uint8_t> pe(const std::vector<std::pair<uint32_t, uint32_t>>& sections, std::pair<uint32_t, uint32_t> certificate = {},
                        uint32_t peAt = 0x80) {
    std::vector<uint8_t> b(1024);
    b[0] = 'M', b[1] = 'Z';
    put32(b, 60, peAt);
    if (peAt + 24 + 224 + 40 * sections.size() > b.size()) return b;
    std::memcpy(b.data() + peAt, "PE\0\0", 4);
    b[peAt + 6] = static_cast<uint8_t>(sections.size());
    b[peAt + 20] = 224;   // optional header
    const size_t optional = peAt + 24;
    b[optional] = 0x0B, b[optional + 1] = 0x01;
    put32(b, optional + 92, 16);
    put32(b, optional + 96 + 32, certificate.first);
    put32(b, optional + 96 + 36, certificate.second);
    for (size_t i = 0; i < sections.size(); ++i) {
        put32(b, optional + 224 + 40 * i + 16, sections[i].second);
        put32(b, optional + 224 + 40 * i + 20, sections[i].first);
    }
    return b;
}

TEST(CheckExe, FurthestSectionOrCertificate) {
    const auto shipped = sample("EXE.exe");
    if (!shipped.empty()) {
        EXPECT_EQ(measureAt(CheckExe, shipped).length, shipped.size());
    }
    const size_t room = 100'000;
    EXPECT_EQ(measureAt(CheckExe, pe({{1024, 4096}, {5120, 64'880}}), room).length, 70'000u);
    // The last section listed is not the furthest.
    EXPECT_EQ(measureAt(CheckExe, pe({{1024, 60'000}, {61'024, 512}, {40'000, 512}}), room).length, 61'536u);
    // The signature after the sections.
    EXPECT_EQ(measureAt(CheckExe, pe({{1024, 4096}}, {5120, 2000}), room).length, 7120u);
    EXPECT_EQ(measureAt(CheckExe, pe({})).length, 0u);   // no sections
    auto many = pe({{1024, 4096}});
    many[0x80 + 6] = 255;
    EXPECT_EQ(measureAt(CheckExe, many).length, 0u);
    EXPECT_EQ(measureAt(CheckExe, pe({{1024, 4096}}, {}, 65'535)).length, 0u);
}

// A signed PE32+ program as Debian ships it (shim-signed's EFI loader): its certificate table lies after the
// last section and ends the file, exactly.
TEST(CheckExe, SignedEfiLoaderEndsWithItsCertificateTable) {
    const auto loader = kv::test::readFile("/usr/lib/shim/shimx64.efi.signed");
    if (loader.empty()) GTEST_SKIP() << "shim-signed is not installed";
    EXPECT_EQ(measureAt(CheckExe, loader).length, loader.size());
    EXPECT_EQ(ExeStart(std::span<const uint8_t>(loader).first(512)), kv::carve::StartVerdict::Start);
}

TEST(CheckExe, StartNeedsThePeHeaderInTheSector) {
    auto program = pe({{1024, 4096}});
    program.resize(512);
    EXPECT_EQ(ExeStart(program), kv::carve::StartVerdict::Start);
    program[0x80] = 'X';
    EXPECT_EQ(ExeStart(program), kv::carve::StartVerdict::NoStart);
}

}  // namespace
