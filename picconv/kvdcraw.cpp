// kvdcraw: the raw decoder entry. `kvdcraw -2 <copy>` writes the camera-raw file's embedded thumbnail (or,
// without one, a half-size decode) beside the copy and answers its kind as the exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <libraw/libraw.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "picconv/rawdecoder.h"

namespace {

using kv::raw::thumbnailPath;

// The limit the caller set (see runRawDecoder). Sanitizer builds (address and thread) reserve terabytes of
// shadow memory, so an address-space limit would stop them from running at all.
void applyMemoryLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    const char* value = getenv("KVDCRAW_MEMORY_LIMIT");
    const unsigned long long limit = value != nullptr ? strtoull(value, nullptr, 10) : 1024ull << 20;
    if (limit != 0) {
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
    }
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the file fresh (never through a link someone left at that name).
bool writeFile(const std::string& path, const std::string& header, const uint8_t* data, size_t size) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, reinterpret_cast<const uint8_t*>(header.data()), header.size()) && writeAll(fd, data, size);
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(path.c_str());
    }
    return ok;
}

// A bitmap as PGM (one colour) or PPM (three); 16-bit samples go out big-endian as the format wants.
int writeBitmap(const std::string& copy, const libraw_processed_image_t& image) {
    if ((image.colors != 1 && image.colors != 3) || (image.bits != 8 && image.bits != 16)) {
        return kv::raw::kExitUndecodable;
    }
    const size_t expected = size_t(image.width) * image.height * image.colors * (image.bits / 8);
    if (expected == 0 || expected > image.data_size) {
        return kv::raw::kExitUndecodable;
    }
    const bool gray = image.colors == 1;
    std::string header = std::string(gray ? "P5\n" : "P6\n") + std::to_string(image.width) + " " +
                         std::to_string(image.height) + "\n" + (image.bits == 16 ? "65535\n" : "255\n");
    std::unique_ptr<uint8_t[]> swapped;
    const uint8_t* data = image.data;
    if (image.bits == 16) {
        swapped = std::make_unique<uint8_t[]>(expected);
        for (size_t i = 0; i + 1 < expected; i += 2) {
            uint16_t sample;
            std::memcpy(&sample, image.data + i, 2);
            swapped[i] = uint8_t(sample >> 8);
            swapped[i + 1] = uint8_t(sample);
        }
        data = swapped.get();
    }
    const std::string path = thumbnailPath(copy, gray ? "pgm" : "ppm");
    if (!writeFile(path, header, data, expected)) {
        return kv::raw::kExitWriteFailed;
    }
    return gray ? kv::raw::kExitPgm : kv::raw::kExitPpm;
}

int writeImage(const std::string& copy, const libraw_processed_image_t& image) {
    if (image.type == LIBRAW_IMAGE_JPEG) {
        if (image.data_size < 2 || image.data[0] != 0xFF || image.data[1] != 0xD8) {
            return kv::raw::kExitUndecodable;
        }
        if (!writeFile(thumbnailPath(copy, "jpg"), {}, image.data, image.data_size)) {
            return kv::raw::kExitWriteFailed;
        }
        return kv::raw::kExitJpeg;
    }
    if (image.type == LIBRAW_IMAGE_BITMAP) {
        return writeBitmap(copy, image);
    }
    return kv::raw::kExitUndecodable;
}

struct ImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ImagePtr = std::unique_ptr<libraw_processed_image_t, ImageDeleter>;

// LibRaw reads past the end of a cut file as zeros and only tells this callback; a picture made from such
// reads is no picture of the file, so any data error refuses the file.
void countDataError(void* errors, const char*, const int) { ++*static_cast<int*>(errors); }

int makePreview(const std::string& copy) {
    // On the heap: LibRaw's state is large. Its own error printing is off; the exit status says it all.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    int dataErrors = 0;
    raw->set_dataerror_handler(countDataError, &dataErrors);
    if (raw->open_file(copy.c_str()) != LIBRAW_SUCCESS || dataErrors != 0) {
        return kv::raw::kExitUndecodable;
    }
    // LibRaw trusts the offsets it parsed; a copy cut short must not be read as zeros past its end.
    const auto* internal = raw->get_internal_data_pointer();
    const INT64 fileSize = internal->internal_data.input->size();
    const INT64 thumbOffset = internal->internal_data.toffset;
    const bool thumbInFile = thumbOffset > 0 && thumbOffset < fileSize &&
                             INT64(raw->imgdata.thumbnail.tlength) <= fileSize - thumbOffset;
    if (thumbInFile && raw->unpack_thumb() == LIBRAW_SUCCESS && dataErrors == 0) {
        int error = 0;
        ImagePtr thumb(raw->dcraw_make_mem_thumb(&error));
        if (thumb && error == LIBRAW_SUCCESS) {
            const int written = writeImage(copy, *thumb);
            if (written != kv::raw::kExitUndecodable) {
                return written;
            }
        }
    }
    // No usable thumbnail: decode the raw data at half size, which is plenty for a preview.
    const INT64 dataOffset = internal->unpacker_data.data_offset;
    const INT64 dataSize = internal->unpacker_data.data_size;
    if (dataOffset <= 0 || dataOffset >= fileSize || dataSize > fileSize - dataOffset) {
        return kv::raw::kExitUndecodable;
    }
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.output_bps = 8;
    dataErrors = 0;
    if (raw->unpack() != LIBRAW_SUCCESS || dataErrors != 0 || raw->dcraw_process() != LIBRAW_SUCCESS || dataErrors != 0) {
        return kv::raw::kExitUndecodable;
    }
    int error = 0;
    ImagePtr image(raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS) {
        return kv::raw::kExitUndecodable;
    }
    return writeImage(copy, *image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "-2" || argv[2][0] == '\0') {
        return kv::raw::kExitUsage;
    }
    applyMemoryLimit();
    try {
        return makePreview(argv[2]);
    } catch (...) {
        // LibRaw throws on allocation failures and some damaged data.
        return kv::raw::kExitUndecodable;
    }
}
