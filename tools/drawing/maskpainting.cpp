// SPDX-License-Identifier: MIT
// Hiding the state names that some flags print: the name masks table's rectangles
// (sources/namemasks.h) painted over with the colour around them.

#include "maskpainting.h"
#include "messagewords.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace starspan::pictures {

QRect maskPixels(const DrawnPicture &picture, const QRectF &rect)
{
    const QRectF mapped = picture.toImage.mapRect(rect);
    const QRect touched(
            QPoint(int(std::floor(mapped.left())), int(std::floor(mapped.top()))),
            QPoint(int(std::ceil(mapped.right())) - 1, int(std::ceil(mapped.bottom())) - 1));
    return touched.intersected(picture.image.rect());
}

namespace {

/// The median of each channel over the pixels just outside r: the colour the rectangle
/// stands on, even where a stripe or an emblem touches one side of it.
QRgb surroundingColour(const QImage &image, const QRect &r)
{
    std::vector<int> channel[3];
    const auto take = [&](int x, int y) {
        if (!image.rect().contains(x, y) || r.contains(x, y))
            return;
        const QRgb p = image.pixel(x, y);
        channel[0].push_back(qRed(p));
        channel[1].push_back(qGreen(p));
        channel[2].push_back(qBlue(p));
    };
    for (int x = r.left() - 1; x <= r.right() + 1; ++x) {
        take(x, r.top() - 1);
        take(x, r.bottom() + 1);
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        take(r.left() - 1, y);
        take(r.right() + 1, y);
    }
    if (channel[0].empty())
        return qRgb(255, 255, 255);
    int median[3];
    for (int c = 0; c < 3; ++c) {
        auto middle = channel[c].begin() + static_cast<std::ptrdiff_t>(channel[c].size() / 2);
        std::nth_element(channel[c].begin(), middle, channel[c].end());
        median[c] = *middle;
    }
    return qRgb(median[0], median[1], median[2]);
}

} // namespace

QString maskProblem(const DrawnPicture &picture, const QRectF &rect)
{
    bool invertible = false;
    const QTransform toSource = picture.toImage.inverted(&invertible);
    if (!invertible || picture.image.isNull())
        return QStringLiteral("the picture has no canvas to mask");
    const QRectF canvas = toSource.mapRect(QRectF(picture.image.rect()));
    const QRectF inside = rect.intersected(canvas);
    const auto shownRect = [](const QRectF &r) {
        return QStringLiteral("%1 %2 %3 %4")
                .arg(readableNumber(r.x()), readableNumber(r.y()), readableNumber(r.width()),
                     readableNumber(r.height()));
    };
    if (inside.isEmpty())
        return QStringLiteral("the rectangle %1 lies outside the picture (its canvas is %2)")
                .arg(shownRect(rect), shownRect(canvas));
    if (inside.width() * inside.height() > canvas.width() * canvas.height() / 2)
        return QStringLiteral("the rectangle %1 covers more than half of the picture (its "
                              "canvas is %2)")
                .arg(shownRect(rect), shownRect(canvas));
    const QRect pixels = maskPixels(picture, rect);
    if (pixels.isEmpty())
        return QStringLiteral("the rectangle %1 covers no pixel of the picture")
                .arg(shownRect(rect));
    // A rectangle on one flat colour hides nothing: it is not where the name is.
    const QRgb colour = surroundingColour(picture.image, pixels);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if ((picture.image.pixel(x, y) & RGB_MASK) != (colour & RGB_MASK))
                return {};
        }
    }
    return QStringLiteral("the rectangle %1 paints nothing: all it covers is already the "
                          "colour around it")
            .arg(shownRect(rect));
}

namespace {

void paintOver(QImage *image, const DrawnPicture &picture, const QList<QRectF> &rects)
{
    // Every colour is taken before anything is painted, so that two rectangles side by side
    // do not take each other's paint for the background.
    QList<QPair<QRect, QRgb>> fills;
    for (const QRectF &rect : rects) {
        const QRect pixels = maskPixels(picture, rect);
        if (!pixels.isEmpty())
            fills.append({ pixels, surroundingColour(picture.image, pixels) });
    }
    QPainter painter(image);
    for (const auto &[pixels, colour] : fills)
        painter.fillRect(pixels, QColor(colour));
}

} // namespace

void paintOverNames(DrawnPicture *picture, const QList<QRectF> &rects)
{
    // The picture at twice the size is masked at its own size, from its own pixels around
    // each rectangle.
    if (!picture->image2x.isNull())
        paintOver(&picture->image2x, twiceTheSize(*picture), rects);
    paintOver(&picture->image, *picture, rects);
}

} // namespace starspan::pictures
