// The picture button: the picture for each state, clicks only while its own enabled state holds, a double
// click counted once, and the paint modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "forms/picture_button.h"

namespace kv::gui {
namespace {

QPixmap filled(const QColor& colour) {
    QPixmap pixmap(40, 20);
    pixmap.fill(colour);
    return pixmap;
}

void enter(TEzRgnBtn& button) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &event);
}

void leave(TEzRgnBtn& button) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&button, &event);
}

class PictureButton : public ::testing::Test {
protected:
    void SetUp() override {
        button_.setPicIdle(filled(Qt::blue));
        button_.setPicDown(filled(Qt::red));
        button_.setPicDsbld(filled(Qt::gray));
        QObject::connect(&button_, &TEzRgnBtn::clicked, [this] { ++clicks_; });
        QObject::connect(&button_, &TEzRgnBtn::mouseEntered, [this] { ++entered_; });
    }
    TEzRgnBtn button_;
    int clicks_ = 0;
    int entered_ = 0;
};

TEST_F(PictureButton, TakesThePicturesSizeAndShowsThePictureOfItsState) {
    EXPECT_EQ(button_.size(), QSize(40, 20));
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::blue));
    enter(button_);  // no up picture: the idle one shows while the mouse is over it
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::red));
    leave(button_);  // held, but the mouse has left: the idle picture
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(PictureButton, ADisabledButtonSwallowsClicksButStillSeesTheMouse) {
    button_.setButtonEnabled(false);
    EXPECT_TRUE(button_.disabled());
    enter(button_);
    EXPECT_EQ(entered_, 1);
    QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::gray));
    button_.setButtonEnabled(true);
    QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks_, 1);
}

TEST_F(PictureButton, ADoubleClickCountsOnceAndAReleaseOffTheButtonNotAtAll) {
    // What the system sends for a double click: press, release, double click, release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button_, &event);
    }
    EXPECT_EQ(clicks_, 1);
    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicks_, 1);
}

TEST_F(PictureButton, AutoRepeatClicksWhileHeldOverTheButton) {
    button_.setAutoRepeat(true);
    enter(button_);
    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks_ >= 2; }, 120000));  // the repeats, however late they come
    leave(button_);  // moving off stops the repeating
    const int whileHeld = clicks_;
    EXPECT_GE(whileHeld, 2);
    QTest::qWait(400);
    EXPECT_EQ(clicks_, whileHeld);
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(100, 100));
}

TEST_F(PictureButton, CropModeClipsToTheShapeAndLeavingItRestoresTheRectangle) {
    QPixmap shape(40, 20);
    shape.fill(Qt::white);
    {
        QPainter painter(&shape);
        painter.fillRect(10, 5, 20, 10, Qt::black);
    }
    button_.setPicIdle(shape);
    button_.setPaintMode(TEzRgnBtn::pmCrop);
    EXPECT_TRUE(button_.isCropped());
    EXPECT_TRUE(button_.mask().contains(QPoint(15, 8)));
    EXPECT_FALSE(button_.mask().contains(QPoint(1, 1)));
    button_.setPaintMode(TEzRgnBtn::pmCrop);  // the same mode: nothing changes
    EXPECT_TRUE(button_.isCropped());
    button_.setPaintMode(TEzRgnBtn::pmNormal);
    EXPECT_FALSE(button_.isCropped());
    EXPECT_TRUE(button_.mask().isEmpty());
}

TEST_F(PictureButton, TheDownFlashShowsThePressedPictureBriefly) {
    button_.Down(5000);
    EXPECT_EQ(button_.currentPicture().toImage().pixelColor(0, 0), QColor(Qt::red));
    // A fixed 100 ms, whatever was asked: the flash's timer runs for that, not for the 5 s asked for.
    const auto* flash = button_.findChild<QTimer*>(QStringLiteral("downFlash"));
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->isActive());
    EXPECT_EQ(flash->interval(), 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button_.currentPicture().toImage().pixelColor(0, 0) == QColor(Qt::blue); },
                                120000));
}

}  // namespace
}  // namespace kv::gui
