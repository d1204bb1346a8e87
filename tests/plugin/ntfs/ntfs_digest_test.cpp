// The digest the deleted-file scan keeps of each record it lists: SHA-256 against the standard's test
// vectors however the bytes are fed, and recordDigest telling apart every field a save checks.
#include "ntfs/ntfs_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ntfs/ntfs_scan.h"

namespace kv::ntfs {
namespace {

std::string hex(const Sha256Digest& d) {
    std::string out;
    for (const uint8_t b : d) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// FIPS 180-4's examples, a million bytes, and messages at the padding's edges (55, 56 and 64 bytes), each fed whole,
// a byte at a time, and in pieces of 7 and of 100 bytes: the digest never depends on how the bytes come.
TEST(Sha256, StandardVectorsHoweverTheBytesAreFed) {
    struct Vector {
        std::string message;
        const char* digest;
    };
    const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.message.substr(0, 20) + " (" + std::to_string(v.message.size()) + " bytes)");
        for (const size_t piece : {v.message.size(), size_t{1}, size_t{7}, size_t{100}}) {
            Sha256 sha;
            sha.update({});  // nothing fed counts for nothing
            const std::span<const uint8_t> all = bytesOf(v.message);
            for (size_t at = 0; at < all.size(); at += piece) sha.update(all.subspan(at, std::min(piece, all.size() - at)));
            EXPECT_EQ(hex(sha.finish()), v.digest) << "in pieces of " << piece;
        }
    }
}

TEST(Sha256, AValueIsFedAsItsEightLittleEndianBytes) {
    Sha256 byValue;
    byValue.updateLe64(0x0807060504030201ull);
    Sha256 byBytes;
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    byBytes.update(bytes);
    EXPECT_EQ(byValue.finish(), byBytes.finish());
}

FileRecord sampleRecord(bool resident) {
    FileRecord r;
    r.record = 70;
    r.header.sequence = 5;
    r.header.flags = 0;
    FileData& d = r.data;
    d.present = true;
    d.resident = resident;
    if (resident) {
        d.value = {1, 2, 3, 4, 5};
        d.dataSize = d.initializedSize = d.value.size();
    } else {
        d.runs = {{0, 100, 4, false}, {4, 0, 2, true}, {6, 300, 3, false}};
        d.dataSize = 9 * 4096 - 10;
        d.initializedSize = 8 * 4096;
    }
    return r;
}

// Every field a save checks, changed alone, gives another digest; what no save reads (a sparse run's LCN,
// the record's number, its names) does not. The same record always gives the same digest.
TEST(RecordDigest, EachFieldTheSaveChecksChangesItAlone) {
    struct Row {
        const char* field;
        bool resident;
        std::function<void(FileRecord&)> change;
        bool differs;
    };
    const std::vector<Row> rows = {
        {"sequence number", false, [](FileRecord& r) { ++r.header.sequence; }, true},
        {"flags", false, [](FileRecord& r) { r.header.flags |= 4; }, true},
        {"no data", false, [](FileRecord& r) { r.data.present = false; }, true},
        {"resident", false, [](FileRecord& r) { r.data.resident = true; }, true},
        {"compressed", false, [](FileRecord& r) { r.data.compressed = true; }, true},
        {"encrypted", false, [](FileRecord& r) { r.data.encrypted = true; }, true},
        {"data size", false, [](FileRecord& r) { --r.data.dataSize; }, true},
        {"initialised size", false, [](FileRecord& r) { --r.data.initializedSize; }, true},
        {"first run's start", false, [](FileRecord& r) { ++r.data.runs[0].lcn; }, true},
        {"first run's length", false, [](FileRecord& r) { ++r.data.runs[0].clusterCount; }, true},
        {"first run's VCN", false, [](FileRecord& r) { ++r.data.runs[0].vcn; }, true},
        {"last run's start", false, [](FileRecord& r) { r.data.runs[2].lcn = 301; }, true},
        {"last run's length", false, [](FileRecord& r) { r.data.runs[2].clusterCount = 2; }, true},
        {"a sparse run placed", false, [](FileRecord& r) { r.data.runs[1].sparse = false; }, true},
        {"a run placed sparse", false, [](FileRecord& r) { r.data.runs[2].sparse = true; }, true},
        {"a run more", false, [](FileRecord& r) { r.data.runs.push_back({9, 400, 1, false}); }, true},
        {"a run fewer", false, [](FileRecord& r) { r.data.runs.pop_back(); }, true},
        {"resident byte", true, [](FileRecord& r) { r.data.value[4] ^= 0x80; }, true},
        {"resident byte more", true, [](FileRecord& r) { r.data.value.push_back(0); }, true},
        {"resident byte fewer", true, [](FileRecord& r) { r.data.value.pop_back(); }, true},
        {"resident data size", true, [](FileRecord& r) { ++r.data.dataSize; }, true},
        {"nothing", false, [](FileRecord&) {}, false},
        {"a sparse run's LCN", false, [](FileRecord& r) { r.data.runs[1].lcn = 77; }, false},
        {"the record's number", false, [](FileRecord& r) { ++r.record; }, false},
        {"its names", true, [](FileRecord& r) { r.names.push_back(FileName{}); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        FileRecord changed = sampleRecord(row.resident);
        row.change(changed);
        EXPECT_EQ(recordDigest(changed) != recordDigest(sampleRecord(row.resident)), row.differs);
    }
}

// The scan's list finds a digest by the whole reference (record and sequence number), whatever order the
// records were added in.
TEST(ListedRecords, FindsByRecordAndSequenceNumber) {
    ListedRecords listed;
    const auto digestOf = [](uint8_t tag) {
        RecordDigest d{};
        d[0] = tag;
        return d;
    };
    listed.add(makeReference(30, 2), digestOf(30));
    listed.add(makeReference(40, 1), digestOf(40));
    listed.add(makeReference(35, 7), digestOf(35));  // out of the walk's order
    listed.add(makeReference(20, 1), digestOf(20));
    ASSERT_EQ(listed.size(), 4u);
    for (const auto& [record, sequence] : {std::pair{20, 1}, {30, 2}, {35, 7}, {40, 1}}) {
        const RecordDigest* d = listed.find(makeReference(record, sequence));
        ASSERT_NE(d, nullptr) << record;
        EXPECT_EQ((*d)[0], record);
    }
    EXPECT_EQ(listed.find(makeReference(30, 3)), nullptr) << "another sequence number";
    EXPECT_EQ(listed.find(makeReference(31, 2)), nullptr) << "a record not listed";
    EXPECT_EQ(listed.find(makeReference(41, 1)), nullptr) << "past the last";
    EXPECT_EQ(ListedRecords().find(makeReference(30, 2)), nullptr) << "an empty list";
}

}  // namespace
}  // namespace kv::ntfs
