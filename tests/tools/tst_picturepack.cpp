// SPDX-License-Identifier: MIT
#include "picturepack.h"
#include "states.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <map>

using namespace starspan;
using namespace starspan::pictures;

namespace {

QString stateName(int n)
{
    return QString::fromStdString(States[n]);
}

/// A distinct colour for each state, every channel 0, 85, 170 or 255, so that two states
/// differ by at least 85 in some channel and JPEG noise cannot mix them up.
QColor stateColour(int n)
{
    return QColor((n % 4) * 85, (n / 4 % 4) * 85, (n / 16 % 4) * 85);
}

/// Source pictures come in assorted proportions.
QSize sourceSize(int n)
{
    return { 30 + 3 * n, 20 + 7 * (n % 5) };
}

/// The file name used for state n: each state's name written in one of several styles.
QString sourceFileName(int n)
{
    const QString name = stateName(n);
    static const char *const suffixes[] = { "svg", "png", "jpg" };
    QString base;
    switch (n % 4) {
    case 0:
        base = name.toLower().replace(u' ', u'-'); // new-hampshire
        break;
    case 1:
        base = QString(name).replace(u' ', u'_'); // New_Hampshire
        break;
    case 2:
        base = name.toUpper(); // NEW HAMPSHIRE
        break;
    default:
        base = name;
        break;
    }
    return base + u'.' + QLatin1String(suffixes[n % 3]);
}

QByteArray svgOf(QSize size, const QColor &colour)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" "
                          "fill=\"%3\"/></svg>\n")
            .arg(size.width())
            .arg(size.height())
            .arg(colour.name())
            .toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Writes a plain picture of one colour, in the format the file name's extension says.
void writePicture(const QString &path, QSize size, const QColor &colour)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        writeFile(path, svgOf(size, colour));
        return;
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const char *format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "JPG";
    QVERIFY2(image.save(path, format, 95), qPrintable(path));
}

/// A complete source folder: one picture per state (SVG, PNG and JPEG under assorted
/// spellings of the names), the colour of state n being stateColour(n + shift), plus two
/// files that name no state.
void writeSourceFolder(const QString &folder, int shift = 0)
{
    QVERIFY(QDir().mkpath(folder));
    for (int n = 1; n <= StateCount; ++n) {
        writePicture(QDir(folder).filePath(sourceFileName(n)), sourceSize(n),
                     stateColour(n + shift));
    }
    writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "not a picture\n");
    writePicture(QDir(folder).filePath(QStringLiteral("district_of_columbia.svg")), { 30, 20 },
                 Qt::red);
}

bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

/// True when the file is a JPEG whose frame is baseline (SOF0) and not progressive or any
/// other kind.
bool isBaselineJpeg(const QByteArray &d)
{
    const auto at = [&d](qsizetype i) { return static_cast<unsigned char>(d[i]); };
    if (d.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return false;
    bool baseline = false;
    qsizetype pos = 2;
    while (pos + 4 <= d.size()) {
        if (at(pos) != 0xFF)
            return false;
        const unsigned marker = at(pos + 1);
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA) // start of scan: the frame header has been seen by now
            break;
        if (marker == 0xC0)
            baseline = true;
        else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                 && marker != 0xCC)
            return false;
        pos += 2 + (at(pos + 2) << 8 | at(pos + 3));
    }
    return baseline;
}

/// Name and content hash of every entry of a folder, to tell whether it changed.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                           | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        QFile file(info.filePath());
        QByteArray hash = "folder";
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        entries[info.fileName()] = hash;
    }
    return entries;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList packFileNames()
{
    QStringList names;
    for (int n = 1; n <= StateCount; ++n)
        names << QStringLiteral("%1.jpg").arg(n);
    names.sort();
    return names;
}

/// Checks that folder is a complete pack whose picture n has the colour of state n + shift.
void verifyPack(const QString &folder, QSize box, int shift = 0)
{
    QCOMPARE(entriesOf(folder), packFileNames());
    for (int n = 1; n <= StateCount; ++n) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(n));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(isBaselineJpeg(file.readAll()), qPrintable(path + " is not a baseline JPEG"));

        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY2(image.width() <= box.width() && image.height() <= box.height(),
                 qPrintable(QStringLiteral("%1 is %2 x %3")
                                    .arg(path)
                                    .arg(image.width())
                                    .arg(image.height())));
        const QSize source = sourceSize(n);
        // Proportions kept to within rounding to whole pixels, and the box filled one way.
        QVERIFY(image.width() == box.width() || image.height() == box.height());
        QVERIFY2(std::abs(image.width() * source.height() - image.height() * source.width())
                         <= std::max(source.width(), source.height()),
                 qPrintable(QStringLiteral("%1 is %2 x %3 from %4 x %5")
                                    .arg(path)
                                    .arg(image.width())
                                    .arg(image.height())
                                    .arg(source.width())
                                    .arg(source.height())));

        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(near(centre, stateColour(n + shift)),
                 qPrintable(QStringLiteral("%1 (%2) is %3, expected %4")
                                    .arg(path, stateName(n), describe(centre),
                                         describe(stateColour(n + shift)))));
    }
}

/// The file name, within folder, of the picture of the state with the given name.
QString fileOf(const QString &state)
{
    for (int n = 1; n <= StateCount; ++n) {
        if (stateName(n) == state)
            return sourceFileName(n);
    }
    return {};
}

void applyFault(const QString &folder, const QString &fault)
{
    const QDir dir(folder);
    if (fault == u"missing") {
        QVERIFY(QFile::remove(dir.filePath(fileOf(QStringLiteral("Wyoming")))));
    } else if (fault == u"duplicate") {
        writePicture(dir.filePath(QStringLiteral("new hampshire.png")), { 30, 20 }, Qt::red);
    } else if (fault == u"garbage") {
        writeFile(dir.filePath(fileOf(QStringLiteral("Texas"))), "this is no picture at all");
    } else if (fault == u"empty") {
        writeFile(dir.filePath(fileOf(QStringLiteral("Ohio"))), QByteArray());
    } else if (fault == u"broken svg") {
        writeFile(dir.filePath(fileOf(QStringLiteral("Vermont"))), "<svg xmlns=\"http://www.w3");
    } else if (fault == u"blank svg") {
        writeFile(dir.filePath(fileOf(QStringLiteral("Vermont"))),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>");
    } else {
        QFAIL(qPrintable(fault));
    }
}

} // namespace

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
    void transparencyIsCompositedOnWhite_data();
    void transparencyIsCompositedOnWhite();
    void aFaultySourceFolderWritesNothingAndNamesEveryProblem_data();
    void aFaultySourceFolderWritesNothingAndNamesEveryProblem();
    void aFailedRunLeavesTheExistingPackAsItWas();
    void aSuccessfulRunReplacesTheExistingPackAndLeavesNothingBehind();
    void aTargetThatIsNotAPackIsNeverTouched_data();
    void aTargetThatIsNotAPackIsNeverTouched();
    void checkSvgAcceptsOnlyFiftyRenderingSvgs_data();
    void checkSvgAcceptsOnlyFiftyRenderingSvgs();
    void commandLineExitsWithTheRightStatus_data();
    void commandLineExitsWithTheRightStatus();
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
    writeSourceFolder(source);

    const PackResult result = makePack(kind, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QCOMPARE(result.ignored, QStringList({ "district_of_columbia.svg", "notes.txt" }));
    verifyPack(target, box);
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
    writePicture(path, sourceSize, QColor(0, 85, 170));

    QString error;
    const QImage picture = loadPicture(path, packBox(kind), &error);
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
    writeFile(path,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\" "
              "viewBox=\"0 0 86 52\"><rect width=\"43\" height=\"52\" fill=\"#f00\"/>"
              "<rect x=\"43\" width=\"43\" height=\"52\" fill=\"#00f\"/></svg>");
    QString error;
    const QImage picture = loadPicture(path, packBox(PackKind::Flags), &error);
    QVERIFY2(!picture.isNull(), qPrintable(error));
    QCOMPARE(picture.size(), QSize(86, 52));
    QCOMPARE(picture.pixelColor(42, 26), QColor(Qt::red));
    QCOMPARE(picture.pixelColor(43, 26), QColor(Qt::blue));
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
        writeFile(source, svg);
    }

    QString error;
    const QImage picture = loadPicture(source, packBox(PackKind::Seals), &error);
    QVERIFY2(!picture.isNull(), qPrintable(error));
    const QString written = root.filePath(QStringLiteral("1.jpg"));
    QVERIFY2(writeJpeg(picture, written, JpegQuality, &error), qPrintable(error));
    const QImage decoded(written);
    QCOMPARE(decoded.size(), QSize(52, 52));
    const QColor clear = decoded.pixelColor(8, 26);
    const QColor half = decoded.pixelColor(44, 26);
    QVERIFY2(near(clear, Qt::white, 6), qPrintable(describe(clear)));
    QVERIFY2(near(half, QColor(127, 127, 127), 10), qPrintable(describe(half)));
}

void TestPicturePack::aFaultySourceFolderWritesNothingAndNamesEveryProblem_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("problemCount");

    const QString nh = fileOf(QStringLiteral("New Hampshire"));
    QTest::newRow("a state is missing")
            << QStringList { "missing" } << QStringList { "Wyoming" } << 1;
    QTest::newRow("two pictures for one state")
            << QStringList { "duplicate" }
            << QStringList { "New Hampshire", "new hampshire.png", nh } << 1;
    QTest::newRow("garbage") << QStringList { "garbage" }
                             << QStringList { fileOf(QStringLiteral("Texas")) } << 1;
    QTest::newRow("empty file") << QStringList { "empty" }
                                << QStringList { fileOf(QStringLiteral("Ohio")) } << 1;
    QTest::newRow("broken svg") << QStringList { "broken svg" }
                                << QStringList { fileOf(QStringLiteral("Vermont")) } << 1;
    QTest::newRow("svg that draws nothing")
            << QStringList { "blank svg" } << QStringList { fileOf(QStringLiteral("Vermont")) }
            << 1;
    QTest::newRow("all problems at once")
            << QStringList { "missing", "duplicate", "garbage", "empty" }
            << QStringList { "Wyoming", "New Hampshire", fileOf(QStringLiteral("Texas")),
                             fileOf(QStringLiteral("Ohio")) }
            << 4;
}

void TestPicturePack::aFaultySourceFolderWritesNothingAndNamesEveryProblem()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, named);
    QFETCH(int, problemCount);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    writeSourceFolder(source);
    QVERIFY(sourceFileName(45).endsWith(QLatin1String(".svg"))); // Vermont's faults are SVG's
    for (const QString &fault : faults)
        applyFault(source, fault);
    QVERIFY(QDir().mkpath(run));

    const PackResult result = makePack(PackKind::Flags, source, run + QStringLiteral("/flags"));
    QVERIFY(!result.ok);
    QCOMPARE(result.problems.size(), problemCount);
    const QString message = result.problems.join(u'\n');
    for (const QString &name : named)
        QVERIFY2(message.contains(name), qPrintable(name + " not in:\n" + message));
    QCOMPARE(entriesOf(run), QStringList());
}

void TestPicturePack::aFailedRunLeavesTheExistingPackAsItWas()
{
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/seals");
    writeSourceFolder(source);
    const PackResult first = makePack(PackKind::Seals, source, target);
    QVERIFY2(first.ok, qPrintable(first.problems.join(u'\n')));
    const auto before = snapshot(target);

    // New colours everywhere, but one picture cannot be read: none of them may land.
    QVERIFY(QDir(source).removeRecursively());
    writeSourceFolder(source, 1);
    applyFault(source, QStringLiteral("garbage"));
    const PackResult second = makePack(PackKind::Seals, source, target);
    QVERIFY(!second.ok);

    QCOMPARE(snapshot(target), before);
    QCOMPARE(entriesOf(run), QStringList { "seals" });
}

void TestPicturePack::aSuccessfulRunReplacesTheExistingPackAndLeavesNothingBehind()
{
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    writeSourceFolder(source);
    QVERIFY(makePack(PackKind::Flags, source, target).ok);

    QVERIFY(QDir(source).removeRecursively());
    writeSourceFolder(source, 1);
    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QVERIFY(result.warnings.isEmpty());
    verifyPack(target, QSize(86, 52), 1);
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPicturePack::aTargetThatIsNotAPackIsNeverTouched_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::newRow("folder with another file") << "other file";
    QTest::newRow("folder with a subfolder") << "subfolder";
    QTest::newRow("folder with a link named like a picture") << "link";
    QTest::newRow("a file") << "file";
    QTest::newRow("a link to a pack") << "link to pack";
}

void TestPicturePack::aTargetThatIsNotAPackIsNeverTouched()
{
    QFETCH(QString, setUp);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    writeSourceFolder(source);
    QVERIFY(QDir().mkpath(run));
    QVERIFY(QDir().mkpath(elsewhere));
    writeFile(elsewhere + QStringLiteral("/1.jpg"), "keep me");

    if (setUp == u"file") {
        writeFile(target, "keep me");
    } else if (setUp == u"link to pack") {
        QVERIFY(QFile::link(elsewhere, target));
    } else {
        QVERIFY(QDir().mkpath(target));
        writeFile(target + QStringLiteral("/2.jpg"), "keep me");
        if (setUp == u"other file")
            writeFile(target + QStringLiteral("/notes.txt"), "keep me");
        else if (setUp == u"subfolder")
            QVERIFY(QDir().mkpath(target + QStringLiteral("/3.jpg")));
        else
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/1.jpg"),
                                target + QStringLiteral("/1.jpg")));
    }
    const auto runBefore = snapshot(run);
    const auto targetBefore = snapshot(target);
    const auto elsewhereBefore = snapshot(elsewhere);

    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY(!result.ok);
    QVERIFY2(result.problems.join(u'\n').contains(target), qPrintable(result.problems.join(u'\n')));
    QCOMPARE(snapshot(run), runBefore);
    QCOMPARE(snapshot(target), targetBefore);
    QCOMPARE(snapshot(elsewhere), elsewhereBefore);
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
        writeFile(QDir(folder).filePath(stateName(n).toLower().replace(u' ', u'_') + ".svg"),
                  svgOf(sourceSize(n), stateColour(n)));
    }
    writeFile(QDir(folder).filePath(QStringLiteral("district_of_columbia.svg")), "<svg");
    const QString utah = QDir(folder).filePath(QStringLiteral("utah.svg"));
    if (fault == u"png") {
        QVERIFY(QFile::remove(utah));
        writePicture(QDir(folder).filePath(QStringLiteral("utah.png")), { 30, 20 }, Qt::blue);
    } else if (fault == u"blank") {
        writeFile(utah, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"/>");
    } else if (fault == u"broken") {
        writeFile(utah, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"><rect");
    } else if (fault == u"missing") {
        QVERIFY(QFile::remove(utah));
    }
    const auto before = snapshot(folder);

    const QStringList problems = checkSvgFolder(folder);
    if (named.isEmpty()) {
        QCOMPARE(problems, QStringList());
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.front().contains(named), qPrintable(problems.front()));
    }
    QCOMPARE(snapshot(folder), before);
}

void TestPicturePack::commandLineExitsWithTheRightStatus_data()
{
    // SOURCE stands for a complete source folder, RUN for an empty folder beside it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // expected in stdout or stderr

    QTest::newRow("help") << QStringList { "--help" } << 0
                          << "flags [--keep-names] SOURCE_DIR TARGET_DIR";
    QTest::newRow("help after a command") << QStringList { "seals", "-h" } << 0 << "Exit status";
    QTest::newRow("nothing") << QStringList {} << 2 << "missing command";
    QTest::newRow("unknown command")
            << QStringList { "stamps", "SOURCE", "RUN/x" } << 2 << "unknown command";
    QTest::newRow("unknown option") << QStringList { "--quality=50" } << 2 << "unknown option";
    QTest::newRow("option among arguments")
            << QStringList { "flags", "-v", "SOURCE", "RUN/flags" } << 2 << "unknown option";
    QTest::newRow("flags without folders") << QStringList { "flags" } << 2 << "--help";
    QTest::newRow("seals without target") << QStringList { "seals", "SOURCE" } << 2 << "--help";
    QTest::newRow("flags with a third folder")
            << QStringList { "flags", "SOURCE", "RUN/flags", "RUN/more" } << 2 << "--help";
    QTest::newRow("check-svg without folder") << QStringList { "check-svg" } << 2 << "--help";
    QTest::newRow("source folder does not exist")
            << QStringList { "flags", "RUN/nowhere", "RUN/flags" } << 1 << "no such folder";
    QTest::newRow("check-svg of a folder of PNG and JPEG")
            << QStringList { "check-svg", "SOURCE" } << 1 << "not an SVG file";
    QTest::newRow("flags pack") << QStringList { "flags", "SOURCE", "RUN/flags" } << 0
                                << "notes.txt";
    QTest::newRow("seals pack into a new folder")
            << QStringList { "seals", "SOURCE", "RUN/new/seals" } << 0 << "Wrote seals pack";
}

void TestPicturePack::commandLineExitsWithTheRightStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    writeSourceFolder(source);
    QVERIFY(QDir().mkpath(run));
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("SOURCE"), source);
        argument.replace(QStringLiteral("RUN"), run);
    }

    QProcess process;
    process.start(QStringLiteral(STARSPAN_PICTURES_BINARY), arguments);
    QVERIFY(process.waitForFinished(120000));
    const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput())
            + QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status,
             qPrintable(
                     QStringLiteral("exit %1, printed:\n%2").arg(process.exitCode()).arg(printed)));
    QVERIFY2(printed.contains(output), qPrintable(printed));
    if (status == 0 && arguments.size() == 3) {
        verifyPack(arguments[2], arguments[0] == u"flags" ? QSize(86, 52) : QSize(52, 52));
    } else if (status != 0) {
        QCOMPARE(entriesOf(run), QStringList());
    }
}

QTEST_MAIN(TestPicturePack)
#include "tst_picturepack.moc"
