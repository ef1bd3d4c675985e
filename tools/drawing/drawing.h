// SPDX-License-Identifier: MIT
#pragma once

// Drawing a pack's sources (found by sourcescan.h: SVG or SVGZ drawn with librsvg, PNG, JPEG
// or anything else Qt reads), each read and drawn in the pack's box on white. packfolder.h
// makes the pack of them.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

#include "indexedarray.h"
#include "sourcescan.h"
#include "states.h"

namespace starspan::pictures {

enum class PackKind { Flags, Seals };

/// The box each picture of a pack is scaled to fit in: 86 x 52 for flags, 52 x 52 for seals.
QSize packBox(PackKind kind);

/// What one source may cost. A source over any limit is an error, never a partial picture.
struct SourceLimits
{
    qint64 fileBytes = 16 << 20; ///< bytes read from the file
    qint64 unpackedBytes = 64 << 20; ///< bytes of SVG after gzip is undone
    double canvasPixels = 5e7; ///< width x height an SVG may claim
    double canvasSide = 65536; ///< width or height an SVG may claim
    int drawMilliseconds = 10000; ///< time to parse and draw one SVG
    int checkMilliseconds = 10000; ///< time to check one SVG, before it is drawn
    /// Time for all the sources of a run together: reading, checking and drawing them.
    /// Sources not drawn by then are listed as not tried.
    int runMilliseconds = 50000;
    /// SVGs drawn at a time; 0: one per processor core, at most 8 (drawingChildren()).
    int drawingProcesses = 0;
};

/// A drawn picture and where its source's own coordinates land in it.
struct DrawnPicture
{
    QImage image; ///< on white, fitted in the box
    QTransform toImage; ///< source coordinates (SVG user units, raster pixels) to image pixels
    /// The same picture for high-resolution screens: exactly twice image's width and height,
    /// drawn from the source at that size (an SVG by librsvg, a raster from its own pixels),
    /// never image enlarged. Its source coordinates are toImage's, doubled.
    QImage image2x;
};

/// picture's image2x as a picture of its own, with where the source's coordinates land in it
/// (image2x's toImage); image2x stays null.
DrawnPicture twiceTheSize(const DrawnPicture &picture);

/// A picture with its transparent parts on white, as every picture of a pack stands.
QImage onWhite(const QImage &image);

/// Reads a picture and scales it to fit in box, keeping its proportions, on a white ground,
/// and once more at twice that size (image2x). SVG is drawn by librsvg at the final sizes,
/// one parse drawn twice in a child process bounded by limits. Returns
/// a null image and sets *error ("name: what is wrong") on failure.
DrawnPicture drawPicture(const QString &path, QSize box, const SourceLimits &limits, QString *error,
                         const QString &drawer = {});

/// The pictures of the states that a scan found exactly one source for, each drawn as
/// drawPicture does, SVG drawn in child processes several at a time (one per core), and all
/// of them within limits.runMilliseconds. problems lists, in the states' order, every source
/// that could not be drawn, and those not tried before that time was spent.
struct DrawnStates
{
    IndexedArray<DrawnPicture, 1, StateCount> pictures; ///< [n]: state n's picture, or null
    QStringList problems;
};
DrawnStates drawStates(const QString &sourceDir, const SourceScan &scan, QSize box,
                       const SourceLimits &limits, bool svgOnly = false,
                       const QString &drawer = {});

/// Checks that sourceDir holds exactly one SVG for each state and that each one loads and
/// renders something. Returns the problems found (empty when all is well).
QStringList checkSvgFolder(const QString &sourceDir, const SourceLimits &limits = {},
                           const QString &drawer = {});

} // namespace starspan::pictures
