// SPDX-License-Identifier: MIT
#include "jpegdecoder.h"
#include "jpegwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace starspan;
namespace tj = starspan::testjpeg;

// Checks the JPEG decoder from two sides: DecodeJpeg on bytes in memory and LoadJpegFile on files
// in a temporary folder. The helpers encode pictures with known pixels, then cut them short or
// patch their header, and the tests compare the decoded size, the colours or the exact error text
// with what a table row expects. The cover size handed to the decoder is the area a reduced
// picture must still fill. The tests share constants and helpers but no state, so their order does
// not matter. The declaration here lets a table column carry a tj::Colour.
Q_DECLARE_METATYPE(starspan::testjpeg::Colour)

namespace {

using Bytes = std::vector<unsigned char>;

// The cover size of most tests. Several rows below are chosen to land just above or just below 108
// or 65, so changing it means working out their expected sizes again.
constexpr QSize Frame(108, 65);
constexpr QRgb Orange = 0xff8000;
constexpr QRgb Teal = 0x008080;

// Top half orange, bottom half teal: enough to see colours and orientation.
Bytes twoColourJpeg(tj::Options o)
{
    // For a height of 32 the seam lies between rows 15 and 16, which is also the edge of an 8 x 8
    // JPEG block, so neither colour disturbs the other's blocks.
    return tj::Encode(o, [&](int, int y) { return y < o.height / 2 ? Orange : Teal; });
}

Bytes patternJpeg(int width, int height)
{
    return tj::Encode({ .width = width, .height = height },
                      [&](int x, int y) { return tj::PatternPixel(x, y, width, height, 1); });
}

bool decode(const Bytes &bytes, QSize cover, DecodedPicture &picture, QString &error)
{
    return DecodeJpeg(bytes.data(), bytes.size(), cover, picture, error);
}

// JPEG is lossy, so colours are compared channel by channel with a tolerance. Alpha is left out,
// which is why Orange and Teal can be written without alpha bits.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
            && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
            && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QRgb gray(QRgb c)
{
    // The weights add up to 1000, so white stays 255. Orange gives (76245 + 75136 + 0) / 1000 =
    // 151 and Teal (0 + 75136 + 14592) / 1000 = 89.
    const int v = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
    return qRgb(v, v, v);
}

// Offset of the height field of the first SOF marker, or 0.
std::size_t sofDimensionsAt(const Bytes &bytes)
{
    // Starts behind the two-byte start marker. The bound keeps the four size bytes, i + 5 to i +
    // 8, inside the data.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        // 0xc0 starts a baseline frame and 0xc2 a Huffman-coded progressive one; arithmetic-coded
        // frames use other markers and are not found here.
        if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
            // Skips the marker (2 bytes), the segment length (2) and the sample precision (1); the
            // height follows, then the width.
            return i + 5;
        }
    }
    return 0;
}

// Forges the size in the header and leaves the compressed data as it was. The vector is taken by
// value, so the caller's good picture can serve for further rows.
Bytes withDimensions(Bytes bytes, int width, int height)
{
    const std::size_t at = sofDimensionsAt(bytes);
    Q_ASSERT(at != 0);
    // JPEG stores numbers with the high byte first: 65000 becomes 0xfd, 0xe8. Two bytes hold at
    // most 65535.
    bytes[at] = static_cast<unsigned char>(height >> 8);
    bytes[at + 1] = static_cast<unsigned char>(height);
    bytes[at + 2] = static_cast<unsigned char>(width >> 8);
    bytes[at + 3] = static_cast<unsigned char>(width);
    return bytes;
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
    void largePicturesAreDecodedReducedButStillCoverTheFrame_data();
    void largePicturesAreDecodedReducedButStillCoverTheFrame();
    void badDataFailsWithAClearReason_data();
    void badDataFailsWithAClearReason();
    void failureLeavesThePictureUntouched();
    void loadsAPictureFile();
    void badFilesFailWithAClearReasonWithoutThePath_data();
    void badFilesFailWithAClearReasonWithoutThePath();
    void unreadableFileSaysWhy();
};

// The first four columns choose how the picture is encoded; the last one says that the colours
// must be expected as gray. The CMYK and YCCK rows expect the same orange and teal as the RGB
// ones, so a missed inversion or conversion shows up as a wrong colour.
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
    // High quality and full-resolution chroma keep the colours within the tolerance of 10. The
    // picture is smaller than Frame in both directions, so it must come out unreduced.
    const Bytes bytes = twoColourJpeg({ .width = 40,
                                        .height = 32,
                                        .quality = 95,
                                        .colour = colour,
                                        .progressive = progressive,
                                        .restartRows = restartRows,
                                        .fullChroma = true,
                                        .arithmetic = arithmetic });
    // Stops here if the encoder produced nothing, before that could pass for a decoder failure.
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
        QVERIFY2(near(actual, top, 10), qPrintable(QString::number(actual, 16)));
        // QImage::pixel() reports an alpha of 255 for Format_RGB32 whatever is stored, so the raw
        // scan line is read to see that the fourth byte really is 255.
        QCOMPARE(qAlpha(reinterpret_cast<const QRgb *>(picture.image.constScanLine(p.y()))[p.x()]),
                 255);
    }
    for (const QPoint p : { QPoint(2, 18), QPoint(37, 29) }) {
        const QRgb actual = picture.image.pixel(p);
        QVERIFY2(near(actual, bottom, 10), qPrintable(QString::number(actual, 16)));
    }
}

// The decoder scales by eighths, rounds up, and takes the smallest scale that still covers the
// frame. For 700 x 470, 1/8 gives 88 x 59, too small for 108 x 65, so 2/8 is used: 175 x 117.5,
// rounded up to 175 x 118.
void TestJpegDecoder::largePicturesAreDecodedReducedButStillCoverTheFrame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("small picture stays whole") << QSize(80, 50) << Frame << QSize(80, 50);
    QTest::newRow("large picture at 2/8") << QSize(700, 470) << Frame << QSize(175, 118);
    QTest::newRow("huge picture at 1/8") << QSize(2400, 1600) << Frame << QSize(300, 200);
    // At 1/8 this would be 107 x 65, one column short of 108, so the next scale must be taken.
    QTest::newRow("1/8 would be a pixel short") << QSize(856, 520) << Frame << QSize(214, 130);
    // 865 / 8 = 108.125 and 521 / 8 = 65.125 round up to 109 x 66, which just covers the frame.
    // Rounding down in the size check could pick another scale.
    QTest::newRow("odd size rounds up") << QSize(865, 521) << Frame << QSize(109, 66);
    QTest::newRow("3/8 where 2/8 falls short") << QSize(300, 300) << Frame << QSize(113, 113);
    // The height of 60 is below 65 even at full size, so there is no room for reduction, however
    // wide the picture is.
    QTest::newRow("wide but short keeps its height") << QSize(1000, 60) << Frame << QSize(1000, 60);
    QTest::newRow("no cover decodes at full size") << QSize(700, 470) << QSize() << QSize(700, 470);
}

void TestJpegDecoder::largePicturesAreDecodedReducedButStillCoverTheFrame()
{
    QFETCH(QSize, size);
    QFETCH(QSize, cover);
    QFETCH(QSize, decoded);
    const Bytes bytes = twoColourJpeg({ .width = size.width(), .height = size.height() });

    DecodedPicture picture;
    QString error;
    QVERIFY2(decode(bytes, cover, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, size);
    QCOMPARE(picture.image.size(), decoded);
    // Reduced, the picture keeps its content: orange above, teal below.
    QVERIFY(near(picture.image.pixel(0, 0), Orange, 12));
    // Opposite corners lie far from the seam, where a reduced pixel may mix both colours.
    QVERIFY(near(picture.image.pixel(decoded.width() - 1, decoded.height() - 1), Teal, 12));
}

void TestJpegDecoder::badDataFailsWithAClearReason_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("reason");

    const Bytes good = patternJpeg(64, 64);
    const Bytes progressive
            = tj::Encode({ .width = 64, .height = 64, .progressive = true },
                         [](int x, int y) { return tj::PatternPixel(x, y, 64, 64, 2); });
    // The cuts are taken as fractions of the encoded size, so they stay in place when the
    // encoder's output changes length. noEnd drops just the two-byte end marker, and headerOnly
    // stops 20 bytes after the start of the height field.
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() * 6 / 10));
    Bytes noEnd(good.begin(), good.end() - 2);
    Bytes headerOnly(good.begin(), good.begin() + static_cast<long>(sofDimensionsAt(good) + 20));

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
    // The forged sizes must be refused from the header alone: the data behind it still belongs to
    // a 64 x 64 picture. 65000 x 1600 is 104 million pixels.
    QTest::newRow("header claims 65000 x 65000")
            << withDimensions(good, 65000, 65000)
            << "the picture is too large (65000 x 65000 pixels)";
    QTest::newRow("header claims 65000 x 1600") << withDimensions(good, 65000, 1600)
                                                << "the picture is too large (65000 x 1600 pixels)";
    // A progressive picture needs its coefficients in memory for the whole area until the scans
    // are done. At two bytes each, one full-size component of 9000 x 9000 takes 162 million bytes,
    // so the reason is memory, not size.
    QTest::newRow("progressive header claims 9000 x 9000")
            << withDimensions(progressive, 9000, 9000)
            << "the picture needs more memory than allowed (9000 x 9000 pixels)";
    // The text in brackets is libjpeg's own message, so this row depends on the library's wording.
    QTest::newRow("zero height") << withDimensions(good, 64, 0)
                                 << "the picture is damaged (Empty JPEG image (DNL not supported))";
    // Regression: thousands of valid scans kept the decoder busy for a long time.
    QTest::newRow("2090 progressive scans")
            << tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                          [](int x, int y) { return tj::PatternPixel(x, y, 8, 8, 3); })
            << "the picture is damaged: it has more than 1000 scans";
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
    QVERIFY(decode(patternJpeg(20, 10), Frame, picture, error));
    // The cache key changes when the image is replaced or written to, so an equal key afterwards
    // shows that the failed decode did not touch the pixels, not even with equal ones.
    const qint64 key = picture.image.cacheKey();
    const Bytes good = patternJpeg(64, 64);
    const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    QVERIFY(!decode(truncated, Frame, picture, error));
    QCOMPARE(picture.image.cacheKey(), key);
    QCOMPARE(picture.fullSize, QSize(20, 10));
}

void TestJpegDecoder::loadsAPictureFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("1.jpg");
    QVERIFY(tj::WriteFile(path.toStdString(), patternJpeg(700, 470)));
    DecodedPicture picture;
    QString error;
    QVERIFY2(LoadJpegFile(path, Frame, picture, error), qPrintable(error));
    QCOMPARE(picture.fullSize, QSize(700, 470));
    // The same reduction as for the 700 x 470 row in memory, which shows that the cover size
    // reaches the decoder through the file route too.
    QCOMPARE(picture.image.size(), QSize(175, 118));
}

void TestJpegDecoder::badFilesFailWithAClearReasonWithoutThePath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "the file does not exist";
    QTest::newRow("dangling link") << "dangling link"
                                   << "the file does not exist";
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a file";
    QTest::newRow("empty") << "empty"
                           << "the file is empty";
    QTest::newRow("text") << "text"
                          << "not a JPEG file";
    QTest::newRow("PNG named .jpg") << "png"
                                    << "not a JPEG file";
    QTest::newRow("truncated") << "truncated"
                               << "the file is truncated";
    QTest::newRow("over 64 MiB") << "huge"
                                 << "the file is too large to be a picture (65 MiB)";
}

// Builds the file that `kind` asks for, always under the name 7.jpg. "missing" has no branch of
// its own: nothing is created. Comparing the whole message also proves that the path is not in it.
void TestJpegDecoder::badFilesFailWithAClearReasonWithoutThePath()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("7.jpg");
    const Bytes good = patternJpeg(64, 64);
    if (kind == "dangling link") {
        QVERIFY(QFile::link(dir.filePath("gone.jpg"), path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("7.jpg"));
    } else if (kind == "empty") {
        QVERIFY(tj::WriteFile(path.toStdString(), {}));
    } else if (kind == "text") {
        QVERIFY(tj::WriteFile(path.toStdString(), textBytes()));
    } else if (kind == "png") {
        QVERIFY(tj::WriteFile(path.toStdString(), pngBytes()));
    } else if (kind == "truncated") {
        QVERIFY(tj::WriteFile(
                path.toStdString(),
                Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))));
    } else if (kind == "huge") {
        // Sparse: a JPEG start followed by 65 MiB of nothing, never read.
        QVERIFY(tj::WriteFile(path.toStdString(), good));
        QFile file(path);
        // 65 MiB is 68157440 bytes, one MiB over the limit. The file starts as a good JPEG, so its
        // size is what must get it refused.
        QVERIFY(file.resize(65LL << 20));
    }
    DecodedPicture picture;
    QString error;
    QVERIFY(!LoadJpegFile(path, Frame, picture, error));
    QCOMPARE(error, reason);
    QVERIFY(picture.image.isNull());
}

void TestJpegDecoder::unreadableFileSaysWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir makes a folder for its owner alone. Without access for others the unprivileged
    // identity would fail at the folder and not at the file's own permissions.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    const QString path = dir.filePath("3.jpg");
    QVERIFY(tj::WriteFile(path.toStdString(), patternJpeg(16, 16)));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    // Root reads every file, so as root the check runs with the file-system
    // identity of an unprivileged user, as the program would for a person.
    const bool root = geteuid() == 0;
    // setfsuid changes the identity for file access alone, and with it drops root's right to pass
    // over permissions. The files made above still belong to root.
    if (root)
        setfsuid(65534);
    DecodedPicture picture;
    QString error;
    // The result is kept and checked after the identity is restored: a failing QVERIFY returns at
    // once and would leave the rest of the run, and the removal of the folder, with the wrong
    // identity.
    const bool loaded = LoadJpegFile(path, Frame, picture, error);
    if (root)
        setfsuid(0);
    QVERIFY(!loaded);
    // What follows the colon is left open, and the next check makes sure that it does not give
    // away the path.
    QVERIFY2(error.startsWith("the file cannot be read: "), qPrintable(error));
    QVERIFY2(!error.contains(path), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
