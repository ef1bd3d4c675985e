// SPDX-License-Identifier: MIT
#pragma once

#include "picturepack.h"

#include <QByteArray>

namespace starspan::pictures {

/// The size that a picture of the given size takes in box: as large as fits, same proportions.
QSize fitIn(QSizeF natural, QSize box);

/// Draws an SVG document at the size it takes in box, on a transparent ground, in a child
/// process that has limits.drawMilliseconds to finish. Sets *error (without the file name)
/// and returns a null image on failure.
DrawnPicture drawSvg(const QByteArray &svg, QSize box, const SourceLimits &limits, QString *error);

} // namespace starspan::pictures
