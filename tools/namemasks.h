// SPDX-License-Identifier: MIT
#pragma once

// Name masks: rectangles painted over the state names written on some flags.

#include "picturepack.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

namespace starspan::pictures {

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

} // namespace starspan::pictures
