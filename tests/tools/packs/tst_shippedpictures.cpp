// SPDX-License-Identifier: MIT
// The picture sources shipped in pictures/ and the packs the build makes from them.
#include "drawing.h"
#include "maskpainting.h"
#include "namemasks.h"
#include "statelookup.h"
#include "states.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

using namespace starspan;
using namespace starspan::pictures;

namespace {

const QString Sources = QStringLiteral(STARSPAN_PICTURES_DIR);
const QString Packs = QStringLiteral(STARSPAN_RUN_DIR);

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The id git gives a file's content: SHA-1 of "blob <size>\0" and the content.
QByteArray gitBlobId(const QByteArray &content)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData("blob " + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
    return hash.result().toHex();
}

/// Share of a region's pixels that are close to white.
double whiteShare(const QImage &image, const QRect &region)
{
    int white = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            white += c.red() > 215 && c.green() > 215 && c.blue() > 215;
        }
    }
    return double(white) / (region.width() * region.height());
}

/// Picture n's file name in a pack: N.jpg, or at twice the size N@2x.jpg.
QString packFile(int n, int scale = 1)
{
    return scale == 1 ? QStringLiteral("%1.jpg").arg(n) : QStringLiteral("%1@2x.jpg").arg(n);
}

QImage packPicture(const QString &folder, int n, int scale = 1)
{
    return QImage(QDir(folder).filePath(packFile(n, scale)));
}

/// Pixels of a decoded picture that lie in 8 x 8 JPEG blocks none of the rects touches: a
/// change inside a rectangle cannot reach them.
bool inUntouchedBlock(const QPoint &p, const QList<QRect> &rects)
{
    const QRect block((p.x() / 8) * 8, (p.y() / 8) * 8, 8, 8);
    for (const QRect &r : rects) {
        if (block.intersects(r))
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(std::function<bool(const QImage &)>)

class TestShippedPictures : public QObject
{
    Q_OBJECT

private slots:
    void everyStateHasOneSourceWithItsRecordedBlobId_data();
    void everyStateHasOneSourceWithItsRecordedBlobId();
    void theBuiltPacksHoldFiftyPicturesByStateIndex_data();
    void theBuiltPacksHoldFiftyPicturesByStateIndex();
    void picturesShowTheStateTheirNumberSays_data();
    void picturesShowTheStateTheirNumberSays();
    void namesArePaintedOverAndNothingElseChanges();
};

void TestShippedPictures::everyStateHasOneSourceWithItsRecordedBlobId_data()
{
    QTest::addColumn<QString>("folder");
    // The seals record each state's design status beside the drawing's licence, as their
    // notes (design-status.md, with its basis and sources) have it.
    QTest::addColumn<bool>("designStatus");
    QTest::newRow("flags") << "flags" << false;
    QTest::newRow("seals") << "seals" << true;
}

void TestShippedPictures::everyStateHasOneSourceWithItsRecordedBlobId()
{
    QFETCH(QString, folder);
    QFETCH(bool, designStatus);
    const QDir dir(QDir(Sources).filePath(folder));
    const QList<QByteArray> lines
            = contentOf(dir.filePath(QStringLiteral("SOURCES.tsv"))).split('\n');
    QVERIFY(lines.size() > 1);
    const QList<QByteArray> header = lines.front().split('\t');
    const qsizetype blobColumn = header.indexOf("git_blob");
    QVERIFY(blobColumn > 1);
    QCOMPARE(header.mid(0, 2), QList<QByteArray>({ "state", "file" }));
    const qsizetype statusColumn = header.indexOf("design_status");
    QCOMPARE(statusColumn > 1, designStatus);
    // design-status.md: "## State", then "Status: ..." on the next line but one.
    QMap<QByteArray, QByteArray> researched;
    if (designStatus) {
        const QList<QByteArray> notes
                = contentOf(dir.filePath(QStringLiteral("design-status.md"))).split('\n');
        for (qsizetype i = 0; i + 2 < notes.size(); ++i) {
            if (notes[i].startsWith("## ") && notes[i + 2].startsWith("Status: "))
                researched.insert(notes[i].mid(3), notes[i + 2].mid(8));
        }
        QCOMPARE(researched.size(), qsizetype(StateCount));
    }
    QStringList recorded(51);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[i].split('\t');
        QCOMPARE(fields.size(), header.size());
        const int n = testsupport::stateIndexOf(QString::fromUtf8(fields[0]));
        QVERIFY2(n > 0, fields[0].constData());
        QVERIFY2(recorded[n].isEmpty(), fields[0].constData()); // one line per state
        const QString file = QString::fromUtf8(fields[1]);
        recorded[n] = file;
        QCOMPARE(gitBlobId(contentOf(dir.filePath(file))), fields[blobColumn]);
        if (designStatus) {
            // Public domain, the state's copyright or not established, each with or
            // without a restriction on use.
            QByteArray status = fields[statusColumn];
            if (status.endsWith("; restricted use"))
                status.chop(int(std::strlen("; restricted use")));
            const QByteArrayList known { "public domain", "state copyright", "not established" };
            QVERIFY2(known.contains(status), fields[0].constData());
            QCOMPARE(researched.value(fields[0]), fields[statusColumn]);
        }
    }
    // The folder holds exactly the recorded file for each state, and no other picture.
    const SourceScan scan = scanSourceFolder(dir.path());
    QCOMPARE(scanProblems(scan), QStringList());
    for (int n = 1; n <= StateCount; ++n)
        QCOMPARE(scan.candidates[static_cast<std::size_t>(n)], QStringList { recorded[n] });
}

void TestShippedPictures::theBuiltPacksHoldFiftyPicturesByStateIndex_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QSize>("box");
    QTest::newRow("flags") << "flags" << QSize(86, 52);
    QTest::newRow("seals") << "seals" << QSize(52, 52);
}

void TestShippedPictures::theBuiltPacksHoldFiftyPicturesByStateIndex()
{
    QFETCH(QString, pack);
    QFETCH(QSize, box);
    const QString folder = QDir(Packs).filePath(pack);
    QStringList expected;
    for (int n = 1; n <= StateCount; ++n)
        expected << packFile(n) << packFile(n, 2);
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                    QDir::Name),
             expected);
    for (int n = 1; n <= StateCount; ++n) {
        const QImage image = packPicture(folder, n);
        QVERIFY2(!image.isNull(), qPrintable(QString::number(n)));
        // Fitted: within the box and filling it one way.
        QVERIFY(image.width() <= box.width() && image.height() <= box.height());
        QVERIFY(image.width() == box.width() || image.height() == box.height());
        // For high-resolution screens: the same picture at exactly twice the size, not merely
        // fitted in the box twice as large.
        const QImage image2x = packPicture(folder, n, 2);
        QVERIFY2(!image2x.isNull(), qPrintable(packFile(n, 2)));
        QCOMPARE(image2x.size(), 2 * image.size());
    }
}

void TestShippedPictures::picturesShowTheStateTheirNumberSays_data()
{
    using Check = std::function<bool(const QImage &)>;
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("state");
    QTest::addColumn<Check>("check");

    const auto quarter = [](const QImage &i) {
        return QRect(i.width() / 2 + 2, 2, i.width() / 2 - 4, i.height() / 2 - 4);
    };
    QTest::newRow("Texas's flag: top right quarter white")
            << "flags"
            << "Texas" << Check([=](const QImage &i) { return whiteShare(i, quarter(i)) > 0.95; });
    QTest::newRow("Minnesota's 2024 flag: no white field")
            << "flags"
            << "Minnesota" << Check([](const QImage &i) { return whiteShare(i, i.rect()) < 0.05; });
    QTest::newRow("Alabama's flag: white with a red saltire")
            << "flags"
            << "Alabama" << Check([](const QImage &i) {
                   const QColor centre = i.pixelColor(i.width() / 2, i.height() / 2);
                   return whiteShare(i, i.rect()) > 0.5 && centre.red() > 150
                           && centre.green() < 80;
               });
    QTest::newRow("Utah's 2024 flag: red at the foot")
            << "flags"
            << "Utah" << Check([](const QImage &i) {
                   const QColor foot = i.pixelColor(i.width() / 2, i.height() - 3);
                   return foot.red() > 150 && foot.green() < 80 && foot.blue() < 80;
               });
    QTest::newRow("Mississippi's 2021 flag: red bands at both ends, no saltire")
            << "flags"
            << "Mississippi" << Check([](const QImage &i) {
                   const QColor left = i.pixelColor(2, i.height() / 2);
                   const QColor right = i.pixelColor(i.width() - 3, i.height() / 2);
                   return left.red() > 150 && left.blue() < 80 && right.red() > 150
                           && right.blue() < 80;
               });
    for (const char *state : { "Alabama", "Ohio", "Wyoming" })
        QTest::newRow(qPrintable(QStringLiteral("%1's seal: round, white corners").arg(state)))
                << "seals" << state << Check([](const QImage &i) {
                       return whiteShare(i, QRect(0, 0, 4, 4)) == 1.0
                               && whiteShare(i, QRect(i.width() - 4, i.height() - 4, 4, 4)) == 1.0
                               && whiteShare(i, QRect(20, 20, 12, 12)) < 0.9;
                   });
}

void TestShippedPictures::picturesShowTheStateTheirNumberSays()
{
    using Check = std::function<bool(const QImage &)>;
    QFETCH(QString, pack);
    QFETCH(QString, state);
    QFETCH(Check, check);
    const QImage image = packPicture(QDir(Packs).filePath(pack), testsupport::stateIndexOf(state));
    QVERIFY(!image.isNull());
    QVERIFY(check(image));
}

void TestShippedPictures::namesArePaintedOverAndNothingElseChanges()
{
    // The same sources made with --keep-names: the masked rectangles are the only difference,
    // at both sizes.
    QTemporaryDir root;
    const QString plain = root.filePath(QStringLiteral("flags"));
    QProcess tool;
    tool.start(QStringLiteral(STARSPAN_PICTURES_BINARY),
               { "flags", "--keep-names", QDir(Sources).filePath(QStringLiteral("flags")), plain });
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    QList<NameMask> masks;
    QString error;
    QVERIFY2(readNameMasks(QDir(Sources).filePath(QStringLiteral("flags/name-masks.tsv")), &masks,
                           &error),
             qPrintable(error));
    const QDir sources(QDir(Sources).filePath(QStringLiteral("flags")));
    const SourceScan scan = scanSourceFolder(sources.path());
    const QString masked = QDir(Packs).filePath(QStringLiteral("flags"));
    // Every flag known to print its name legibly at pack size, with as many rectangles as
    // its lettering needs, each of them covering pixels of the picture.
    const QStringList expected
            = { "Arkansas: 1", "California: 1", "Illinois: 1",     "Iowa: 1",
                "Kansas: 1",   "Montana: 1",    "Nevada: 1",       "North Carolina: 2",
                "Oklahoma: 1", "Oregon: 1",     "South Dakota: 3", "Wisconsin: 1" };
    QStringList maskedStates; // in the order of the state indices, as expected is
    for (int n = 1; n <= StateCount; ++n) {
        const DrawnPicture drawn = drawPicture(
                sources.filePath(scan.candidates[static_cast<std::size_t>(n)].front()),
                packBox(PackKind::Flags), SourceLimits(), &error);
        // At each size, where the rectangles fall at that size.
        for (const int scale : { 1, 2 }) {
            const QString file = packFile(n, scale);
            QList<QRect> rects;
            for (const NameMask &mask : std::as_const(masks)) {
                if (mask.state == n) {
                    rects << maskPixels(scale == 1 ? drawn : twiceTheSize(drawn), mask.rect);
                    QVERIFY2(!rects.back().isEmpty(), qPrintable(file));
                }
            }
            if (rects.isEmpty()) {
                QCOMPARE(contentOf(QDir(masked).filePath(file)),
                         contentOf(QDir(plain).filePath(file)));
                continue;
            }
            if (scale == 1)
                maskedStates << QStringLiteral("%1: %2")
                                        .arg(QString::fromStdString(States[n]))
                                        .arg(rects.size());
            const QImage before = packPicture(plain, n, scale);
            const QImage after = packPicture(masked, n, scale);
            QCOMPARE(after.size(), before.size());
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x) {
                    if (inUntouchedBlock({ x, y }, rects))
                        QVERIFY2(
                                after.pixel(x, y) == before.pixel(x, y),
                                qPrintable(QStringLiteral("%1 at %2, %3").arg(file).arg(x).arg(y)));
                }
            }
            // Inside: the lettering is gone, leaving one flat colour, so the pixels changed.
            for (const QRect &r : std::as_const(rects)) {
                int changed = 0;
                int flat = 0;
                const QColor first = after.pixelColor(r.center());
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    for (int x = r.left(); x <= r.right(); ++x) {
                        changed += after.pixel(x, y) != before.pixel(x, y);
                        const QColor c = after.pixelColor(x, y);
                        flat += std::max({ std::abs(c.red() - first.red()),
                                           std::abs(c.green() - first.green()),
                                           std::abs(c.blue() - first.blue()) })
                                < 40;
                    }
                }
                QVERIFY2(changed > r.width() * r.height() / 4, qPrintable(file));
                // JPEG ringing where a rectangle meets an emblem leaves a few pixels off.
                QVERIFY2(flat > r.width() * r.height() * 17 / 20,
                         qPrintable(QStringLiteral("%1: %2 of %3 pixels flat")
                                            .arg(file)
                                            .arg(flat)
                                            .arg(r.width() * r.height())));
            }
        }
    }
    QCOMPARE(maskedStates, expected);
}

QTEST_GUILESS_MAIN(TestShippedPictures)
#include "tst_shippedpictures.moc"
