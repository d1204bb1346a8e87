// The deep scans through fsfat32's exports: a camera card filled by mcopy and quick-formatted by mkfs.fat,
// a card whose boot sector is gone, a partitioned disk and a disk that goes away, cancel and pause.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/events.h"
#include "platform/library.h"
#include "plugin/carve/camera_photo.h"
#include "plugin/fat/fat_image.h"
#include "test_host.h"

namespace kv {
namespace {

struct CarveRecorder {
    static inline std::vector<SectorScanReport> reports;
    static inline std::vector<CarvedFile> carved;
    static inline int finished = 0;
    static inline std::function<void(const SectorScanReport&)> hook;
    static void reset() {
        reports.clear();
        carved.clear();
        finished = 0;
        hook = nullptr;
    }
    static void callback(const SectorScanReport& report) {
        if (hook) hook(report);
        SectorScanReport copy = report;
        copy.carved = nullptr;
        if (report.kind == report::kFinishedCarve) {
            ++finished;
            if (report.carved) carved = *report.carved;
        }
        reports.push_back(std::move(copy));
    }
    static size_t count(const char* kind) {
        return static_cast<size_t>(std::count_if(reports.begin(), reports.end(), [&](const auto& r) { return r.kind == kind; }));
    }
};

std::string samples() {
    for (const std::string& dir : {std::string(KV_FAT_SOURCE_DIR) + "/../shared/fixtures/samples",
                                   std::string(KV_FAT_SOURCE_DIR) + "/../../shared/fixtures/samples"})
        if (std::filesystem::is_directory(dir)) return dir;
    return "";
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Photos whose bytes end at their EOI (no application trailer after it).
const std::vector<std::string> kPhotos = {"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "Pentax.jpg", "Sony.jpg",
                                          "FujiFilm.jpg", "Panasonic.jpg", "GoPro.jpg"};

class SectorScanModule : public ::testing::Test {
protected:
    void SetUp() override {
        CarveRecorder::reset();
        m_Library = platform::Library::load("fsfat32");
        ASSERT_NE(m_Library, nullptr);
        m_SectorScan = m_Library->get<plugin::SectorScan>("SectorScan");
        m_Physical = m_Library->get<plugin::PhysicalSectorScan>("PhysicalSectorScan");
        m_Pause = m_Library->get<plugin::CallPauseScan>("CallPauseScan");
        m_PauseQuick = m_Library->get<plugin::PauseQuickScan>("PauseQuickScan");
        ASSERT_TRUE(m_SectorScan && m_Physical && m_Pause && m_PauseQuick);
        if (samples().empty()) GTEST_SKIP() << "no sample photos";
    }
    void TearDown() override {
        kv::test::noDrives();
        CarveRecorder::hook = nullptr;
    }
    // The carved file's bytes as the image holds them.
    static std::vector<uint8_t> Carved(const std::vector<uint8_t>& bytes, const CarvedFile& file) {
        const uint64_t at = file.startSector * 512;
        if (at > bytes.size()) return {};
        const uint64_t end = std::min<uint64_t>(bytes.size(), at + file.byteCount);
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // The number of photos of `originals` that some carved file holds byte for byte.
    size_t Identical(const std::string& image, const std::map<std::string, std::vector<uint8_t>>& originals) {
        size_t found = 0;
        const auto medium = readAll(image);
        for (const auto& [name, original] : originals) {
            const std::vector<uint8_t>& bytes = original;  // a lambda of clang before 16 cannot capture a binding
            const bool same = std::any_of(CarveRecorder::carved.begin(), CarveRecorder::carved.end(),
                                          [&](const CarvedFile& f) { return f.byteCount == bytes.size() && Carved(medium, f) == bytes; });
            EXPECT_TRUE(same) << name;
            found += same ? 1 : 0;
        }
        return found;
    }
    test::TempDir m_Dir;
    std::unique_ptr<platform::Library> m_Library;
    plugin::SectorScan m_SectorScan = nullptr;
    plugin::PhysicalSectorScan m_Physical = nullptr;
    plugin::CallPauseScan m_Pause = nullptr;
    plugin::PauseQuickScan m_PauseQuick = nullptr;
};

// A card filled by mcopy in 512-byte clusters (photos at odd sectors, one right before the next) and then
// quick-formatted: every photo comes back byte for byte; the last, cut by the image's end, up to that end.
TEST_F(SectorScanModule, QuickFormattedCardGivesBackEveryPhoto) {
    auto image = test::FatImage::make(m_Dir.file("card.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    std::map<std::string, std::vector<uint8_t>> originals;
    for (const std::string& name : kPhotos) {
        originals[name] = readAll(samples() + "/" + name);
        ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), samples() + "/" + name, "::/" + name}), 0);
    }
    // The last photo a camera's own: large enough that a cut falls inside its picture data.
    const auto photo = test::cameraPhoto(m_Dir.path(), 640, 480, {"-quality", "92"});
    if (photo.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) missing";
    originals["camera.jpg"] = photo;
    ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), m_Dir.file("photo.jpg"), "::/camera.jpg"}), 0);
    ASSERT_EQ(test::runTool({"mkfs.fat", "-F", "32", "-s", "1", image->path()}), 0);   // the quick format
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    EXPECT_EQ(m_SectorScan('E', &CarveRecorder::callback), kOk);
    EXPECT_EQ(CarveRecorder::finished, 1);
    EXPECT_EQ(Identical(image->path(), originals), originals.size());
    bool oddStart = false;
    for (const CarvedFile& f : CarveRecorder::carved) {
        EXPECT_EQ(f.name.rfind("E\\", 0), 0u) << f.name;
        oddStart = oddStart || f.startSector % 2 == 1;
    }
    EXPECT_TRUE(oddStart);
    ASSERT_FALSE(CarveRecorder::reports.empty());
    EXPECT_EQ(CarveRecorder::reports.front().kind, report::kSetRange);
    const uint64_t range = CarveRecorder::reports.front().value;
    EXPECT_EQ(image->layout().totalSectors - image->layout().firstDataSector, range);
    // The last step names the whole range; a step came per run, not per sector.
    const auto lastStep = std::find_if(CarveRecorder::reports.rbegin(), CarveRecorder::reports.rend(),
                                       [](const auto& r) { return r.kind == report::kSetStep; });
    ASSERT_NE(lastStep, CarveRecorder::reports.rend());
    EXPECT_EQ(lastStep->value, range);
    EXPECT_LT(CarveRecorder::count(report::kSetStep), 40u);
    EXPECT_EQ(CarveRecorder::count(report::kFileCount), CarveRecorder::carved.size());

    // Cut by the image's end in the middle of the last photo's picture data: it is carved up to the end.
    CarvedFile lastPhoto{};
    for (const CarvedFile& f : CarveRecorder::carved)
        if (f.startSector >= lastPhoto.startSector && f.name.find(".JPEG") != std::string::npos) lastPhoto = f;
    ASSERT_EQ(lastPhoto.byteCount, photo.size());
    const uint64_t keptSectors = lastPhoto.byteCount / 512 / 2;
    ASSERT_EQ(::truncate(image->path().c_str(), static_cast<off_t>((lastPhoto.startSector + keptSectors) * 512)), 0);
    CarveRecorder::reset();
    EXPECT_EQ(m_SectorScan('e', &CarveRecorder::callback), kOk);
    const auto cut = std::find_if(CarveRecorder::carved.begin(), CarveRecorder::carved.end(),
                                  [&](const CarvedFile& f) { return f.startSector == lastPhoto.startSector; });
    ASSERT_NE(cut, CarveRecorder::carved.end());
    EXPECT_EQ(cut->byteCount, keptSectors * 512);
    EXPECT_EQ(cut->name.substr(0, 2), "e\\");   // the letter as given

    // An image whose size is not whole sectors: the photo it cuts ends at the image's last byte, with no
    // bytes from beyond it.
    ASSERT_EQ(::truncate(image->path().c_str(), static_cast<off_t>((lastPhoto.startSector + keptSectors) * 512 + 208)), 0);
    CarveRecorder::reset();
    EXPECT_EQ(m_SectorScan('E', &CarveRecorder::callback), kOk);
    const auto odd = std::find_if(CarveRecorder::carved.begin(), CarveRecorder::carved.end(),
                                  [&](const CarvedFile& f) { return f.startSector == lastPhoto.startSector; });
    ASSERT_NE(odd, CarveRecorder::carved.end());
    EXPECT_EQ(odd->byteCount, keptSectors * 512 + 208);
}

// A card whose boot sector was wiped is carved whole, in 512-byte sectors.
TEST_F(SectorScanModule, RefusedBootSectorIsCarvedRaw) {
    auto image = test::FatImage::make(m_Dir.file("card.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    const auto photo = readAll(samples() + "/Canon.jpg");
    ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), samples() + "/Canon.jpg", "::/a.jpg"}), 0);
    image->write(0, std::vector<uint8_t>(512, 0));
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    EXPECT_EQ(m_SectorScan('E', &CarveRecorder::callback), kOk);
    EXPECT_EQ(CarveRecorder::reports.front().value, 40960u * 2);
    EXPECT_EQ(Identical(image->path(), {{"Canon.jpg", photo}}), 1u);
}

TEST_F(SectorScanModule, MissingDatabaseAnswers8AfterTheRange) {
    auto image = test::FatImage::make(m_Dir.file("card.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    const std::string programDir = platform::programDir();
    setenv("KELVANE_PROGRAM_DIR", m_Dir.path().c_str(), 1);
    const int result = m_SectorScan('E', &CarveRecorder::callback);
    setenv("KELVANE_PROGRAM_DIR", programDir.c_str(), 1);
    EXPECT_EQ(result, kSignatureDbInvalid);
    ASSERT_EQ(CarveRecorder::reports.size(), 1u);
    EXPECT_EQ(CarveRecorder::reports[0].kind, report::kSetRange);
    // A disk's scan alike: one range report, then 8.
    CarveRecorder::reset();
    setenv("KELVANE_DRIVES", ("PhysicalDrive1=" + image->path()).c_str(), 1);
    setenv("KELVANE_PROGRAM_DIR", m_Dir.path().c_str(), 1);
    const int physical = m_Physical(1, 512, 1000, "Disk1", 0, &CarveRecorder::callback);
    setenv("KELVANE_PROGRAM_DIR", programDir.c_str(), 1);
    EXPECT_EQ(physical, kSignatureDbInvalid);
    ASSERT_EQ(CarveRecorder::reports.size(), 1u);
    EXPECT_EQ(CarveRecorder::reports[0].value, 1000u);
    CarveRecorder::reset();
    kv::test::noDrives();
    EXPECT_EQ(m_Physical(1, 512, 100, "P1", 0, &CarveRecorder::callback), kReadError);   // no such disk: no report
    EXPECT_TRUE(CarveRecorder::reports.empty());
}

// A disk partitioned by sfdisk: a photo at sector 0 of the disk, photos in the partition at absolute sectors.
TEST_F(SectorScanModule, PhysicalDiskAndPartition) {
    const std::string disk = m_Dir.file("disk.img");
    {
        std::ofstream(disk, std::ios::binary).flush();
        ASSERT_EQ(::truncate(disk.c_str(), 64 << 20), 0);
    }
    const std::string layout = m_Dir.file("layout");
    std::ofstream(layout) << "label: dos\nstart=2048, type=c\n";
    ASSERT_EQ(test::runTool({"sh", "-c", "sfdisk -q '" + disk + "' < '" + layout + "'"}), 0);
    const auto canon = readAll(samples() + "/Canon.jpg"), sony = readAll(samples() + "/Sony.jpg");
    {
        std::fstream out(disk, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(0);
        out.write(reinterpret_cast<const char*>(sony.data()), static_cast<std::streamsize>(sony.size()));
        out.seekp(3001 * 512);
        out.write(reinterpret_cast<const char*>(canon.data()), static_cast<std::streamsize>(canon.size()));
    }
    setenv("KELVANE_DRIVES", ("PhysicalDrive1=" + disk).c_str(), 1);
    const uint64_t total = (64u << 20) / 512;
    EXPECT_EQ(m_Physical(1, 512, total, "Disk1", 0, &CarveRecorder::callback), kOk);
    ASSERT_EQ(CarveRecorder::finished, 1);
    ASSERT_GE(CarveRecorder::carved.size(), 2u);
    EXPECT_EQ(CarveRecorder::carved[0].startSector, 0u);
    EXPECT_EQ(CarveRecorder::carved[0].name, "Disk1\\1.JPEG");
    EXPECT_EQ(Identical(disk, {{"Sony.jpg", sony}, {"Canon.jpg", canon}}), 2u);

    // The partition alone: its sectors, named under its name, at absolute sectors.
    CarveRecorder::reset();
    EXPECT_EQ(m_Physical(1, 512, total - 2048, "P2", 2048, &CarveRecorder::callback), kOk);
    ASSERT_EQ(CarveRecorder::carved.size(), 1u);
    EXPECT_EQ(CarveRecorder::carved[0].name, "P2\\1.JPEG");
    EXPECT_EQ(CarveRecorder::carved[0].startSector, 3001u);

    // The disk goes away during the scan: "disconnected", no results.
    CarveRecorder::reset();
    CarveRecorder::hook = [&](const SectorScanReport& r) {
        if (r.kind != report::kSetStep || r.value == 0) return;
        ASSERT_EQ(::truncate(disk.c_str(), 4096 * 512), 0);
        setenv("KELVANE_DRIVES", "PhysicalDrive2=/nonexistent", 1);
    };
    const int gone = m_Physical(1, 512, total, "Disk1", 0, &CarveRecorder::callback);
    EXPECT_NE(gone, kOk);
    EXPECT_EQ(CarveRecorder::finished, 0);
    EXPECT_EQ(CarveRecorder::count(report::kDisconnected), 1u);
}

// A stop lists every photo found before it: two photos side by side at the start of a large card, stopped
// as the first is counted (the second is then open, no later start having closed it), on the drive and on
// the physical disk. Both come back whole, and the scan hands its results over.
TEST_F(SectorScanModule, AStopListsEveryPhotoFoundBeforeIt) {
    auto image = test::FatImage::make(m_Dir.file("card.img"), 32, 131072, 1);
    ASSERT_TRUE(image);
    const auto canon = readAll(samples() + "/Canon.jpg"), sony = readAll(samples() + "/Sony.jpg");
    ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), samples() + "/Canon.jpg", "::/a.jpg"}), 0);
    ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), samples() + "/Sony.jpg", "::/b.jpg"}), 0);
    const std::map<std::string, std::vector<uint8_t>> photos{{"Canon.jpg", canon}, {"Sony.jpg", sony}};
    const uint64_t total = 131072;
    const std::function<int()> scans[] = {
        [&] {
            setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
            return m_SectorScan('E', &CarveRecorder::callback);
        },
        [&] {
            setenv("KELVANE_DRIVES", ("PhysicalDrive1=" + image->path()).c_str(), 1);
            return m_Physical(1, 512, total, "Disk1", 0, &CarveRecorder::callback);
        },
    };
    auto cancel = platform::Event::create(kCancelEventName, true, false);
    for (const auto& scan : scans) {
        // The whole scan first: which running number the first photo has.
        cancel->reset();
        CarveRecorder::reset();
        ASSERT_EQ(scan(), kOk);
        const auto first = std::find_if(CarveRecorder::carved.begin(), CarveRecorder::carved.end(),
                                        [&](const CarvedFile& f) { return f.byteCount == canon.size(); });
        ASSERT_NE(first, CarveRecorder::carved.end());
        const uint32_t number = static_cast<uint32_t>(first - CarveRecorder::carved.begin()) + 1;

        CarveRecorder::reset();
        CarveRecorder::hook = [&](const SectorScanReport& r) {
            if (r.kind == std::string_view(report::kFileCount) && r.number == number) cancel->set();
        };
        EXPECT_EQ(scan(), kCancelled);
        EXPECT_EQ(CarveRecorder::finished, 1);
        EXPECT_EQ(CarveRecorder::carved.size(), number + 1);
        EXPECT_EQ(Identical(image->path(), photos), 2u);
    }
    cancel->reset();
}

// A cancel ends the scan with what was carved; a pause holds it (and a cancel still ends it); each scan
// starts unpaused.
TEST_F(SectorScanModule, CancelAndPause) {
    auto image = test::FatImage::make(m_Dir.file("card.img"), 32, 131072, 1);
    ASSERT_TRUE(image);
    ASSERT_EQ(test::runTool({"mcopy", "-i", image->path(), samples() + "/Canon.jpg", "::/a.jpg"}), 0);
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    auto cancel = platform::Event::create(kCancelEventName, true, false);
    CarveRecorder::hook = [&](const SectorScanReport& r) {
        if (r.kind == report::kSetStep) cancel->set();
    };
    EXPECT_EQ(m_SectorScan('E', &CarveRecorder::callback), kCancelled);
    EXPECT_EQ(CarveRecorder::finished, 1);
    EXPECT_EQ(CarveRecorder::count(report::kSetStep), 1u);

    // Paused by the window before the scan: the scan starts unpaused all the same; paused during it, it
    // holds until a cancel arrives.
    cancel->reset();
    CarveRecorder::reset();
    EXPECT_EQ(m_PauseQuick(kPause), 0);
    std::thread canceller;
    CarveRecorder::hook = [&](const SectorScanReport& r) {
        if (r.kind != report::kSetStep || canceller.joinable()) return;
        m_PauseQuick(kPause);
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cancel->set();
        });
    };
    EXPECT_EQ(m_SectorScan('E', &CarveRecorder::callback), kCancelled);
    canceller.join();
    EXPECT_EQ(CarveRecorder::count(report::kSetStep), 1u);
    m_PauseQuick(kRun);
}

}  // namespace
}  // namespace kv
