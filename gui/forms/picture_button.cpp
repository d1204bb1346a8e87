// The picture button: state pictures, clipping to the picture's shape, click repeat and the pressed flash.
#include "forms/picture_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace kv::gui {

TEzRgnBtn::TEzRgnBtn(QWidget* parent) : QWidget(parent) {
    resize(15, 15);
    setAttribute(Qt::WA_Hover);
    // While held, the repeat timer clicks every 300 ms, the first click 300 ms after the press; a
    // release over the button adds one more.
    FRepeatTimer.setInterval(300);
    connect(&FRepeatTimer, &QTimer::timeout, this, &TEzRgnBtn::RepeatTimerFired);
    // The flash's timer is a child of the button, so what a flash asks for can be seen from outside.
    FDownTimer.setParent(this);
    FDownTimer.setObjectName(QStringLiteral("downFlash"));
    FDownTimer.setSingleShot(true);
    // When the flash ends, currentPicture chooses by the button's state again.
    connect(&FDownTimer, &QTimer::timeout, this, [this] {
        FDowned = false;
        update();
    });
}

void TEzRgnBtn::setButtonEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    update();
}

void TEzRgnBtn::setAutoRepeat(bool on) {
    FAutoRepeat = on;
    // The timer is checked again at once, so turning repeat off while the button is held stops it.
    UpdateRepeatTimer();
}

void TEzRgnBtn::setPaintMode(TPaintMode mode) {
    if (mode == FPaintMode) return;
    // The mode is assigned before CropCanvas runs, because CropCanvas does nothing unless the mode
    // is already pmCrop.
    if (FPaintMode == pmCrop) UncropCanvas();
    FPaintMode = mode;
    if (mode == pmCrop) CropCanvas();
    update();
}

void TEzRgnBtn::setPicIdle(const QPixmap& picture) {
    FPicIdle = picture;
    fitToPicture();
    // CropCanvas returns early while FCroped is set, so the old mask is dropped first and the new
    // idle picture shapes the new one.
    if (FCroped) {
        UncropCanvas();
        CropCanvas();
    }
    update();
}
void TEzRgnBtn::setPicDown(const QPixmap& picture) { FPicDown = picture; update(); }
void TEzRgnBtn::setPicUp(const QPixmap& picture) { FPicUp = picture; update(); }
void TEzRgnBtn::setPicDsbld(const QPixmap& picture) { FPicDsbld = picture; update(); }

void TEzRgnBtn::Down(int) {
    FDownTimer.start(100);  // a fixed flash, whatever the caller asks
    FDowned = true;
    update();
}

const QPixmap& TEzRgnBtn::currentPicture() const {
    // This is the fallback for every state: FPicDsbld when disabled, or FPicIdle if that is null.
    // A disabled button never shows the pressed or hover picture.
    const QPixmap& state = FEnabled ? FPicIdle : (FPicDsbld.isNull() ? FPicIdle : FPicDsbld);
    // Held with the mouse still over the button, or during a flash. If the mouse is held but
    // dragged off (FEnter false), the idle picture shows.
    if (FEnabled && ((FDown && FEnter) || FDowned)) return FPicDown.isNull() ? state : FPicDown;
    if (FEnabled && FEnter && !FDown) return FPicUp.isNull() ? state : FPicUp;
    return state;
}

void TEzRgnBtn::fitToPicture() {
    // The size is in device-independent pixels: a 200 by 60 pixmap with ratio 2 fixes the button
    // at 100 by 30.
    if (!FPicIdle.isNull()) setFixedSize(FPicIdle.size() / FPicIdle.devicePixelRatio());
}

void TEzRgnBtn::paintEvent(QPaintEvent*) {
    const QPixmap& picture = currentPicture();
    if (picture.isNull()) return;
    QPainter painter(this);
    // The mask is rebuilt on each paint from the picture now shown, so each state picture uses its
    // own top-left colour.
    if (FPaintMode == pmTransparent) {
        // The colour of the top-left pixel is the background that stays unpainted.
        const QImage image = picture.toImage();
        QPixmap masked = picture;
        masked.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
        painter.drawPixmap(0, 0, masked);
    } else {
        painter.drawPixmap(0, 0, picture);
    }
}

void TEzRgnBtn::CropCanvas() {
    if (FPaintMode != pmCrop || FCroped || FPicIdle.isNull()) return;
    const QImage image = FPicIdle.toImage();
    // Only the idle picture shapes the mask, so the other state pictures are clipped to its
    // outline.
    setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
    FCroped = true;
}

void TEzRgnBtn::UncropCanvas() {
    clearMask();
    FCroped = false;
}

void TEzRgnBtn::enterEvent(QEnterEvent*) {
    if (FEnter) return;
    FEnter = true;
    update();
    emit mouseEntered();
    UpdateRepeatTimer();
}

void TEzRgnBtn::leaveEvent(QEvent*) {
    FEnter = false;
    update();
    emit mouseLeft();
    UpdateRepeatTimer();
}

void TEzRgnBtn::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FDown = true;
    // A press inside the rectangle counts as entering even without an earlier enter event, so the
    // pressed picture and the repeat start at once.
    FEnter = rect().contains(event->position().toPoint()) || FEnter;
    update();
    emit mousePressed();
    UpdateRepeatTimer();
}

void TEzRgnBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool over = rect().contains(event->position().toPoint());
    const bool wasDown = FDown;
    FDown = false;
    // A click needs the press to have begun on this button and the release to land inside its
    // rectangle; dragging off before the release cancels it.
    if (wasDown && over) Click();
    update();
    emit mouseReleased();
    UpdateRepeatTimer();
}

// The second press of a double click is neither a press nor a click: a double click counts once.
void TEzRgnBtn::mouseDoubleClickEvent(QMouseEvent*) {}

void TEzRgnBtn::UpdateRepeatTimer() {
    // Leaving while held stops the repeat. Coming back while still held starts it again, because
    // FDown stays set until the release.
    const bool run = FAutoRepeat && FEnter && FDown;
    if (run && !FRepeatTimer.isActive()) FRepeatTimer.start();
    if (!run) FRepeatTimer.stop();
}

void TEzRgnBtn::RepeatTimerFired() { Click(); }

void TEzRgnBtn::Click() {
    // The repeat timer still runs on a disabled button; only the signal is held back here.
    if (FEnabled) emit clicked();
}

ButtonPictures drawButtonPictures(const QString& caption, const QSize& size, const QColor& face) {
    const auto draw = [&](const QColor& fill, const QColor& text, int offset) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::white);  // the background colour the crop and transparent modes leave out
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 1.5 inset keeps the 1.5-wide outline inside the pixmap. For example, a 160 by 40
        // size gives a 157 by 37 face with white corners.
        path.addRoundedRect(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3), 10, 10);
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, fill.lighter(135));
        gradient.setColorAt(1, fill);
        painter.fillPath(path, gradient);
        painter.setPen(QPen(fill.darker(140), 1.5));
        painter.drawPath(path);
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSizeF(10.5);
        painter.setFont(font);
        painter.setPen(text);
        // The text keeps 12 pixels from each side, 136 wide in that example; the pressed picture's
        // offset of 1 moves it right and down.
        painter.drawText(QRect(12 + offset, offset, size.width() - 24, size.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, caption);
        return pixmap;
    };
    // The order follows ButtonPictures' fields: idle, up (lighter), down (darker, text offset),
    // disabled (grey).
    return {draw(face, Qt::white, 0), draw(face.lighter(115), Qt::white, 0), draw(face.darker(125), Qt::white, 1),
            draw(QColor(0xb8, 0xb8, 0xb8), QColor(0xee, 0xee, 0xee), 0)};
}

}  // namespace kv::gui
