// The preview's name rules: camera raw, what the loader shows, the thumbnail of each result code and the
// unique safe name of each copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "forms/preview_names.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// The extension after the dot must equal one of the listed raw extensions, in any case: "CR2" and
// "aCR2" have no dot and are not raw, "a.CR22" is not an exact match, and ".CR2" with an empty
// stem still counts. "x.RW2" is outside the set.
TEST(PreviewNames, CameraRawByItsExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"IMG_0001.CR2", true}, {"photo.nef", true}, {"a.DnG", true},  {"x.X3F", true},  {"DSC.raf", true},
        {"IMG_0001.JPG", false}, {"CR2", false},     {".CR2", true},   {"a.CR22", false}, {"aCR2", false},
        {"", false},             {"raw", false},     {"x.raw", true},  {"x.RW2", false},
    };
    for (const auto& [name, raw] : cases) EXPECT_EQ(IsRawFile(name), raw) << name;
}

TEST(PreviewNames, WhatThePictureLoaderShows) {
    // CanNotShowPreview answers the negative: true means the loader cannot show the file. A name
    // with no extension, a bare ".jpg", an empty name and near misses such as "jp" or "jpeg2" all
    // count as not showable.
    const std::pair<const char*, bool> cases[] = {
        {"a.jpg", false},   {"IMG.JPEG", false}, {"b.TIFF", false}, {"c.tif", false},  {"d.png", false},
        {"e.gif", false},   {"f.bmp", false},    {"g.wmf", false},  {"h.ppm", false},  {"i.psd", false},
        {"j.pam", false},   {"k.MPEG", false},   {"l.aiff", false}, {"REPORT.DOC", true}, {"x.CR2", true},
        {".jpg", true},     {"jpg", true},       {"a.jp", true},    {"a.jpeg2", true}, {"", true},
    };
    for (const auto& [name, cannot] : cases) EXPECT_EQ(CanNotShowPreview(name), cannot) << name;
}

TEST(PreviewNames, TheThumbnailOfEachResultCode) {
    // Each of the five codes from 1111 to 5555 gives its own thumbnail extension. Every other
    // code, including 0, gives an empty path.
    const std::pair<int, const char*> cases[] = {
        {1111, "/t/IMG_0001.thumb.jpg"}, {2222, "/t/IMG_0001.thumb.psd"}, {3333, "/t/IMG_0001.thumb.pgm"},
        {4444, "/t/IMG_0001.thumb.ppm"}, {5555, "/t/IMG_0001.thumb.pam"}, {6666, ""}, {0, ""}, {23, ""},
    };
    for (const auto& [code, path] : cases) EXPECT_EQ(thumbnailPath("/t/", "IMG_0001.CR2", code), path) << code;
    // Only the text after the last dot is replaced, so "a.b.NEF" keeps "a.b" as its stem.
    EXPECT_EQ(thumbnailPath("/t/", "a.b.NEF", 1111), "/t/a.b.thumb.jpg");
    // A name without a dot keeps its whole text as the stem and gains the thumbnail suffix.
    EXPECT_EQ(thumbnailPath("/t/", "NODOT", 1111), "/t/NODOT.thumb.jpg");
}

TEST(PreviewNames, EachCopyHasASafeNameOfItsOwn) {
    // The copy's name is "preview-", the number, "-" and the source name, so the number alone
    // keeps two copies of one source apart.
    EXPECT_EQ(previewCopyName(7, "IMG_0001.JPG"), "preview-7-IMG_0001.JPG");
    EXPECT_NE(previewCopyName(7, "a.jpg"), previewCopyName(8, "a.jpg"));
    // These inputs carry separators, parent references, an empty name and control bytes. The
    // checks below ask only that no '/' survives, that the result is not "..", and that the prefix
    // stays first.
    for (const char* hostile : {"..\\..\\etc\\passwd", "E:\\DCIM\\../x.jpg", "a/b.jpg", "..", "", "\x01\x02.jpg"}) {
        const std::string name = previewCopyName(1, hostile);
        EXPECT_EQ(name.find('/'), std::string::npos) << hostile;
        EXPECT_NE(name, "..");
        EXPECT_EQ(name.rfind("preview-1-", 0), 0u) << hostile;
    }
    // A long name stays within 255 bytes, keeps its extension and is cut where a character starts.
    std::string longName;
    // 120 two-byte characters make a 240-byte stem; with the 18-byte prefix and ".jpg" the name
    // would be 262 bytes, so it must be cut.
    for (int i = 0; i < 120; ++i) longName += "\xC3\xA9";  // é
    longName += ".jpg";
    const std::string name = previewCopyName(123456789, longName);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    const size_t body = std::string("preview-123456789-").size();
    // A byte of the form 10xxxxxx continues a UTF-8 sequence, so the first byte after the prefix
    // must not be one.
    EXPECT_NE(static_cast<unsigned char>(name[body]) & 0xC0, 0x80);
}

TEST(PreviewNames, RemovingAPreviewTakesTheCopyAndEveryThumbnail) {
    // The folder carries the process id so that concurrent test runs do not share it.
    const fs::path dir = fs::temp_directory_path() / ("kv_prevnames_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    for (const char* file : {"preview-3-IMG.CR2", "preview-3-IMG.thumb.jpg", "preview-3-IMG.thumb.ppm", "other.jpg"})
        std::ofstream(dir / file) << "x";
    // Removing the copy also takes every file with its stem and ".thumb." whatever the thumbnail's
    // extension, while "other.jpg" stays.
    EXPECT_TRUE(removePreviewFiles(folder, "preview-3-IMG.CR2"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.jpg"});
    // The second call finds nothing to remove and still reports true.
    EXPECT_TRUE(removePreviewFiles(folder, "preview-3-IMG.CR2"));  // nothing there: nothing to fail
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kv::gui
