// kvdcraw run as the preview runs it: a child with an argument list and limits, its answer a preview code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picconv/rawdecoder.h"
#include "samples_dir.h"

namespace fs = std::filesystem;

namespace {

using kv::test::samples;

std::string decoder() { return std::string(getenv("KELVANE_PROGRAM_DIR")) + "/kvdcraw"; }

class Kvdcraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("KELVANE_PROGRAM_DIR"), nullptr);
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal. dir_ then holds the created folder, which TearDown removes
        // with everything the decoder wrote into it.
        char pattern[] = "/tmp/kv-kvdcraw-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Copies a sample into the test folder under a new name and keeps only the first keep bytes.
    // With the default SIZE_MAX, min picks the file size, so the whole file is kept. A keep of 16
    // on a larger sample leaves a 16-byte file, and a keep of 0 leaves an empty one.
    std::string copyOf(const std::string& sample, const std::string& name, size_t keep = SIZE_MAX) {
        std::ifstream in(samples() + "/" + sample, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        bytes.resize(std::min(keep, bytes.size()));
        const std::string target = dir_ + "/" + name;
        std::ofstream(target, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return target;
    }
    // Writes an owner-executable shell script that runRawDecoder can start as its child in place
    // of kvdcraw. It is used to force a hang, a crash, a false claim or an argument check.
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        return path;
    }

    std::string dir_;
};

TEST(ThumbnailPath, ReplacesTheExtensionOfTheLastComponent) {
    // Only the extension after the last dot of the last component is replaced by ".thumb.<kind>".
    // A name without a dot just gains the suffix, and a dot in a folder name is never taken for an
    // extension.
    EXPECT_EQ(kv::raw::thumbnailPath("/t/IMG_1.CR2", "jpg"), "/t/IMG_1.thumb.jpg");
    EXPECT_EQ(kv::raw::thumbnailPath("/t/a.b.nef", "ppm"), "/t/a.b.thumb.ppm");
    EXPECT_EQ(kv::raw::thumbnailPath("/t/noext", "pgm"), "/t/noext.thumb.pgm");
    EXPECT_EQ(kv::raw::thumbnailPath("/t.d/noext", "jpg"), "/t.d/noext.thumb.jpg");
}

TEST(ThumbnailPath, ExitStatusMapsToPreviewCodes) {
    EXPECT_EQ(kv::raw::previewCodeForExit(kv::raw::kExitJpeg), 1111);
    EXPECT_EQ(kv::raw::previewCodeForExit(kv::raw::kExitPgm), 3333);
    EXPECT_EQ(kv::raw::previewCodeForExit(kv::raw::kExitPpm), 4444);
    // Exit status 0 and kExitUndecodable both fold into kDecoderInvalidData, so success has to be
    // reported with one of the three kind-specific statuses.
    EXPECT_EQ(kv::raw::previewCodeForExit(0), kv::raw::kDecoderInvalidData);
    EXPECT_EQ(kv::raw::previewCodeForExit(kv::raw::kExitUndecodable), kv::raw::kDecoderInvalidData);
}

TEST_F(Kvdcraw, WritesTheEmbeddedJpegOfACameraRawFile) {
    for (const char* sample : {"Panasonic.rw2", "FujiFilm.raf"}) {
        SCOPED_TRACE(sample);
        const std::string copy = copyOf(sample, std::string("IMG_") + sample);
        // Besides the code, the file written at the thumbnail path must start with the bytes FF
        // D8, the JPEG start-of-image marker.
        ASSERT_EQ(kv::raw::runRawDecoder(decoder(), copy), 1111);
        std::ifstream thumb(kv::raw::thumbnailPath(copy, "jpg"), std::ios::binary);
        ASSERT_TRUE(thumb.good());
        EXPECT_EQ(thumb.get(), 0xFF);
        EXPECT_EQ(thumb.get(), 0xD8);
    }
}

// Damaged files end as an error code with nothing written, never as a crash of the caller.
TEST_F(Kvdcraw, DamagedFilesGiveAnErrorCode) {
    // Each pair is a sample and the byte count to keep. A count of 0 gives an empty file, and
    // SIZE_MAX keeps the PDF whole as a file that is not camera raw at all.
    const std::vector<std::pair<std::string, size_t>> cuts = {
        {"Panasonic.rw2", 0}, {"Panasonic.rw2", 16}, {"Panasonic.rw2", 600}, {"Panasonic.rw2", 3000},
        {"FujiFilm.raf", 200}, {"FujiFilm.raf", 20000}, {"Nikon.nef", 6188}, {"DNG.dng", 4000},
        {"CanonRaw.crw", 6816}, {"PDF.pdf", SIZE_MAX}};
    for (const auto& [sample, keep] : cuts) {
        SCOPED_TRACE(sample + " cut at " + std::to_string(keep));
        const std::string copy = copyOf(sample, "cut.raw", keep);
        const int code = kv::raw::runRawDecoder(decoder(), copy);
        // A cut file may still hold a whole embedded preview, so any preview code is accepted.
        // Only the invalid-data answer must leave no jpg behind.
        EXPECT_TRUE(code == kv::raw::kDecoderInvalidData || code == 1111 || code == 3333 || code == 4444) << code;
        if (code == kv::raw::kDecoderInvalidData) {
            EXPECT_FALSE(fs::exists(kv::raw::thumbnailPath(copy, "jpg")));
        }
        // Every case reuses the name cut.raw, so a thumbnail left by one case would be seen by the
        // next unless all three kinds are removed.
        for (const char* kind : {"jpg", "pgm", "ppm"}) {
            fs::remove(kv::raw::thumbnailPath(copy, kind));
        }
    }
}

TEST_F(Kvdcraw, TruncatedRawIsRefused) {
    const std::string copy = copyOf("Panasonic.rw2", "P1000001.RW2", 3000);
    EXPECT_EQ(kv::raw::runRawDecoder(decoder(), copy), kv::raw::kDecoderInvalidData);
}

TEST_F(Kvdcraw, ChildFailuresBecomeCodes) {
    const std::string copy = copyOf("Panasonic.rw2", "IMG.RW2");
    EXPECT_EQ(kv::raw::runRawDecoder(dir_ + "/no-such-decoder", copy), kv::raw::kDecoderMissing);
    // A decoder that hangs is killed at its time limit.
    kv::raw::DecoderLimits quick;
    // The script execs sleep, so the child that is killed at the 200 ms limit is the sleeper
    // itself, and the 30-second sleep never finishes.
    quick.timeLimitMs = 200;
    EXPECT_EQ(kv::raw::runRawDecoder(script("hang", "exec sleep 30"), copy, quick), kv::raw::kDecoderTimeout);
    // One that crashes, or claims a thumbnail it did not write, is not believed.
    EXPECT_EQ(kv::raw::runRawDecoder(script("crash", "kill -SEGV $$"), copy), kv::raw::kDecoderInvalidData);
    EXPECT_EQ(kv::raw::runRawDecoder(script("liar", "exit 1"), copy), kv::raw::kDecoderInvalidData);
    // The copy path is one argument, never shell text.
    const std::string odd = copyOf("Panasonic.rw2", "a b;$(touch pwned).rw2");
    // The name holds a space, a semicolon and a $(...) form, yet decoding still succeeds and no
    // pwned file appears.
    EXPECT_EQ(kv::raw::runRawDecoder(decoder(), odd), 1111);
    EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
}

TEST_F(Kvdcraw, GetsTheOptionAndTheCopyAsItsArguments) {
    const std::string copy = dir_ + "/IMG 2.NEF";
    const std::string thumb = kv::raw::thumbnailPath(copy, "ppm");
    // The script checks for exactly two arguments, "-2" and the copy path verbatim with its space.
    // Only then does it create the ppm thumbnail and exit 4; any mismatch exits 9. A result of
    // 4444 therefore proves the argument list and the mapping of status 4 with a ppm file present.
    const std::string check = "[ \"$#\" = 2 ] && [ \"$1\" = -2 ] && [ \"$2\" = \"" + copy + "\" ] && : > \"" + thumb +
                              "\" && exit 4; exit 9";
    EXPECT_EQ(kv::raw::runRawDecoder(script("args", check), copy), 4444);
    // An input file that does not exist ends as invalid data, not as a missing decoder.
    EXPECT_EQ(kv::raw::runRawDecoder(decoder(), dir_ + "/missing.nef"), kv::raw::kDecoderInvalidData);
}

}  // namespace
