// kvshred end to end on the volumes Linux users mount (NTFS through ntfs-3g, FAT32, exFAT, tmpfs): every
// selected regular file and folder is gone, none of their text is left in the volume's image, the links,
// hard links and pipes in the selection are refused as anywhere else, and nothing outside the selection
// changes. Each volume that this machine cannot mount is skipped with the reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/shred/shred_env.h"
#include "qt_test_app.h"
#include "salvor/salvor.h"
#include "scratch_volume.h"
#include "shred.h"
#include "shred_host.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::ScratchVolume;
using test::VolumeKind;

// Text that only this file's content holds, repeated to the size wanted.
std::string markedContent(const std::string& marker, size_t sizeBytes) {
    std::string content;
    while (content.size() < sizeBytes)
        content += marker + " ";
    content.resize(sizeBytes);
    return content;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Answers the run's dialogs as a person would: Yes to the confirmation, Continue to every error dialog,
// whose texts are kept.
class DialogAnswerer {
public:
    DialogAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(10);
    }
    std::vector<std::string> errors;

private:
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                box->button(QMessageBox::Yes)->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(widget);
                       dialog && dialog->windowTitle() == "Kelvane - Secure Delete - Error") {
                std::string text;
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    text += label->text().toStdString() + " | ";
                errors.push_back(text);
                for (QPushButton* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == "Continue")
                        button->click();
            }
        }
    }
    QTimer timer_;
};

class KvShredOnVolume : public ::testing::TestWithParam<VolumeKind> {};

TEST_P(KvShredOnVolume, TheSelectionGoesWithoutTraceAndNothingElseChanges) {
    ScratchVolume volume(GetParam());
    if (!volume.mounted())
        GTEST_SKIP() << volume.whyNot();
    const std::string root = volume.root();
    const auto at = [&](const std::string& relative) { return root + "/" + relative; };
    const auto write = [&](const std::string& relative, const std::string& content) {
        std::ofstream(at(relative), std::ios::binary) << content;
    };
    const std::set<std::string> before = namesIn(root);

    // The selection: files of long, short and awkward names, one of several chunks, and a tree.
    const std::string tree = "Holiday tree";
    const std::map<std::string, std::string> chosenFiles = {
        {"Report 2008.doc", markedContent("KVMARK-REPORT", 150'000)},
        {"PIC1.JPG", markedContent("KVMARK-PIC1", 3000)},
        {"-leading dash $HOME `id` 'q' %F.txt", markedContent("KVMARK-AWKWARD", 700)},
        {"\xC3\x89t\xC3\xA9 \xC3\xBC.txt", markedContent("KVMARK-UNICODE", 900)},
        {tree + "/Letter to Anna.txt", markedContent("KVMARK-LETTER", 5000)},
        {tree + "/Scans of receipts/Receipt 0417.bin", markedContent("KVMARK-RECEIPT", 70'000)},
        {tree + "/Scans of receipts/Older ones/Receipt 0101.txt", markedContent("KVMARK-OLDER", 1200)},
    };
    fs::create_directories(at(tree + "/Scans of receipts/Older ones"));
    fs::create_directories(at(tree + "/Nothing here yet"));
    for (const auto& [name, content] : chosenFiles)
        write(name, content);

    // Outside the selection: a folder, and neighbours named as the renames would name the selected file
    // (round 0) and the selected folder (round 1, an empty folder that a plain rename would replace).
    const std::string keptMarker = markedContent("KVKEPT-NEIGHBOUR", 4000);
    const std::string fileNeighbour = shredRoundName("Report 2008.doc", 0);
    const std::string folderNeighbour = shredRoundName(tree, 1);
    fs::create_directories(at("kept"));
    write("kept/neighbour.txt", keptMarker);
    write("kept/hard original.txt", "hard-linked data");
    write(fileNeighbour, "round 0 neighbour");
    fs::create_directories(at(folderNeighbour));

    // Selected but refused, where this file system can make them: a link, a hard link and a pipe.
    std::vector<std::string> refused;
    std::error_code error;
    fs::create_symlink(at("kept/neighbour.txt"), at("link.txt"), error);
    if (!error)
        refused.push_back("link.txt");
    if (::link(at("kept/hard original.txt").c_str(), at("hard.txt").c_str()) == 0)
        refused.push_back("hard.txt");
    if (::mkfifo(at("pipe").c_str(), 0600) == 0)
        refused.push_back("pipe");
    else
        fs::remove(at("pipe"), error);  // exfat-fuse leaves a plain file behind its EIO
    // And a card mounted on a folder of the volume: another file system, never entered.
    fs::create_directories(at("card"));
    test::NestedTmpfs card(at("card"));
    if (card.mounted()) {
        refused.push_back("card");
        write("card/on the card.txt", "card data");
    } else {
        fs::remove(at("card"));
    }

    std::vector<std::string> selection = {"Report 2008.doc", "PIC1.JPG", "-leading dash $HOME `id` 'q' %F.txt",
                                          "\xC3\x89t\xC3\xA9 \xC3\xBC.txt", tree};
    selection.insert(selection.end(), refused.begin(), refused.end());
    std::vector<std::string> paths;
    for (const std::string& name : selection)
        paths.push_back(at(name));

    test::ScratchEnvironment env;
    env.keep("KELVANE_PROGRAM_DIR", KV_BIN_DIR);
    ASSERT_EQ(KV_SecureDelete(1, 2), 0);
    test::ensureQtApplication();
    int result = -1;
    {
        DialogAnswerer answerer;
        result = shredhost::runShredHost(paths);
        // Only the refused items were put to the user: no rename or removal failed.
        EXPECT_EQ(answerer.errors.size(), refused.size());
        for (const std::string& text : answerer.errors) {
            EXPECT_EQ(text.find("Rename failed"), std::string::npos) << text;
            EXPECT_EQ(text.find("Removal failed"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(result, shredhost::kRan);

    std::set<std::string> expected = before;
    expected.insert({"kept", fileNeighbour, folderNeighbour});
    expected.insert(refused.begin(), refused.end());
    EXPECT_EQ(namesIn(root), expected);
    EXPECT_EQ(namesIn(at("kept")), (std::set<std::string>{"neighbour.txt", "hard original.txt"}));
    EXPECT_EQ(test::readAll(at("kept/neighbour.txt")), keptMarker);
    EXPECT_EQ(test::readAll(at("kept/hard original.txt")), "hard-linked data");
    EXPECT_EQ(test::readAll(at(fileNeighbour)), "round 0 neighbour");
    EXPECT_TRUE(fs::is_empty(at(folderNeighbour)));
    if (std::count(refused.begin(), refused.end(), "link.txt")) {
        EXPECT_EQ(fs::read_symlink(at("link.txt")), at("kept/neighbour.txt"));
    }
    if (std::count(refused.begin(), refused.end(), "hard.txt")) {
        EXPECT_EQ(test::readAll(at("hard.txt")), "hard-linked data");
    }
    if (card.mounted()) {
        EXPECT_EQ(test::readAll(at("card/on the card.txt")), "card data");
        card.unmount();
    }

    if (volume.image().empty())
        return;  // tmpfs keeps nothing once unmounted
    ASSERT_TRUE(volume.unmount());
    // No content of the selection is left; what was kept is found, so the search does see the volume's
    // text. (Names are another matter: exfat-fuse writes a renamed entry to a free slot and ntfs-3g leaves a
    // folder index's last entry behind its end, so a shredded name may stay in a folder's free space.)
    const std::string image = test::readAll(volume.image());
    ASSERT_NE(image.find("KVKEPT-NEIGHBOUR"), std::string::npos);
    for (const auto& [name, content] : chosenFiles)
        EXPECT_EQ(image.find(content.substr(0, content.find(' '))), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Mounts, KvShredOnVolume,
                         ::testing::Values(VolumeKind::Ntfs3g, VolumeKind::Fat32, VolumeKind::Exfat, VolumeKind::Tmpfs),
                         [](const ::testing::TestParamInfo<VolumeKind>& mount) {
                             return std::string(test::volumeKindName(mount.param));
                         });

}  // namespace
}  // namespace kv
