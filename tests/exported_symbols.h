// The names a shared library exports: the defined global and weak symbols of its dynamic symbol table.
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kv::test {

// Empty when the file cannot be read or is not a 64-bit ELF file.
inline std::set<std::string> exportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copies one record out of the file, or refuses when it would reach past the end.
    auto load = [&file](auto& record, uint64_t offset) {
        if (offset > file.size() || sizeof record > file.size() - offset) return false;
        std::memcpy(&record, file.data() + offset, sizeof record);
        return true;
    };
    std::set<std::string> names;
    Elf64_Ehdr header {};
    if (!load(header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        Elf64_Shdr strings {};
        if (!load(section, header.e_shoff + uint64_t{i} * sizeof section) || section.sh_type != SHT_DYNSYM ||
            !load(strings, header.e_shoff + uint64_t{section.sh_link} * sizeof strings))
            continue;
        for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol {};
            if (!load(symbol, section.sh_offset + at)) break;
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            if (symbol.st_name >= strings.sh_size || strings.sh_offset + symbol.st_name >= file.size()) continue;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, file.size() - (strings.sh_offset + symbol.st_name))));
        }
    }
    return names;
}

}  // namespace kv::test
