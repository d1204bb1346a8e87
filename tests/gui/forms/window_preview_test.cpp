// The picture preview of a selected found file against the fake engine: each picture kind the loader
// reads, files that are no picture, "Recoverable" after the preview, the preview following the view in
// front, a selection that waits for a save, each result code of the raw preview with the photo details,
// and the private temporary folder empty after every preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QTableWidget>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <string_view>

#include "fake_engine.h"
#include "forms/main_window.h"
#include "forms/temp_folder.h"
#include "models/result_list_model.h"
#include "models/result_tree_model.h"

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;
using test::waitFor;

const fs::path kSamples = "/work/shared/fixtures/samples";

class WindowPreview : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kv_winpreview_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Pictures the samples lack, written by Qt itself.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(QString::fromStdString((dir_ / "made.ppm").string()), "PPM");
        picture.convertToFormat(QImage::Format_Grayscale8).save(QString::fromStdString((dir_ / "made.pgm").string()), "PGM");
        picture.save(QString::fromStdString((dir_ / "made.jpg").string()), "JPEG");
        // A PAM thumbnail (P7), which the picture loader does not read.
        std::ofstream(dir_ / "made.pam", std::ios::binary)
            << "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" << std::string(6, '\x40');
        std::ofstream(dir_ / "report.doc", std::ios::binary) << std::string_view("\xD0\xCF\x11\xE0 not a picture");
        ::setenv("KELVANE_DRIVES", "", 1);
        MainWindowOptions options;
        options.settingsPath = "/nonexistent/kelvane.INI";
        options.useEnvironmentLocale = false;
        options.locale = {"en_US.UTF-8", "en_US.UTF-8"};
        window_ = std::make_unique<TfrmMain>(engine_, [](const std::u16string&, unsigned) { return 1; }, options);
        window_->CurrentSelectedDrive = "E:\\";
        window_->iFatNo = 3;
        window_->ScanRootText = "E";
        // The copy of an item holds the bytes of the file its size names in `sources_`.
        engine_.saveScript = [this](const std::string& name, const std::string& target, platform::WhenTaken, std::string*) {
            const auto source = sources_.find(name);
            if (source == sources_.end()) return 3;
            std::ifstream in(source->second, std::ios::binary);
            std::ofstream(target, std::ios::binary) << in.rdbuf();
            return 0;
        };
    }
    void TearDown() override {
        window_.reset();
        fs::remove_all(dir_);
    }
    // Shows the named files as deleted-file results, selects the one at `row` and waits for its picture.
    void preview(const std::vector<std::string>& names, int row) {
        std::vector<FindFileStruct> records;
        for (const std::string& name : names) {
            FindFileStruct f;
            f.csFilePath = "E:\\DCIM\\";
            f.csFileName = name;
            f.ulFileSize = 1000 + records.size();
            f.ulStartClustNo = 40 + records.size();
            f.cDriveLetter = 'E';
            records.push_back(f);
        }
        window_->ScanType = ScanKindDeleted;
        window_->WMCaptureMessage10(records);
        window_->pgResults->setCurrentWidget(window_->tabListView);
        window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(row));
        ASSERT_TRUE(waitFor([&] { return window_->previewPicture != TfrmMain::PreviewPicture::Preparing; }));
    }
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(GetTempFolder())) files.push_back(entry.path().filename().string());
        return files;
    }

    FakeEngine engine_;
    fs::path dir_;
    std::unique_ptr<TfrmMain> window_;
    std::map<std::string, fs::path> sources_;
};

TEST_F(WindowPreview, EachPictureKindIsShownAndItsCopyDeleted) {
    const std::pair<const char*, fs::path> cases[] = {
        {"PHOTO.JPG", kSamples / "Canon.jpg"},   {"photo.jpeg", dir_ / "made.jpg"},     {"IMAGE.BMP", kSamples / "BMP.bmp"},
        {"logo.png", kSamples / "PNG.png"},      {"anim.GIF", kSamples / "GIF.gif"},     {"scan.tif", kSamples / "ExifTool.tif"},
        {"map.TIFF", kSamples / "GeoTiff.tif"}, {"frame.ppm", dir_ / "made.ppm"},
    };
    for (const auto& [name, source] : cases) {
        if (!fs::exists(source)) continue;
        sources_ = {{name, source}};
        preview({"other.jpg", name}, 1);
        EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown) << name;
        EXPECT_EQ(window_->PreviewFailed, 0) << name;
        EXPECT_EQ(window_->lblPreviewName->text(), name);
        EXPECT_FALSE(window_->imgPreview->pixmap().isNull());
        EXPECT_TRUE(tempFiles().empty()) << name;
    }
}

TEST_F(WindowPreview, WhatIsNoPictureShowsTheFixedPictureAndItsBytes) {
    // A document, a name the loader takes but damaged data, and a picture name whose copy failed.
    sources_ = {{"REPORT.DOC", dir_ / "report.doc"}, {"movie.MPEG", dir_ / "report.doc"}, {"fake.jpg", dir_ / "report.doc"}};
    for (int row = 0; row < 4; ++row) {
        preview({"REPORT.DOC", "movie.MPEG", "fake.jpg", "gone.png"}, row);
        EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::NotAvailable) << row;
        EXPECT_EQ(window_->PreviewFailed, 1) << row;
        EXPECT_TRUE(tempFiles().empty()) << row;
    }
    preview({"REPORT.DOC"}, 0);
    ASSERT_TRUE(waitFor([&] { return window_->ListView1->rowCount() == 2; }));
    EXPECT_EQ(window_->ListView1->item(0, 1)->text(), "D0  CF  11  E0  20  6E  6F  74");
    // A file whose copy failed has no bytes to show: the bytes of the file before are not its own.
    preview({"REPORT.DOC", "gone.png"}, 1);
    EXPECT_EQ(window_->PreviewFailed, 1);
    EXPECT_EQ(window_->ListView1->rowCount(), 0);
    EXPECT_TRUE(window_->mmoAscii->toPlainText().isEmpty());
}

// "Recoverable" of a deleted file is known once its preview has run: "100 %" when its picture showed,
// "N/A" when it did not; a carved file shows "N/A" always.
TEST_F(WindowPreview, RecoverableFollowsThePreview) {
    sources_ = {{"PHOTO.JPG", kSamples / "Canon.jpg"}, {"REPORT.DOC", dir_ / "report.doc"}};
    const std::pair<int, const char*> cases[] = {{0, "100 %"}, {1, "N/A"}, {2, "N/A"}};  // the last copy fails
    for (const auto& [row, recoverable] : cases) {
        preview({"PHOTO.JPG", "REPORT.DOC", "gone.jpg"}, row);
        ASSERT_TRUE(waitFor([&] { return window_->lblRecoverable->text() != "-"; })) << row;
        EXPECT_EQ(window_->lblRecoverable->text(), recoverable) << row;
    }
    CarvedFile carved;
    carved.name = "E\\3.jpg";
    carved.byteCount = 1000;
    sources_ = {{"E\\3.jpg", kSamples / "Canon.jpg"}};
    window_->ScanType = ScanKindDeep;
    window_->WMCaptureMessage11({carved});
    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(0));
    ASSERT_TRUE(waitFor([&] { return window_->previewPicture != TfrmMain::PreviewPicture::Preparing; }));
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);
    EXPECT_EQ(window_->lblRecoverable->text(), "N/A");
}

// The preview and the details show what the view in front has selected: switching views switches them,
// a row the list only makes current when it gets the focus shows nothing, and a selection in the view
// behind changes nothing.
TEST_F(WindowPreview, ThePreviewFollowsTheViewInFront) {
    std::vector<FindFileStruct> records;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        FindFileStruct f;
        f.csFilePath = "E\\DCIM\\";
        f.csFileName = name;
        f.ulFileSize = 1000;
        records.push_back(f);
    }
    sources_ = {{"a.jpg", kSamples / "Canon.jpg"}, {"b.jpg", kSamples / "Canon.jpg"}};
    window_->ScanType = ScanKindDeleted;
    window_->WMCaptureMessage10(records);
    const auto shows = [&](const char* name) {
        return waitFor([&] {
            return window_->lblPreviewName->text() == name && window_->lblFile->text() == name &&
                   window_->previewPicture != TfrmMain::PreviewPicture::Preparing;
        });
    };
    ResultTreeModel& tree = *window_->treeModel;
    ASSERT_EQ(window_->pgResults->currentWidget(), window_->tabTreeView);
    const QModelIndex dcim = tree.index(0, 0, tree.rootIndex());
    tree.fetchMore(dcim);
    ASSERT_EQ(tree.rowCount(dcim), 2);
    window_->chkRecoveredTree->setCurrentIndex(tree.index(1, 0, dcim));
    ASSERT_TRUE(shows("b.jpg"));
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);

    // The list in front for the first time: nothing is selected in it.
    window_->pgResults->setCurrentWidget(window_->tabListView);
    window_->chkLstRecoveredFile->selectionModel()->setCurrentIndex(window_->listModel->index(0), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(shows("-"));
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::NotAvailable);
    EXPECT_EQ(window_->ListView1->rowCount(), 0);

    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(0));
    ASSERT_TRUE(shows("a.jpg"));
    window_->pgResults->setCurrentWidget(window_->tabTreeView);
    ASSERT_TRUE(shows("b.jpg"));
    // A selection behind the tree starts no preview (a preview starts at once, with its waiting picture).
    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(1));
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);
    EXPECT_EQ(window_->lblFile->text(), "b.jpg");
    window_->pgResults->setCurrentWidget(window_->tabListView);
    ASSERT_TRUE(shows("b.jpg"));  // the list's own selection, row 1
    ASSERT_TRUE(waitFor([&] { return tempFiles().empty(); }));
}

// A selection made while a save runs is previewed once the save has ended; until then the preview shows
// that selection's name and the waiting picture, never the picture of the file selected before it.
TEST_F(WindowPreview, ASelectionThatWaitsForASaveShowsItsWaitingPictureAtOnce) {
    sources_ = {{"a.jpg", kSamples / "Canon.jpg"}, {"b.png", kSamples / "PNG.png"}};
    preview({"a.jpg", "b.png"}, 0);
    ASSERT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);

    // The save's copy waits in the engine until the test lets it go; the previews' copies do not.
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    const auto held = std::make_shared<Held>();
    const std::string out = (dir_ / "out").string();
    const auto copy = engine_.saveScript;
    engine_.saveScript = [held, out, copy](const std::string& name, const std::string& target, platform::WhenTaken when,
                                           std::string* written) {
        if (target.rfind(out, 0) != 0) return copy(name, target, when, written);
        std::unique_lock lock(held->mutex);
        held->entered = true;
        held->changed.notify_all();
        held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->open; });  // the bound guards against a hang
        return 3;
    };
    fs::create_directories(out);
    window_->txtSaveFolder->setText(QString::fromStdString(out));
    window_->chkSelectAll->click();
    window_->btnSaveClick();
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard lock(held->mutex);
        return held->entered;
    }));
    ASSERT_EQ(window_->m_iSaveProgress, 1);

    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(1));
    EXPECT_EQ(window_->lblFile->text(), "b.png");
    EXPECT_EQ(window_->lblPreviewName->text(), "b.png");
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Preparing);
    EXPECT_EQ(window_->PreviewFailed, 0);

    {
        const std::lock_guard lock(held->mutex);
        held->open = true;
        held->changed.notify_all();
    }
    ASSERT_TRUE(waitFor([&] { return window_->m_iSaveProgress == 0; }));
    ASSERT_TRUE(waitFor([&] { return window_->previewPicture != TfrmMain::PreviewPicture::Preparing; }));
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);
    EXPECT_EQ(window_->lblPreviewName->text(), "b.png");
    ASSERT_TRUE(waitFor([&] { return tempFiles().empty(); }));
}

TEST_F(WindowPreview, EachRawResultCodeAndThePhotoDetails) {
    engine_.rawInfo.width = 5184;
    engine_.rawInfo.height = 3456;
    engine_.rawInfo.maker = "Canon";
    engine_.rawInfo.model = "Canon EOS 600D";
    engine_.rawInfo.dateTaken = "2026:07:14 10:22:01";
    const struct {
        int code;
        fs::path picture;
        bool shown;
    } cases[] = {
        {1111, kSamples / "Canon.jpg", true},   {2222, kSamples / "Photoshop.psd", false},
        {3333, dir_ / "made.pgm", true},        {4444, dir_ / "made.ppm", true},
        {5555, dir_ / "made.pam", false},       {6666, fs::path(), false},
        {23, fs::path(), false},                {0, fs::path(), false},
    };
    for (const auto& c : cases) {
        engine_.rawAnswer = c.code;
        engine_.rawPicture = c.picture.string();
        engine_.clearCalls();
        preview({"IMG_0001.CR2"}, 0);
        EXPECT_EQ(window_->previewPicture == TfrmMain::PreviewPicture::Shown, c.shown) << c.code;
        EXPECT_EQ(window_->PreviewFailed, c.shown ? 0 : 1) << c.code;
        EXPECT_EQ(engine_.count("rawFilePreview 40 1 E 1000 0"), 1) << c.code;
        ASSERT_FALSE(engine_.rawPaths.empty());
        // The engine was given a name of the preview's own inside the private temporary folder.
        EXPECT_EQ(engine_.rawPaths.back().rfind(GetTempFolder() + "preview-", 0), 0u) << engine_.rawPaths.back();
        EXPECT_FALSE(window_->VMake->isHidden());
        EXPECT_EQ(window_->VWidth->text(), "5184");
        EXPECT_EQ(window_->VModel->text(), "Canon EOS 600D");
        EXPECT_EQ(window_->VTime->text(), "2026:07:14 10:22:01");
        EXPECT_TRUE(tempFiles().empty()) << c.code;
    }
}

TEST_F(WindowPreview, ARawPhotoWithoutDetailsHidesThem) {
    engine_.rawAnswer = 1111;
    engine_.rawPicture = (kSamples / "Canon.jpg").string();
    preview({"photo.nef"}, 0);  // names are compared without regard to case
    EXPECT_EQ(engine_.count("rawFilePreview 40 1 E 1000 0"), 1);
    EXPECT_TRUE(window_->VMake->isHidden());
    EXPECT_TRUE(window_->labelwidth->isHidden());
    EXPECT_EQ(window_->labelwidth->text(), "Width :");
}

TEST_F(WindowPreview, CarvedFilesFromADiskGoToTheRawPreviewByDisk) {
    engine_.rawAnswer = 4444;
    engine_.rawPicture = (dir_ / "made.ppm").string();
    CarvedFile carved;
    carved.name = "Partition1\\7.NEF";
    carved.startSector = 123456789012ull;
    carved.byteCount = 3000000000ull;
    window_->ScanType = ScanKindDeep;
    window_->flagLogicalscan = 1;
    window_->selectedDiskNo = 12;
    window_->WMCaptureMessage11({carved});
    window_->pgResults->setCurrentWidget(window_->tabListView);
    window_->chkLstRecoveredFile->setCurrentIndex(window_->listModel->index(0));
    ASSERT_TRUE(waitFor([&] { return window_->previewPicture != TfrmMain::PreviewPicture::Preparing; }));
    EXPECT_EQ(engine_.count("rawFilePreview 123456789012 0 * 3000000000 12"), 1);
    EXPECT_EQ(window_->previewPicture, TfrmMain::PreviewPicture::Shown);
    EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
}  // namespace kv::gui
