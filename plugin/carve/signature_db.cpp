// The KVHeaders.dat reader and loader.
#include "carve/signature_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "kelvane/bytes.h"
#include "kelvane/codes.h"
#include "platform/library.h"
#include "platform/system.h"

namespace kv::carve {

namespace {

// A forward reader over the database's bytes; every take is bounded by what is left.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}
    // Comparing count with what is left, rather than adding it to the position, keeps the test
    // from wrapping; on failure the position stays where it was.
    bool Take(size_t count, std::span<const uint8_t>& out) {
        if (count > m_Bytes.size() - m_Position) return false;
        out = m_Bytes.subspan(m_Position, count);
        m_Position += count;
        return true;
    }
    bool Int16(int16_t& out) {
        std::span<const uint8_t> b;
        if (!Take(2, b)) return false;
        out = static_cast<int16_t>(le16(b, 0));
        return true;
    }
    bool Int32(int32_t& out) {
        std::span<const uint8_t> b;
        if (!Take(4, b)) return false;
        out = static_cast<int32_t>(le32(b, 0));
        return true;
    }
    // A text of a signed 16-bit length; a negative length is no text.
    bool Text(std::string& out) {
        int16_t length = 0;
        std::span<const uint8_t> b;
        // A length of 0 succeeds with an empty text; a length past the end of the bytes fails like
        // a negative one.
        if (!Int16(length) || length < 0 || !Take(static_cast<size_t>(length), b)) return false;
        out.assign(b.begin(), b.end());
        return true;
    }

private:
    std::span<const uint8_t> m_Bytes;
    size_t m_Position = 0;
};

// Fields are read in the builder's order: a 32-bit record number (ignored), type code, second
// text, offset, length, signature bytes, one flag byte. A false answer may leave record half
// filled; the caller drops it.
bool readRecord(Cursor& cursor, SignatureRecord& record) {
    int32_t unused = 0;
    int16_t offset = 0, length = 0;
    std::span<const uint8_t> signature, flag;
    if (!cursor.Int32(unused) || !cursor.Text(record.csTypeCode) || !cursor.Text(record.csText)) return false;
    if (!cursor.Int16(offset) || !cursor.Int16(length)) return false;
    // An empty signature would match every sector, and one outside the window would be compared with
    // bytes the sector does not have.
    if (offset < 0 || length <= 0 || static_cast<uint32_t>(offset) + static_cast<uint32_t>(length) > kSignatureWindow)
        return false;
    // A signature or flag byte cut by the end of the bytes fails the record as well.
    if (!cursor.Take(static_cast<size_t>(length), signature) || !cursor.Take(1, flag)) return false;
    record.sSigOffset = offset;
    record.pSignature.assign(signature.begin(), signature.end());
    record.bFlag = flag[0];
    return true;
}

}  // namespace

// Bytes after count records are ignored. A count of 3 whose second record is cut gives one record
// with cut set; a count of 0 or below gives an empty list with cut clear.
ParsedDatabase parseSignatureDatabase(std::span<const uint8_t> bytes) {
    ParsedDatabase parsed;
    static constexpr uint8_t kTag[kTagBytes] = {'K', 'V', 'D', 'A', 'T', 'V', 'e', 'r', '1', 0};
    if (bytes.size() < kTagBytes || std::memcmp(bytes.data(), kTag, kTagBytes) != 0) return parsed;
    parsed.validTag = true;
    Cursor cursor(bytes.subspan(kTagBytes));
    int32_t count = 0;
    if (!cursor.Int32(count)) {
        parsed.cut = true;
        return parsed;
    }
    for (int32_t i = 0; i < count; ++i) {
        SignatureRecord record;
        if (!readRecord(cursor, record)) {
            parsed.cut = true;
            break;
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

// list is emptied before anything can fail, so each failure leaves it empty; of the parse results
// only a missing tag is refused, and a database cut short still loads the records before the cut.
int LoadSignatureDatabase(SignatureList& list, const std::string& folder) {
    list.clear();
    const std::string path = folder + "/" + kDatabaseFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kSignatureDbInvalid;
    std::vector<uint8_t> bytes(kMaxDatabaseBytes);
    size_t held = 0;
    // Reads until the buffer is full, the file ends or a read fails; an interrupted read is
    // retried, and a failure keeps what was read before it.
    while (held < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + held, bytes.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        held += static_cast<size_t>(got);
    }
    ::close(fd);
    // A file longer than kMaxDatabaseBytes is taken only that far, so a record crossing that point
    // is cut.
    bytes.resize(held);
    ParsedDatabase parsed = parseSignatureDatabase(bytes);
    if (!parsed.validTag) {
        platform::messageBox("Not vaild dat file", "", platform::kMbOk);
        return kSignatureDbInvalid;
    }
    list = std::move(parsed.records);
    return kOk;
}

int LoadSignatureDatabase(SignatureList& list) { return LoadSignatureDatabase(list, platform::programDir()); }

// Swapping with an empty list gives back its capacity as well, which clear alone would keep.
void FreeSignatureDatabase(SignatureList& list) { SignatureList().swap(list); }

}  // namespace kv::carve
