// What the lists call each drive: a table of captions, devices and rights over a device table made with
// KELVANE_DRIVES (card images made by mkfs.fat) and the block devices of a made-up sysfs.
#include "forms/drive_names.h"
#include "forms/drive_reader.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kv::gui {
namespace {

namespace fs = std::filesystem;

// True when the shell finds the tool; `command -v` exits non-zero when it does not, and its output
// is discarded.
bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Narrows to ASCII for readable comparisons: a unit below 0x80 is kept and every other unit, each
// half of a surrogate pair included, becomes '?'.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += '?';
    }
    return out;
}

// Fixed wording for captions and rights texts; the two sentences carry %1, which the expected rows
// show replaced by the device path.
const DriveWords kWords{u"Local Disk", u"Removable Disk", u"needs rights: the desktop will ask",
                        u"needs rights: no udisks2 to ask", u"Reading %1 needs rights: the desktop will ask.",
                        u"Reading %1 needs rights; nobody can ask for them."};

// One named drive as plain strings, so a mismatch prints readably.
struct Row {
    std::string caption;
    std::string device;
    std::string rights;
    std::string sentence;
};

Row rowOf(const DriveNaming& naming) {
    return {utf8(naming.caption), utf8(naming.device), utf8(naming.rights), utf8(naming.rightsSentence)};
}

class DriveNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps this folder apart from those of other test processes running at
        // once.
        dir_ = fs::temp_directory_path() / ("kv_drivenames_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        kv::test::noDrives();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // A sysfs block folder as the kernel lays it out (sizes in 512-byte units).
    void sysNode(const std::string& at, const std::string& sectors, bool partition = false) {
        fs::create_directories(dir_ / "sys" / at);
        std::ofstream(dir_ / "sys" / at / "size") << sectors << "\n";
        // A `partition` file marks a partition folder; a whole disk has none.
        if (partition) std::ofstream(dir_ / "sys" / at / "partition") << "1\n";
    }
    fs::path dir_;
};

TEST_F(DriveNames, CaptionsDevicesAndRights) {
    if (!haveTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat missing";
    // Two cards (one labelled), a fixed image with a label, an image that is no volume, and a disk image.
    const std::string script = "mkfs.fat -F 32 -n KVCARD -C " + path("card.img") + " 40960 && mkfs.fat -F 16 -C " +
                               path("blank.img") + " 16384 && mkfs.fat -F 16 -n SYSTEM -C " + path("fixed.img") +
                               " 16384 && head -c 1536 /dev/zero > " + path("raw.img") + " && head -c 3145728 /dev/zero > " +
                               path("disk.img");
    // The subshell groups the chain so one redirection silences every tool, and any failed step
    // makes the status non-zero.
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0);
    ::setenv("KELVANE_DRIVES", ("E=" + path("card.img") + ",removable;F=" + path("blank.img") + ",removable;G=" +
                                path("fixed.img") + ";H=" + path("raw.img") + ";PhysicalDrive1=" + path("disk.img"))
                                   .c_str(), 1);

    std::vector<Row> rows;
    for (const platform::DeviceEntry& entry : platform::listDrives()) {
        const DriveReading reading = readDrive(entry.path, false);
        const std::string label = reading.details ? reading.details->label : std::string();
        // The first character of the entry's name is the drive letter; the label stays empty when
        // the reading holds no details.
        rows.push_back(rowOf(nameDrive(entry.name.front(), entry, label, reading.access, kWords)));
    }
    // Whole disks are named with Direct access, so their rows carry no rights text.
    for (const platform::DeviceEntry& disk : platform::listDisks())
        rows.push_back(rowOf(nameDisk(disk, platform::DeviceAccess::Direct, kWords)));

    // Block devices found in sysfs: a card's partition that needs rights the desktop will ask for, a fixed
    // disk's partition that needs rights nobody can grant, and a stick formatted whole.
    sysNode("sdb", "7813120");
    std::ofstream(dir_ / "sys/sdb/removable") << "1\n";
    sysNode("sdb/sdb1", "7811072", true);
    sysNode("sda", "500118192");
    std::ofstream(dir_ / "sys/sda/removable") << "0\n";
    sysNode("sda/sda1", "1048576", true);
    sysNode("sdc", "30310400");
    std::ofstream(dir_ / "sys/sdc/removable") << "1\n";
    std::vector<platform::DeviceEntry> volumes;
    std::vector<platform::DeviceEntry> disks;
    platform::scanBlockDevices((dir_ / "sys").string(), volumes, disks);
    ASSERT_EQ(volumes.size(), 3u);
    // The accesses and letters pair with the volumes in the order the expected rows show (sda1,
    // sdb1, then the whole sdc), and only the third is given the label STICK.
    const platform::DeviceAccess found[] = {platform::DeviceAccess::NeedsRights, platform::DeviceAccess::ViaUdisks,
                                            platform::DeviceAccess::Direct};
    const char letters[] = {'C', 'D', 'I'};
    for (size_t i = 0; i < volumes.size(); ++i)
        rows.push_back(rowOf(nameDrive(letters[i], volumes[i], i == 2 ? "STICK" : "", found[i], kWords)));

    // Sizes count in powers of 1024: sdb1 is 7811072 × 512 = 3999268864 bytes, 3.72 GB; sda1 is
    // 1048576 × 512 bytes, 512 MB; and raw.img's 1536 bytes show as 2 KB.
    const std::vector<Row> expected = {
        {"KVCARD (E:)", path("card.img") + ", 40 MB", "", ""},
        {"Removable Disk (F:)", path("blank.img") + ", 16 MB", "", ""},
        {"SYSTEM (G:)", path("fixed.img") + ", 16 MB", "", ""},
        {"Local Disk (H:)", path("raw.img") + ", 2 KB", "", ""},
        {"PhysicalDrive1", path("disk.img") + ", 3 MB", "", ""},
        {"Local Disk (C:)", "/dev/sda1, 512 MB", "needs rights: no udisks2 to ask",
         "Reading /dev/sda1 needs rights; nobody can ask for them."},
        {"Removable Disk (D:)", "/dev/sdb1, 3.72 GB", "needs rights: the desktop will ask",
         "Reading /dev/sdb1 needs rights: the desktop will ask."},
        {"STICK (I:)", "/dev/sdc, 14.45 GB", "", ""},
    };
    // Checking the count first keeps the loop below from indexing past either vector.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Streaming the index names the failing row.
        EXPECT_EQ(rows[i].caption, expected[i].caption) << i;
        EXPECT_EQ(rows[i].device, expected[i].device) << i;
        EXPECT_EQ(rows[i].rights, expected[i].rights) << i;
        EXPECT_EQ(rows[i].sentence, expected[i].sentence) << i;
    }
}

TEST_F(DriveNames, OneLineAndTheHint) {
    // An entry of 4000000000 bytes, shown as 3.73 GB since 4000000000 / 1073741824 ≈ 3.7253.
    platform::DeviceEntry entry{"", "/dev/sdb1", true, false, 4000000000, false};
    const DriveNaming naming = nameDrive('E', entry, "", platform::DeviceAccess::ViaUdisks, kWords);
    // line() joins caption, device and rights on one row around an en dash; hint() puts caption,
    // device and the rights sentence on three lines.
    EXPECT_EQ(naming.line(), u"Removable Disk (E:)  \u2013  /dev/sdb1, 3.73 GB  (needs rights: the desktop will ask)");
    EXPECT_EQ(naming.hint(), u"Removable Disk (E:)\n/dev/sdb1, 3.73 GB\nReading /dev/sdb1 needs rights: the desktop will ask.");
    // A label that would hide what follows it is shown with the hidden characters marked.
    EXPECT_EQ(nameDrive('E', entry, "CARD\u202E", platform::DeviceAccess::Direct, kWords).caption, u"CARD_ (E:)");
}

}  // namespace
}  // namespace kv::gui
