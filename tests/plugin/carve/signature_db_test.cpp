// The KVHeaders.dat reader: the format, hostile records, and the loader's answers and message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "carve/signature_db.h"
#include "kelvane/codes.h"
#include "platform/library.h"
#include "platform/system.h"

namespace {

using kv::carve::parseSignatureDatabase;

// Builds database bytes record by record; each field can be set to a hostile value.
struct DbBuilder {
    // The database image as it grows: the 10-byte tag, the 32-bit record count, then each record
    // appended in call order.
    std::vector<uint8_t> bytes;
    // The tag is built with an explicit length of 10 so its trailing NUL is kept; the count goes
    // in as raw 32 bits, so DbBuilder(-5) writes FB FF FF FF for the parser to read back as
    // negative.
    DbBuilder(int32_t count, std::string tag = std::string("KVDATVer1\0", 10)) {
        bytes.assign(tag.begin(), tag.end());
        put32(static_cast<uint32_t>(count));
    }
    // Little-endian, low byte first; a negative length such as -1 is written as FF FF, which is
    // how the hostile cases reach the parser.
    void put16(int v) { bytes.push_back(v & 0xFF); bytes.push_back((v >> 8) & 0xFF); }
    void put32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back((v >> (8 * i)) & 0xFF); }
    // Writes one record: a 32-bit 7, code length and code, text length and text, the offset,
    // signature length and signature, then a flag byte of 1. A codeLen or sigLen of -2 writes the
    // real size; any other value is written as the length while the real bytes still follow, so
    // sigLen 3000 over one byte claims far more than the file holds.
    DbBuilder& record(std::string code, int offset, std::vector<uint8_t> sig, std::string text = "doc",
                      int codeLen = -2, int sigLen = -2) {
        put32(7);
        put16(codeLen == -2 ? static_cast<int>(code.size()) : codeLen);
        bytes.insert(bytes.end(), code.begin(), code.end());
        put16(static_cast<int>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        put16(offset);
        put16(sigLen == -2 ? static_cast<int>(sig.size()) : sigLen);
        bytes.insert(bytes.end(), sig.begin(), sig.end());
        bytes.push_back(1);
        return *this;
    }
};

TEST(SignatureDatabase, ReadsRecordsInFileOrder) {
    DbBuilder db(3);
    // The third record has a code of length 0 and a signature two bytes long at offset 4.
    db.record("JPEG", 0, {0xFF, 0xD8, 0xFF}).record("JPEG", 0, {0xFF, 0xD8}).record("", 4, {'f', 't'});
    const auto parsed = parseSignatureDatabase(db.bytes);
    ASSERT_TRUE(parsed.validTag);
    EXPECT_FALSE(parsed.cut);
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[0].pSignature.size(), 3u);
    EXPECT_EQ(parsed.records[1].csTypeCode, "JPEG");   // two records of one code both stay, in order
    EXPECT_EQ(parsed.records[1].pSignature.size(), 2u);
    EXPECT_EQ(parsed.records[2].csTypeCode, "");       // a type code of length 0 is an empty text
    EXPECT_EQ(parsed.records[2].sSigOffset, 4);
    EXPECT_EQ(parsed.records[2].csText, "doc");
    EXPECT_EQ(parsed.records[2].bFlag, 1);
}

TEST(SignatureDatabase, TagAndCount) {
    struct Case { const char* what; std::vector<uint8_t> bytes; bool valid; size_t records; };
    // Fourteen bytes is the tag plus the count with no records; "count cut" keeps a valid tag but
    // only two count bytes, and "count above the records" claims 1000 records yet yields the
    // single one present, so a short file stops parsing without failing the tag.
    const std::vector<Case> cases = {
        {"14 bytes, count 0", DbBuilder(0).bytes, true, 0},
        {"negative count", DbBuilder(-5).bytes, true, 0},
        {"tenth byte not zero", DbBuilder(0, "KVDATVer1X").bytes, false, 0},
        {"ninth character not 1", DbBuilder(0, std::string("KVDATVer2\0", 10)).bytes, false, 0},
        {"shorter than the tag", {'K', 'V'}, false, 0},
        {"count cut", {'K', 'V', 'D', 'A', 'T', 'V', 'e', 'r', '1', 0, 1, 0}, true, 0},
        {"count above the records", DbBuilder(1000).record("BMP", 0, {'B', 'M'}).bytes, true, 1},
    };
    for (const Case& c : cases) {
        const auto parsed = parseSignatureDatabase(c.bytes);
        EXPECT_EQ(parsed.validTag, c.valid) << c.what;
        EXPECT_EQ(parsed.records.size(), c.records) << c.what;
    }
}

// Hostile records end the list; the good records before them stay.
TEST(SignatureDatabase, HostileRecordEndsTheList) {
    struct Case { const char* what; int offset; std::vector<uint8_t> sig; int codeLen; int sigLen; };
    const std::vector<Case> cases = {
        {"negative code length", 0, {1}, -1, -2},
        {"negative signature length", 0, {1}, -2, -3},
        {"empty signature (matches every sector)", 0, {}, -2, -2},
        {"negative offset", -1, {1}, -2, -2},
        {"window past 512 bytes", 510, {1, 2, 3}, -2, -2},
        {"signature longer than the file", 0, {1}, -2, 3000},
    };
    // Each case puts the bad record between two good ones; only GOOD surviving shows that parsing
    // stops at the bad record instead of skipping it and reading LATE.
    for (const Case& c : cases) {
        DbBuilder db(3);
        db.record("GOOD", 0, {0x47}).record("BAD", c.offset, c.sig, "doc", c.codeLen, c.sigLen).record("LATE", 0, {0x4C});
        const auto parsed = parseSignatureDatabase(db.bytes);
        EXPECT_TRUE(parsed.cut) << c.what;
        ASSERT_EQ(parsed.records.size(), 1u) << c.what;
        EXPECT_EQ(parsed.records[0].csTypeCode, "GOOD") << c.what;
    }
    // A window that ends exactly at byte 512 is inside.
    DbBuilder edge(1);
    // 508 + 4 = 512, the last offset and length that fit, next to the 510 + 3 case above that is
    // refused.
    edge.record("EDGE", 508, {1, 2, 3, 4});
    EXPECT_EQ(parseSignatureDatabase(edge.bytes).records.size(), 1u);
    // A record cut anywhere by the end of the file.
    DbBuilder whole(1);
    whole.record("JPEG", 0, {0xFF, 0xD8, 0xFF});
    // Every prefix from just after the tag and count up to one byte short of the full record must
    // give no records and set the cut flag.
    for (size_t cut = 14; cut < whole.bytes.size(); ++cut) {
        const std::vector<uint8_t> shorter(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto parsed = parseSignatureDatabase(shorter);
        EXPECT_TRUE(parsed.records.empty()) << cut;
        EXPECT_TRUE(parsed.cut) << cut;
    }
}

class SignatureLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs started in parallel from sharing one folder.
        m_Dir = std::filesystem::temp_directory_path() / ("kvcarve_db_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        // Each message text is recorded so tests can count what the loader showed, and 1 is
        // answered in place of a user's choice.
        kv::platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            m_Messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is cleared before the fixture goes away and no
        // later test calls into it.
        kv::platform::setMessageBoxHandler(nullptr);
        std::filesystem::remove_all(m_Dir);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the loader opens it.
        std::ofstream(m_Dir / "KVHeaders.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                       static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path m_Dir;
    std::vector<std::string> m_Messages;
};

TEST_F(SignatureLoader, MissingFileAnswers8WithoutMessage) {
    // The list starts with two entries so the test also checks that a missing file leaves it
    // empty.
    kv::carve::SignatureList list(2);
    EXPECT_EQ(kv::carve::LoadSignatureDatabase(list, m_Dir.string()), kv::kSignatureDbInvalid);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(m_Messages.empty());
}

TEST_F(SignatureLoader, WrongTagShowsTheMessage) {
    Write(DbBuilder(0, std::string("KVDATVer2\0", 10)).bytes);
    kv::carve::SignatureList list;
    EXPECT_EQ(kv::carve::LoadSignatureDatabase(list, m_Dir.string()), kv::kSignatureDbInvalid);
    ASSERT_EQ(m_Messages.size(), 1u);
    EXPECT_EQ(m_Messages[0], "Not vaild dat file");
}

TEST_F(SignatureLoader, SecondLoadReplacesTheFirst) {
    Write(DbBuilder(1).record("BMP", 0, {'B', 'M'}).bytes);
    kv::carve::SignatureList list;
    ASSERT_EQ(kv::carve::LoadSignatureDatabase(list, m_Dir.string()), 0);
    // Loading twice must leave one record, not two, so a load clears the list first.
    ASSERT_EQ(kv::carve::LoadSignatureDatabase(list, m_Dir.string()), 0);
    EXPECT_EQ(list.size(), 1u);
    kv::carve::FreeSignatureDatabase(list);
    EXPECT_TRUE(list.empty());
}

// The database the build writes into the program folder holds the shipped signatures in their order.
TEST(ShippedDatabase, HoldsTheTableInOrder) {
    kv::carve::SignatureList list;
    // With no folder given, the loader reads the database from its default place.
    ASSERT_EQ(kv::carve::LoadSignatureDatabase(list), 0);
    std::vector<std::string> codes;
    for (const auto& record : list) codes.push_back(record.csTypeCode);
    EXPECT_EQ(codes, (std::vector<std::string>{"JPEG", "BMP", "AVI", "EXE", "GIF", "TIFF", "TIFF", "MOV"}));
    EXPECT_EQ(list[0].pSignature, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(list[7].sSigOffset, 4);
    EXPECT_EQ(list[6].pSignature, (std::vector<uint8_t>{'M', 'M', 0x00, 0x2A}));
}

}  // namespace
