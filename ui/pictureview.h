// SPDX-License-Identifier: MIT
#pragma once

#include "jpegdecoder.h"

#include <QWidget>

namespace starspan {

/// An image control: shows one picture in its frame, drawn from the frame's
/// top-left corner and never centred.
///  - stretch off: a picture that fits is drawn at its natural size; a larger
///    one is scaled down (keeping proportions when proportional is on);
///  - stretch on: the picture is scaled up or down to the largest size that fits.
/// The fitted size is computed in integers from the picture's true dimensions
/// (FittedSize), and is never thinner than one pixel.
/// On a screen with more than one device pixel to a pixel, a view given a sharp picture (the
/// same picture at twice the size, setPicture) draws from it at the screen's pixels; its place
/// and size in the frame stay those of the picture itself. Without one, or at a ratio of 1,
/// the picture is drawn as it is.
/// A new view has proportional on and stretch off, and takes no keyboard focus.
class PictureView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool proportional READ proportional WRITE setProportional)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)

public:
    explicit PictureView(QWidget *parent = nullptr);

    /// The rectangle, relative to the frame, in which a picture of size
    /// `picture` is drawn.
    [[nodiscard]] static QRect drawnRect(QSize picture, QSize frame, bool stretch,
                                         bool proportional);

    /// `sharp`: the same picture at twice the size, or a null image; it is drawn from only
    /// where the device pixel ratio is above 1.
    void setPicture(DecodedPicture picture, QImage sharp = {});
    [[nodiscard]] const DecodedPicture &picture() const;
    [[nodiscard]] const QImage &sharpPicture() const;
    /// Where the current picture is drawn; empty when there is none.
    [[nodiscard]] QRect drawnRect() const;
    /// The picture as it is painted, already scaled to drawnRect() at the view's device pixel
    /// ratio (which the image carries) and clipped to the frame; it is rebuilt when the
    /// picture, stretch, proportional, the size or the ratio changes, and otherwise never
    /// while painting.
    [[nodiscard]] const QImage &displayImage() const;

    [[nodiscard]] bool proportional() const;
    void setProportional(bool on);
    [[nodiscard]] bool stretch() const;
    void setStretch(bool on);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void mousePressEvent(QMouseEvent *event) override;
    void updateDisplayImage() const;
    void ensureDisplayImage() const;

    DecodedPicture m_picture;
    QImage m_sharp; // the picture at twice the size, or null
    // The display cache. A hidden widget's resize arrives as an event only when
    // it is shown, so the accessors also rebuild it when the size has changed.
    mutable QImage m_display; // the scaled picture, drawn at m_displayAt
    mutable QPoint m_displayAt; // top-left corner of m_display in the frame
    mutable QRect m_drawn; // drawnRect() for the current frame size
    mutable QSize m_frame; // the frame size m_display was made for
    mutable qreal m_ratio = 0; // the device pixel ratio m_display was made for
    bool m_proportional = true;
    bool m_stretch = false;
};

} // namespace starspan
