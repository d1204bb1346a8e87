// KVSettings.dat and KVData.dat: bounded little-endian readers over spans, the settings writer, file loaders.
#include "scan_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "kelvane/bytes.h"
#include "platform/unique_fd.h"

namespace kv {
namespace {

constexpr size_t kMaxSettingsFileBytes = 16u << 20;
constexpr size_t kMaxTypeListFileBytes = 16u << 20;

// A cursor over the archive's bytes; every read checks what is left first.
class ArchiveReader {
public:
    explicit ArchiveReader(std::span<const uint8_t> data) : data_(data) {}

    size_t left() const { return data_.size() - pos_; }

    std::optional<uint32_t> u32() {
        const auto value = checkedLe32(data_, pos_);
        if (value)
            pos_ += 4;
        return value;
    }
    std::optional<int32_t> i32() {
        const auto v = u32();
        return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
    }

    // A string as the archive stores it: a byte length below 255; else 0xFF and a 16-bit length; when
    // that is 0xFFFF, a 32-bit length follows. The length may not exceed the bytes left.
    std::optional<std::string> string() {
        if (left() < 1)
            return std::nullopt;
        uint32_t length = data_[pos_++];
        if (length == 0xFF) {
            const auto length16 = checkedLe16(data_, pos_);
            if (!length16)
                return std::nullopt;
            length = *length16;
            pos_ += 2;
            if (length == 0xFFFF) {
                const auto wide = u32();
                if (!wide)
                    return std::nullopt;
                length = *wide;
            }
        }
        if (length > left())
            return std::nullopt;
        std::string text(reinterpret_cast<const char*>(data_.data() + pos_), length);
        pos_ += length;
        return text;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

class ArchiveWriter {
public:
    void u32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void i32(int64_t v) { u32(static_cast<uint32_t>(v)); }
    void string(const std::string& text) {
        const size_t length = text.size();
        if (length < 0xFF) {
            bytes_.push_back(static_cast<uint8_t>(length));
        } else {
            bytes_.push_back(0xFF);
            if (length < 0xFFFF) {
                bytes_.push_back(static_cast<uint8_t>(length));
                bytes_.push_back(static_cast<uint8_t>(length >> 8));
            } else {
                bytes_.push_back(0xFF);
                bytes_.push_back(0xFF);
                u32(static_cast<uint32_t>(length));
            }
        }
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void stringList(const std::list<std::string>& list) {
        i32(static_cast<int64_t>(list.size()));
        for (const std::string& text : list)
            string(text);
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// More strings than any filter dialog makes. Each empty string costs one byte in the file but a list node
// in memory, and every found file is matched against every pattern: a damaged file of 16 MiB of zeros
// would otherwise hold sixteen million patterns.
constexpr int32_t kMaxListStrings = 65536;

// Empties `list` and reads a signed count and that many strings into it. A count of 0 or less holds no
// strings; every string takes at least its length byte, so a count is never trusted beyond the data, and a
// count above kMaxListStrings is damage.
bool readStringList(ArchiveReader& in, std::list<std::string>& list) {
    list.clear();
    const auto count = in.i32();
    if (!count || *count > kMaxListStrings)
        return false;
    for (int32_t i = 0; i < *count; ++i) {
        auto text = in.string();
        if (!text)
            return false;
        list.push_back(std::move(*text));
    }
    return true;
}

}  // namespace

ArchiveLoad loadScanSettings(std::span<const uint8_t> data, CScanPreserveSettings& s) {
    ArchiveReader in(data);
    const auto tag = in.string();
    if (!tag || *tag != kSettingsTag)
        return ArchiveLoad::BadHeader;
    const auto version = in.string();
    if (!version || *version != kSettingsVersion)
        return ArchiveLoad::BadHeader;

    int32_t* const integers[] = {&s.iFilterKind,          &s.iCreationFilter,          &s.iModificationFilter,
                                 &s.iSizeFilter,          &s.iDateSizeFilters,         &s.iCreationSecondBound,
                                 &s.iModificationSecondBound, &s.iSizeSecondBound,     &s.iSizeKB1,
                                 &s.iSizeKB2};
    for (int32_t* field : integers) {
        const auto v = in.i32();
        if (!v)
            return ArchiveLoad::Cut;
        *field = *v;
    }
    int64_t* const times[] = {&s.tModificationTime2, &s.tModificationTime1, &s.tCreationTime2, &s.tCreationTime1};
    for (int64_t* field : times) {
        const auto v = in.i32();
        if (!v)
            return ArchiveLoad::Cut;
        *field = *v;
    }
    int32_t* const modes[] = {&s.iCreationMode, &s.iModificationMode, &s.iSizeMode, &s.iUnusedMode};
    for (int32_t* field : modes) {
        const auto v = in.i32();
        if (!v)
            return ArchiveLoad::Cut;
        *field = *v;
    }
    if (!readStringList(in, s.lstNamePatterns) || !readStringList(in, s.lstUnused4))
        return ArchiveLoad::Cut;
    return ArchiveLoad::Loaded;
}

std::vector<uint8_t> storeScanSettings(const CScanPreserveSettings& s) {
    ArchiveWriter out;
    out.string(kSettingsTag);
    out.string(kSettingsVersion);
    for (int32_t v : {s.iFilterKind, s.iCreationFilter, s.iModificationFilter, s.iSizeFilter, s.iDateSizeFilters,
                      s.iCreationSecondBound, s.iModificationSecondBound, s.iSizeSecondBound, s.iSizeKB1,
                      s.iSizeKB2})
        out.i32(v);
    for (int64_t t : {s.tModificationTime2, s.tModificationTime1, s.tCreationTime2, s.tCreationTime1})
        out.i32(t);
    for (int32_t v : {s.iCreationMode, s.iModificationMode, s.iSizeMode, s.iUnusedMode})
        out.i32(v);
    out.stringList(s.lstNamePatterns);
    out.stringList(s.lstUnused4);
    return out.take();
}

bool readSmallFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    uint8_t chunk[8192];
    while (out.size() < maxBytes) {
        const ssize_t got = ::read(fd.get(), chunk, std::min(sizeof chunk, maxBytes - out.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // a read error ends the data like the end of the file
        out.insert(out.end(), chunk, chunk + got);
    }
    return true;
}

ArchiveLoad loadScanSettingsFile(const std::string& path, CScanPreserveSettings& settings) {
    std::vector<uint8_t> data;
    if (!readSmallFile(path, kMaxSettingsFileBytes, data))
        return ArchiveLoad::NotOpened;
    return loadScanSettings(data, settings);
}

uint32_t FileTypeRecord::value() const {
    return le32(bytes, 0);
}

std::string FileTypeRecord::extension() const {
    const auto* first = reinterpret_cast<const char*>(bytes.data() + 4);
    const auto* last = reinterpret_cast<const char*>(bytes.data() + kSize);
    return std::string(first, std::find(first, last, '\0'));
}

std::vector<FileTypeRecord> loadTypeList(std::span<const uint8_t> data) {
    std::vector<FileTypeRecord> list;
    if (data.size() < kTypeListMagicSize || std::memcmp(data.data(), kTypeListMagic, kTypeListMagicSize) != 0)
        return list;
    // Whole records only: the bytes of a trailing partial one are not a record.
    for (size_t offset = kTypeListMagicSize; data.size() - offset >= FileTypeRecord::kSize;
         offset += FileTypeRecord::kSize) {
        FileTypeRecord record;
        std::copy_n(data.data() + offset, FileTypeRecord::kSize, record.bytes.begin());
        if (record.value() != 0)
            list.push_back(record);
    }
    return list;
}

std::vector<FileTypeRecord> loadTypeListFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (!readSmallFile(path, kMaxTypeListFileBytes, data))
        return {};
    return loadTypeList(data);
}

}  // namespace kv
