// Writes KVHeaders.dat from its readable table (kvheaders.txt): the version tag, the record count, then per
// line the record the carving engines load (a record number, the type code, the source document as the
// record's second text, the offset, the signature bytes and a zero flag), all little-endian.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Strips spaces, tabs and carriage returns from both ends, so a table saved with CRLF endings
// still parses; a line of blanks only gives an empty string.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Writes the low 16 bits of value, low byte first: 0x0203 becomes 03 02.
void put16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reports the table line at fault (0 for the files themselves) and gives 1, which main passes back
// as its exit status; a usage error exits with 2 instead.
int fail(const std::string& why, int line) {
    std::fprintf(stderr, "kvheaders_build: line %d: %s\n", line, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvheaders_build TABLE OUTPUT\n");
        return 2;
    }
    std::ifstream table(argv[1]);
    if (!table) return fail(std::string("cannot read ") + argv[1], 0);
    std::string records;
    uint32_t count = 0;
    std::string line;
    // number counts every line read, skipped ones included, so a reported number is the line in
    // the table file.
    for (int number = 1; std::getline(table, line); ++number) {
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream columns(line);
        for (std::string field; std::getline(columns, field, '|');) fields.push_back(trim(field));
        if (fields.size() != 4) return fail("four columns are needed", number);
        const std::string& code = fields[0];
        int offset = 0;
        try {
            // std::stoi takes a leading number and ignores what follows it, so "12x" reads as 12;
            // no digits at all, or an out-of-range value, throws and ends the build here.
            offset = std::stoi(fields[1]);
        } catch (...) {
            return fail("the offset is no number", number);
        }
        std::string signature;
        std::stringstream hex(fields[2]);
        for (std::string byte; hex >> byte;) {
            if (byte.size() != 2) return fail("signature bytes are two hex digits each", number);
            signature.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
        }
        // The bound the reader keeps: offset 510 with three bytes reaches 513 and is refused here
        // rather than cutting the loaded list at this record.
        if (code.empty() || signature.empty() || offset < 0 || offset + signature.size() > 512)
            return fail("a signature needs a code and bytes inside the first 512 bytes of a sector", number);
        put32(records, ++count);
        put16(records, static_cast<int>(code.size()));
        records += code;
        put16(records, static_cast<int>(fields[3].size()));
        records += fields[3];
        put16(records, offset);
        put16(records, static_cast<int>(signature.size()));
        records += signature;
        records.push_back('\0');
    }
    // The ten-byte tag (nine characters and a zero), then the count, which is known only once
    // every record is built, hence the records gathered in a buffer first.
    std::string file("KVDATVer1", 9);
    file.push_back('\0');
    put32(file, count);
    file += records;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return out.good() ? 0 : fail(std::string("cannot write ") + argv[2], 0);
}
