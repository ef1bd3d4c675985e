// SPDX-License-Identifier: MIT
// The pictures on a screen with more device pixels than layout pixels. Run at the device pixel
// ratios the test is registered with (QT_SCALE_FACTOR 1, 1.5 and 2): every expectation follows
// from the ratio the screen reports.
#include "answerhint.h"
#include "jpegwriter.h"
#include "picturetesthelpers.h"
#include "pictureview.h"
#include "quiztypes.h"
#include "usflagseals.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

#include <sys/stat.h>

using namespace starspan;
namespace tj = starspan::testjpeg;

namespace {

// Every picture is 80 x 48, grey; its sharp picture is 160 x 96 of one-pixel black and white
// columns, the same grey on average. Doubled, the picture holds no two neighbouring device
// pixels far apart; drawn from the sharp picture, most of them are.
const QSize Picture(80, 48);

std::vector<unsigned char> greyPicture(QSize size = Picture)
{
    return tj::Encode({ .width = size.width(), .height = size.height(), .quality = 95 },
                      [](int, int) { return 0x808080u; });
}

std::vector<unsigned char> stripedPicture(QSize size = Picture * 2)
{
    return tj::Encode({ .width = size.width(), .height = size.height(), .quality = 95 },
                      [](int x, int) { return x % 2 == 0 ? 0x000000u : 0xffffffu; });
}

qreal ratio()
{
    return qGuiApp->devicePixelRatio();
}

bool sharpShown()
{
    return ratio() > 1;
}

// The share of horizontally neighbouring pixels in `area` of `image` whose grey differs by
// more than a quarter of the range.
double contrastShare(const QImage &image, QRect area)
{
    int pairs = 0, apart = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x < area.right(); ++x) {
            ++pairs;
            apart += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))) > 64;
        }
    }
    return pairs == 0 ? 0 : double(apart) / pairs;
}

// A logical rectangle in device pixels, as the screen shows it.
QRect onDevice(QRect logical)
{
    return QRectF(logical.x() * ratio(), logical.y() * ratio(), logical.width() * ratio(),
                  logical.height() * ratio())
            .toAlignedRect();
}

// The rectangle's inner part, a device pixel in from each side: where scaling cannot blend in
// what lies around it.
QRect inner(QRect device)
{
    return device.adjusted(2, 2, -2, -2);
}

/// Makes `folder` the working folder until it goes out of scope.
class WorkingFolder
{
public:
    explicit WorkingFolder(const QString &folder) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    QString m_previous;
};

using Fault = std::function<bool(const QString &sharpPath)>;

bool writeFile(const QString &path, const std::vector<unsigned char> &bytes)
{
    return tj::WriteFile(path.toStdString(), bytes);
}

// A flags pack in `folder`: every picture with its sharp picture, but for picture 12, whose
// sharp picture `fault` makes (or leaves out).
bool writePack(const QString &folder, const Fault &fault)
{
    if (!QDir(folder).mkpath(QStringLiteral("flags")))
        return false;
    for (int n = 1; n <= 50; ++n) {
        const QString path = QStringLiteral("%1/flags/%2.jpg").arg(folder).arg(n);
        if (!writeFile(path, greyPicture()))
            return false;
        const QString sharp = QStringLiteral("%1/flags/%2@2x.jpg").arg(folder).arg(n);
        if (!(n == 12 && fault ? fault(sharp) : writeFile(sharp, stripedPicture())))
            return false;
    }
    return true;
}

} // namespace

class TestSharpPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aViewDrawsItsSharpPictureAtTheScreensPixels_data();
    void aViewDrawsItsSharpPictureAtTheScreensPixels();
    void thePickerShowsEveryPictureSharpInItsFrame();
    void aSharpPictureThatCannotBeUsedLeavesThePictureShown_data();
    void aSharpPictureThatCannotBeUsedLeavesThePictureShown();
    void thePictureItselfIsStillTheOneReported();
    void theAnswersToolTipIsSharpToo();
};

void TestSharpPictures::initTestCase()
{
    const qreal expected = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QCOMPARE(ratio(), expected);
}

void TestSharpPictures::aViewDrawsItsSharpPictureAtTheScreensPixels_data()
{
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<QSize>("drawn");
    QTest::newRow("natural size") << false << Picture;
    QTest::newRow("stretched") << true << QSize(108, 64);
}

void TestSharpPictures::aViewDrawsItsSharpPictureAtTheScreensPixels()
{
    QFETCH(bool, stretch);
    QFETCH(QSize, drawn);
    DecodedPicture picture, sharp;
    QString error;
    const auto plain = greyPicture();
    const auto striped = stripedPicture();
    QVERIFY(DecodeJpeg(plain.data(), plain.size(), tj::Frame, picture, error));
    QVERIFY(DecodeJpeg(striped.data(), striped.size(), tj::Frame * 2, sharp, error));

    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #00ff00"));
    auto *view = new PictureView(&window);
    view->setGeometry(10, 10, tj::Frame.width(), tj::Frame.height());
    view->setPicture(picture, sharp.image);
    view->setStretch(stretch);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The place and the size in the layout are the picture's own, at any ratio.
    QCOMPARE(view->drawnRect(), QRect(QPoint(0, 0), drawn));
    const QImage &display = view->displayImage();
    QCOMPARE(display.deviceIndependentSize().toSize(), drawn);
    QCOMPARE(display.devicePixelRatio(), sharpShown() ? ratio() : 1.0);

    // What the screen gets: the sharp picture's detail at its own pixels where it has more of
    // them, the picture enlarged where it has none; the window's ground beyond the picture.
    const QImage screen = window.grab().toImage();
    QCOMPARE(screen.devicePixelRatio(), ratio());
    const QRect where = onDevice(QRect(view->pos(), drawn));
    const double share = contrastShare(screen, inner(where));
    if (sharpShown())
        QVERIFY2(share > 0.25, qPrintable(QString::number(share)));
    else
        QCOMPARE(share, 0.0);
    // Beyond the picture, within its frame, the window's own ground.
    if (drawn.width() < tj::Frame.width()) {
        const QPoint beyond
                = onDevice(QRect(view->pos() + QPoint(drawn.width() + 10, 10), QSize(1, 1)))
                          .center();
        QVERIFY(tj::Near(screen.pixel(beyond), 0x00ff00, 8));
    }
}

void TestSharpPictures::thePickerShowsEveryPictureSharpInItsFrame()
{
    QTemporaryDir dir;
    QVERIFY(writePack(dir.path(), {}));
    const WorkingFolder here(dir.path());
    TfUSAFlagSeals picker(nullptr, QString());
    picker.iQuiz = QuizFlags;
    int checked = 0;
    const auto check = [&] {
        QCoreApplication::processEvents(); // painted once
        const QImage screen = picker.grab().toImage();
        for (int p = 1; p <= 50; ++p) {
            PictureView *view = picker.aImages[p];
            QCOMPARE(view->size(), tj::Frame);
            QCOMPARE(view->drawnRect(), QRect(QPoint(0, 0), Picture));
            QCOMPARE(view->sharpPicture().isNull(), !sharpShown());
            const double share
                    = contrastShare(screen, inner(onDevice(QRect(view->pos(), Picture))));
            QVERIFY2(sharpShown() ? share > 0.25 : share == 0,
                     qPrintable(QStringLiteral("position %1: %2").arg(p).arg(share)));
            ++checked;
        }
    };
    connect(&picker, &TfUSAFlagSeals::picturesShown, &picker, [&] {
        check(); // a failed check ends here, and the picker must still close
        picker.btOK->click();
    });
    QString failure;
    QVERIFY2(picker.ShowModal(failure), qPrintable(failure));
    QCOMPARE(checked, 50);
}

void TestSharpPictures::aSharpPictureThatCannotBeUsedLeavesThePictureShown_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("problem"); // empty: none is reported
    QTest::addColumn<bool>("used");

    QTest::newRow("missing") << Fault([](const QString &) { return true; }) << QString() << false;
    QTest::newRow("a pixel off") << Fault([](const QString &path) {
        return writeFile(path, stripedPicture(Picture * 2 + QSize(1, -1)));
    }) << QString() << true;
    QTest::newRow("truncated") << Fault([](const QString &path) {
        auto bytes = stripedPicture();
        bytes.resize(bytes.size() / 2);
        return writeFile(path, bytes);
    }) << "the file is truncated"
                               << false;
    QTest::newRow("not a JPEG") << Fault([](const QString &path) {
        return writeFile(path, { 'G', 'I', 'F', '8', '9', 'a', 0, 0 });
    }) << "not a JPEG file" << false;
    QTest::newRow("another size") << Fault([](const QString &path) {
        return writeFile(path, stripedPicture(QSize(100, 96)));
    }) << "it is 100 x 96 pixels, not twice the 80 x 48 of the picture"
                                  << false;
    QTest::newRow("a folder") << Fault([](const QString &path) { return QDir().mkdir(path); })
                              << "it is a folder, not a file" << false;
    QTest::newRow("a named pipe") << Fault([](const QString &path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }) << "it is not a regular file but a named pipe (FIFO)"
                                  << false;
    QTest::newRow("a broken link") << Fault([](const QString &path) {
        return QFile::link(path + QStringLiteral(".gone"), path);
    }) << "the file does not exist" << false;
}

void TestSharpPictures::aSharpPictureThatCannotBeUsedLeavesThePictureShown()
{
    QFETCH(Fault, fault);
    QFETCH(QString, problem);
    QFETCH(bool, used);
    QTemporaryDir dir;
    QVERIFY(writePack(dir.path(), fault));
    const WorkingFolder here(dir.path());
    if (sharpShown() && !problem.isEmpty()) {
        // Said once, naming the file, where it is and what is wrong with it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(
                                     QStringLiteral("The sharp picture \"./flags/12@2x.jpg\" (in "
                                                    "%1) is not used, and 12.jpg is shown as it "
                                                    "is: %2.")
                                             .arg(QDir::currentPath(), problem))));
    }
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    TfUSAFlagSeals picker(nullptr, QString());
    picker.iQuiz = QuizFlags;
    bool shown = false;
    const auto check = [&] {
        for (int p = 1; p <= 50; ++p) {
            PictureView *view = picker.aImages[p];
            QCOMPARE(view->picture().fullSize, Picture);
            const bool sharp = sharpShown() && (picker.aFlagSeals[p] != 12 || used);
            QCOMPARE(view->sharpPicture().isNull(), !sharp);
        }
        shown = true;
    };
    connect(&picker, &TfUSAFlagSeals::picturesShown, &picker, [&] {
        check();
        picker.btOK->click();
    });
    QString failure;
    QVERIFY2(picker.ShowModal(failure), qPrintable(failure));
    QVERIFY(shown);
}

void TestSharpPictures::thePictureItselfIsStillTheOneReported()
{
    QTemporaryDir dir;
    QVERIFY(writePack(dir.path(), {}));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("flags/30.jpg"))));
    const WorkingFolder here(dir.path());
    TfUSAFlagSeals picker(nullptr, QString());
    picker.iQuiz = QuizFlags;
    picker.iFlagSeal = 7;
    QString failure;
    QVERIFY(!picker.ShowModal(failure));
    QCOMPARE(failure,
             QStringLiteral("Cannot load the picture \"./flags/30.jpg\" (in %1): the file does "
                            "not exist.")
                     .arg(QDir::currentPath()));
    QCOMPARE(picker.iFlagSeal, 7);
}

void TestSharpPictures::theAnswersToolTipIsSharpToo()
{
    QTemporaryDir dir;
    QVERIFY(writePack(dir.path(), {}));
    const WorkingFolder here(dir.path());
    const AnswerHint hint = PictureAnswerHint(QuizFlags, QString(), 12, 30);
    static const QRegularExpression image(
            QStringLiteral("<img src=\"data:image/png;base64,([^\"]+)\" width=\"(\\d+)\" "
                           "height=\"(\\d+)\">"));
    auto found = image.globalMatch(hint.toolTip);
    int pictures = 0;
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        ++pictures;
        // Laid out at the picture's size, with the sharp picture's pixels where the screen has
        // them.
        QCOMPARE(QSize(match.captured(2).toInt(), match.captured(3).toInt()), Picture);
        const QImage png = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()));
        QCOMPARE(png.size(), sharpShown() ? Picture * 2 : Picture);
        const double share = contrastShare(png, inner(png.rect()));
        QVERIFY2(sharpShown() ? share > 0.9 : share == 0, qPrintable(QString::number(share)));
    }
    QCOMPARE(pictures, 2);

    // Drawn as the tooltip draws its text: at a ratio of 2 the stripes reach the screen one
    // device pixel each, a whole picture's width of them in a row.
    QLabel shown(hint.toolTip);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    const QImage screen = shown.grab().toImage();
    int longest = 0;
    for (int y = 0; y < screen.height(); ++y) {
        int run = 0;
        for (int x = 1; x < screen.width(); ++x) {
            const int here = qGray(screen.pixel(x, y)), before = qGray(screen.pixel(x - 1, y));
            run = (here < 64 && before > 192) || (here > 192 && before < 64) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    if (ratio() == 2)
        QVERIFY2(longest >= Picture.width() * 2 - 8, qPrintable(QString::number(longest)));
    else if (ratio() == 1)
        QVERIFY2(longest < 24, qPrintable(QString::number(longest)));
}

QTEST_MAIN(TestSharpPictures)
#include "tst_sharppictures.moc"
