// The deep scan of an NTFS drive through fsntfs's SectorScan: photos, a PNG and a ZIP written on a volume
// made by mkntfs come back byte for byte (the built-in PNG and ZIP starts named png and zip); a volume of
// fewer than four sectors examines none; a refused boot sector leaves the drive carved raw; a drive that
// goes away ends the scan with "disconnected".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "plugin/ntfs/ntfs_image.h"
#include "test_host.h"

namespace kv {
namespace {

struct Carving {
    static inline std::vector<SectorScanReport> reports;
    static inline std::vector<CarvedFile> carved;
    static inline std::function<void(const SectorScanReport&)> hook;
    static void callback(const SectorScanReport& report) {
        if (hook) hook(report);
        SectorScanReport copy = report;
        copy.carved = nullptr;
        if (report.kind == report::kFinishedCarve && report.carved) carved = *report.carved;
        reports.push_back(std::move(copy));
    }
    static size_t count(const char* kind) {
        return static_cast<size_t>(std::count_if(reports.begin(), reports.end(), [&](const auto& r) { return r.kind == kind; }));
    }
};

std::string samples() {
    for (const std::string& dir : {std::string(KV_NTFS_SOURCE_DIR) + "/../shared/fixtures/samples",
                                   std::string(KV_NTFS_SOURCE_DIR) + "/../../shared/fixtures/samples"})
        if (std::filesystem::is_directory(dir)) return dir;
    return "";
}

// Sample photos whose bytes end at their EOI.
const std::vector<std::string> kPhotos = {"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "Pentax.jpg", "Sony.jpg",
                                          "FujiFilm.jpg", "GoPro.jpg"};

class NtfsCarving : public testing::Test {
protected:
    void SetUp() override {
        Carving::reports.clear();
        Carving::carved.clear();
        Carving::hook = nullptr;
        if (samples().empty()) GTEST_SKIP() << "no samples";
        library = platform::Library::load("fsntfs");
        ASSERT_NE(library, nullptr);
        scan = library->get<plugin::SectorScan>("SectorScan");
        ASSERT_NE(scan, nullptr);
        image = dir.file("ntfs.img");
        ASSERT_TRUE(test::makeNtfs(image, 64u << 20)) << "mkntfs failed";
        setenv("KELVANE_DRIVES", ("E=" + image).c_str(), 1);
    }
    void TearDown() override {
        kv::test::noDrives();
        Carving::hook = nullptr;
    }
    // The carved file that holds `bytes` byte for byte, if any.
    const CarvedFile* holding(const std::vector<uint8_t>& medium, const std::vector<uint8_t>& bytes) const {
        for (const CarvedFile& f : Carving::carved) {
            const uint64_t at = f.startSector * 512;
            if (f.byteCount != bytes.size() || at > medium.size() || bytes.size() > medium.size() - at) continue;
            if (std::equal(bytes.begin(), bytes.end(), medium.begin() + static_cast<std::ptrdiff_t>(at))) return &f;
        }
        return nullptr;
    }

    test::TempDir dir;
    std::string image;
    std::unique_ptr<platform::Library> library;
    plugin::SectorScan scan = nullptr;
};

TEST_F(NtfsCarving, FilesWrittenOnTheVolumeComeBackByteForByte) {
    // The photos, and a PNG and a ZIP large enough to lie in clusters of their own (small files stay in
    // their MFT records, where no file start lies at a sector).
    std::map<std::string, std::string> files;   // name on the volume -> host file
    for (const std::string& name : kPhotos) files[name] = samples() + "/" + name;
    files["picture.png"] = dir.file("picture.png");
    ASSERT_EQ(test::runTool({"convert", "-size", "320x240", "gradient:red-blue", files["picture.png"]}), 0)
        << "ImageMagick's convert";
    test::writeFile(dir.file("notes.txt"), test::patternBytes(60000, 3));
    files["archive.zip"] = dir.file("archive.zip");
    ASSERT_EQ(test::runTool({"zip", "-q", "-j", files["archive.zip"], dir.file("notes.txt")}), 0) << "zip";
    std::vector<std::string> commands, deletes;
    for (const auto& [name, host] : files) {
        commands.insert(commands.end(), {"put", "/" + name, host});
        deletes.insert(deletes.end(), {"delete", "/" + name});   // lost, as a user lost them: carving does not care
    }
    ASSERT_EQ(test::ntfsTool(image, commands), 0);
    ASSERT_EQ(test::ntfsTool(image, deletes), 0);

    ASSERT_EQ(scan('E', &Carving::callback), kOk);
    ASSERT_FALSE(Carving::reports.empty());
    EXPECT_EQ(Carving::reports.front().kind, report::kSetRange);
    EXPECT_EQ(Carving::reports.front().value, (64u << 20) / 512 - 1 - 3);   // sectors 3 to the last, less the backup boot sector
    EXPECT_EQ(Carving::count(report::kFinishedCarve), 1u);
    const auto medium = test::readFile(image);
    for (const auto& [name, host] : files) {
        const CarvedFile* file = holding(medium, test::readFile(host));
        ASSERT_NE(file, nullptr) << name;
        const std::string kind = name.substr(name.find('.') + 1);
        const std::string expected = kind == "jpg" ? "JPEG" : kind;   // png and zip: the NTFS engine's codes
        EXPECT_EQ(file->name.substr(0, 2), "E\\") << file->name;
        EXPECT_EQ(file->name.substr(file->name.find('.') + 1), expected) << name;
    }
}

TEST_F(NtfsCarving, AVolumeOfFewerThanFourSectorsExaminesNone) {
    // One sector a cluster, three sectors in all, the MFT and its mirror in them.
    auto boot = test::readImage(image, 0, 512);
    boot[13] = 1;
    for (int i = 0; i < 8; ++i) {
        boot[40 + i] = i == 0 ? 3 : 0;
        boot[48 + i] = 0;
        boot[56 + i] = i == 0 ? 1 : 0;
    }
    test::patchImage(image, 0, boot);
    ASSERT_EQ(scan('E', &Carving::callback), kOk);
    ASSERT_EQ(Carving::reports.size(), 3u);   // the range, the last step, the end
    EXPECT_EQ(Carving::reports[0].value, 0u);
    EXPECT_EQ(Carving::reports[2].kind, report::kFinishedCarve);
    EXPECT_TRUE(Carving::carved.empty());
}

TEST_F(NtfsCarving, ARefusedBootSectorLeavesTheDriveCarvedRaw) {
    const auto photo = test::readFile(samples() + "/Canon.jpg");
    ASSERT_EQ(test::ntfsTool(image, {"put", "/a.jpg", samples() + "/Canon.jpg"}), 0);
    test::patchImage(image, 0, std::vector<uint8_t>(512, 0));
    ASSERT_EQ(scan('E', &Carving::callback), kOk);
    EXPECT_EQ(Carving::reports.front().value, (64u << 20) / 512);   // the whole medium
    EXPECT_NE(holding(test::readFile(image), photo), nullptr);
}

TEST_F(NtfsCarving, ADriveThatGoesAwayEndsTheScanDisconnected) {
    Carving::hook = [&](const SectorScanReport& r) {
        if (r.kind != report::kSetStep || r.value == 0) return;
        ASSERT_EQ(::truncate(image.c_str(), 4096 * 512), 0);
        setenv("KELVANE_DRIVES", "F=/nonexistent", 1);
    };
    const int gone = scan('E', &Carving::callback);
    EXPECT_TRUE(gone == kDeviceGone || gone == kDeviceRemoved) << gone;
    EXPECT_EQ(Carving::count(report::kDisconnected), 1u);
    EXPECT_EQ(Carving::count(report::kFinishedCarve), 0u);
    // No drive at all: the open's answer, nothing reported.
    Carving::reports.clear();
    Carving::hook = nullptr;
    EXPECT_EQ(scan('G', &Carving::callback), kDeviceGone);
    EXPECT_TRUE(Carving::reports.empty());
}

}  // namespace
}  // namespace kv
