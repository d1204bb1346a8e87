// Every scan the wizard offers, on every file system the project reads, through the real engine and plug-ins
// to its end: the deleted-file scan, the quick and the deep scan of a drive, and the scan of a disk's
// partition. A scan that ran lists what it found and says "Scan Completed"; one that could not run (exFAT's
// deleted files and quick scan) says why, and so does Save after it. Either way the page ends: Search is
// enabled and Stop is gone.
//
// The cards are made here: FAT by mkfs.fat and mtools, NTFS by mkntfs and the fixture tool on libntfs-3g,
// exFAT by mkfs.exfat, a disk by sfdisk with the card as its first partition. Each holds DCIM\IMG_0001.JPG
// and the deleted DCIM\IMG_0002.JPG (on exFAT, whose files no tool here writes, the bytes of a deleted
// photo in a free cluster).
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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

enum class Card { Fat12, Fat16, Fat32, Ntfs, Exfat };
enum class Scan { Deleted, Quick, Deep, Partition };

struct ScanCase {
    const char* name;
    Card card;
    Scan scan;
    const char* found;      // a part of a name the results hold (any case); null when the scan cannot run
    size_t atLeast;         // how many files the results hold at least
    const char16_t* notRun; // what a scan that cannot run says
};

void PrintTo(const ScanCase& scan, std::ostream* out) { *out << scan.name; }

const char16_t kExfatDeleted[] =
    u"Deleted files of EXFAT drives cannot be listed. \"RAW or Formatted File Search\" recovers the files of this drive.";
const char16_t kExfatQuick[] = u"The quick scan cannot read EXFAT drives. \"Deep Scan\" recovers the files of this drive.";

// The deleted photo keeps its name on NTFS; FAT marks its first character. The quick scan finds the lost
// folder's entries, the deep scan carves both photos from the raw sectors.
const ScanCase kCases[] = {
    {"fat12_deleted", Card::Fat12, Scan::Deleted, "MG_0002.JPG", 1, nullptr},
    {"fat12_quick", Card::Fat12, Scan::Quick, "IMG_0001.JPG", 2, nullptr},
    {"fat12_deep", Card::Fat12, Scan::Deep, ".JPEG", 2, nullptr},
    {"fat12_partition", Card::Fat12, Scan::Partition, ".JPEG", 2, nullptr},
    {"fat16_deleted", Card::Fat16, Scan::Deleted, "MG_0002.JPG", 1, nullptr},
    {"fat16_quick", Card::Fat16, Scan::Quick, "IMG_0001.JPG", 2, nullptr},
    {"fat16_deep", Card::Fat16, Scan::Deep, ".JPEG", 2, nullptr},
    {"fat16_partition", Card::Fat16, Scan::Partition, ".JPEG", 2, nullptr},
    {"fat32_deleted", Card::Fat32, Scan::Deleted, "MG_0002.JPG", 1, nullptr},
    {"fat32_quick", Card::Fat32, Scan::Quick, "IMG_0001.JPG", 2, nullptr},
    {"fat32_deep", Card::Fat32, Scan::Deep, ".JPEG", 2, nullptr},
    {"fat32_partition", Card::Fat32, Scan::Partition, ".JPEG", 2, nullptr},
    {"ntfs_deleted", Card::Ntfs, Scan::Deleted, "IMG_0002.JPG", 1, nullptr},
    {"ntfs_quick", Card::Ntfs, Scan::Quick, "IMG_0001.JPG", 2, nullptr},
    {"ntfs_deep", Card::Ntfs, Scan::Deep, ".JPEG", 2, nullptr},
    {"ntfs_partition", Card::Ntfs, Scan::Partition, ".JPEG", 2, nullptr},
    {"exfat_deleted", Card::Exfat, Scan::Deleted, nullptr, 0, kExfatDeleted},
    {"exfat_quick", Card::Exfat, Scan::Quick, nullptr, 0, kExfatQuick},
    {"exfat_deep", Card::Exfat, Scan::Deep, ".JPEG", 1, nullptr},
    {"exfat_partition", Card::Exfat, Scan::Partition, ".JPEG", 1, nullptr},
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
    static std::string cardName(Card card) {
        switch (card) {
            case Card::Fat12: return "fat12";
            case Card::Fat16: return "fat16";
            case Card::Fat32: return "fat32";
            case Card::Ntfs: return "ntfs";
            case Card::Exfat: return "exfat";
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
    ASSERT_EQ(w.pgRecovery->currentWidget(), w.tabSelectSaveFolder);
    const int kind = c.scan == Scan::Deleted ? ScanKindDeleted : c.scan == Scan::Quick ? ScanKindQuick : ScanKindDeep;
    EXPECT_EQ(w.ScanType, kind);
    w.txtSaveFolder->setText(QString::fromStdString((dir_ / "out").string()));
    w.btnNextClick();
    ASSERT_EQ(w.pgRecovery->currentWidget(), w.tabRecoverProgress);
    ASSERT_TRUE(waitFor([&] { return !w.jobActive && !w.scanRunning && !w.TimeScanningProgress.isActive(); }, 60000))
        << "the page still shows the scan running";

    // The page has ended either way.
    EXPECT_TRUE(w.RzBitBtn3->isEnabled()) << "Search";
    EXPECT_TRUE(w.btnStop->isHidden());
    EXPECT_TRUE(w.btnPause->isHidden());
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_EQ(w.RzLabel36->text(), "Scan Results");

    if (c.notRun != nullptr) {
        const std::u16string why = c.notRun;
        EXPECT_EQ(prompts_, std::vector<std::u16string>{why});
        EXPECT_EQ(w.lblStatus1->text().toStdU16String(), why);
        EXPECT_TRUE(!w.shownResults || w.shownResults->size() == 0);
        EXPECT_EQ(w.lblFileFound->text(), "0");
        // Save is there, and says why nothing can be saved.
        ASSERT_TRUE(w.btnSave->isEnabled());
        w.btnSave->click();
        EXPECT_EQ(prompts_.back(), u"Nothing was saved.\n" + why);
        return;
    }
    EXPECT_EQ(prompts_, std::vector<std::u16string>{u"Scan Completed"});
    EXPECT_EQ(w.lblStatus1->text(), "Completed Scan...");
    ASSERT_TRUE(w.shownResults);
    const ResultSet& shown = *w.shownResults;
    EXPECT_GE(shown.size(), c.atLeast);
    EXPECT_EQ(w.chkLstRecoveredFile->model()->rowCount(), static_cast<int>(shown.size()));
    EXPECT_EQ(w.lblFileFound->text(), QString::number(shown.size()));
    bool has = false;
    std::string names;
    for (size_t i = 0; i < shown.size(); ++i) {
        has = has || QString::fromStdString(shown.name(i)).contains(c.found, Qt::CaseInsensitive);
        names += shown.name(i) + " ";
    }
    EXPECT_TRUE(has) << c.found << " not among " << names;
}

INSTANTIATE_TEST_SUITE_P(EveryFileSystem, WindowEveryScan, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& scan) { return std::string(scan.param.name); });

}  // namespace
}  // namespace kv::gui
