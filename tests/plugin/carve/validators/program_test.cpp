// CheckExe: a program ends where its furthest section's data, its symbol and string tables, or its
// certificate table ends.
#include <gtest/gtest.h>

#include <algorithm>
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

// A COFF symbol table of `symbols` entries at `table`, the string table of `strings` bytes behind it.
std::vector<uint8_t> withSymbols(std::vector<uint8_t> program, uint32_t table, uint32_t symbols, uint32_t strings) {
    put32(program, 0x80 + 12, table);
    put32(program, 0x80 + 16, symbols);
    const uint64_t at = table + 18ull * symbols;
    // The strings end with a zero byte, as every name does.
    const uint64_t end = strings <= (1u << 20) ? at + std::max<uint32_t>(strings, 4) : at + 4;
    if (end > program.size()) program.resize(end);
    put32(program, at, strings);
    return program;
}

TEST(CheckExe, SymbolAndStringTablesAfterTheSections) {
    const size_t room = 100'000;
    const auto sections = pe({{512, 512}});   // the sections end at byte 1024
    const struct {
        uint32_t table, symbols, strings;
        uint64_t length;
    } kCases[] = {
        {1024, 10, 100, 1024 + 180 + 100},   // right behind the sections
        {1024, 10, 4, 1024 + 180 + 4},       // a string table that holds only its size
        {0, 10, 100, 1024},                  // no symbol table named
        {1024, 0, 100, 1024},                // none in it
        {600, 10, 100, 1024},                // inside the sections: not a table after them
        {1024, 10, 2, 1024},                 // a string table smaller than its own size field
        {1024, 10, 0x7FFFFFFF, 1024},        // a string table of 2 GiB
    };
    for (const auto& c : kCases)
        EXPECT_EQ(measureAt(CheckExe, withSymbols(sections, c.table, c.symbols, c.strings), room).length, c.length)
            << c.table << " " << c.symbols << " " << c.strings;
}

// A stale symbol-table pointer (the tables stripped, the header left as it was) names bytes far past the
// sections, or bytes that are no symbol and string tables: the program ends with its sections. Tables that
// reach past the next start still count (their names can look like a start).
TEST(CheckExe, StaleSymbolTablePointer) {
    const auto sections = pe({{512, 512}});   // the sections end at byte 1024
    const size_t room = 100'000;
    const auto beyond = withSymbols(sections, 50'000, 10, 100);
    EXPECT_EQ(measureAt(CheckExe, beyond, room).length, 50'000u + 180 + 100);
    EXPECT_EQ(measureAt(CheckExe, beyond, room, 50'176).length, 50'000u + 180 + 100);
    auto unended = beyond;
    unended[50'000 + 180 + 99] = 'x';                                          // a last name without its end
    EXPECT_EQ(measureAt(CheckExe, unended, room).length, 1024u);
    auto noSection = beyond;
    noSection[50'000 + 12] = 0x40;                                              // section 64 of 1
    EXPECT_EQ(measureAt(CheckExe, noSection, room).length, 1024u);
    auto noClass = beyond;
    noClass[50'000 + 16] = 0x80;                                                // storage class 128
    EXPECT_EQ(measureAt(CheckExe, noClass, room).length, 1024u);
    const auto far = withSymbols(sections, (64u << 20) + 4096, 1, 100);
    EXPECT_EQ(measureAt(CheckExe, far, 0).length, 1024u);                     // past the bound
}

// Debian's unsigned EFI programs (shim-signed) carry their symbol and string tables after the sections and
// end with them, exactly.
TEST(CheckExe, UnsignedEfiProgramsEndWithTheirStringTables) {
    for (const char* path : {"/usr/lib/shim/shimx64.efi", "/usr/lib/shim/mmx64.efi", "/usr/lib/shim/fbx64.efi"}) {
        const auto program = kv::test::readFile(path);
        if (program.empty()) GTEST_SKIP() << path << " is not installed";
        EXPECT_EQ(measureAt(CheckExe, program).length, program.size()) << path;
    }
}

TEST(CheckExe, StartNeedsThePeHeaderInTheSector) {
    auto program = pe({{1024, 4096}});
    program.resize(512);
    EXPECT_EQ(ExeStart(program), kv::carve::StartVerdict::Start);
    program[0x80] = 'X';
    EXPECT_EQ(ExeStart(program), kv::carve::StartVerdict::NoStart);
}

}  // namespace
