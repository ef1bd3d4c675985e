// SPDX-License-Identifier: MIT
#include "pictureview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace starspan {

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QRect PictureView::drawnRect(QSize picture, QSize frame, bool stretch, bool proportional)
{
    if (picture.isEmpty() || frame.isEmpty()) {
        return {};
    }
    if (!proportional) {
        return QRect(QPoint(0, 0), stretch ? frame : picture);
    }
    if (!stretch && picture.width() <= frame.width() && picture.height() <= frame.height()) {
        return QRect(QPoint(0, 0), picture);
    }
    return QRect(QPoint(0, 0), FittedSize(picture, frame));
}

void PictureView::setPicture(DecodedPicture picture, QImage sharp)
{
    m_picture = std::move(picture);
    m_sharp = std::move(sharp);
    // Twice the size by definition: drawn at a ratio of 2 it needs no copy of its own.
    if (!m_sharp.isNull()) {
        m_sharp.setDevicePixelRatio(2);
    }
    updateDisplayImage();
    update();
}

const DecodedPicture &PictureView::picture() const
{
    return m_picture;
}

const QImage &PictureView::sharpPicture() const
{
    return m_sharp;
}

QRect PictureView::drawnRect() const
{
    ensureDisplayImage();
    return m_drawn;
}

const QImage &PictureView::displayImage() const
{
    ensureDisplayImage();
    return m_display;
}

bool PictureView::proportional() const
{
    return m_proportional;
}

void PictureView::setProportional(bool on)
{
    if (m_proportional == on) {
        return;
    }
    m_proportional = on;
    updateDisplayImage();
    update();
}

bool PictureView::stretch() const
{
    return m_stretch;
}

void PictureView::setStretch(bool on)
{
    if (m_stretch == on) {
        return;
    }
    m_stretch = on;
    updateDisplayImage();
    update();
}

void PictureView::ensureDisplayImage() const
{
    // The ratio changes when the window moves to a screen of another scale.
    if (size() != m_frame || devicePixelRatioF() != m_ratio) {
        updateDisplayImage();
    }
}

void PictureView::updateDisplayImage() const
{
    const QSize full = m_picture.fullSize.isValid() ? m_picture.fullSize : m_picture.image.size();
    m_frame = size();
    m_ratio = devicePixelRatioF();
    m_drawn = m_picture.image.isNull() ? QRect()
                                       : drawnRect(full, size(), m_stretch, m_proportional);
    const QRect visible = m_drawn & rect();
    if (visible.isEmpty()) {
        m_display = QImage();
        return;
    }
    m_displayAt = visible.topLeft();
    // Where the screen has more pixels than the layout, the sharp picture is scaled to them;
    // otherwise the picture is scaled to the layout's pixels, and the screen enlarges it.
    const bool sharp = m_ratio > 1 && !m_sharp.isNull();
    const QImage &image = sharp ? m_sharp : m_picture.image;
    const qreal ratio = sharp ? m_ratio : 1;
    const auto onDevice = [ratio](QSize size) {
        return ratio == 1 ? size
                          : QSize(std::max(1, qRound(size.width() * ratio)),
                                  std::max(1, qRound(size.height() * ratio)));
    };
    if (visible == m_drawn) {
        const QSize target = onDevice(m_drawn.size());
        m_display = target == image.size()
                ? image
                : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Only part of the picture shows (natural size in a smaller frame, with
        // proportional off): scale just that part of the decoded image.
        const double sx = double(image.width()) / m_drawn.width();
        const double sy = double(image.height()) / m_drawn.height();
        const QRect source
                = QRectF((visible.x() - m_drawn.x()) * sx, (visible.y() - m_drawn.y()) * sy,
                         visible.width() * sx, visible.height() * sy)
                          .toAlignedRect()
                & image.rect();
        const QImage part = image.copy(source);
        const QSize target = onDevice(visible.size());
        m_display = part.size() == target
                ? part
                : part.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_display.setDevicePixelRatio(ratio);
}

void PictureView::paintEvent(QPaintEvent *)
{
    ensureDisplayImage();
    if (m_display.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(m_displayAt, m_display);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps the release coming to this view.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    event->ignore();
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureDisplayImage();
}

} // namespace starspan
