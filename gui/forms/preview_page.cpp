// The picture preview of the selected found file: the copy the preview job made (or, for a camera-raw
// photo, the engine's thumbnail) shown on the "Image Preview" page, the photo's details from the raw
// preview, and the fixed pictures while a preview is prepared or when nothing can be shown. Every copy and
// thumbnail lies in the private temporary folder under a name of its own and is deleted once shown.
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

#include "forms/main_window.h"
#include "forms/preview_names.h"
#include "forms/temp_folder.h"
#include "kelvane/codes.h"
#include "platform/library.h"

namespace kv::gui {
namespace {

// Pictures bigger than this are read scaled: a hostile header cannot make the loader allocate gigabytes.
constexpr int kMaxPreviewPixels = 8192;

// A fixed picture beside the program, or one drawn in its place.
QPixmap fixedPicture(const char* file, const QString& words) {
    QPixmap picture;
    const QString path = QString::fromStdString(platform::programDir()) + "/" + file;
    if (QFile::exists(path) && picture.load(path)) return picture;
    picture = QPixmap(240, 180);
    picture.fill(QColor(0xf3, 0xf6, 0xfb));
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(0xc9, 0xd4, 0xe5), 2));
    painter.drawRect(picture.rect().adjusted(1, 1, -2, -2));
    painter.setPen(QColor(0x5a, 0x6b, 0x85));
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap, words);
    return picture;
}

// Fits the picture again whenever its label changes size (the page is shown, the window resized): a
// picture chosen while its page was hidden would otherwise stay at the hidden page's size.
class RefitOnResize : public QObject {
public:
    RefitOnResize(QObject* parent, std::function<void()> refit) : QObject(parent), refit_(std::move(refit)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) refit_();
        return false;
    }

private:
    std::function<void()> refit_;
};

}  // namespace

void TfrmMain::buildPreviewPage() {
    tabPreview = new QWidget(pgDetail);
    tabPreview->setObjectName("tabPreview");
    auto* layout = new QVBoxLayout(tabPreview);
    auto* heading = new QLabel(tabPreview);
    heading->setObjectName("RzLabel18");
    heading->setStyleSheet("font-weight: bold; color: #1f3f7a;");
    layout->addWidget(heading);
    imgPreview = new QLabel(tabPreview);
    imgPreview->setObjectName("imgPreview");
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumSize(240, 180);
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(imgPreview, 1);
    imgPreview->installEventFilter(new RefitOnResize(imgPreview, [this] { fitPreview(); }));
    lblPreviewName = new QLabel("-", tabPreview);
    lblPreviewName->setObjectName("lblPreviewName");
    lblPreviewName->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblPreviewName);

    // The photo's details under its picture, shown only for a camera-raw photo that has them.
    auto* photo = new QFormLayout;
    const std::array<std::pair<QLabel**, const char*>, 5> captions{{{&labelwidth, "labelwidth"}, {&labelheight, "labelheight"},
                                                                   {&labelmake, "labelmake"}, {&labelmodel, "labelmodel"},
                                                                   {&labeltime, "labeltime"}}};
    const std::array<std::pair<QLabel**, const char*>, 5> values{{{&VWidth, "VWidth"}, {&VHeight, "VHeight"}, {&VMake, "VMake"},
                                                                 {&VModel, "VModel"}, {&VTime, "VTime"}}};
    for (size_t i = 0; i < captions.size(); ++i) {
        *captions[i].first = new QLabel(tabPreview);
        (*captions[i].first)->setObjectName(captions[i].second);
        *values[i].first = new QLabel(tabPreview);
        (*values[i].first)->setObjectName(values[i].second);
        (*values[i].first)->setStyleSheet("color: #1a4fd0;");
        photo->addRow(*captions[i].first, *values[i].first);
    }
    layout->addLayout(photo);
    pgDetail->insertTab(1, tabPreview, "Image Preview");
    setPhotoDetailsVisible(false);
    showFixedPicture(false);
    connect(bridge_.get(), &EngineBridge::previewInfo, this, &TfrmMain::WMCaptureMessage18);
}

void TfrmMain::setPreviewCaptions() {
    pgDetail->setTabText(pgDetail->indexOf(tabPreview), qtext(tables_.g_ImagePreview, true));
    const std::array<std::pair<QLabel*, const lang::LangTable*>, 5> captions{{{labelwidth, &tables_.g_Width},
                                                                             {labelheight, &tables_.g_Height},
                                                                             {labelmake, &tables_.g_Maker},
                                                                             {labelmodel, &tables_.g_Model},
                                                                             {labeltime, &tables_.g_Takenon}}};
    for (const auto& [label, table] : captions) label->setText(qtext(*table, true) + " :");
    if (previewPicture != PreviewPicture::Shown) showFixedPicture(previewPicture == PreviewPicture::NotAvailable);
}

void TfrmMain::setPhotoDetailsVisible(bool visible) {
    for (QLabel* label : {labelwidth, labelheight, labelmake, labelmodel, labeltime, VWidth, VHeight, VMake, VModel, VTime})
        label->setVisible(visible);
}

void TfrmMain::showFixedPicture(bool nothingToShow) {
    previewPicture = nothingToShow ? PreviewPicture::NotAvailable : PreviewPicture::Preparing;
    shownPreview_ = nothingToShow ? fixedPicture("na.JPG", qtext(tables_.g_Nopreview, true))
                                  : fixedPicture("image_4.jpg", qtext(tables_.g_Preparingpreview, true));
    fitPreview();
}

void TfrmMain::fitPreview() {
    if (shownPreview_.isNull()) return;
    const QSize room = imgPreview->size().boundedTo(shownPreview_.size());
    imgPreview->setPixmap(shownPreview_.scaled(room.isValid() && !room.isEmpty() ? room : shownPreview_.size(),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool TfrmMain::loadPreviewPicture(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    // The format follows the file's extension, as the window always chose it; the content must agree.
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPreviewPixels || size.height() > kMaxPreviewPixels))
        reader.setScaledSize(size.scaled(kMaxPreviewPixels, kMaxPreviewPixels, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    previewPicture = PreviewPicture::Shown;
    shownPreview_ = QPixmap::fromImage(image);
    fitPreview();
    return true;
}

void TfrmMain::showPreparing(size_t item) {
    PreviewFailed = 0;
    setPhotoDetailsVisible(false);
    showFixedPicture(false);
    lblPreviewName->setText(QString::fromStdString(shownResults ? shownResults->name(item) : std::string("-")));
    // Its bytes come with its copy; those shown are another file's.
    ListView1->setRowCount(0);
    mmoAscii->clear();
}

void TfrmMain::beginPreview(size_t item) {
    showPreparing(item);
    previewCopyName_ = previewCopyName(++previewSerial_, shownResults ? shownResults->name(item) : std::string());
}

std::string TfrmMain::previewCopyPath() const { return GetTempFolder() + previewCopyName_; }

void TfrmMain::showPreview(int copyResult, const std::string& copyPath) {
    const std::string folder = GetTempFolder();
    const std::string name = shownResults ? shownResults->name(previewItem_) : std::string();
    bool shown = false;
    if (IsRawFile(name)) {
        // The engine copies the photo itself and writes its thumbnail beside that copy, named after it.
        const int result = rawPreview(previewItem_, folder + previewCopyName_);
        const std::string thumbnail = thumbnailPath(folder, previewCopyName_, result);
        shown = !thumbnail.empty() && loadPreviewPicture(thumbnail);
        g_hexFileName = shown ? thumbnail : std::string();
    } else if (copyResult == kOk && !CanNotShowPreview(name)) {
        shown = loadPreviewPicture(copyPath);
        g_hexFileName = copyPath;
    } else {
        g_hexFileName = copyPath;
    }
    if (!shown) {
        PreviewFailed = 1;
        showFixedPicture(true);
    }
}

// The copy, the raw preview's own copy and every thumbnail go, whatever happened.
void TfrmMain::endPreview() { removePreviewFiles(GetTempFolder(), previewCopyName_); }

int TfrmMain::rawPreview(size_t item, const std::string& tempPath) {
    if (!shownResults) return 0;
    uint64_t start = 0;
    int startKind = 0;  // 1: a cluster number, 0: a sector number
    uint64_t size = 0;
    char letter = driveLetter();
    switch (shownResults->kind()) {
        case ResultKind::Deleted:
            start = shownResults->deleted(item).ulStartClustNo;
            size = shownResults->deleted(item).ulFileSize;
            startKind = 1;
            break;
        case ResultKind::Quick:
            start = shownResults->quick(item).start;
            size = shownResults->quick(item).size;
            startKind = 1;
            break;
        case ResultKind::Deep:
            start = shownResults->carved(item).startSector;
            size = shownResults->carved(item).byteCount;
            if (flagLogicalscan == 1) letter = '*';  // carved from a physical disk
            break;
    }
    // The engine runs on this thread: its photo details arrive as a direct call of the message handler.
    return engine_.rawFilePreview(start, tempPath, startKind, letter, size, selectedDiskNo, hwnd());
}

void TfrmMain::WMCaptureMessage18(const PreviewResult& info) {
    if (info.width <= 0 && info.height <= 0 && info.maker.empty() && info.model.empty()) {
        setPhotoDetailsVisible(false);
        return;
    }
    setPhotoDetailsVisible(true);
    VWidth->setText(QString::number(info.width));
    VHeight->setText(QString::number(info.height));
    VMake->setText(QString::fromStdString(info.maker));
    VModel->setText(QString::fromStdString(info.model));
    VTime->setText(QString::fromStdString(info.dateTaken));
}

}  // namespace kv::gui
