// SPDX-License-Identifier: MIT
#include "packfixtures.h"

#include "drawing.h"
#include "statelookup.h"
#include "states.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace starspan;
using namespace starspan::pictures;

namespace packtest {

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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    PACKTEST_VERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    PACKTEST_COMPARE(file.write(bytes), bytes.size());
    return true;
}

/// Writes a plain picture of one colour, in the format the file name's extension says.
bool writePicture(const QString &path, QSize size, const QColor &colour)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return writeFile(path, svgOf(size, colour));
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const char *format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "JPG";
    PACKTEST_VERIFY2(image.save(path, format, 95), qPrintable(path));
    return true;
}

/// A complete source folder: one picture per state (SVG, PNG and JPEG under assorted
/// spellings of the names), the colour of state n being stateColour(n + shift), plus two
/// files that name no state.
bool writeSourceFolder(const QString &folder, int shift)
{
    PACKTEST_VERIFY(QDir().mkpath(folder));
    for (int n = 1; n <= StateCount; ++n) {
        PACKTEST_VERIFY(writePicture(QDir(folder).filePath(sourceFileName(n)), sourceSize(n),
                                     stateColour(n + shift)));
    }
    PACKTEST_VERIFY(
            writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "not a picture\n"));
    return writePicture(QDir(folder).filePath(QStringLiteral("district_of_columbia.svg")),
                        { 30, 20 }, Qt::red);
}

QByteArray slowSvg()
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'>"
                     "<filter id='b'><feGaussianBlur stdDeviation='3'/></filter>";
    for (int i = 0; i < 40000; ++i)
        svg += "<circle cx='" + QByteArray::number(i % 30) + "' cy='9' r='9' filter='url(#b)'/>";
    return svg + "</svg>";
}

bool near(const QColor &a, const QColor &b, int tolerance)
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
        names << QStringLiteral("%1.jpg").arg(n) << QStringLiteral("%1@2x.jpg").arg(n);
    names.sort();
    return names;
}

/// Checks that folder is a complete pack whose picture n has the colour of state n + shift.
bool verifyPack(const QString &folder, QSize box, int shift)
{
    PACKTEST_COMPARE(entriesOf(folder), packFileNames());
    for (int n = 1; n <= StateCount; ++n) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(n));
        QFile file(path);
        PACKTEST_VERIFY(file.open(QIODevice::ReadOnly));
        PACKTEST_VERIFY2(isBaselineJpeg(file.readAll()),
                         qPrintable(path + " is not a baseline JPEG"));

        const QImage image(path);
        PACKTEST_VERIFY2(!image.isNull(), qPrintable(path));
        PACKTEST_VERIFY2(image.width() <= box.width() && image.height() <= box.height(),
                         qPrintable(QStringLiteral("%1 is %2 x %3")
                                            .arg(path)
                                            .arg(image.width())
                                            .arg(image.height())));
        const QSize source = sourceSize(n);
        // Proportions kept to within rounding to whole pixels, and the box filled one way.
        PACKTEST_VERIFY(image.width() == box.width() || image.height() == box.height());
        PACKTEST_VERIFY2(std::abs(image.width() * source.height() - image.height() * source.width())
                                 <= std::max(source.width(), source.height()),
                         qPrintable(QStringLiteral("%1 is %2 x %3 from %4 x %5")
                                            .arg(path)
                                            .arg(image.width())
                                            .arg(image.height())
                                            .arg(source.width())
                                            .arg(source.height())));

        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        PACKTEST_VERIFY2(near(centre, stateColour(n + shift)),
                         qPrintable(QStringLiteral("%1 (%2) is %3, expected %4")
                                            .arg(path, stateName(n), describe(centre),
                                                 describe(stateColour(n + shift)))));

        // Beside it, the same picture at exactly twice its size.
        const QString path2x = QDir(folder).filePath(QStringLiteral("%1@2x.jpg").arg(n));
        QFile file2x(path2x);
        PACKTEST_VERIFY(file2x.open(QIODevice::ReadOnly));
        PACKTEST_VERIFY2(isBaselineJpeg(file2x.readAll()),
                         qPrintable(path2x + " is not a baseline JPEG"));
        const QImage image2x(path2x);
        PACKTEST_COMPARE(image2x.size(), 2 * image.size());
        const QColor centre2x = image2x.pixelColor(image2x.width() / 2, image2x.height() / 2);
        PACKTEST_VERIFY2(near(centre2x, stateColour(n + shift)),
                         qPrintable(QStringLiteral("%1 (%2) is %3, expected %4")
                                            .arg(path2x, stateName(n), describe(centre2x),
                                                 describe(stateColour(n + shift)))));
    }
    return true;
}

/// The file name, within folder, of the picture of the state with the given name.
QString fileOf(const QString &state)
{
    const int n = starspan::testsupport::stateIndexOf(state);
    return n > 0 ? sourceFileName(n) : QString();
}

ChildRun runPackDriver(const QStringList &arguments)
{
    ChildRun run;
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(packDriverPath(), arguments);
    // Generous for a sanitizer build on a busy machine.
    if (!driver.waitForFinished(240000)) {
        driver.kill();
        driver.waitForFinished();
        return run;
    }
    run.exited = driver.exitStatus() == QProcess::NormalExit;
    run.status = driver.exitCode();
    run.said = driver.readAllStandardOutput().trimmed();
    return run;
}

QString packDriverPath()
{
    return QStringLiteral(STARSPAN_PACKDRIVER_BINARY);
}

bool applyFault(const QString &folder, const QString &fault)
{
    const QDir dir(folder);
    if (fault == u"missing") {
        PACKTEST_VERIFY(QFile::remove(dir.filePath(fileOf(QStringLiteral("Wyoming")))));
    } else if (fault == u"duplicate") {
        return writePicture(dir.filePath(QStringLiteral("new hampshire.png")), { 30, 20 }, Qt::red);
    } else if (fault == u"garbage") {
        return writeFile(dir.filePath(fileOf(QStringLiteral("Texas"))),
                         "this is no picture at all");
    } else if (fault == u"empty") {
        return writeFile(dir.filePath(fileOf(QStringLiteral("Ohio"))), QByteArray());
    } else if (fault == u"broken svg") {
        return writeFile(dir.filePath(fileOf(QStringLiteral("Vermont"))),
                         "<svg xmlns=\"http://www.w3");
    } else if (fault == u"blank svg") {
        return writeFile(dir.filePath(fileOf(QStringLiteral("Vermont"))),
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>");
    } else {
        PACKTEST_VERIFY2(false, qPrintable(fault));
    }
    return true;
}

} // namespace packtest
