// SPDX-License-Identifier: MIT
// Reading, scaling and drawing single pictures; checking a folder of SVGs.
#include "drawing.h"
#include "jpegfile.h"
#include "maskpainting.h"
#include "packfixtures.h"
#include "packfolder.h"
#include "states.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace starspan;
using namespace starspan::pictures;
using namespace packtest;

class TestPicturePack : public QObject
{
    Q_OBJECT

private slots:
    void fileNamesMatchStatesIgnoringCaseBlanksHyphensAndUnderscores_data();
    void fileNamesMatchStatesIgnoringCaseBlanksHyphensAndUnderscores();
    void aCompletePackNumbersEachPictureByStateIndex_data();
    void aCompletePackNumbersEachPictureByStateIndex();
    void picturesAreScaledToFitTheBoxKeepingProportions_data();
    void picturesAreScaledToFitTheBoxKeepingProportions();
    void svgIsDrawnAtThePackSizeNotEnlargedFromItsNominalSize();
    void theTwiceSizePictureIsDrawnFromTheSourceNotEnlarged_data();
    void theTwiceSizePictureIsDrawnFromTheSourceNotEnlarged();
    void anOffsetViewBoxIsDrawnAndMaskedWhereItsUserUnitsSay_data();
    void anOffsetViewBoxIsDrawnAndMaskedWhereItsUserUnitsSay();
    void transparencyIsCompositedOnWhite_data();
    void transparencyIsCompositedOnWhite();
    void checkSvgAcceptsOnlyFiftyRenderingSvgs_data();
    void checkSvgAcceptsOnlyFiftyRenderingSvgs();
};

void TestPicturePack::fileNamesMatchStatesIgnoringCaseBlanksHyphensAndUnderscores_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("state"); // empty: names no state

    QTest::newRow("hyphens") << "new-hampshire.png"
                             << "New Hampshire";
    QTest::newRow("underscores") << "New_Hampshire.svg"
                                 << "New Hampshire";
    QTest::newRow("capitals and blank") << "NEW HAMPSHIRE.jpg"
                                        << "New Hampshire";
    QTest::newRow("run together") << "newhampshire.PNG"
                                  << "New Hampshire";
    QTest::newRow("no extension") << "rhode island"
                                  << "Rhode Island";
    QTest::newRow("odd extension") << "Alabama.tiff"
                                   << "Alabama";
    QTest::newRow("first") << "alabama.png"
                           << "Alabama";
    QTest::newRow("last") << "wyoming.svg"
                          << "Wyoming";
    QTest::newRow("suffix of another state") << "virginia.png"
                                             << "Virginia";
    QTest::newRow("the longer state") << "west-virginia.png"
                                      << "West Virginia";
    QTest::newRow("Kansas is not Arkansas") << "kansas.svg"
                                            << "Kansas";
    QTest::newRow("Arkansas") << "ARKANSAS.svg"
                              << "Arkansas";
    QTest::newRow("only the last extension goes") << "alabama.png.bak"
                                                  << "";
    QTest::newRow("district") << "district_of_columbia.svg"
                              << "";
    QTest::newRow("country") << "us.svg"
                             << "";
    QTest::newRow("state inside a longer name") << "Naval_Ensign_of_Maine.svg"
                                                << "";
    QTest::newRow("abbreviation") << "NH.png"
                                  << "";
    QTest::newRow("extension only") << ".png"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPicturePack::fileNamesMatchStatesIgnoringCaseBlanksHyphensAndUnderscores()
{
    QFETCH(QString, fileName);
    QFETCH(QString, state);
    const int n = stateIndexForFileName(fileName);
    QCOMPARE(n == 0 ? QString() : stateName(n), state);
}

void TestPicturePack::aCompletePackNumbersEachPictureByStateIndex_data()
{
    QTest::addColumn<PackKind>("kind");
    QTest::addColumn<QSize>("box");
    QTest::newRow("flags") << PackKind::Flags << QSize(86, 52);
    QTest::newRow("seals") << PackKind::Seals << QSize(52, 52);
}

void TestPicturePack::aCompletePackNumbersEachPictureByStateIndex()
{
    QFETCH(PackKind, kind);
    QFETCH(QSize, box);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("run/pack"));
    QVERIFY(writeSourceFolder(source));

    const PackResult result = makePack(kind, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QCOMPARE(result.ignored, QStringList({ "district_of_columbia.svg", "notes.txt" }));
    QVERIFY(verifyPack(target, box));
    QCOMPARE(entriesOf(root.filePath(QStringLiteral("run"))), QStringList { "pack" });
}

void TestPicturePack::picturesAreScaledToFitTheBoxKeepingProportions_data()
{
    QTest::addColumn<PackKind>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("3:2 flag") << PackKind::Flags << "a.png" << QSize(600, 400) << QSize(78, 52);
    QTest::newRow("wide flag") << PackKind::Flags << "a.png" << QSize(1000, 100) << QSize(86, 9);
    QTest::newRow("tall flag") << PackKind::Flags << "a.jpg" << QSize(400, 600) << QSize(35, 52);
    QTest::newRow("square flag") << PackKind::Flags << "a.png" << QSize(370, 370) << QSize(52, 52);
    QTest::newRow("tiny flag grows") << PackKind::Flags << "a.png" << QSize(8, 5) << QSize(83, 52);
    QTest::newRow("square seal") << PackKind::Seals << "a.jpg" << QSize(370, 370) << QSize(52, 52);
    QTest::newRow("wide seal") << PackKind::Seals << "a.png" << QSize(300, 100) << QSize(52, 17);
    QTest::newRow("large svg flag")
            << PackKind::Flags << "a.svg" << QSize(1200, 800) << QSize(78, 52);
    QTest::newRow("small svg flag renders at full size")
            << PackKind::Flags << "a.svg" << QSize(30, 18) << QSize(86, 52);
    QTest::newRow("svg seal") << PackKind::Seals << "a.svg" << QSize(100, 300) << QSize(17, 52);
}

void TestPicturePack::picturesAreScaledToFitTheBoxKeepingProportions()
{
    QFETCH(PackKind, kind);
    QFETCH(QString, fileName);
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, expected);
    QTemporaryDir root;
    const QString path = root.filePath(fileName);
    QVERIFY(writePicture(path, sourceSize, QColor(0, 85, 170)));

    QString error;
    const QImage picture = drawPicture(path, packBox(kind), SourceLimits(), &error).image;
    QVERIFY2(!picture.isNull(), qPrintable(error));
    QCOMPARE(picture.size(), expected);
    // Edge to edge: no border of another colour around a plain picture.
    for (const QPoint p : { QPoint(0, 0), QPoint(expected.width() - 1, expected.height() - 1) })
        QVERIFY2(near(picture.pixelColor(p), QColor(0, 85, 170)),
                 qPrintable(describe(picture.pixelColor(p))));
}

void TestPicturePack::svgIsDrawnAtThePackSizeNotEnlargedFromItsNominalSize()
{
    // Nominally 6 x 4 pixels; drawn at that size and enlarged, the edge between the two
    // halves would smear across many pixels.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("flag.svg"));
    QVERIFY(writeFile(path,
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\" "
                      "viewBox=\"0 0 86 52\"><rect width=\"43\" height=\"52\" fill=\"#f00\"/>"
                      "<rect x=\"43\" width=\"43\" height=\"52\" fill=\"#00f\"/></svg>"));
    QString error;
    const QImage picture
            = drawPicture(path, packBox(PackKind::Flags), SourceLimits(), &error).image;
    QVERIFY2(!picture.isNull(), qPrintable(error));
    QCOMPARE(picture.size(), QSize(86, 52));
    QCOMPARE(picture.pixelColor(42, 26), QColor(Qt::red));
    QCOMPARE(picture.pixelColor(43, 26), QColor(Qt::blue));
}

void TestPicturePack::theTwiceSizePictureIsDrawnFromTheSourceNotEnlarged_data()
{
    QTest::addColumn<PackKind>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("expected"); // the 1x picture's size; the 2x one is twice that
    QTest::newRow("svg flag") << PackKind::Flags << "flag.svg" << QSize(86, 52);
    QTest::newRow("svg seal") << PackKind::Seals << "seal.svg" << QSize(52, 52);
    QTest::newRow("png flag") << PackKind::Flags << "flag.png" << QSize(86, 52);
    QTest::newRow("png seal") << PackKind::Seals << "seal.png" << QSize(52, 52);
}

void TestPicturePack::theTwiceSizePictureIsDrawnFromTheSourceNotEnlarged()
{
    // Black and white stripes, each as wide as a pixel of the 2x picture: there they stand
    // apart, one column black, the next white, while at 1x each pixel holds two of them and
    // is grey. The 1x picture enlarged could show only grey.
    QFETCH(PackKind, kind);
    QFETCH(QString, fileName);
    QFETCH(QSize, expected);
    QTemporaryDir root;
    const QString path = root.filePath(fileName);
    if (fileName.endsWith(u".svg")) {
        // Half a user unit wide, a unit apart, on a view box of the 1x size.
        QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
                + QByteArray::number(expected.width()) + ' ' + QByteArray::number(expected.height())
                + "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
        for (int x = 0; x < expected.width(); ++x)
            svg += "<rect x=\"" + QByteArray::number(x) + "\" width=\"0.5\" height=\""
                    + QByteArray::number(expected.height()) + "\"/>";
        QVERIFY(writeFile(path, svg + "</svg>"));
    } else {
        // Eight source pixels to a 1x pixel, four to a 2x one.
        QImage stripes(8 * expected, QImage::Format_RGB32);
        for (int y = 0; y < stripes.height(); ++y) {
            for (int x = 0; x < stripes.width(); ++x)
                stripes.setPixel(x, y, x / 4 % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        QVERIFY(stripes.save(path, "PNG"));
    }

    QString error;
    const DrawnPicture picture = drawPicture(path, packBox(kind), SourceLimits(), &error);
    QVERIFY2(!picture.image.isNull(), qPrintable(error));
    QCOMPARE(picture.image.size(), expected);
    QCOMPARE(picture.image2x.size(), 2 * expected);
    for (const int y : { 0, expected.height() / 2, expected.height() - 1 }) {
        for (int x = 0; x < expected.width(); ++x) {
            const QColor grey = picture.image.pixelColor(x, y);
            QVERIFY2(near(grey, QColor(128, 128, 128)),
                     qPrintable(QStringLiteral("1x %1, %2: %3").arg(x).arg(y).arg(describe(grey))));
        }
        for (int x = 0; x < 2 * expected.width(); ++x) {
            const QColor got = picture.image2x.pixelColor(x, 2 * y + 1);
            const QColor want = x % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white);
            QVERIFY2(near(got, want, 8),
                     qPrintable(QStringLiteral("2x %1, %2: %3, expected %4")
                                        .arg(x)
                                        .arg(2 * y + 1)
                                        .arg(describe(got), describe(want))));
        }
    }
}

void TestPicturePack::anOffsetViewBoxIsDrawnAndMaskedWhereItsUserUnitsSay_data()
{
    QTest::addColumn<QPointF>("origin"); // of the 80 x 40 view box
    QTest::newRow("left of and below 0 0") << QPointF(-40, 10);
    QTest::newRow("right of and above 0 0") << QPointF(25, -30);
}

void TestPicturePack::anOffsetViewBoxIsDrawnAndMaskedWhereItsUserUnitsSay()
{
    // A flag whose view box does not start at 0 0: its left half red, its right half blue,
    // and a yellow "name" on the blue, which a name mask (in the SVG's user units) covers.
    // Drawn 86 x 43 (1.075 pixels a unit), the halves meet at pixel 43, the name covers
    // pixels 53..75 x 26..37.
    QFETCH(QPointF, origin);
    const auto at = [&](double x, double y) { return QPointF(origin.x() + x, origin.y() + y); };
    const auto n = [](double v) { return QByteArray::number(v); };
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("flag.svg"));
    QVERIFY(writeFile(path,
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(origin.x()) + ' '
                              + n(origin.y()) + " 80 40\"><rect x=\"" + n(at(0, 0).x()) + "\" y=\""
                              + n(at(0, 0).y()) + "\" width=\"40\" height=\"40\" fill=\"#f00\"/>"
                              + "<rect x=\"" + n(at(40, 0).x()) + "\" y=\"" + n(at(40, 0).y())
                              + "\" width=\"40\" height=\"40\" fill=\"#00f\"/><rect x=\""
                              + n(at(50, 25).x()) + "\" y=\"" + n(at(50, 25).y())
                              + "\" width=\"20\" height=\"10\" fill=\"#ff0\"/></svg>"));
    QString error;
    DrawnPicture picture = drawPicture(path, packBox(PackKind::Flags), SourceLimits(), &error);
    QVERIFY2(!picture.image.isNull(), qPrintable(error));
    QCOMPARE(picture.image.size(), QSize(86, 43));
    QCOMPARE(picture.image.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(picture.image.pixelColor(64, 8), QColor(Qt::blue));
    QCOMPARE(picture.image.pixelColor(64, 32), QColor(Qt::yellow));
    // The user units land where they were drawn.
    const QPointF centre = picture.toImage.map(at(60, 30));
    QVERIFY2(std::abs(centre.x() - 64.5) < 0.01 && std::abs(centre.y() - 32.25) < 0.01,
             qPrintable(QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y())));

    // The name's mask, in user units, is on the name: painted over, it leaves the two halves.
    const QRectF name(at(50, 25), QSizeF(20, 10));
    QCOMPARE(maskProblem(picture, name), QString());
    QCOMPARE(maskPixels(picture, name), QRect(QPoint(53, 26), QPoint(75, 37)));
    // At twice the size the name is drawn, and masked, at twice the pixels: 107..150 x
    // 53..75, edge pixels it covers in part included.
    QCOMPARE(picture.image2x.size(), QSize(172, 86));
    QCOMPARE(picture.image2x.pixelColor(128, 64), QColor(Qt::yellow));
    QCOMPARE(maskPixels(twiceTheSize(picture), name), QRect(QPoint(107, 53), QPoint(150, 75)));
    paintOverNames(&picture, { name });
    for (const int scale : { 1, 2 }) {
        QImage halves(scale * 86, scale * 43, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        QPainter(&halves).fillRect(0, 0, scale * 43, scale * 43, Qt::red);
        const QImage &drawn = scale == 1 ? picture.image : picture.image2x;
        QCOMPARE(drawn.convertToFormat(QImage::Format_RGB32), halves);
    }
}

void TestPicturePack::transparencyIsCompositedOnWhite_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("svg"); // empty: a PNG

    QTest::newRow("png") << "seal.png" << QByteArray();
    QTest::newRow("svg") << "seal.svg"
                         << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                                       "height=\"40\"><rect x=\"20\" width=\"20\" height=\"40\" "
                                       "fill=\"#000\" fill-opacity=\"0.5\"/></svg>");
}

void TestPicturePack::transparencyIsCompositedOnWhite()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, svg);
    QTemporaryDir root;
    const QString source = root.filePath(fileName);
    if (svg.isEmpty()) {
        // Left half fully transparent (with black colour values), right half half-transparent
        // black.
        QImage image(40, 40, QImage::Format_ARGB32);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x)
                image.setPixel(x, y, x < 20 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 0, 128));
        }
        QVERIFY(image.save(source, "PNG"));
    } else {
        QVERIFY(writeFile(source, svg));
    }

    QString error;
    const DrawnPicture drawn
            = drawPicture(source, packBox(PackKind::Seals), SourceLimits(), &error);
    const QImage &picture = drawn.image;
    QVERIFY2(!picture.isNull(), qPrintable(error));
    const QString written = root.filePath(QStringLiteral("1.jpg"));
    QVERIFY2(writeJpeg(picture, written, JpegQuality, &error), qPrintable(error));
    const QImage decoded(written);
    QCOMPARE(decoded.size(), QSize(52, 52));
    const QColor clear = decoded.pixelColor(8, 26);
    const QColor half = decoded.pixelColor(44, 26);
    QVERIFY2(near(clear, Qt::white, 6), qPrintable(describe(clear)));
    QVERIFY2(near(half, QColor(127, 127, 127), 10), qPrintable(describe(half)));
    // The picture at twice the size stands on white too.
    const QColor clear2x = drawn.image2x.pixelColor(16, 52);
    const QColor half2x = drawn.image2x.pixelColor(88, 52);
    QVERIFY2(near(clear2x, Qt::white, 6), qPrintable(describe(clear2x)));
    QVERIFY2(near(half2x, QColor(127, 127, 127), 10), qPrintable(describe(half2x)));
}

void TestPicturePack::checkSvgAcceptsOnlyFiftyRenderingSvgs_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("named"); // empty: the folder passes

    QTest::newRow("fifty good svgs") << ""
                                     << "";
    QTest::newRow("a png among them") << "png"
                                      << "utah.png";
    QTest::newRow("an svg that draws nothing") << "blank"
                                               << "utah.svg";
    QTest::newRow("a broken svg") << "broken"
                                  << "utah.svg";
    QTest::newRow("a missing state") << "missing"
                                     << "Utah";
}

void TestPicturePack::checkSvgAcceptsOnlyFiftyRenderingSvgs()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    QTemporaryDir root;
    const QString folder = root.path();
    for (int n = 1; n <= StateCount; ++n) {
        QVERIFY(writeFile(
                QDir(folder).filePath(stateName(n).toLower().replace(u' ', u'_') + ".svg"),
                svgOf(sourceSize(n), stateColour(n))));
    }
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("district_of_columbia.svg")), "<svg"));
    const QString utah = QDir(folder).filePath(QStringLiteral("utah.svg"));
    if (fault == u"png") {
        QVERIFY(QFile::remove(utah));
        QVERIFY(writePicture(QDir(folder).filePath(QStringLiteral("utah.png")), { 30, 20 },
                             Qt::blue));
    } else if (fault == u"blank") {
        QVERIFY(writeFile(utah,
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"/>"));
    } else if (fault == u"broken") {
        QVERIFY(writeFile(utah,
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"><rect"));
    } else if (fault == u"missing") {
        QVERIFY(QFile::remove(utah));
    }
    const auto before = snapshot(folder);

    const QStringList problems = checkSvgFolder(folder);
    if (named.isEmpty()) {
        QCOMPARE(problems, QStringList());
    } else {
        QVERIFY2(problems.size() == 1, qPrintable(problems.join(u'\n')));
        QVERIFY2(problems.front().contains(named), qPrintable(problems.front()));
    }
    QCOMPARE(snapshot(folder), before);
}

QTEST_MAIN(TestPicturePack)
#include "tst_picturepack.moc"
