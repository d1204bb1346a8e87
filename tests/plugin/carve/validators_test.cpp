// The validators on real files: every sample photo measures to its own size, photos cjpeg makes (progressive,
// large, cut short), and the header rule on the BMP, AVI and WAV samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "carve/validator_table.h"
#include "carve/validators/validators.h"
#include "camera_photo.h"
#include "memory_device.h"

namespace {

using kv::carve::Candidate;
using kv::carve::Measurement;
using kv::test::MemoryDevice;
using kv::test::readFile;
using kv::test::samplesDir;

// Measures `bytes` placed at sector 3 of a medium, followed by `after` bytes of other data.
Measurement measure(kv::carve::Measure how, const std::vector<uint8_t>& bytes, size_t after = 4096,
                    uint64_t headerSize = 0, uint64_t gapBytes = UINT64_MAX) {
    MemoryDevice device({});
    device.Place(3, bytes);
    device.Place(device.Sectors(), std::vector<uint8_t>(after, 0x5A));
    const uint64_t limit = (device.Sectors() - 3) * 512;
    kv::carve::ByteReader reader(device, 3, limit);
    Candidate candidate;
    candidate.gapBytes = gapBytes == UINT64_MAX ? limit : gapBytes;
    candidate.headerSize = headerSize;
    return how(reader, candidate);
}

std::vector<std::filesystem::path> samples(const std::string& extension) {
    std::vector<std::filesystem::path> found;
    if (samplesDir().empty() || !std::filesystem::exists(samplesDir())) return found;
    for (const auto& entry : std::filesystem::directory_iterator(samplesDir()))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Every sample photo measures to its size; four carry an application's trailer behind their EOI (AFCP, a
// camera album, FotoStation, Photo Mechanic), which no structure of the picture announces: they measure to
// the EOI.
TEST(CheckJpeg, EverySamplePhotoMeasuresToItsSize) {
    const auto photos = samples(".jpg");
    if (photos.empty()) GTEST_SKIP() << "no sample photos";
    const std::set<std::string> trailers = {"AFCP.jpg", "ExifTool.jpg", "FotoStation.jpg", "PhotoMechanic.jpg"};
    for (const auto& path : photos) {
        const auto bytes = readFile(path.string());
        const Measurement m = measure(kv::carve::CheckJpeg, bytes);
        if (trailers.count(path.filename().string()) == 0) {
            EXPECT_EQ(m.length, bytes.size()) << path.filename();
            continue;
        }
        ASSERT_GE(m.length, 2u) << path.filename();
        ASSERT_LT(m.length, bytes.size()) << path.filename();
        EXPECT_EQ(bytes[m.length - 2], 0xFF) << path.filename();
        EXPECT_EQ(bytes[m.length - 1], 0xD9) << path.filename();
    }
}

TEST(CheckJpeg, StartAndDamage) {
    using Bytes = std::vector<uint8_t>;
    // SOI, a DQT segment, SOS, two bytes of data with a stuffed FF 00 and a restart marker, EOI.
    const Bytes minimal = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02, 0xFF, 0xDA, 0x00, 0x02,
                           0x11, 0xFF, 0x00, 0xFF, 0xD3, 0x22, 0xFF, 0xD9};
    EXPECT_EQ(measure(kv::carve::CheckJpeg, minimal).length, minimal.size());
    // The marker after SOI may be any that begins a picture, not only JFIF and Exif.
    Bytes app2 = minimal;
    app2[3] = 0xE2;
    EXPECT_EQ(measure(kv::carve::CheckJpeg, app2).length, minimal.size());
    // Not a marker that may follow SOI.
    Bytes wrong = minimal;
    wrong[3] = 0xD9;
    EXPECT_EQ(measure(kv::carve::CheckJpeg, wrong).length, 0u);
    // A segment length below 2 before any picture data: not a photo.
    Bytes shortSegment = minimal;
    shortSegment[5] = 0x01;
    EXPECT_EQ(measure(kv::carve::CheckJpeg, shortSegment).length, 0u);
    // Another file's bytes (a bare marker FF 02) inside the picture data: the photo ends where they begin.
    Bytes damaged = minimal;
    damaged[18] = 0xFF;
    damaged[19] = 0x02;
    EXPECT_EQ(measure(kv::carve::CheckJpeg, damaged).length, 18u);
    // Cut by the end of the medium inside its data: what is there is kept.
    const Bytes cut(minimal.begin(), minimal.begin() + 16);
    MemoryDevice device({});
    device.Place(0, cut);
    kv::carve::ByteReader reader(device, 0, 16);
    EXPECT_EQ(kv::carve::CheckJpeg(reader, Candidate{}).length, 16u);
}

// An MPF index lists a second picture after the first one's EOI: the file runs to its end.
TEST(CheckJpeg, PicturesAnMpfIndexLists) {
    std::vector<uint8_t> photo = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x00};
    const size_t segmentStart = 4;
    const std::vector<uint8_t> mpf = {'M', 'P', 'F', 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                      1, 0,                                 // one IFD entry
                                      0x02, 0xB0, 7, 0, 32, 0, 0, 0, 26, 0, 0, 0,  // MPEntry, 32 bytes at 26
                                      0, 0, 0, 0};
    photo.insert(photo.end(), mpf.begin(), mpf.end());
    const size_t entries = photo.size();
    photo.resize(entries + 32, 0);
    photo[segmentStart] = static_cast<uint8_t>((photo.size() - segmentStart) >> 8);
    photo[segmentStart + 1] = static_cast<uint8_t>(photo.size() - segmentStart);
    const std::vector<uint8_t> scan = {0xFF, 0xDA, 0x00, 0x02, 0x42, 0x43, 0xFF, 0xD9};
    photo.insert(photo.end(), scan.begin(), scan.end());
    const size_t firstEnd = photo.size();
    const std::vector<uint8_t> second = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9, 0x00, 0x00};
    photo.insert(photo.end(), second.begin(), second.end());
    // Entry 2: offset of the second picture from the MPF byte-order mark, byte 10 of the file.
    const uint32_t mark = 10;
    const uint32_t offset = static_cast<uint32_t>(firstEnd) - mark;
    const uint32_t size = static_cast<uint32_t>(second.size());
    for (int i = 0; i < 4; ++i) {
        photo[entries + 16 + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        photo[entries + 16 + 8 + i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    EXPECT_EQ(measure(kv::carve::CheckJpeg, photo).length, photo.size());
    // An entry that points at no picture is not followed.
    photo[firstEnd] = 0x00;
    EXPECT_EQ(measure(kv::carve::CheckJpeg, photo).length, firstEnd);
}

class CjpegPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = std::filesystem::temp_directory_path() / ("kvcarve_cjpeg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        if (kv::test::cameraPhoto(m_Dir.string(), 8, 8, {}).empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) missing";
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }
    std::vector<uint8_t> Make(int width, int height, std::vector<std::string> options) {
        return kv::test::cameraPhoto(m_Dir.string(), width, height, std::move(options));
    }
    std::filesystem::path m_Dir;
};

TEST_F(CjpegPhotos, ProgressiveLargeAndCut) {
    const auto progressive = Make(640, 480, {"-progressive", "-quality", "90"});
    EXPECT_EQ(measure(kv::carve::CheckJpeg, progressive).length, progressive.size());
    // Above 12 MB: no length cap cuts it.
    const auto large = Make(4000, 3000, {"-quality", "100"});
    ASSERT_GT(large.size(), 12u << 20);
    EXPECT_EQ(measure(kv::carve::CheckJpeg, large).length, large.size());
    // Cut in the middle by the end of the medium.
    const std::vector<uint8_t> half(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(progressive.size() / 2));
    MemoryDevice device({});
    device.Place(0, half);
    kv::carve::ByteReader reader(device, 0, half.size());
    EXPECT_EQ(kv::carve::CheckJpeg(reader, Candidate{}).length, half.size());
}

// The header rule keeps the size the header states.
TEST(HeaderRule, SamplesAndSizes) {
    const auto path = [](const char* name) { return samplesDir() + "/" + name; };
    if (!std::filesystem::exists(path("BMP.bmp"))) GTEST_SKIP() << "no samples";
    const auto bmp = readFile(path("BMP.bmp"));
    EXPECT_EQ(kv::carve::BmpStart(bmp), kv::carve::StartVerdict::Start);
    const uint64_t bmpSize = kv::carve::BmpHeaderSize(bmp);
    EXPECT_EQ(measure(kv::carve::MeasureHeader, bmp, 4096, bmpSize).length, bmp.size());
    // A gap shorter than the stated size: another file begins inside, so it is no BMP.
    EXPECT_EQ(measure(kv::carve::MeasureHeader, bmp, 4096, bmpSize, 512).length, 0u);

    // The WAV sample states 208 bytes and has 16 more: the stated size is kept, without the gap test.
    const auto wav = readFile(path("RIFF.wav"));
    const Measurement w = measure(kv::carve::MeasureHeader, wav, 4096, kv::carve::RiffHeaderSize(wav), 512);
    EXPECT_EQ(w.length, 208u);
    EXPECT_EQ(w.typeText, "WAV");
}

// A camera's AVI: a header list, then a movie list of JPEG frames, one of which begins at a sector start.
std::vector<uint8_t> cameraAvi() {
    std::vector<uint8_t> avi;
    const auto chunk = [&avi](const char* id, const std::vector<uint8_t>& data) {
        avi.insert(avi.end(), id, id + 4);
        const uint32_t size = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) avi.push_back(static_cast<uint8_t>(size >> (8 * i)));
        avi.insert(avi.end(), data.begin(), data.end());
        if (size & 1) avi.push_back(0);
    };
    const auto putSize = [&avi](size_t at, size_t size) {
        for (int i = 0; i < 4; ++i) avi[at + i] = static_cast<uint8_t>(size >> (8 * i));
    };
    avi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    chunk("LIST", std::vector<uint8_t>(500, 0x20));        // the header list
    const size_t movieList = avi.size();
    avi.insert(avi.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'});
    chunk("JUNK", std::vector<uint8_t>(1016 - avi.size() - 8, 0));   // so the frame's data begins at 1024
    std::vector<uint8_t> frame = {0xFF, 0xD8, 0xFF, 0xE0};
    frame.resize(3001, 0x33);
    chunk("00dc", frame);
    putSize(movieList + 4, avi.size() - movieList - 8);
    chunk("idx1", std::vector<uint8_t>(16, 0));
    putSize(4, avi.size() - 8);
    return avi;
}

// An AVI whose chunks fill its RIFF size stays whole though a start (a frame) lies inside it.
TEST(HeaderRule, AviWholeAcrossTheStartsOfItsFrames) {
    const auto avi = cameraAvi();
    ASSERT_EQ(avi[1024], 0xFF);
    const uint64_t stated = kv::carve::RiffHeaderSize(avi);
    ASSERT_EQ(stated, avi.size());
    const Measurement a = measure(kv::carve::MeasureHeader, avi, 4096, stated, 1024);
    EXPECT_EQ(a.length, avi.size());
    EXPECT_TRUE(a.typeText.empty());
    // Another file overwrote its end: the chunks no longer fill it, and the gap is too short.
    std::vector<uint8_t> cut = avi;
    std::fill(cut.begin() + 2048, cut.end(), 0x77);
    EXPECT_EQ(measure(kv::carve::MeasureHeader, cut, 4096, stated, 1024).length, 0u);
    // The exiftool sample states 2.7 MB in a file of 1,262 bytes: more than the medium holds.
    const std::string sample = samplesDir() + "/RIFF.avi";
    if (std::filesystem::exists(sample)) {
        const auto stub = readFile(sample);
        EXPECT_EQ(measure(kv::carve::MeasureHeader, stub, 4096, kv::carve::RiffHeaderSize(stub)).length, 0u);
    }
}

TEST(HeaderRule, BmpTakesEveryDibHeaderSize) {
    for (const uint32_t dib : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u, 41u, 0u}) {
        std::vector<uint8_t> head(512, 0);
        head[0] = 'B';
        head[1] = 'M';
        head[14] = static_cast<uint8_t>(dib);
        const bool known = dib != 41 && dib != 0;
        EXPECT_EQ(kv::carve::BmpStart(head) == kv::carve::StartVerdict::Start, known) << dib;
    }
}

TEST(ValidatorTable, RowsAreUniqueAndComplete) {
    std::set<std::string_view> codes;
    for (const auto& row : kv::carve::ValidatorTable()) {
        EXPECT_TRUE(codes.insert(row.code).second) << row.code;
        EXPECT_NE(row.measure, nullptr) << row.code;
        EXPECT_FALSE(row.typeText.empty()) << row.code;
    }
    EXPECT_EQ(kv::carve::FindValidatorRow("JPEG")->checkFile, 9);
    EXPECT_EQ(kv::carve::FindValidatorRow("jpeg"), nullptr);   // codes compare case-sensitively
    EXPECT_EQ(kv::carve::FindValidatorRow("DOC"), nullptr);
}

}  // namespace
