// SPDX-License-Identifier: MIT
#pragma once

// Painting the name masks (namemasks.h) over a drawn picture.

#include "drawing.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

namespace starspan::pictures {

/// The pixels that a mask rectangle covers in a drawn picture (every pixel it touches).
QRect maskPixels(const DrawnPicture &picture, const QRectF &rect);

/// Why a mask rectangle does not mean what it says on this picture, or an empty string: it
/// lies outside the picture's canvas, it covers more than half of the picture, or it
/// covers no pixel of it.
QString maskProblem(const DrawnPicture &picture, const QRectF &rect);

/// Paints each rectangle over with the colour around it (the median of the ring of pixels
/// just outside it), on the picture and on its image2x at twice the size; the rest of the
/// picture is left as it is.
void paintOverNames(DrawnPicture *picture, const QList<QRectF> &rects);

} // namespace starspan::pictures
