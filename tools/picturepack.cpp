// SPDX-License-Identifier: MIT
#include "picturepack.h"
#include "sourcefile.h"
#include "svgdraw.h"

#include "states.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace starspan::pictures {

namespace {

QString nameKey(QStringView name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (!c.isSpace() && c != u'-' && c != u'_')
            key += c.toCaseFolded();
    }
    return key;
}

QString stateName(int n)
{
    return QString::fromStdString(States[n]);
}

QImage onWhite(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

bool hasVisiblePixel(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

bool isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
            && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

/// SVG by its name, or by its content when the name says nothing.
bool isSvg(const QString &path, const QByteArray &bytes)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"svg" || suffix == u"svgz")
        return true;
    if (isGzip(bytes))
        return true;
    const QByteArray head = bytes.left(512);
    return head.contains("<svg") || (head.startsWith("<?xml") && bytes.left(4096).contains("<svg"));
}

/// A PNG ends with its IEND chunk and a JPEG with its end-of-image marker; without them the
/// readers quietly draw the missing part grey.
bool looksTruncated(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return !bytes.right(12).startsWith(QByteArray("\0\0\0\0IEND", 8));
    if (bytes.startsWith("\xff\xd8"))
        return !bytes.right(32).contains("\xff\xd9");
    return false;
}

DrawnPicture drawRaster(const QString &name, const QByteArray &bytes, QSize box,
                        const SourceLimits &limits, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() && double(claimed.width()) * claimed.height() > limits.canvasPixels) {
        *error = QStringLiteral("%1: too large (%2 x %3 pixels)")
                         .arg(name)
                         .arg(claimed.width())
                         .arg(claimed.height());
        return {};
    }
    if (looksTruncated(bytes)) {
        *error = QStringLiteral("%1: the picture is truncated").arg(name);
        return {};
    }
    const QImage source = reader.read();
    if (source.isNull()) {
        *error = QStringLiteral("%1: cannot read the picture (%2)").arg(name, reader.errorString());
        return {};
    }
    const QSize size = fitIn(QSizeF(source.size()), box);
    DrawnPicture picture;
    picture.image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.toImage = QTransform::fromScale(double(size.width()) / source.width(),
                                            double(size.height()) / source.height());
    return picture;
}

DrawnPicture drawSvgSource(const QString &name, QByteArray bytes, QSize box,
                           const SourceLimits &limits, QString *error)
{
    if (isGzip(bytes)) {
        QByteArray plain;
        if (!gunzip(bytes, limits.unpackedBytes, &plain, error)) {
            *error = QStringLiteral("%1: %2").arg(name, *error);
            return {};
        }
        bytes = std::move(plain);
    }
    const QString outside = svgOutsideReference(bytes);
    if (!outside.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(name, outside);
        return {};
    }
    DrawnPicture picture = drawSvg(bytes, box, limits, error);
    if (picture.image.isNull()) {
        *error = QStringLiteral("%1: %2").arg(name, *error);
        return {};
    }
    if (!hasVisiblePixel(picture.image)) {
        *error = QStringLiteral("%1: the SVG picture draws nothing").arg(name);
        return {};
    }
    return picture;
}

} // namespace

QSize packBox(PackKind kind)
{
    return kind == PackKind::Flags ? QSize(86, 52) : QSize(52, 52);
}

int stateIndexForFileName(const QString &fileName)
{
    static const auto keys = [] {
        std::array<QString, 51> k;
        for (int n = 1; n <= StateCount; ++n)
            k[static_cast<std::size_t>(n)] = nameKey(stateName(n));
        return k;
    }();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString key = nameKey(dot > 0 ? QStringView(fileName).left(dot) : QStringView(fileName));
    if (key.isEmpty())
        return 0;
    for (int n = 1; n <= StateCount; ++n) {
        if (keys[static_cast<std::size_t>(n)] == key)
            return n;
    }
    return 0;
}

SourceScan scanSourceFolder(const QString &folder)
{
    SourceScan scan;
    // Opened first, so that a folder that cannot be read says why rather than looking empty.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        scan.error = errno == ENOENT
                ? QStringLiteral("%1: no such folder").arg(folder)
                : QStringLiteral("%1: cannot open the folder: %2").arg(folder, errnoText(errno));
        return scan;
    }
    ::close(fd);
    const QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const int n = stateIndexForFileName(entry);
        if (n == 0)
            scan.ignored << entry;
        else
            scan.candidates[static_cast<std::size_t>(n)] << entry;
    }
    return scan;
}

QStringList scanProblems(const SourceScan &scan)
{
    if (!scan.error.isEmpty())
        return { scan.error };
    QStringList problems;
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.isEmpty())
            problems << QStringLiteral("%1: no picture found").arg(stateName(n));
        else if (files.size() > 1)
            problems << QStringLiteral("%1: %2 pictures (%3), keep one")
                                .arg(stateName(n))
                                .arg(files.size())
                                .arg(files.join(QStringLiteral(", ")));
    }
    return problems;
}

DrawnPicture drawPicture(const QString &path, QSize box, const SourceLimits &limits, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    if (!readSourceFile(path, limits.fileBytes, &bytes, error))
        return {};
    DrawnPicture picture = isSvg(path, bytes) ? drawSvgSource(name, bytes, box, limits, error)
                                              : drawRaster(name, bytes, box, limits, error);
    if (!picture.image.isNull())
        picture.image = onWhite(picture.image);
    return picture;
}

QImage loadPicture(const QString &path, QSize box, QString *error)
{
    return drawPicture(path, box, SourceLimits(), error).image;
}

QStringList checkSvgFolder(const QString &sourceDir)
{
    const SourceScan scan = scanSourceFolder(sourceDir);
    QStringList problems = scanProblems(scan);
    if (!scan.error.isEmpty())
        return problems;
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.size() != 1)
            continue;
        const QString path = QDir(sourceDir).filePath(files.front());
        QByteArray bytes;
        QString error;
        if (!readSourceFile(path, SourceLimits().fileBytes, &bytes, &error)) {
            problems << error;
        } else if (!isSvg(path, bytes)) {
            problems << QStringLiteral("%1: not an SVG file").arg(files.front());
        } else if (drawSvgSource(files.front(), bytes, packBox(PackKind::Flags), SourceLimits(),
                                 &error)
                           .image.isNull()) {
            problems << error;
        }
    }
    return problems;
}

} // namespace starspan::pictures
