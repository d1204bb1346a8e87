// picconv.so as the plug-ins load it: camera raw declined with its details, JPEG previewed, texts bounded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"
#include "kelvane/records.h"
#include "photoinfo.h"
#include "picconv/rawdecoder.h"
#include "samples_dir.h"

namespace fs = std::filesystem;

namespace {

using kv::test::samples;

// A missing file yields an empty vector, because the stream iterator starts at end.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Assembles a little-endian 32-bit value. The top byte is widened to uint32_t before its shift, so
// the sign bit is set without signed overflow. The bytes 80 01 00 00 give 0x0180 = 384.
int32_t le32(const uint8_t* p) { return int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// strnlen stops at kImageInfoTextMax, so a field with no NUL, such as the 0xAA fill, is read only
// up to that bound.
std::string text(const uint8_t* info, size_t offset) {
    return std::string(reinterpret_cast<const char*>(info + offset), strnlen(reinterpret_cast<const char*>(info + offset), kv::kImageInfoTextMax));
}

// A minimal JPEG: SOI, an APP1 EXIF block with IFD0 Make/Model/DateTime, a baseline frame header, EOI.
std::vector<uint8_t> tinyJpeg(const std::string& maker, uint16_t width, uint16_t height) {
    // The TIFF header is "II" (little-endian), 42, then IFD0 at offset 8, directly after the
    // header.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::string model = "Model X";
    const std::string date = "2021:02:03 04:05:06";
    const std::vector<std::pair<uint16_t, std::string>> tags = {{0x010F, maker}, {0x0110, model}, {0x0132, date}};
    // The IFD takes a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset. With three
    // tags that is 2 + 36 + 4 = 42 bytes.
    const size_t ifdSize = 2 + tags.size() * 12 + 4;
    std::vector<uint8_t> strings;
    auto put16 = [&](uint16_t v) { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
    put16(uint16_t(tags.size()));
    for (const auto& [tag, value] : tags) {
        put16(tag);
        // Type 2 is ASCII, and the count includes the terminating NUL.
        put16(2);
        put32(uint32_t(value.size() + 1));
        // Offsets count from the TIFF start, and the strings follow the IFD in tag order. The
        // first string lands at 8 + 42 = 50; with maker "Maker" (6 bytes) the model lands at 56.
        put32(uint32_t(8 + ifdSize + strings.size()));
        strings.insert(strings.end(), value.begin(), value.end());
        strings.push_back(0);
    }
    // A next-IFD offset of 0 ends the chain after IFD0.
    put32(0);
    tiff.insert(tiff.end(), strings.begin(), strings.end());

    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
    // The APP1 length counts its own two length bytes, the 6-byte "Exif\0\0" and the TIFF block,
    // but not the FF E1 marker.
    const size_t app1 = 2 + 6 + tiff.size();
    jpeg.push_back(uint8_t(app1 >> 8));
    jpeg.push_back(uint8_t(app1));
    // The explicit length keeps both NULs, which a C-string constructor would drop.
    for (char c : std::string("Exif\0\0", 6)) {
        jpeg.push_back(uint8_t(c));
    }
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    // This is an SOF0 header: length 11, precision 8, height and then width big-endian, and one
    // component with sampling 0x11.
    const std::vector<uint8_t> sof = {0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                                      uint8_t(width), 1, 1, 0x11, 0};
    jpeg.insert(jpeg.end(), sof.begin(), sof.end());
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
}

class Picconv : public ::testing::Test {
protected:
    void SetUp() override {
        const char* programDir = getenv("KELVANE_PROGRAM_DIR");
        ASSERT_NE(programDir, nullptr);
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather
        // than inside a test.
        handle_ = dlopen((std::string(programDir) + "/picconv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        sample_ = reinterpret_cast<kv::PicconvSampleFunction>(dlsym(handle_, "SampleFunction"));
        ASSERT_NE(sample_, nullptr);
        char pattern[] = "/tmp/kv-picconv-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // SetUp may stop at a failed assertion, leaving handle_ null or dir_ empty, so each cleanup is
    // guarded.
    void TearDown() override {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }
    // A copy of a sample under a name of our own, as the preview makes one.
    std::string copyOf(const std::string& sample, const std::string& name) {
        const std::string target = dir_ + "/" + name;
        // copy_file with default options throws if the target already exists, so each copy within
        // a test needs its own name.
        fs::copy_file(samples() + "/" + sample, target);
        return target;
    }

    void* handle_ = nullptr;
    kv::PicconvSampleFunction sample_ = nullptr;
    std::string dir_;
    uint8_t info_[kv::kImageInfoSize] = {};
};

struct RawCase {
    const char* sample;
    const char* maker;
};

TEST_F(Picconv, DeclinesCameraRawWithItsDetails) {
    const RawCase cases[] = {{"Panasonic.rw2", "Panasonic"}, {"FujiFilm.raf", "Fujifilm"}, {"Nikon.nef", "Nikon"},
                             {"DNG.dng", "Canon"}, {"CanonRaw.crw", "Canon"}, {"Minolta.mrw", "Minolta"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        // The 0xAA fill makes any field the call leaves untouched show up as garbage rather than
        // as a lucky zero.
        std::memset(info_, 0xAA, sizeof info_);
        const std::string copy = copyOf(c.sample, std::string("IMG_") + c.sample);
        EXPECT_EQ(sample_(copy.c_str(), info_), 5555);
        // Offset 0 holds the height and offset 4 the width, as JpegIsItsOwnPreview checks against
        // the parsed header.
        EXPECT_GT(le32(info_ + 0), 0);
        EXPECT_GT(le32(info_ + 4), 0);
        EXPECT_EQ(text(info_, kv::kImageInfoMakerOffset), c.maker);
        EXPECT_FALSE(text(info_, kv::kImageInfoModelOffset).empty());
        EXPECT_FALSE(fs::exists(kv::raw::thumbnailPath(copy, "jpg")));   // declined: nothing written
    }
}

TEST_F(Picconv, PanasonicRawDetails) {
    const std::string copy = copyOf("Panasonic.rw2", "P1000001.RW2");
    ASSERT_EQ(sample_(copy.c_str(), info_), 5555);
    EXPECT_EQ(le32(info_ + 4), 3664);
    EXPECT_EQ(le32(info_ + 0), 2754);
    EXPECT_EQ(text(info_, kv::kImageInfoModelOffset), "DMC-LX3");
    EXPECT_EQ(text(info_, kv::kImageInfoDateOffset).size(), 19u);   // "YYYY:MM:DD HH:MM:SS"
}

TEST_F(Picconv, JpegIsItsOwnPreview) {
    const std::string copy = copyOf("Canon.jpg", "IMG_0001.JPG");
    // parseJpegInfo gives the expected values independently of the plug-in call.
    const auto parsed = kv::raw::parseJpegInfo(readBytes(copy));
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(sample_(copy.c_str(), info_), 1111);
    EXPECT_EQ(le32(info_ + 0), parsed->height);
    EXPECT_EQ(le32(info_ + 4), parsed->width);
    EXPECT_GT(parsed->width, 0);
    EXPECT_EQ(text(info_, kv::kImageInfoMakerOffset), "Canon");
    // The JPEG preview is a byte-for-byte copy of the source file.
    EXPECT_EQ(readBytes(kv::raw::thumbnailPath(copy, "jpg")), readBytes(copy));
}

TEST_F(Picconv, LeavesOtherFilesAlone) {
    std::memset(info_, 0x5A, sizeof info_);
    const std::string pdf = copyOf("PDF.pdf", "REPORT.NEF");
    // Each input that is not taken returns 0: a PDF under a raw name, a missing file, an empty
    // path and a null info buffer.
    EXPECT_EQ(sample_(pdf.c_str(), info_), 0);
    EXPECT_EQ(sample_((dir_ + "/missing.cr2").c_str(), info_), 0);
    EXPECT_EQ(sample_("", info_), 0);
    EXPECT_EQ(sample_(pdf.c_str(), nullptr), 0);
    for (uint8_t b : info_) {
        ASSERT_EQ(b, 0x5A);   // nothing done means nothing written
    }
}

TEST_F(Picconv, TextsAreBoundedAndTerminated) {
    const std::string copy = dir_ + "/long.jpg";
    // A 300-character maker overflows its field. The expected result is kImageInfoTextMax - 1
    // bytes of 'M' followed by a NUL in the field's last byte.
    writeBytes(copy, tinyJpeg(std::string(300, 'M'), 640, 480));
    std::memset(info_, 0xAA, sizeof info_);
    ASSERT_EQ(sample_(copy.c_str(), info_), 1111);
    EXPECT_EQ(le32(info_ + 0), 480);
    EXPECT_EQ(le32(info_ + 4), 640);
    EXPECT_EQ(text(info_, kv::kImageInfoMakerOffset), std::string(kv::kImageInfoTextMax - 1, 'M'));
    EXPECT_EQ(info_[kv::kImageInfoMakerOffset + kv::kImageInfoTextMax - 1], 0);
    EXPECT_EQ(text(info_, kv::kImageInfoModelOffset), "Model X");
    EXPECT_EQ(text(info_, kv::kImageInfoDateOffset), "2021:02:03 04:05:06");
}

TEST(PhotoInfo, DamagedJpegHeaders) {
    const std::vector<uint8_t> good = tinyJpeg("Maker", 100, 50);
    ASSERT_TRUE(kv::raw::parseJpegInfo(good).has_value());
    // Every cut ends cleanly; once the frame header is gone there is no size to report.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // The prefixes run from 0 bytes up to one short of the whole. Whenever a result still
        // comes back, its width must be the real 100, never a misread value.
        const auto info = kv::raw::parseJpegInfo(std::span(good).first(cut));
        if (info) {
            EXPECT_EQ(info->width, 100);
        }
    }
    std::vector<uint8_t> badOffset = good;
    // Byte 16 is the low byte of the IFD0 offset: 2 for SOI, 2 for the APP1 marker, 2 for the
    // length and 6 for "Exif\0\0" make 12, plus 4 into the TIFF header. Setting it to 0xFF gives
    // an offset of 255, past the end of the TIFF block.
    badOffset[6 + 6 + 4] = 0xFF;   // IFD0 offset far outside the block
    const auto info = kv::raw::parseJpegInfo(badOffset);
    ASSERT_TRUE(info.has_value());
    // The EXIF texts are lost, but the size still comes from the frame header.
    EXPECT_TRUE(info->maker.empty());
    EXPECT_EQ(info->height, 50);
}

}  // namespace
