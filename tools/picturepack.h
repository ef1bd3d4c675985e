// SPDX-License-Identifier: MIT
#pragma once

// Making picture packs: a folder 1.jpg .. 50.jpg, numbered by state index, from a folder of
// pictures named after the states (SVG or SVGZ drawn with librsvg, PNG, JPEG or anything else
// Qt reads).

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <array>

class QTextStream;

namespace starspan::pictures {

enum class PackKind { Flags, Seals };

/// The box each picture of a pack is scaled to fit in: 86 x 52 for flags, 52 x 52 for seals.
QSize packBox(PackKind kind);

/// Quality of the written JPEGs (libjpeg scale, 1..100).
inline constexpr int JpegQuality = 90;

/// What one source may cost. A source over any limit is an error, never a partial picture.
struct SourceLimits
{
    qint64 fileBytes = 16 << 20; ///< bytes read from the file
    qint64 unpackedBytes = 64 << 20; ///< bytes of SVG after gzip is undone
    double canvasPixels = 5e7; ///< width x height an SVG may claim
    double canvasSide = 65536; ///< width or height an SVG may claim
    int drawMilliseconds = 10000; ///< time to parse and draw one SVG
    /// Time for all the sources of a run together: reading, checking and drawing them.
    /// Sources not drawn by then are listed as not tried.
    int runMilliseconds = 50000;
};

/// State index (1..50) that a file name stands for, or 0. The extension (the part after the
/// last dot) is dropped, and case, blanks, hyphens and underscores are ignored, so
/// "new-hampshire.png", "New_Hampshire.svg" and "NEW HAMPSHIRE.jpg" all give New Hampshire.
int stateIndexForFileName(const QString &fileName);

/// What a source folder holds: the entries found for each state and those that are not a
/// state's picture.
struct SourceScan
{
    std::array<QStringList, 51> candidates; ///< [n]: entry names for state n (index 0 unused)
    QStringList ignored; ///< names that name no state
    QString error; ///< why the folder could not be listed, or empty
};

/// Lists a folder's entries (not its subfolders' entries), sorted by name. Anything named
/// after a state counts, folders and FIFOs too: reading it says what is wrong with it.
SourceScan scanSourceFolder(const QString &folder);

/// The problems of a scan that stop a pack: each state with no picture or with two or more.
QStringList scanProblems(const SourceScan &scan);

/// Reads a whole regular file of at most maxBytes. A FIFO, socket, device or folder is
/// refused before any read. Returns false and sets *error ("name: what is wrong") otherwise.
bool readSourceFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

/// Whether bytes start as gzip data does (an .svgz, or gzipped data in a data: URI).
bool isGzip(const QByteArray &bytes);

/// Undoes gzip (an .svgz) into at most maxBytes. Returns false and sets *error (without the
/// file name) when the data is damaged or unpacks to more.
bool gunzip(const QByteArray &packed, qint64 maxBytes, QByteArray *plain, QString *error);

/// Why an SVG document may not be drawn as it is, or an empty string: a reference to
/// anything outside the document (a file, a URL, a style sheet, an external entity or DTD),
/// also within the SVG pictures it embeds as data: URIs, checked the same way down to
/// MaxEmbeddedDepth levels (a deeper one is refused). The reason starts with the line:
/// "line 3: refers to an outside file (secret.png)". An embedded picture that unpacks to
/// more than maxBytes is refused too.
QString svgOutsideReference(const QByteArray &svg, qint64 maxBytes = 64 << 20);

/// How deep SVG pictures embedded in one another are checked; a deeper one is refused.
inline constexpr int MaxEmbeddedDepth = 4;

/// A drawn picture and where its source's own coordinates land in it.
struct DrawnPicture
{
    QImage image; ///< on white, fitted in the box
    QTransform toImage; ///< source coordinates (SVG user units, raster pixels) to image pixels
};

/// Reads a picture and scales it to fit in box, keeping its proportions, on a white ground.
/// SVG is drawn by librsvg at the final size, in a child process bounded by limits. Returns
/// a null image and sets *error ("name: what is wrong") on failure.
DrawnPicture drawPicture(const QString &path, QSize box, const SourceLimits &limits,
                         QString *error);

/// The pictures of the states that a scan found exactly one source for, each drawn as
/// drawPicture does, SVG drawn in child processes several at a time (one per core), and all
/// of them within limits.runMilliseconds. problems lists, in the states' order, every source
/// that could not be drawn, and those not tried before that time was spent.
struct DrawnStates
{
    std::array<DrawnPicture, 51> pictures; ///< [n]: state n's picture, or null
    QStringList problems;
};
DrawnStates drawStates(const QString &sourceDir, const SourceScan &scan, QSize box,
                       const SourceLimits &limits, bool svgOnly = false);

/// drawPicture's image alone, with the default limits.
QImage loadPicture(const QString &path, QSize box, QString *error);

/// One rectangle of the name masks table, in the source picture's own coordinates.
struct NameMask
{
    int state = 0;
    QRectF rect;
    int line = 0; ///< its line in the table, from 1
};

/// Reads a name masks table: lines "state<TAB>x<TAB>y<TAB>w<TAB>h", a header line "state..."
/// and lines starting with '#' skipped. Returns false and sets *error naming the line.
bool readNameMasks(const QString &path, QList<NameMask> *masks, QString *error);

/// The pixels that a mask rectangle covers in a drawn picture (every pixel it touches).
QRect maskPixels(const DrawnPicture &picture, const QRectF &rect);

/// Why a mask rectangle does not mean what it says on this picture, or an empty string: it
/// lies outside the picture's canvas, it covers more than half of the picture, or it
/// covers no pixel of it.
QString maskProblem(const DrawnPicture &picture, const QRectF &rect);

/// Paints each rectangle over with the colour around it (the median of the ring of pixels
/// just outside it); the rest of the picture is left as it is.
void paintOverNames(DrawnPicture *picture, const QList<QRectF> &rects);

/// Writes an image as a baseline JPEG with libjpeg-turbo. Returns false and sets *error on
/// failure.
bool writeJpeg(const QImage &image, const QString &path, int quality, QString *error);

struct PackOptions
{
    SourceLimits limits;
    /// Name masks table for a flags pack; empty: none. Not used for seals.
    QString nameMasks;
};

struct PackResult
{
    bool ok = false;
    QStringList problems; ///< every reason the pack was not written
    QStringList ignored; ///< source files that name no state
    QStringList warnings; ///< things that went wrong after the pack was in place
};

/// Makes the pack targetDir/1.jpg .. 50.jpg from sourceDir, all or nothing: every state must
/// have exactly one readable picture, otherwise nothing is written. The pack is built in a
/// new folder beside targetDir and renamed into place when complete; an existing pack at
/// targetDir is replaced only then, and kept as it was on any failure. An existing targetDir
/// that holds anything but 1.jpg .. 50.jpg is not a pack and is never replaced. Folders left
/// beside targetDir by a run that was killed are removed first.
PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir,
                    const PackOptions &options = {});

/// Checks that sourceDir holds exactly one SVG for each state and that each one loads and
/// renders something. Returns the problems found (empty when all is well).
QStringList checkSvgFolder(const QString &sourceDir, const SourceLimits &limits = {});

/// The command line of starspan-pictures (arguments without the program name). Returns the
/// exit status: 0 success, 1 failure, 2 usage error.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace starspan::pictures
