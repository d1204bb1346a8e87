// picconv.so: reads a photo's size, maker, model and date taken for the raw-photo preview. It makes the
// preview of a JPEG itself and declines camera-raw files (5555), which the raw decoder then handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kelvane/codes.h"
#include "kelvane/export.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"
#include "photoinfo.h"
#include "picconv/rawdecoder.h"

namespace {

using kv::raw::PhotoInfo;

constexpr size_t kHeadBytes = 4u << 20;   // a JPEG's frame header and EXIF lie well inside this

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::vector<uint8_t> readHead(int fd) {
    std::vector<uint8_t> head(kHeadBytes);
    size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t n = pread(fd, head.data() + filled, head.size() - filled, off_t(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += size_t(n);
    }
    head.resize(filled);
    return head;
}

// A text field of ImageInfo: at most kImageInfoTextMax bytes with its terminating zero, never split inside
// a UTF-8 sequence.
void putText(uint8_t* info, size_t offset, const std::string& text) {
    size_t length = std::min(text.size(), kv::kImageInfoTextMax - 1);
    while (length > 0 && length < text.size() && (uint8_t(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memset(info + offset, 0, kv::kImageInfoTextMax);
    std::memcpy(info + offset, text.data(), length);
}

void putInt(uint8_t* info, size_t offset, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) {
        info[offset + i] = uint8_t(v >> (8 * i));
    }
}

void fill(uint8_t* info, const PhotoInfo& photo) {
    std::memset(info, 0, kv::kImageInfoSize);
    putInt(info, 0, photo.height);
    putInt(info, 4, photo.width);
    putText(info, kv::kImageInfoMakerOffset, photo.maker);
    putText(info, kv::kImageInfoModelOffset, photo.model);
    putText(info, kv::kImageInfoDateOffset, photo.dateTaken);
}

// A JPEG is its own preview: it is copied to <copy>.thumb.jpg, fresh, never through a link.
bool copyAsThumbnail(int source, const std::string& path) {
    const std::string thumb = kv::raw::thumbnailPath(path, "jpg");
    unlink(thumb.c_str());
    Fd out(open(thumb.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return false;
    }
    std::vector<uint8_t> buffer(1u << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(source, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        if (n == 0) {
            return true;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out.get(), buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                unlink(thumb.c_str());
                return false;
            }
            done += w;
        }
        offset += n;
    }
    unlink(thumb.c_str());
    return false;
}

std::string exifTime(time_t timestamp) {
    if (timestamp <= 0) {
        return {};
    }
    // LibRaw turned the camera's local time into a time_t with mktime; localtime gives it back.
    tm local{};
    if (localtime_r(&timestamp, &local) == nullptr) {
        return {};
    }
    char text[32];
    return strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) ? std::string(text) : std::string();
}

// A camera-raw file as LibRaw identifies it (header parsing only; nothing is decoded here).
bool identifyRaw(const char* path, PhotoInfo& photo) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    if (raw->open_file(path) != LIBRAW_SUCCESS) {
        return false;
    }
    const auto& data = raw->imgdata;
    photo.width = int32_t(std::min<unsigned>(data.sizes.width, INT32_MAX));
    photo.height = int32_t(std::min<unsigned>(data.sizes.height, INT32_MAX));
    photo.maker.assign(data.idata.make, strnlen(data.idata.make, sizeof data.idata.make));
    photo.model.assign(data.idata.model, strnlen(data.idata.model, sizeof data.idata.model));
    photo.dateTaken = exifTime(data.other.timestamp);
    return true;
}

int sample(const char* path, uint8_t* info) {
    Fd fd(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    const std::vector<uint8_t> head = readHead(fd.get());
    if (auto jpeg = kv::raw::parseJpegInfo(head)) {
        fill(info, *jpeg);
        return copyAsThumbnail(fd.get(), path) ? kv::kPreviewJpeg : kv::kPreviewOther;
    }
    PhotoInfo photo;
    if (identifyRaw(path, photo)) {
        fill(info, photo);
        return kv::kPreviewPam;   // declined: the raw decoder makes this preview
    }
    return 0;
}

}  // namespace

// Fills the 260-byte ImageInfo and answers 0 (nothing done), 5555 (a camera-raw file, declined) or the
// code of the preview written (1111: <copy>.thumb.jpg).
KV_EXPORT int SampleFunction(const char* path, uint8_t* imageInfo) {
    if (path == nullptr || imageInfo == nullptr || path[0] == '\0') {
        return 0;
    }
    try {
        return sample(path, imageInfo);
    } catch (...) {
        return 0;   // nothing crosses the library boundary
    }
}

// The type check: SampleFunction matches what the plug-ins bind.
static_assert(std::is_same_v<decltype(&SampleFunction), kv::PicconvSampleFunction>);
