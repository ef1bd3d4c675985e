// SPDX-License-Identifier: MIT
// A picture moved between screens of different device pixel ratios: a screen of ratio 1 beside
// one of ratio 2 (twoscreens.json, the offscreen platform's own screen layout: the second
// screen's ratio of 2 comes from its resolution, 192 dpi, as Qt scales for it).
#include "jpegwriter.h"
#include "picturetesthelpers.h"
#include "pictureview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace starspan;
namespace tj = starspan::testjpeg;

namespace {

const QSize Picture(80, 48);

DecodedPicture decoded(QSize size, bool striped)
{
    const auto bytes
            = tj::Encode({ .width = size.width(), .height = size.height(), .quality = 95 },
                         [striped](int x, int) {
                             return !striped ? 0x808080u : x % 2 == 0 ? 0x000000u : 0xffffffu;
                         });
    DecodedPicture picture;
    QString error;
    if (!DecodeJpeg(bytes.data(), bytes.size(), tj::Frame * 2, picture, error))
        qFatal("cannot decode the fixture: %s", qPrintable(error));
    return picture;
}

// Whether neighbouring device pixels of the picture as painted lie far apart: its detail.
bool sharpOnScreen(QWidget &window, const PictureView &view)
{
    const QImage screen = window.grab().toImage();
    const qreal ratio = screen.devicePixelRatio();
    const QPoint at = (QPointF(view.pos()) * ratio).toPoint() + QPoint(4, 4);
    return std::abs(qGray(screen.pixel(at)) - qGray(screen.pixel(at + QPoint(1, 0)))) > 128;
}

} // namespace

class TestTwoScreens : public QObject
{
    Q_OBJECT

private slots:
    void aPictureFollowsTheRatioOfTheScreenItIsOn();
};

void TestTwoScreens::aPictureFollowsTheRatioOfTheScreenItIsOn()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[0]->devicePixelRatio(), 1.0);
    QCOMPARE(screens[1]->devicePixelRatio(), 2.0);

    QWidget window;
    auto *view = new PictureView(&window);
    view->setGeometry(10, 10, tj::Frame.width(), tj::Frame.height());
    view->setPicture(decoded(Picture, false), decoded(Picture * 2, true).image);
    window.resize(200, 100);
    window.move(screens[0]->geometry().topLeft() + QPoint(100, 100));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (QScreen *screen : { screens[1], screens[0], screens[1] }) {
        window.setScreen(screen); // as a window manager moves a window to another screen
        window.move(screen->geometry().topLeft() + QPoint(100, 100));
        QTRY_COMPARE(window.devicePixelRatioF(), screen->devicePixelRatio());
        const qreal ratio = screen->devicePixelRatio();
        QCOMPARE(view->displayImage().devicePixelRatio(), ratio);
        QCOMPARE(view->displayImage().deviceIndependentSize().toSize(), Picture);
        QCOMPARE(sharpOnScreen(window, *view), ratio > 1);
    }
}

QTEST_MAIN(TestTwoScreens)
#include "tst_twoscreens.moc"
