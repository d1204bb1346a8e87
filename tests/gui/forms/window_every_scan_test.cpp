// Every scan the wizard offers, on every file system the project reads, through the real engine and plug-ins
// to its end: the deleted-file scan, the quick and the deep scan of a drive, and the scan of a disk's
// partition. A scan that ran lists what it found and says "Scan Completed"; one that could not run (exFAT's
// deleted files and quick scan, a card of no file system Kelvane reads, an NTFS volume cut before its MFT)
// says why, and so does Save after it; one whose reads ended it early lists what it found and says that it
// did not complete. Either way the page ends: Search is enabled and Stop is gone. A deleted-file scan of a
// drive whose details cannot be read is refused on the drive page, which names the advanced scan.
//
// The cards are made here: FAT by mkfs.fat and mtools, NTFS by mkntfs and the fixture tool on libntfs-3g,
// exFAT by mkfs.exfat, a disk by sfdisk with the card as its first partition. Each holds DCIM\IMG_0001.JPG
// and the deleted DCIM\IMG_0002.JPG (on exFAT, whose files no tool here writes, the bytes of a deleted
// photo in a free cluster). The cards no plug-in reads are zeros, and the NTFS card whose boot sector past
// its "NTFS" name is random bytes; the NTFS card is also cut before its MFT, and cut after its files'
// records, as a drive whose reads fail part-way ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "platform/platform_test_util.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using platform::test::ScopedEnv;
using test::waitFor;

enum class Card { Fat12, Fat16, Fat32, Ntfs, Exfat, Zeros, NtfsRandomBoot, NtfsCutBeforeMft, NtfsCutAfterFiles };
enum class Scan { Deleted, Quick, Deep, Partition };
// How the page ends: "Scan Completed"; the scan could not run (no results); its reads ended it early (what
// it found is listed); or the wizard refused to start it.
enum class End { Completed, NotRun, ReadError, Refused };

struct ScanCase {
    const char* name;
    Card card;
    Scan scan;
    End end;
    const char* found;      // a part of a name the results hold (any case); null when none is asked for
    size_t atLeast;         // how many files the results hold at least
    const char16_t* says;   // the box of a scan that did not complete
};

void PrintTo(const ScanCase& scan, std::ostream* out) { *out << scan.name; }

const char16_t kExfatDeleted[] =
    u"Deleted files of EXFAT drives cannot be listed. \"RAW or Formatted File Search\" recovers the files of this drive.";
const char16_t kExfatQuick[] = u"The quick scan cannot read EXFAT drives. \"Deep Scan\" recovers the files of this drive.";
const char16_t kNoDetails[] = u"Selected Media is Corrupted.Use Advance Scan to recover files";
const char16_t kNoFileSystemQuick[] = u"The scan could not run: no file system that Kelvane reads was found on this "
                                      u"drive. \"Deep Scan\" recovers the files of this drive.";
const char16_t kCutBeforeMft[] = u"The scan could not run: the drive could not be opened or read (error 23).";
const char16_t kReadErrorEnd[] =
    u"The scan did not complete: part of the drive could not be read (error 3). The files found in the rest are listed.";

// The deleted photo keeps its name on NTFS; FAT marks its first character. The quick scan finds the lost
// folder's entries, the deep scan carves both photos from the raw sectors, also of a card no plug-in reads.
const ScanCase kCases[] = {
    {"fat12_deleted", Card::Fat12, Scan::Deleted, End::Completed, "MG_0002.JPG", 1, nullptr},
    {"fat12_quick", Card::Fat12, Scan::Quick, End::Completed, "IMG_0001.JPG", 2, nullptr},
    {"fat12_deep", Card::Fat12, Scan::Deep, End::Completed, ".JPEG", 2, nullptr},
    {"fat12_partition", Card::Fat12, Scan::Partition, End::Completed, ".JPEG", 2, nullptr},
    {"fat16_deleted", Card::Fat16, Scan::Deleted, End::Completed, "MG_0002.JPG", 1, nullptr},
    {"fat16_quick", Card::Fat16, Scan::Quick, End::Completed, "IMG_0001.JPG", 2, nullptr},
    {"fat16_deep", Card::Fat16, Scan::Deep, End::Completed, ".JPEG", 2, nullptr},
    {"fat16_partition", Card::Fat16, Scan::Partition, End::Completed, ".JPEG", 2, nullptr},
    {"fat32_deleted", Card::Fat32, Scan::Deleted, End::Completed, "MG_0002.JPG", 1, nullptr},
    {"fat32_quick", Card::Fat32, Scan::Quick, End::Completed, "IMG_0001.JPG", 2, nullptr},
    {"fat32_deep", Card::Fat32, Scan::Deep, End::Completed, ".JPEG", 2, nullptr},
    {"fat32_partition", Card::Fat32, Scan::Partition, End::Completed, ".JPEG", 2, nullptr},
    {"ntfs_deleted", Card::Ntfs, Scan::Deleted, End::Completed, "IMG_0002.JPG", 1, nullptr},
    {"ntfs_quick", Card::Ntfs, Scan::Quick, End::Completed, "IMG_0001.JPG", 2, nullptr},
    {"ntfs_deep", Card::Ntfs, Scan::Deep, End::Completed, ".JPEG", 2, nullptr},
    {"ntfs_partition", Card::Ntfs, Scan::Partition, End::Completed, ".JPEG", 2, nullptr},
    {"exfat_deleted", Card::Exfat, Scan::Deleted, End::NotRun, nullptr, 0, kExfatDeleted},
    {"exfat_quick", Card::Exfat, Scan::Quick, End::NotRun, nullptr, 0, kExfatQuick},
    {"exfat_deep", Card::Exfat, Scan::Deep, End::Completed, ".JPEG", 1, nullptr},
    {"exfat_partition", Card::Exfat, Scan::Partition, End::Completed, ".JPEG", 1, nullptr},
    {"zeros_deleted", Card::Zeros, Scan::Deleted, End::Refused, nullptr, 0, kNoDetails},
    {"zeros_quick", Card::Zeros, Scan::Quick, End::NotRun, nullptr, 0, kNoFileSystemQuick},
    {"zeros_deep", Card::Zeros, Scan::Deep, End::Completed, nullptr, 0, nullptr},
    {"ntfs_random_boot_deleted", Card::NtfsRandomBoot, Scan::Deleted, End::Refused, nullptr, 0, kNoDetails},
    {"ntfs_random_boot_quick", Card::NtfsRandomBoot, Scan::Quick, End::NotRun, nullptr, 0, kNoFileSystemQuick},
    {"ntfs_random_boot_deep", Card::NtfsRandomBoot, Scan::Deep, End::Completed, ".JPEG", 2, nullptr},
    {"ntfs_cut_before_mft_deleted", Card::NtfsCutBeforeMft, Scan::Deleted, End::NotRun, nullptr, 0, kCutBeforeMft},
    {"ntfs_cut_before_mft_quick", Card::NtfsCutBeforeMft, Scan::Quick, End::ReadError, nullptr, 0, kReadErrorEnd},
    // The deep scan carves every sector the card holds.
    {"ntfs_cut_before_mft_deep", Card::NtfsCutBeforeMft, Scan::Deep, End::Completed, nullptr, 0, nullptr},
    {"ntfs_cut_after_files_deep", Card::NtfsCutAfterFiles, Scan::Deep, End::Completed, nullptr, 0, nullptr},
    {"ntfs_cut_after_files_quick", Card::NtfsCutAfterFiles, Scan::Quick, End::ReadError, "IMG_0001.JPG", 2,
     kReadErrorEnd},
};

bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null").c_str()) == 0; }

// The cards of one run, made when a case first needs them and removed after the last case.
class Cards {
public:
    explicit Cards(fs::path dir) : dir_(std::move(dir)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A photo that the carving recognises from its bytes alone.
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        photo_ = (dir_ / "photo.jpg").string();
        picture.save(QString::fromStdString(photo_), "JPG", 90);
    }
    ~Cards() { fs::remove_all(dir_); }

    // The card's image, or empty with `why` set when the tools that make it are missing.
    std::string volume(Card card, std::string& why) {
        const std::string name = cardName(card);
        if (const auto it = made_.find(name); it != made_.end()) return it->second;
        const std::string image = (dir_ / (name + ".img")).string();
        const auto missing = [&](const char* reason) {
            why = reason;
            return std::string();
        };
        std::string script;
        switch (card) {
            case Card::Fat12:
            case Card::Fat16:
            case Card::Fat32: {
                if (!test::haveTools()) return missing("mkfs.fat and mtools are needed");
                const char* bits = card == Card::Fat12 ? "12" : card == Card::Fat16 ? "16" : "32";
                const char* kilobytes = card == Card::Fat12 ? "2048" : card == Card::Fat16 ? "16384" : "40960";
                script = "mkfs.fat -F " + std::string(bits) + " -C " + image + " " + kilobytes + " >/dev/null && mmd -i " +
                         image + " ::/DCIM && mcopy -i " + image + " " + photo_ + " ::/DCIM/IMG_0001.JPG && mcopy -i " +
                         image + " " + photo_ + " ::/DCIM/IMG_0002.JPG && mdel -i " + image + " ::/DCIM/IMG_0002.JPG";
                break;
            }
            case Card::Ntfs:
                if (!haveTool("mkntfs")) return missing("mkntfs is needed");
                script = "truncate -s 8M " + image + " && mkntfs -F -Q -q -s 512 -c 4096 " + image + " >/dev/null 2>&1 && " +
                         KV_NTFS_FIXTURE_TOOL + " " + image + " mkdir /DCIM put /DCIM/IMG_0001.JPG " + photo_ +
                         " put /DCIM/IMG_0002.JPG " + photo_ + " delete /DCIM/IMG_0002.JPG";
                break;
            case Card::Exfat:
                if (!haveTool("mkfs.exfat")) return missing("mkfs.exfat is needed");
                // 6 MiB in: past the volume's own structures, in the free clusters of the data heap.
                script = "truncate -s 8M " + image + " && mkfs.exfat " + image + " >/dev/null 2>&1 && dd if=" + photo_ +
                         " of=" + image + " bs=512 seek=12288 conv=notrunc status=none";
                break;
            case Card::Zeros:
                script = "truncate -s 8M " + image;
                break;
            case Card::NtfsRandomBoot:
            case Card::NtfsCutBeforeMft:
            case Card::NtfsCutAfterFiles: {
                const std::string ntfs = volume(Card::Ntfs, why);
                if (ntfs.empty()) return {};
                fs::copy_file(ntfs, image, fs::copy_options::overwrite_existing);
                if (!damage(card, image)) return missing("the NTFS card could not be damaged");
                return made_[name] = image;
            }
        }
        if (std::system(script.c_str()) != 0) return missing("the card could not be made");
        return made_[name] = image;
    }

    // A disk whose first partition, from sector 2048, is the card.
    std::string disk(Card card, std::string& why) {
        const std::string name = "disk-" + cardName(card);
        if (const auto it = made_.find(name); it != made_.end()) return it->second;
        const std::string image = volume(card, why);
        if (image.empty()) return {};
        if (!haveTool("sfdisk")) {
            why = "sfdisk is needed";
            return {};
        }
        const char* type = card == Card::Fat12 ? "1" : card == Card::Fat16 ? "6" : card == Card::Fat32 ? "c" : "7";
        const std::string disk = (dir_ / (name + ".img")).string();
        const std::string script = "truncate -s " + std::to_string(fs::file_size(image) + (1u << 20)) + " " + disk +
                                   " && echo 'start=2048, type=" + type + "' | sfdisk -q " + disk + " >/dev/null && dd if=" +
                                   image + " of=" + disk + " bs=1M seek=1 conv=notrunc status=none";
        if (std::system(script.c_str()) != 0) {
            why = "the disk could not be made";
            return {};
        }
        return made_[name] = disk;
    }

private:
    // An NTFS card made unreadable: its boot sector past the "NTFS" name turned into random bytes (the same
    // in every run), or the image cut at its MFT's first byte, or 128 KiB past the MFT's start (after the
    // records of the card's files, before the rest of the volume).
    static bool damage(Card card, const std::string& image) {
        std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<unsigned char> boot(512);
        if (!file.read(reinterpret_cast<char*>(boot.data()), static_cast<std::streamsize>(boot.size()))) return false;
        if (card == Card::NtfsRandomBoot) {
            std::mt19937 generator(13);
            for (size_t at = 11; at < 510; ++at) boot[at] = static_cast<unsigned char>(generator());
            file.seekp(0);
            return static_cast<bool>(file.write(reinterpret_cast<const char*>(boot.data()), static_cast<std::streamsize>(boot.size())));
        }
        file.close();
        uint64_t mftCluster = 0;
        for (int at = 7; at >= 0; --at) mftCluster = mftCluster << 8 | boot[0x30 + static_cast<size_t>(at)];
        const uint64_t clusterBytes = (uint64_t{boot[0x0C]} << 8 | boot[0x0B]) * boot[0x0D];
        const uint64_t mftStart = mftCluster * clusterBytes;
        const uint64_t cut = card == Card::NtfsCutBeforeMft ? mftStart : mftStart + (128u << 10);
        if (clusterBytes == 0 || cut == 0 || cut >= fs::file_size(image)) return false;
        return ::truncate(image.c_str(), static_cast<off_t>(cut)) == 0;
    }

    static std::string cardName(Card card) {
        switch (card) {
            case Card::Fat12: return "fat12";
            case Card::Fat16: return "fat16";
            case Card::Fat32: return "fat32";
            case Card::Ntfs: return "ntfs";
            case Card::Exfat: return "exfat";
            case Card::Zeros: return "zeros";
            case Card::NtfsRandomBoot: return "ntfs-random-boot";
            case Card::NtfsCutBeforeMft: return "ntfs-cut-before-mft";
            case Card::NtfsCutAfterFiles: return "ntfs-cut-after-files";
        }
        return "card";
    }

    fs::path dir_;
    std::string photo_;
    std::map<std::string, std::string> made_;
};

class WindowEveryScan : public ::testing::TestWithParam<ScanCase> {
protected:
    static void SetUpTestSuite() {
        cards_ = std::make_unique<Cards>(fs::temp_directory_path() / ("kv_everyscan_" + std::to_string(::getpid())));
    }
    static void TearDownTestSuite() { cards_.reset(); }

    void SetUp() override {
        const ScanCase& c = GetParam();
        std::string why;
        const std::string image = c.scan == Scan::Partition ? cards_->disk(c.card, why) : cards_->volume(c.card, why);
        if (image.empty()) GTEST_SKIP() << why;
        dir_ = fs::temp_directory_path() / ("kv_everyscan_" + std::to_string(::getpid()) + "_" + c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        drives_ = std::make_unique<ScopedEnv>(
            "KELVANE_DRIVES", c.scan == Scan::Partition ? "PhysicalDrive1=" + image : "E=" + image + ",removable");
        config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string());
        MainWindowOptions options;
        options.settingsPath = (dir_ / "kelvane.INI").string();
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        engine_ = makeSalvorEngine();
        window_ = std::make_unique<TfrmMain>(*engine_, [this](const std::u16string& text, unsigned) {
            prompts_.push_back(text);
            return platform::kIdOk;
        }, options);
    }
    void TearDown() override {
        window_.reset();
        engine_.reset();
        drives_.reset();
        config_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The drive page set for the case's scan, as the user sets it; false when the target is not offered.
    bool pickTarget(Scan scan) {
        TfrmMain& w = *window_;
        if (scan == Scan::Deleted) {
            w.btnScanClick();
            if (w.LVDrives->topLevelItemCount() != 1) return false;
            w.LVDrives->setCurrentItem(w.LVDrives->topLevelItem(0));
        } else {
            w.btnAdvanceScanClick();
            // A disk's partitions arrive from the engine's reading of its table.
            const char* node = scan == Scan::Partition ? "1-Partition" : "(E:)";
            QList<QTreeWidgetItem*> found;
            waitFor([&] {
                found = w.LVPartition->findItems(node, Qt::MatchRecursive | Qt::MatchContains);
                return !found.isEmpty();
            }, 30000);
            if (found.size() != 1) return false;
            w.LVPartition->setCurrentItem(found[0]);
            (scan == Scan::Quick ? w.rbQuickScan : w.rbDeepScan)->setChecked(true);
        }
        // A drive's details are read on a thread of their own; Next waits for them.
        return waitFor([&] { return w.btnNext->isEnabled(); }, 30000);
    }

    static std::unique_ptr<Cards> cards_;
    fs::path dir_;
    std::unique_ptr<ScopedEnv> drives_;
    std::unique_ptr<ScopedEnv> config_;
    std::unique_ptr<EngineApi> engine_;
    std::unique_ptr<TfrmMain> window_;
    std::vector<std::u16string> prompts_;
};

std::unique_ptr<Cards> WindowEveryScan::cards_;

TEST_P(WindowEveryScan, RunsToItsEnd) {
    const ScanCase& c = GetParam();
    TfrmMain& w = *window_;
    ASSERT_TRUE(pickTarget(c.scan));
    w.btnNextClick();
    test::settle(w);
    if (c.end == End::Refused) {
        // The drive's details could not be read: the wizard stays on the drive page and says why.
        EXPECT_EQ(prompts_, std::vector<std::u16string>{c.says});
        EXPECT_EQ(w.pgRecovery->currentWidget(), w.tabSelectDrive);
        EXPECT_FALSE(w.jobActive);
        return;
    }
    ASSERT_EQ(w.pgRecovery->currentWidget(), w.tabSelectSaveFolder);
    const int kind = c.scan == Scan::Deleted ? ScanKindDeleted : c.scan == Scan::Quick ? ScanKindQuick : ScanKindDeep;
    EXPECT_EQ(w.ScanType, kind);
    w.txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
    w.btnNextClick();
    test::settle(w);
    ASSERT_EQ(w.pgRecovery->currentWidget(), w.tabRecoverProgress);
    ASSERT_TRUE(waitFor([&] { return !w.jobActive && !w.scanRunning && !w.TimeScanningProgress.isActive(); }, 60000))
        << "the page still shows the scan running";

    // The page has ended either way.
    EXPECT_TRUE(w.RzBitBtn3->isEnabled()) << "Search";
    EXPECT_TRUE(w.btnStop->isHidden());
    EXPECT_TRUE(w.btnPause->isHidden());
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_EQ(w.RzLabel36->text(), "Scan Results");

    // A scan that did not complete says why, in its box and on the page, never that it completed.
    const std::u16string says = c.end == End::Completed ? u"Scan Completed" : c.says;
    EXPECT_EQ(prompts_, std::vector<std::u16string>{says});
    EXPECT_EQ(w.lblStatus1->text().toStdU16String(), c.end == End::Completed ? u"Completed Scan..." : says);
    if (c.end == End::NotRun) {
        EXPECT_TRUE(!w.shownResults || w.shownResults->size() == 0);
        EXPECT_EQ(w.lblFileFound->text(), "0");
    } else {
        ASSERT_TRUE(w.shownResults);
        const ResultSet& shown = *w.shownResults;
        EXPECT_GE(shown.size(), c.atLeast);
        EXPECT_EQ(w.chkLstRecoveredFile->model()->rowCount(), static_cast<int>(shown.size()));
        EXPECT_EQ(w.lblFileFound->text(), QString::number(shown.size()));
        if (c.found != nullptr) {
            bool has = false;
            std::string names;
            for (size_t i = 0; i < shown.size(); ++i) {
                has = has || QString::fromStdString(shown.name(i)).contains(c.found, Qt::CaseInsensitive);
                names += shown.name(i) + " ";
            }
            EXPECT_TRUE(has) << c.found << " not among " << names;
        }
    }
    // With nothing listed, Save is there and says why nothing can be saved.
    if (c.end != End::Completed && w.lblFileFound->text() == "0") {
        ASSERT_TRUE(w.btnSave->isEnabled());
        w.btnSave->click();
        test::settle(w);
        EXPECT_EQ(prompts_.back(), u"Nothing was saved.\n" + says);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFileSystem, WindowEveryScan, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& scan) { return std::string(scan.param.name); });

}  // namespace
}  // namespace kv::gui
