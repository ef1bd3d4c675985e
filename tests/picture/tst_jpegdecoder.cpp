// SPDX-License-Identifier: MIT
#include "hostilejpeg.h"
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"
#include "picturetesthelpers.h"

#include <QBuffer>
#include <QTest>

using namespace starspan;
namespace tj = starspan::testjpeg;
using tj::Frame;
using tj::Near;
using tj::PatternJpeg;

Q_DECLARE_METATYPE(starspan::testjpeg::Colour)

namespace {

using Bytes = std::vector<unsigned char>;

constexpr QRgb Orange = 0xff8000;
constexpr QRgb Teal = 0x008080;

// Top half orange, bottom half teal: enough to see colours and orientation.
Bytes twoColourJpeg(tj::Options o)
{
    return tj::Encode(o, [&](int, int y) { return y < o.height / 2 ? Orange : Teal; });
}

bool decode(const Bytes &bytes, QSize cover, DecodedPicture &picture, QString &error)
{
    return DecodeJpeg(bytes.data(), bytes.size(), cover, picture, error);
}

QRgb gray(QRgb c)
{
    const int v = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
    return qRgb(v, v, v);
}

// A picture of the given coding whose every block holds the same coefficients.
Bytes coefficientJpeg(int width, int height, bool arithmetic, bool progressive,
                      int (*coefficient)(int, int))
{
    return tj::FromCoefficients({ .width = width,
                                  .height = height,
                                  .arithmetic = arithmetic,
                                  .progressive = progressive,
                                  .coefficient = coefficient });
}

// A baseline (sequential) colour picture of 64 x 64 pixels, stored as one scan per
// component instead of one interleaved scan.
Bytes oneScanPerComponent()
{
    return tj::FromCoefficients({ .width = 64,
                                  .height = 64,
                                  .scans = { { { 0 } }, { { 1 } }, { { 2 } } },
                                  .coefficient = [](int, int k) { return k < 3 ? 5 : 0; } });
}

int lastCoefficientOnly(int, int k)
{
    return k == 63 ? 1 : 0;
}

QString tooCostly(int width, int height, const QString &scans)
{
    return QStringLiteral("the picture is too costly to decode: its %1 x %2 pixels in %3 so far "
                          "exceed the work allowed for one picture")
            .arg(width)
            .arg(height)
            .arg(scans);
}

Bytes pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

Bytes textBytes()
{
    const QByteArray text("Alabama, Alaska, Arizona\n");
    return Bytes(text.begin(), text.end());
}

} // namespace

class TestJpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesEveryKindOfPictureInItsColours_data();
    void decodesEveryKindOfPictureInItsColours();
    void largePicturesAreKeptAtTheSizeTheyAreDrawn_data();
    void largePicturesAreKeptAtTheSizeTheyAreDrawn();
    void badDataFailsWithAClearReason_data();
    void badDataFailsWithAClearReason();
    void failureLeavesThePictureUntouched();
    void costlyButBoundedPicturesStillDecode_data();
    void costlyButBoundedPicturesStillDecode();
    void thinPictureKeepsAVisibleLineAndLittleMemory();
    void everyCodingIsRefusedOnceItsWorkIsSpent_data();
    void everyCodingIsRefusedOnceItsWorkIsSpent();
    void theSafetyNetStopsWhatTheEstimateLetsThrough_data();
    void theSafetyNetStopsWhatTheEstimateLetsThrough();
    void blocksPastTheEdgeCountAsTheyAreDecoded();
};

void TestJpegDecoder::decodesEveryKindOfPictureInItsColours_data()
{
    QTest::addColumn<tj::Colour>("colour");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("restartRows");
    QTest::addColumn<bool>("arithmetic");
    QTest::addColumn<bool>("grayscale");
    QTest::newRow("baseline colour") << tj::Colour::Rgb << false << 0 << false << false;
    QTest::newRow("progressive colour") << tj::Colour::Rgb << true << 0 << false << false;
    QTest::newRow("restart markers") << tj::Colour::Rgb << false << 1 << false << false;
    QTest::newRow("arithmetic coding") << tj::Colour::Rgb << false << 0 << true << false;
    QTest::newRow("grayscale") << tj::Colour::Gray << false << 0 << false << true;
    QTest::newRow("progressive grayscale") << tj::Colour::Gray << true << 0 << false << true;
    QTest::newRow("CMYK without Adobe marker") << tj::Colour::Cmyk << false << 0 << false << false;
    QTest::newRow("CMYK, Adobe inverted") << tj::Colour::AdobeCmyk << false << 0 << false << false;
    QTest::newRow("YCCK") << tj::Colour::Ycck << false << 0 << false << false;
    QTest::newRow("progressive CMYK") << tj::Colour::AdobeCmyk << true << 0 << false << false;
}

void TestJpegDecoder::decodesEveryKindOfPictureInItsColours()
{
    QFETCH(tj::Colour, colour);
    QFETCH(bool, progressive);
    QFETCH(int, restartRows);
    QFETCH(bool, arithmetic);
    QFETCH(bool, grayscale);
    const Bytes bytes = twoColourJpeg({ .width = 40,
                                        .height = 32,
                                        .quality = 95,
                                        .colour = colour,
                                        .progressive = progressive,
                                        .restartRows = restartRows,
                                        .fullChroma = true,
                                        .arithmetic = arithmetic });
    QVERIFY(!bytes.empty());

    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(bytes, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, QSize(40, 32));
    QCOMPARE(picture.image.size(), QSize(40, 32));
    QCOMPARE(picture.image.format(), QImage::Format_RGB32);
    const QRgb top = grayscale ? gray(Orange) : Orange;
    const QRgb bottom = grayscale ? gray(Teal) : Teal;
    for (const QPoint p : { QPoint(2, 2), QPoint(37, 13) }) {
        const QRgb actual = picture.image.pixel(p);
        QVERIFY2(Near(actual, top, 10), qPrintable(QString::number(actual, 16)));
        QCOMPARE(qAlpha(reinterpret_cast<const QRgb *>(picture.image.constScanLine(p.y()))[p.x()]),
                 255);
    }
    for (const QPoint p : { QPoint(2, 18), QPoint(37, 29) }) {
        const QRgb actual = picture.image.pixel(p);
        QVERIFY2(Near(actual, bottom, 10), qPrintable(QString::number(actual, 16)));
    }
}

void TestJpegDecoder::largePicturesAreKeptAtTheSizeTheyAreDrawn_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("small picture stays whole") << QSize(80, 50) << Frame << QSize(80, 50);
    QTest::newRow("exactly the frame") << Frame << Frame << Frame;
    QTest::newRow("large picture") << QSize(700, 470) << Frame << QSize(96, 65);
    QTest::newRow("huge picture") << QSize(2400, 1600) << Frame << QSize(97, 65);
    QTest::newRow("fits the frame's width") << QSize(856, 520) << Frame << QSize(108, 65);
    QTest::newRow("tall") << QSize(300, 900) << Frame << QSize(21, 65);
    // Regression: a wide, short picture was decoded whole, being shorter than the frame.
    QTest::newRow("wide but short") << QSize(1000, 60) << Frame << QSize(108, 6);
    QTest::newRow("other cover") << QSize(700, 470) << QSize(300, 200) << QSize(297, 200);
    QTest::newRow("no cover keeps the whole picture")
            << QSize(700, 470) << QSize() << QSize(700, 470);
}

void TestJpegDecoder::largePicturesAreKeptAtTheSizeTheyAreDrawn()
{
    QFETCH(QSize, size);
    QFETCH(QSize, cover);
    QFETCH(QSize, kept);
    const Bytes bytes = twoColourJpeg({ .width = size.width(), .height = size.height() });

    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(bytes, cover, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, size);
    QCOMPARE(picture.image.size(), kept);
    QCOMPARE(picture.image.format(), QImage::Format_RGB32);
    // Reduced, the picture keeps its content: orange above, teal below.
    QVERIFY(Near(picture.image.pixel(0, 0), Orange, 12));
    QVERIFY(Near(picture.image.pixel(kept.width() - 1, kept.height() - 1), Teal, 12));
}

void TestJpegDecoder::badDataFailsWithAClearReason_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("reason");

    const Bytes good = PatternJpeg(64, 64);
    const Bytes progressive
            = tj::Encode({ .width = 64, .height = 64, .progressive = true },
                         [](int x, int y) { return tj::PatternPixel(x, y, 64, 64, 2); });
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() * 6 / 10));
    Bytes noEnd(good.begin(), good.end() - 2);
    Bytes headerOnly(good.begin(), good.begin() + static_cast<long>(tj::FrameHeaderAt(good) + 25));

    QTest::newRow("empty") << Bytes() << "the file is empty";
    QTest::newRow("text") << textBytes() << "not a JPEG file";
    QTest::newRow("PNG") << pngBytes() << "not a JPEG file";
    // Regression: a file cut short used to decode "successfully", its lower part grey.
    QTest::newRow("cut in the middle of the data") << truncated << "the file is truncated";
    QTest::newRow("cut in the header") << headerOnly << "the file is truncated";
    QTest::newRow("progressive cut short") << Bytes(
            progressive.begin(), progressive.begin() + static_cast<long>(progressive.size() / 2))
                                           << "the file is truncated";
    QTest::newRow("missing end marker") << noEnd << "the file is truncated";
    QTest::newRow("header claims 65000 x 65000")
            << tj::WithDimensions(good, 65000, 65000)
            << "the picture is too large (65000 x 65000 pixels)";
    QTest::newRow("header claims 65000 x 1600") << tj::WithDimensions(good, 65000, 1600)
                                                << "the picture is too large (65000 x 1600 pixels)";
    QTest::newRow("progressive header claims 9000 x 9000")
            << tj::WithDimensions(progressive, 9000, 9000)
            << "the picture is too large to decode in the memory allowed (9000 x 9000 pixels)";
    // A baseline picture stored as one scan per component is held whole, as a progressive
    // one is: refused for its memory from the header (libjpeg's own limit stops it later).
    QTest::newRow("baseline, one scan per component, header claims 8000 x 8000")
            << tj::WithDimensions(oneScanPerComponent(), 8000, 8000)
            << "the picture is too large to decode in the memory allowed (8000 x 8000 pixels)";
    QTest::newRow("zero height") << tj::WithDimensions(good, 64, 0)
                                 << "the picture is damaged (Empty JPEG image (DNL not supported))";
    // Regression: thousands of valid scans kept the decoder busy for a long time.
    QTest::newRow("2090 progressive scans")
            << tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                          [](int x, int y) { return tj::PatternPixel(x, y, 8, 8, 3); })
            << "the picture is too costly to decode: it has more than 40 scans";
    // Regression: few scans over many pixels froze the picker for seconds a picture.
    QTest::newRow("28 scans over 5000 x 5000 pixels")
            << tj::FlatProgressive(5000, 5000, tj::MaxFlatScans)
            << "the picture is too costly to decode: its 5000 x 5000 pixels in 19 scans so far "
               "exceed the work allowed for one picture";
    QTest::newRow("arithmetic-coded noise")
            << tj::Encode({ .width = 1024,
                            .height = 1024,
                            .quality = 100,
                            .fullChroma = true,
                            .arithmetic = true },
                          [](int x, int y) { return (x * 2654435761u) ^ (y * 40503u) ^ (x * y); })
            << "the picture is too costly to decode: its 1024 x 1024 pixels in 1 scan so far "
               "exceed the work allowed for one picture";
    // Valid, but not of a kind this decoder reads: not "damaged".
    QTest::newRow("12-bit samples") << tj::WithPrecision(good, 12)
                                    << "it is a JPEG of a kind this program cannot show "
                                       "(12-bit samples)";
    QTest::newRow("lossless") << tj::WithFrameMarker(good, 0xc3)
                              << "it is a JPEG of a kind this program cannot show "
                                 "(lossless coding)";
    QTest::newRow("hierarchical") << tj::WithFrameMarker(good, 0xc5)
                                  << "it is a JPEG of a kind this program cannot show "
                                     "(hierarchical coding)";
}

void TestJpegDecoder::badDataFailsWithAClearReason()
{
    QFETCH(Bytes, bytes);
    QFETCH(QString, reason);
    DecodedPicture picture;
    QString error;
    QVERIFY(!decode(bytes, Frame, picture, error));
    QCOMPARE(error, reason);
}

void TestJpegDecoder::failureLeavesThePictureUntouched()
{
    DecodedPicture picture;
    QString error;
    QVERIFY(decode(PatternJpeg(20, 10), Frame, picture, error));
    const qint64 key = picture.image.cacheKey();
    const Bytes good = PatternJpeg(64, 64);
    const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    QVERIFY(!decode(truncated, Frame, picture, error));
    QCOMPARE(picture.image.cacheKey(), key);
    QCOMPARE(picture.fullSize, QSize(20, 10));
}

void TestJpegDecoder::costlyButBoundedPicturesStillDecode_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("every scan kind over 4000 x 4000 pixels")
            << tj::FlatProgressive(4000, 4000, tj::MaxFlatScans) << QSize(65, 65);
    // The costliest blocks an arithmetic decoder can be given, as many as the budget allows.
    QTest::newRow("arithmetic, costliest blocks over 700 x 700")
            << coefficientJpeg(700, 700, true, false, tj::CostliestCoefficient) << QSize(65, 65);
    QTest::newRow("progressive arithmetic, costliest blocks over 700 x 700")
            << coefficientJpeg(700, 700, true, true, tj::CostliestCoefficient) << QSize(65, 65);
    QTest::newRow("arithmetic, one coefficient a block over 2000 x 2000")
            << coefficientJpeg(2000, 2000, true, false, lastCoefficientOnly) << QSize(65, 65);
    QTest::newRow("progressive 2000 x 1500")
            << tj::Encode({ .width = 2000, .height = 1500, .progressive = true },
                          [](int x, int y) { return tj::PatternPixel(x, y, 2000, 1500, 4); })
            << QSize(86, 65);
}

// The budget refuses what is too costly, not what is merely large.
void TestJpegDecoder::costlyButBoundedPicturesStillDecode()
{
    QFETCH(Bytes, bytes);
    QFETCH(QSize, kept);
    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(bytes, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.image.size(), kept);
}

// Regression: a 65500 x 64 picture was held whole (16 MB) and drawn 0 pixels high.
void TestJpegDecoder::thinPictureKeepsAVisibleLineAndLittleMemory()
{
    const Bytes bytes = tj::Encode({ .width = 65500, .height = 64, .quality = 75 },
                                   [](int x, int) { return x < 65500 / 2 ? Orange : Teal; });
    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(bytes, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, QSize(65500, 64));
    QCOMPARE(picture.image.size(), QSize(108, 1));
    QVERIFY(picture.image.sizeInBytes() <= 108 * 65 * 4);
    QVERIFY(Near(picture.image.pixel(0, 0), Orange, 16));
    QVERIFY(Near(picture.image.pixel(107, 0), Teal, 16));
}

void TestJpegDecoder::everyCodingIsRefusedOnceItsWorkIsSpent_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<bool>("byTheEstimate"); // refused before any data is decoded
    QTest::addColumn<QString>("reason");
    // Regression: an arithmetic-coded 10000 x 10000 picture of 229 bytes, its
    // every block holding one coefficient, took seconds. The header alone
    // tells its cost: its data is never read.
    const Bytes small = coefficientJpeg(64, 64, true, false, lastCoefficientOnly);
    QTest::newRow("arithmetic, 10000 x 10000 blocks of one coefficient")
            << tj::WithDimensions(small, 10000, 10000) << true << tooCostly(10000, 10000, "1 scan");
    const Bytes smallProgressive = coefficientJpeg(64, 64, true, true, lastCoefficientOnly);
    QTest::newRow("progressive arithmetic, 4000 x 4000 blocks")
            << tj::WithDimensions(smallProgressive, 4000, 4000) << true
            << tooCostly(4000, 4000, "1 scan");
    const Bytes smallCmyk = tj::FromCoefficients(
            { .width = 64, .height = 64, .components = 4, .coefficient = lastCoefficientOnly });
    QTest::newRow("baseline Huffman, 10000 x 10000 CMYK blocks")
            << tj::WithDimensions(smallCmyk, 10000, 10000) << true
            << tooCostly(10000, 10000, "1 scan");
    // Held whole until its last scan, it costs as much per block as a progressive picture:
    // 907,500 blocks, cheap interleaved, are too costly stored one scan per component.
    QTest::newRow("baseline Huffman, one scan per component, 4400 x 4400")
            << tj::WithDimensions(oneScanPerComponent(), 4400, 4400) << true
            << tooCostly(4400, 4400, "1 scan");
    QTest::newRow("progressive Huffman, 7000 x 7000 blocks")
            << tj::WithDimensions(tj::FlatProgressive(64, 64, 2), 7000, 7000) << true
            << tooCostly(7000, 7000, "1 scan");
    // Few bytes, but every coefficient of every block costs the most decisions.
    QTest::newRow("arithmetic, costliest blocks over 1200 x 1200")
            << coefficientJpeg(1200, 1200, true, false, tj::CostliestCoefficient) << false
            << tooCostly(1200, 1200, "1 scan");
    QTest::newRow("progressive arithmetic, costliest blocks over 1200 x 1200")
            << coefficientJpeg(1200, 1200, true, true, tj::CostliestCoefficient) << false
            << tooCostly(1200, 1200, "4 scans");
    // Refinement scans over the whole band of empty blocks, nearly free in bytes.
    std::vector<tj::Scan> refinements = { { { 0 }, 0, 0, 0, 10 }, { { 0 }, 1, 63, 0, 10 } };
    for (int al = 9; al >= 0; --al) {
        refinements.push_back({ { 0 }, 1, 63, al + 1, al });
        refinements.push_back({ { 0 }, 0, 0, al + 1, al });
    }
    QTest::newRow("progressive arithmetic, 22 refinement scans over 2400 x 2400")
            << tj::FromCoefficients({ .width = 2400,
                                      .height = 2400,
                                      .components = 1,
                                      .arithmetic = true,
                                      .scans = refinements,
                                      .coefficient = [](int, int) { return 0; } })
            << false << tooCostly(2400, 2400, "11 scans");
    // The most Huffman-coded data per block: every coefficient at its largest.
    QTest::newRow("baseline Huffman, largest coefficients over 1500 x 1500 CMYK")
            << tj::FromCoefficients({ .width = 1500,
                                      .height = 1500,
                                      .components = 4,
                                      .coefficient = [](int, int k) { return k == 0 ? 0 : 1023; } })
            << false << tooCostly(1500, 1500, "1 scan");
    QTest::newRow("progressive Huffman, 28 scans over 5000 x 5000")
            << tj::FlatProgressive(5000, 5000, tj::MaxFlatScans) << false
            << tooCostly(5000, 5000, "19 scans");
}

// Whatever the coding, a picture that would cost more than the budget is
// refused, by the estimate from its header or by the count of work while it
// is decoded, and always at the same point.
void TestJpegDecoder::everyCodingIsRefusedOnceItsWorkIsSpent()
{
    QFETCH(Bytes, bytes);
    QFETCH(bool, byTheEstimate);
    QFETCH(QString, reason);
    QVERIFY(!bytes.empty());
    const long long estimate = jpeg::estimatedWork(bytes.data(), bytes.size(), Frame);
    QVERIFY(estimate > 0);
    QCOMPARE(estimate > jpeg::DefaultWorkBudget, byTheEstimate);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DecodedPicture picture;
        QString error;
        QVERIFY(!decode(bytes, Frame, picture, error));
        QCOMPARE(error, reason);
        QVERIFY(picture.image.isNull());
    }
}

void TestJpegDecoder::theSafetyNetStopsWhatTheEstimateLetsThrough_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("reason");
    auto pattern = [](bool arithmetic, bool progressive) {
        return tj::Encode({ .width = 640,
                            .height = 480,
                            .quality = 95,
                            .progressive = progressive,
                            .arithmetic = arithmetic },
                          [](int x, int y) { return tj::PatternPixel(x, y, 640, 480, 6); });
    };
    QTest::newRow("baseline Huffman") << pattern(false, false) << tooCostly(640, 480, "1 scan");
    QTest::newRow("progressive Huffman") << pattern(false, true) << tooCostly(640, 480, "1 scan");
    QTest::newRow("baseline arithmetic") << pattern(true, false) << tooCostly(640, 480, "1 scan");
    QTest::newRow("progressive arithmetic") << pattern(true, true) << tooCostly(640, 480, "1 scan");
}

// With a budget of exactly its estimate, a picture passes the estimate and is stopped by
// the count of work during decoding, at the same point every time; one unit less and the
// estimate refuses it, before any data is decoded. The message is the same: which guard
// fired shows in whether the header, read under that budget, was let through.
void TestJpegDecoder::theSafetyNetStopsWhatTheEstimateLetsThrough()
{
    QFETCH(Bytes, bytes);
    QFETCH(QString, reason);
    QVERIFY(!bytes.empty());
    const long long estimate = jpeg::estimatedWork(bytes.data(), bytes.size(), Frame);
    QVERIFY(estimate > 0);
    DecodedPicture picture;
    QString error;
    QVERIFY2(jpeg::decodeWithin(bytes.data(), bytes.size(), Frame, -1, picture, error),
             qPrintable(error));
    QCOMPARE(picture.image.size(), QSize(65 * 640 / 480, 65));
    for (const long long budget : { estimate, estimate - 1, estimate }) {
        const bool byTheEstimate = budget < estimate;
        jpeg::Decoder d {};
        const bool headerPassed = jpeg::readHeader(d, bytes.data(), bytes.size(), Frame, budget);
        const jpeg::Failure failure = d.err.failure;
        jpeg_destroy_decompress(&d.cinfo);
        QCOMPARE(headerPassed, !byTheEstimate);
        QCOMPARE(int(failure), int(byTheEstimate ? jpeg::Failure::TooCostly : jpeg::Failure::None));

        DecodedPicture stopped;
        QVERIFY(!jpeg::decodeWithin(bytes.data(), bytes.size(), Frame, budget, stopped, error));
        QCOMPARE(error, reason);
        QVERIFY(stopped.image.isNull());
    }
}

// A scan of several components decodes whole MCUs, even past the right edge:
// with the first component sampled 2 x 2, a picture 8 pixels wide decodes as
// many blocks as one 16 pixels wide, and costs about as much.
void TestJpegDecoder::blocksPastTheEdgeCountAsTheyAreDecoded()
{
    auto thin = [](int width, int sampling) { // 4096 pixels high
        return tj::FromCoefficients({ .width = width,
                                      .height = 4096,
                                      .lumaSampling = sampling,
                                      .arithmetic = true,
                                      .coefficient = tj::CostliestCoefficient });
    };
    const Bytes narrow = thin(8, 2), wide = thin(16, 2);
    const long long narrowWork = jpeg::estimatedWork(narrow.data(), narrow.size(), Frame);
    const long long wideWork = jpeg::estimatedWork(wide.data(), wide.size(), Frame);
    QVERIFY(narrowWork > 0);
    // Only the inverse DCT of the blocks shown differs, a few percent.
    QVERIFY2(narrowWork * 100 >= wideWork * 95,
             qPrintable(QStringLiteral("%1 against %2").arg(narrowWork).arg(wideWork)));
    QVERIFY(narrowWork <= wideWork);
    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(narrow, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, QSize(8, 4096));
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
