// TEzRgnBtn: the picture button of the main menu and the scan pages. It shows one of four pictures by its
// state (idle, mouse over, pressed, disabled), takes the picture's size, can clip itself to the picture's
// shape or paint it with a transparent colour, repeats its click while held if asked to, and can flash
// its pressed picture. Its own enabled state swallows clicks while the mouse events still arrive.
#pragma once

#include <QBitmap>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace kv::gui {

class TEzRgnBtn : public QWidget {
    Q_OBJECT
public:
    enum TPaintMode { pmNormal = 0, pmCrop = 1, pmTransparent = 2 };

    explicit TEzRgnBtn(QWidget* parent = nullptr);

    bool isButtonEnabled() const { return FEnabled; }
    void setButtonEnabled(bool enabled);  // ChangeEnabled: the widget itself stays enabled
    bool disabled() const { return !FEnabled; }

    bool autoRepeat() const { return FAutoRepeat; }
    void setAutoRepeat(bool on);
    TPaintMode paintMode() const { return FPaintMode; }
    void setPaintMode(TPaintMode mode);  // ChangePaintMode

    void setPicIdle(const QPixmap& picture);
    void setPicDown(const QPixmap& picture);
    void setPicUp(const QPixmap& picture);
    void setPicDsbld(const QPixmap& picture);
    const QPixmap& picIdle() const { return FPicIdle; }

    // Flashes the pressed picture for 100 ms.
    void Down(int howLong = 100);

    // The picture the control shows now (for painting and for tests).
    const QPixmap& currentPicture() const;
    bool isCropped() const { return FCroped; }

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mousePressed();
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Click();
    void RepeatTimerFired();
    void UpdateRepeatTimer();
    void CropCanvas();
    void UncropCanvas();
    void fitToPicture();

    bool FCroped = false;
    QTimer FDownTimer;
    QTimer FRepeatTimer;
    bool FAutoRepeat = false;
    TPaintMode FPaintMode = pmNormal;
    bool FDown = false;
    bool FEnter = false;
    bool FEnabled = true;
    bool FDowned = false;
    QPixmap FPicIdle, FPicDown, FPicDsbld, FPicUp;
};

// The menu's pictures drawn from a caption: a rounded face with the text, in the four states.
struct ButtonPictures {
    QPixmap idle, up, down, disabled;
};
ButtonPictures drawButtonPictures(const QString& caption, const QSize& size, const QColor& face);

}  // namespace kv::gui
