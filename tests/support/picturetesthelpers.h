// SPDX-License-Identifier: MIT
#pragma once

// What the picture tests and the benchmark share: the frame a picture is drawn in, a test
// picture, and colours compared with JPEG's loss in mind.

#include "jpegwriter.h"

#include <QColor>
#include <QSize>

#include <cstdlib>
#include <vector>

namespace starspan::testjpeg {

/// The frame every picture of the picker is drawn in.
inline constexpr QSize Frame(108, 65);

/// A JPEG of width x height pixels holding the test pattern (PatternPixel).
inline std::vector<unsigned char> PatternJpeg(int width, int height, int seed = 1)
{
    return Encode({ .width = width, .height = height },
                  [&](int x, int y) { return PatternPixel(x, y, width, height, seed); });
}

/// True when every channel of `actual` is within `tolerance` of `expected`.
inline bool Near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
            && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
            && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

} // namespace starspan::testjpeg
