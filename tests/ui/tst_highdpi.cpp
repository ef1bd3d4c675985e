// SPDX-License-Identifier: MIT
// The windows on a real Wayland compositor at output scale 2 (run through wayland_run.sh):
// they keep their sizes in logical pixels while Qt draws them at device pixel ratio 2, and the
// picker draws each picture from its @2x file, with detail at device pixels, in the logical
// rectangle of its 1x file.
#include "jpegwriter.h"
#include "pictureview.h"
#include "quiztypes.h"
#include "starspan.h"
#include "uitesthelpers.h"
#include "usflagseals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <optional>

using namespace starspan;
namespace tj = starspan::testjpeg;

namespace {

// The 1x picture of state n: assorted sizes, most within the frame, every tenth larger, so
// that it is scaled down to fit.
QSize oneXSize(int n)
{
    return n % 10 == 0 ? QSize(120 + n, 70 + n / 2) : QSize(40 + n, 24 + n % 37);
}

// Both files hold noise of one pixel, dark and bright red at random, each its own: drawn from
// the 1x file, each of its pixels is a 2 x 2 block of one colour at device pixels; drawn from
// the @2x file, the blocks hold the noise. Far from the window's grey in every case.
std::uint32_t noisePixel(int x, int y, int seed)
{
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u
            ^ std::uint32_t(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & 1u ? 0xff8c3c : 0x5a0a0a;
}

std::vector<unsigned char> picture(int n, bool twice)
{
    const QSize size = oneXSize(n) * (twice ? 2 : 1);
    return tj::Encode(
            { .width = size.width(), .height = size.height(), .quality = 100, .fullChroma = true },
            [&](int x, int y) { return noisePixel(x, y, twice ? n + 100 : n); });
}

bool writeFixturePack(const QString &folder)
{
    for (const char *pack : { "flags", "seals" }) {
        const QString dir = folder + QLatin1Char('/') + QLatin1String(pack);
        if (!QDir().mkpath(dir))
            return false;
        for (int n = 1; n <= PictureCount; ++n) {
            const std::string base = QStringLiteral("%1/%2").arg(dir).arg(n).toStdString();
            if (!tj::WriteFile(base + ".jpg", picture(n, false))
                || !tj::WriteFile(base + "@2x.jpg", picture(n, true)))
                return false;
        }
    }
    return true;
}

int spread(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                      std::abs(qBlue(a) - qBlue(b)) });
}

// What the picker shows, at device pixels: `image`, the picker's top-left corner at `origin`.
struct Shown
{
    QImage image;
    QPoint origin;
    QRgb at(QPoint logical, QPoint device = {}) const
    {
        const QPoint p = origin + logical * 2 + device;
        return image.valid(p) ? image.pixel(p) : 0;
    }
};

// Where the picker's top-left corner is in a screenshot of the output: where it shows as it
// grabbed itself, all but a few device pixels of it alike. A run of pixels from inside its
// first picture finds the candidates.
std::optional<QPoint> locate(const QImage &screen, const QImage &grabbed, QPoint anchor)
{
    constexpr int Run = 24;
    const int allowed = grabbed.width() * grabbed.height() / 1000;
    const auto *want = reinterpret_cast<const QRgb *>(grabbed.constScanLine(anchor.y()));
    for (int y = 0; y + grabbed.height() <= screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y + anchor.y()));
        for (int x = 0; x + grabbed.width() <= screen.width(); ++x) {
            int i = 0;
            while (i < Run && row[x + anchor.x() + i] == want[anchor.x() + i])
                ++i;
            if (i < Run)
                continue;
            int differ = 0;
            for (int gy = 0; gy < grabbed.height() && differ <= allowed; ++gy) {
                const auto *a = reinterpret_cast<const QRgb *>(screen.constScanLine(y + gy)) + x;
                const auto *b = reinterpret_cast<const QRgb *>(grabbed.constScanLine(gy));
                for (int gx = 0; gx < grabbed.width(); ++gx)
                    differ += a[gx] != b[gx];
            }
            if (differ <= allowed)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

std::optional<QImage> screenshot(const QString &file)
{
    const QString runner = qEnvironmentVariable("STARSPAN_WAYLAND_RUN");
    QProcess shooter;
    shooter.setProcessChannelMode(QProcess::ForwardedChannels);
    shooter.start(runner, { QStringLiteral("--screenshot"), file });
    if (!shooter.waitForFinished(60000) || shooter.exitStatus() != QProcess::NormalExit
        || shooter.exitCode() != 0) {
        qWarning("%s --screenshot failed", qPrintable(runner));
        return std::nullopt;
    }
    QImage image(file);
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mainWindowKeepsItsLogicalGeometryAtRatioTwo();
    void picturesFillTheirLogicalRectsWithDetailAtDevicePixels_data();
    void picturesFillTheirLogicalRectsWithDetailAtDevicePixels();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfStarspan> m_window;
};

void TestHighDpi::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFixturePack(m_dir.path()));
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestHighDpi::cleanup()
{
    m_window.reset();
}

void TestHighDpi::mainWindowKeepsItsLogicalGeometryAtRatioTwo()
{
    QVERIFY(openMainWindow(m_window, m_dir.path()));
    QCOMPARE(m_window->windowHandle()->devicePixelRatio(), 2.0);
    QCOMPARE(m_window->devicePixelRatio(), 2.0);
    QCOMPARE(m_window->width(), 653);
    QCOMPARE(m_window->centralWidget()->size(), QSize(653, 281));
    const int menuBar = m_window->menuBar()->height();
    QVERIFY2(menuBar >= 15 && menuBar <= 45, qPrintable(QString::number(menuBar)));
    QCOMPARE(m_window->height(), menuBar + 281);
    QCOMPARE(m_window->findChild<QPushButton *>(QStringLiteral("btQuestion"))->geometry(),
             QRect(565, 240, 80, 35));
    const QPixmap drawn = m_window->grab();
    QCOMPARE(drawn.devicePixelRatio(), 2.0);
    QCOMPARE(drawn.size(), m_window->size() * 2);
}

void TestHighDpi::picturesFillTheirLogicalRectsWithDetailAtDevicePixels_data()
{
    QTest::addColumn<bool>("fromScreen");
    QTest::newRow("picker grabbed") << false;
    QTest::newRow("compositor's screenshot") << true;
}

void TestHighDpi::picturesFillTheirLogicalRectsWithDetailAtDevicePixels()
{
    QFETCH(bool, fromScreen);
    if (fromScreen && qEnvironmentVariableIsEmpty("STARSPAN_WAYLAND_RUN"))
        QSKIP("no screenshots outside wayland_run.sh");
    TfUSAFlagSeals *picker = openMainWindow(m_window, m_dir.path());
    QVERIFY(picker);
    chooseQuizType(m_window.get(), QuizFlags);

    QStringList misplaced;
    QStringList flat;
    bool seen = false;
    const auto check = [&] {
        seen = true;
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QCOMPARE(picker->devicePixelRatio(), 2.0);
        Shown shown { picker->grab().toImage().convertToFormat(QImage::Format_RGB32), {} };
        QCOMPARE(shown.image.size(), picker->size() * 2);
        if (fromScreen) {
            const QPoint anchor = picker->aImages[1]->mapTo(picker, QPoint(2, 4)) * 2;
            std::optional<QPoint> at;
            // The compositor shows the picker once Qt has handed it the drawn buffer and
            // weston has repainted: until then a screenshot shows it as it was. Screenshots
            // are taken until it shows, for as long as a busy machine may need.
            const QDeadlineTimer patience(30000);
            while (!at && !patience.hasExpired()) {
                QCoreApplication::processEvents();
                const auto screen = screenshot(m_dir.filePath(QStringLiteral("screen.png")));
                QVERIFY(screen);
                at = locate(*screen, shown.image, anchor);
                if (at)
                    shown = { *screen, *at };
            }
            QVERIFY2(at, "the picker as it grabbed itself is nowhere in the screenshots");
            qInfo("picker at %d,%d of the output's %d x %d device pixels", at->x(), at->y(),
                  shown.image.width(), shown.image.height());
        }
        for (int p = 1; p <= PictureCount; ++p) {
            const PictureView *view = picker->aImages[p];
            const int n = picker->aFlagSeals[p];
            const QRect logical
                    = PictureView::drawnRect(oneXSize(n), TfUSAFlagSeals::FrameSize, false, true);
            QCOMPARE(view->drawnRect(), logical);
            const QRect rect = logical.translated(view->mapTo(picker, QPoint()));
            const QRgb background = shown.at(rect.topLeft() - QPoint(3, 0));
            // Each device pixel of the rectangle is the picture's, and the two around it
            // are the window's.
            int outside = 0;
            int uncovered = 0;
            for (int y = -2; y < rect.height() * 2 + 2; ++y) {
                for (int x = -2; x < rect.width() * 2 + 2; ++x) {
                    const bool inside
                            = x >= 0 && y >= 0 && x < rect.width() * 2 && y < rect.height() * 2;
                    const bool window = spread(shown.at(rect.topLeft(), { x, y }), background) <= 8;
                    outside += !inside && !window;
                    uncovered += inside && window;
                }
            }
            if (outside > 0 || uncovered > 0)
                misplaced << QStringLiteral("picture %1 in %2,%3 %4x%5: %6 device pixels of it "
                                            "outside, %7 inside left uncovered")
                                     .arg(n)
                                     .arg(rect.x())
                                     .arg(rect.y())
                                     .arg(rect.width())
                                     .arg(rect.height())
                                     .arg(outside)
                                     .arg(uncovered);
            // Detail at device pixels: 2 x 2 blocks of more than one colour.
            int mixed = 0;
            for (int y = 0; y < rect.height(); ++y) {
                for (int x = 0; x < rect.width(); ++x) {
                    const QPoint block = rect.topLeft() + QPoint(x, y);
                    const QRgb first = shown.at(block);
                    mixed += std::max({ spread(first, shown.at(block, { 1, 0 })),
                                        spread(first, shown.at(block, { 0, 1 })),
                                        spread(first, shown.at(block, { 1, 1 })) })
                            > 32;
                }
            }
            const int blocks = rect.width() * rect.height();
            if (mixed * 4 < blocks)
                flat << QStringLiteral("picture %1: %2 of %3 blocks").arg(n).arg(mixed).arg(blocks);
        }
    };
    auto connection = connect(picker, &TfUSAFlagSeals::picturesShown, picker, [&] {
        check();
        picker->btOK->click();
    });
    QTest::mouseClick(m_window->btFlagSeals, Qt::LeftButton);
    disconnect(connection);
    QVERIFY(seen);
    QVERIFY(!picker->isVisible());
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("; "))));
    QVERIFY2(flat.isEmpty(),
             qPrintable(QStringLiteral("pictures with no detail at device pixels (fewer than a "
                                       "quarter of their 2 x 2 blocks of more than one colour): ")
                        + flat.join(QStringLiteral("; "))));
}

int main(int argc, char *argv[])
{
    // As the program starts: its windows keep literal pixels, and Qt draws at the output's
    // device pixel ratio.
    KeepPixelsLiteral();
    QApplication application(argc, argv);
    TestHighDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
