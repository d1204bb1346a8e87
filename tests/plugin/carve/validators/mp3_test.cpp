// MPEG audio by its structure: the ID3 version 2 tag's size, the frames while their headers follow one
// another, then the ID3 version 1 tag when one follows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckMp3;
using kv::test::measureAt;
using kv::test::sample;

// `count` frames of one stream: the four header bytes, then filler up to the length they state.
std::vector<uint8_t> frames(std::vector<uint8_t> header, uint32_t length, int count, uint8_t filler = 0x55) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), header.begin(), header.end());
        out.resize(out.size() + length - header.size(), filler);
    }
    return out;
}

std::vector<uint8_t> id3v2(uint32_t size) {
    std::vector<uint8_t> tag{'I', 'D', '3', 3, 0, 0};
    for (int s = 21; s >= 0; s -= 7) tag.push_back(static_cast<uint8_t>((size >> s) & 0x7F));
    tag.resize(10 + size, 0);
    std::memcpy(tag.data() + 10, "TIT2", 4);
    return tag;
}

std::vector<uint8_t> id3v1() {
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAGA song", 9);
    return tag;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes (418 with the padding bit).
const std::vector<uint8_t> kMpeg1L3{0xFF, 0xFB, 0x90, 0x64};
// MPEG-2 layer III, 64 kbit/s, 22.05 kHz: 72 * 64000 / 22050 = 208 bytes.
const std::vector<uint8_t> kMpeg2L3{0xFF, 0xF3, 0x80, 0xC4};
// MPEG-1 layer II, 192 kbit/s, 48 kHz: 576 bytes.
const std::vector<uint8_t> kMpeg1L2{0xFF, 0xFD, 0xA4, 0x04};
// MPEG-1 layer I, 448 kbit/s, 32 kHz: (12 * 448000 / 32000) * 4 = 672 bytes.
const std::vector<uint8_t> kMpeg1L1{0xFF, 0xFF, 0xE8, 0x04};

TEST(CheckMp3, StructureTable) {
    // "TAG" inside the audio, as an encoder may write it by chance.
    auto tagInAudio = frames(kMpeg1L3, 417, 30);
    std::memcpy(tagInAudio.data() + 3000, "TAG", 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t length;
    };
    const Case cases[] = {
        {"ID3 tag, frames, ID3v1 tag", join({id3v2(1000), frames(kMpeg1L3, 417, 40), id3v1()}), 1010 + 40 * 417 + 128},
        {"ID3 tag and frames, no ID3v1", join({id3v2(300), frames(kMpeg1L3, 417, 12)}), 310 + 12 * 417},
        {"frames alone", frames(kMpeg1L3, 417, 25), 25 * 417},
        {"MPEG-2 layer III", join({frames(kMpeg2L3, 208, 50), id3v1()}), 50 * 208 + 128},
        {"MPEG-1 layer II", frames(kMpeg1L2, 576, 9), 9 * 576},
        {"MPEG-1 layer I", frames(kMpeg1L1, 672, 7), 7 * 672},
        {"'TAG' in the audio does not end it", tagInAudio, 30 * 417},
        {"zeros after the tag's stated size", join({id3v2(100), std::vector<uint8_t>(700, 0), frames(kMpeg1L3, 417, 5)}), 110 + 700 + 5 * 417},
        {"a stream that changes its sample rate is another file",
         join({frames(kMpeg1L3, 417, 6), frames({0xFF, 0xFB, 0x94, 0x64}, 384, 3)}), 6 * 417},
        {"one frame alone tells nothing", frames(kMpeg1L3, 417, 1), 0},
        {"an ID3 tag with no audio after it", id3v2(200), 0},
        {"an ID3 size byte with its high bit set", join({{'I', 'D', '3', 3, 0, 0, 0, 0, 0x81, 0}, frames(kMpeg1L3, 417, 4)}), 0},
        {"free-format frames cannot be measured", frames({0xFF, 0xFB, 0x00, 0x64}, 500, 4), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(measureAt(CheckMp3, c.bytes).length, c.length) << c.what;
}

TEST(CheckMp3, SampleAndCutFiles) {
    // The sample's last frame is cut short by its ID3v1 tag.
    const auto shipped = sample("MP3.mp3");
    if (!shipped.empty()) {
        EXPECT_EQ(measureAt(CheckMp3, shipped).length, shipped.size());
    }
    // Audio that runs past the medium: kept up to its end.
    auto cut = join({id3v2(100), frames(kMpeg1L3, 417, 20)});
    cut.resize(3050);   // inside the eighth frame
    EXPECT_EQ(measureAt(CheckMp3, cut, 0).length, kv::test::roundedUp(3050));
}

// ffmpeg's MP3s with and without ID3 version 1; a sine tone's frames happen to hold "TAG".
TEST(CheckMp3, FfmpegMadeFiles) {
    if (!kv::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const kv::test::ScratchDir dir("kv_mp3");
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440 -t 3 -c:a libmp3lame ";
    ASSERT_TRUE(dir.Run(ff + "plain.mp3"));
    ASSERT_TRUE(dir.Run(ff + "-write_id3v1 1 -metadata title=Song tagged.mp3"));
    ASSERT_TRUE(dir.Run(ff + "-write_id3v2 0 bare.mp3"));
    for (const char* file : {"plain.mp3", "tagged.mp3", "bare.mp3"}) {
        const auto bytes = kv::test::readFile(dir / file);
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(measureAt(CheckMp3, bytes).length, bytes.size()) << file;
    }
    const auto tagged = kv::test::readFile(dir / "tagged.mp3");
    EXPECT_EQ(std::string(tagged.end() - 128, tagged.end() - 125), "TAG");
}

}  // namespace
