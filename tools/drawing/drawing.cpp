// SPDX-License-Identifier: MIT
// Drawing a pack's sources: a raster here, an SVG made ready and drawn by the drawing helper
// (svgdraw_client.h), each fitted in the pack's box on white.

#include "drawing.h"
#include "guardedfile.h"
#include "gunzip.h"
#include "messagewords.h"
#include "sourcefile.h"
#include "svgdraw_client.h"
#include "svgreferences.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace starspan::pictures {

namespace {

/// The size that a picture of the given size takes in box: as large as fits, same proportions.
QSize fitIn(QSizeF natural, QSize box)
{
    // The smaller ratio wins, so neither side leaves the box. A 900 x 600 picture in 86 x 52 gets
    // min(0.0956, 0.0867) and comes out 78 x 52. The scale is not capped at 1, so a picture
    // smaller than the box is enlarged.
    const double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    const int w
            = std::clamp(static_cast<int>(std::lround(natural.width() * scale)), 1, box.width());
    // Rounding can take a very thin picture to 0 pixels: 5000 x 10 in 86 x 52 has scale 0.0172 and
    // height 0.17. The lower bound of 1 keeps the size from being empty.
    const int h
            = std::clamp(static_cast<int>(std::lround(natural.height() * scale)), 1, box.height());
    return { w, h };
}

bool hasVisiblePixel(const QImage &image)
{
    // One fixed 32-bit layout lets each scan line be read as QRgb, whatever format the image came
    // in.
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

/// SVG by its name, or by its content when the name says nothing.
bool isSvg(const QString &path, const QByteArray &bytes)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"svg" || suffix == u"svgz")
        return true;
    // Gzipped content counts as SVG whatever the file is called; readySvg unpacks it before
    // checking it.
    if (isGzip(bytes))
        return true;
    // An XML declaration may be followed by a doctype or long comments before the root element, so
    // only then is the search widened from 512 to 4096 bytes.
    const QByteArray head = bytes.left(512);
    return head.contains("<svg") || (head.startsWith("<?xml") && bytes.left(4096).contains("<svg"));
}

/// A PNG ends with its IEND chunk and a JPEG with its end-of-image marker; without them the
/// readers quietly draw the missing part grey.
bool looksTruncated(const QByteArray &bytes)
{
    // The last 12 bytes of a PNG are a zero length, the type IEND and a checksum, four bytes each.
    // The explicit size of 8 is needed because the literal begins with null bytes, where a plain C
    // string would end.
    if (bytes.startsWith("\x89PNG"))
        return !bytes.right(12).startsWith(QByteArray("\0\0\0\0IEND", 8));
    // The marker may stand anywhere in the last 32 bytes, so a few bytes after it are tolerated.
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
    // Applies the orientation stored in the file, so the size fitted below is that of the picture
    // as it is meant to be seen.
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    // The claimed size is tested before read() allocates and decodes the pixels. The product is
    // taken in double because 100000 x 100000 would overflow an int. A format that doesn't tell
    // its size skips this test.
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
    // With premultiplied alpha, smooth scaling doesn't bleed the hidden colour of transparent
    // pixels into the edges.
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.image = premultiplied.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // From the source's own pixels, at exactly twice the size: the same proportions, with the
    // detail the smaller picture has no room for.
    picture.image2x
            = premultiplied.scaled(2 * size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Each axis has its own factor because the sides are rounded separately: 100 x 33 in 86 x 52
    // becomes 86 x 28, which is 0.86 across but 0.848 down.
    picture.toImage = QTransform::fromScale(double(size.width()) / source.width(),
                                            double(size.height()) / source.height());
    return picture;
}

/// An SVG source made ready to draw: gzip undone, and nothing in it reaching outside. The
/// check has the source's own time, and ends with the run's.
QString readySvg(const QString &name, QByteArray *bytes, const SourceLimits &limits,
                 const QDeadlineTimer &runDeadline)
{
    if (isGzip(*bytes)) {
        QByteArray plain;
        QString error;
        if (!gunzip(*bytes, limits.unpackedBytes, &plain, &error))
            return QStringLiteral("%1: %2").arg(name, error);
        *bytes = std::move(plain);
    }
    const QDeadlineTimer own(limits.checkMilliseconds);
    // The check gets whichever deadline comes first, and the choice is remembered so that the
    // message names the limit that ran out. A run deadline of Forever compares as the largest
    // value, so the source's own time then applies.
    const bool ownFirst = own.deadlineNSecs() <= runDeadline.deadlineNSecs();
    bool late = false;
    const QString outside = svgOutsideReference(*bytes, limits.unpackedBytes,
                                                ownFirst ? own : runDeadline, &late);
    // Lateness is looked at before the result, since a check cut short has not settled whether
    // anything reaches outside.
    if (late && ownFirst)
        return QStringLiteral("%1: took more than %2 s to check")
                .arg(name, readableNumber(limits.checkMilliseconds / 1000.0));
    if (late)
        return QStringLiteral("%1: not checked when the run's %2 s were spent")
                .arg(name, readableNumber(limits.runMilliseconds / 1000.0));
    if (!outside.isEmpty())
        return QStringLiteral("%1, %2").arg(name, outside);
    return {};
}

/// Reads a source and gets it ready: a raster is drawn here and now, an SVG is left to draw.
PreparedSource prepareSource(const QString &path, QSize box, const SourceLimits &limits,
                             bool svgOnly, bool *svg, const QDeadlineTimer &runDeadline)
{
    PreparedSource source;
    source.name = EscapedText(QFileInfo(path).fileName());
    QByteArray bytes;
    // On a read failure *svg is left as the caller set it, so callers start it at false.
    if (!readSourceFile(path, limits.fileBytes, &bytes, &source.error))
        return source;
    *svg = isSvg(path, bytes);
    if (!*svg && svgOnly) {
        source.error = QStringLiteral("%1: not an SVG file").arg(source.name);
    } else if (!*svg) {
        source.picture = drawRaster(source.name, bytes, box, limits, &source.error);
    } else {
        source.error = readySvg(source.name, &bytes, limits, runDeadline);
        // The bytes are handed over only when readySvg found no fault, so a source with an error
        // carries no SVG to draw.
        if (source.error.isEmpty())
            source.svg = std::move(bytes);
    }
    return source;
}

/// What drawing a source gave, finished: an SVG that draws nothing is an error, and every
/// picture stands on white.
DrawnSource finished(DrawnSource drawn, const QString &name, bool svg)
{
    if (drawn.picture.image.isNull())
        return drawn;
    // This must come before onWhite, after which every pixel is opaque. Only SVGs are tested; a
    // wholly transparent raster simply becomes white.
    if (svg && !hasVisiblePixel(drawn.picture.image)) {
        drawn.error = QStringLiteral("%1: the SVG picture draws nothing").arg(name);
        drawn.picture = {};
        return drawn;
    }
    drawn.picture.image = onWhite(drawn.picture.image);
    if (!drawn.picture.image2x.isNull())
        drawn.picture.image2x = onWhite(drawn.picture.image2x);
    return drawn;
}

} // namespace

QImage onWhite(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the ground is filled before anything is drawn over
    // it.
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

DrawnPicture twiceTheSize(const DrawnPicture &picture)
{
    // Qt applies the left factor first: a source point goes to image pixels, then is doubled. With
    // a scale of 78/900, x = 450 lands at 39 and then at 78.
    return { picture.image2x, picture.toImage * QTransform::fromScale(2, 2), QImage() };
}

QSize packBox(PackKind kind)
{
    return kind == PackKind::Flags ? QSize(86, 52) : QSize(52, 52);
}

DrawnPicture drawPicture(const QString &path, QSize box, const SourceLimits &limits, QString *error,
                         const QString &drawer)
{
    bool svg = false;
    // A single picture has no run to share time with, so only the limits per source bound it.
    const QDeadlineTimer noRunEnd(QDeadlineTimer::Forever);
    const auto prepare
            = [&](std::size_t) { return prepareSource(path, box, limits, false, &svg, noRunEnd); };
    const std::vector<DrawnSource> drawn
            = drawSources(1, prepare, box, limits, 1, noRunEnd, drawer);
    const DrawnSource done = finished(drawn.front(), EscapedText(QFileInfo(path).fileName()), svg);
    *error = done.error;
    return done.picture;
}

DrawnStates drawStates(const QString &sourceDir, const SourceScan &scan, QSize box,
                       const SourceLimits &limits, bool svgOnly, const QString &drawer)
{
    // The clock starts before the first source is read, and both prepare and drawSources are held
    // to this same deadline.
    const QDeadlineTimer runDeadline(limits.runMilliseconds);
    std::vector<int> states;
    for (int n = 1; n <= StateCount; ++n) {
        // States with no candidate or several are left out without a message here. From here on k
        // is a position in states, not a state number: if only 2 and 5 qualify, k = 1 means state
        // 5.
        if (scan.candidates[n].size() == 1)
            states.push_back(n);
    }
    std::vector<bool> svg(states.size(), false);
    const auto path = [&](std::size_t k) {
        return QDir(sourceDir).filePath(scan.candidates[states[k]].front());
    };
    const auto prepare = [&](std::size_t k) {
        // A vector<bool> element has no address to pass as bool*, hence the local. Its elements
        // may also share a byte, so prepare must not run in several threads at once.
        bool isSvgSource = false;
        PreparedSource source
                = prepareSource(path(k), box, limits, svgOnly, &isSvgSource, runDeadline);
        svg[k] = isSvgSource;
        return source;
    };
    const std::vector<DrawnSource> drawn
            = drawSources(states.size(), prepare, box, limits,
                          limits.drawingProcesses > 0 ? limits.drawingProcesses : drawingChildren(),
                          runDeadline, drawer);
    DrawnStates out;
    for (std::size_t k = 0; k < states.size(); ++k) {
        const QString name = EscapedText(QFileInfo(path(k)).fileName());
        // An untried source is reported here, with the run's time as the reason, and skips
        // finished().
        if (!drawn[k].tried) {
            out.problems << QStringLiteral("%1: not tried: the run's %2 s were spent")
                                    .arg(name, readableNumber(limits.runMilliseconds / 1000.0));
            continue;
        }
        const DrawnSource done = finished(drawn[k], name, svg[k]);
        if (!done.error.isEmpty())
            out.problems << done.error;
        else
            out.pictures[states[k]] = done.picture;
    }
    return out;
}

QStringList checkSvgFolder(const QString &sourceDir, const SourceLimits &limits,
                           const QString &drawer)
{
    const SourceScan scan = scanSourceFolder(sourceDir);
    QStringList problems = scanProblems(scan);
    // Without a usable scan there is nothing to draw, so the scan's problems are the whole answer.
    if (!scan.error.isEmpty())
        return problems;
    // The drawing is done only for its problems, which follow the scan's; the pictures are
    // dropped.
    return problems
            + drawStates(sourceDir, scan, packBox(PackKind::Flags), limits, true, drawer).problems;
}

} // namespace starspan::pictures
