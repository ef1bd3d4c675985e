// SPDX-License-Identifier: MIT
// Drawing SVG with librsvg in a child process, so that no source can take more than a set
// time (librsvg cannot be interrupted) or bring the tool down.

#include "svgdraw.h"
#include "picturepack.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include <cairo.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace starspan::pictures {

namespace {

/// What the child sends back before the pixels.
struct Reply
{
    int width = 0; // 0: failed, message says why
    int height = 0;
    double sx = 1, sy = 1, dx = 0, dy = 0; // user units to pixels
    char message[400] = {};
};

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void fail(Reply *reply, const QString &message)
{
    const QByteArray text = message.toUtf8();
    std::strncpy(reply->message, text.constData(), sizeof reply->message - 1);
}

/// The canvas the SVG claims (its width and height in pixels, else its view box), and its
/// user space: the view box, else the canvas.
bool canvas(RsvgHandle *handle, QSizeF *claimed, RsvgRectangle *userSpace)
{
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw {}, lh {};
    RsvgRectangle viewBox {};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        if (!hasViewBox)
            return false;
        w = viewBox.width;
        h = viewBox.height;
    }
    *claimed = QSizeF(w, h);
    *userSpace = hasViewBox ? viewBox : RsvgRectangle { 0, 0, w, h };
    return w > 0 && h > 0 && std::isfinite(w * h) && userSpace->width > 0 && userSpace->height > 0
            && std::isfinite(userSpace->width * userSpace->height);
}

/// Runs in the child: parses and draws, then writes the reply and the pixels to fd.
void drawInChild(const QByteArray &svg, QSize box, const SourceLimits &limits, int fd)
{
    Reply reply;
    GError *error = nullptr;
    // From bytes, with no base file: librsvg then loads nothing from outside the document.
    RsvgHandle *handle
            = rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.constData()),
                                        static_cast<gsize>(svg.size()), &error);
    if (!handle) {
        fail(&reply,
             QStringLiteral("not a valid SVG document (%1)")
                     .arg(QString::fromUtf8(error ? error->message : "")));
        writeAll(fd, &reply, sizeof reply);
        return;
    }
    QSizeF claimed;
    RsvgRectangle vb {};
    if (!canvas(handle, &claimed, &vb)) {
        fail(&reply, QStringLiteral("the SVG picture has no size"));
    } else if (const double w = claimed.width(), h = claimed.height();
               w > limits.canvasSide || h > limits.canvasSide || w * h > limits.canvasPixels) {
        fail(&reply,
             QStringLiteral("claims a %1 x %2 canvas, more than a source may (%3 pixels, "
                            "%4 on a side)")
                     .arg(w, 0, 'f', 0)
                     .arg(h, 0, 'f', 0)
                     .arg(limits.canvasPixels, 0, 'g', 3)
                     .arg(limits.canvasSide, 0, 'f', 0));
    } else {
        // Drawn at the pack size, whatever size the document claims.
        const QSize size = fitIn(QSizeF(vb.width, vb.height), box);
        cairo_surface_t *surface
                = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width(), size.height());
        cairo_t *cr = cairo_create(surface);
        // The user space stretched onto the whole picture: less than a pixel off its
        // proportions, and no blended edge where it would otherwise fall short.
        reply.sx = size.width() / vb.width;
        reply.sy = size.height() / vb.height;
        reply.dx = -vb.x * reply.sx;
        reply.dy = -vb.y * reply.sy;
        cairo_scale(cr, reply.sx, reply.sy);
        const RsvgRectangle viewport { 0, 0, vb.width, vb.height };
        if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
            fail(&reply,
                 QStringLiteral("cannot draw the SVG picture (%1)")
                         .arg(QString::fromUtf8(error ? error->message : "")));
        } else {
            cairo_surface_flush(surface);
            reply.width = size.width();
            reply.height = size.height();
        }
        cairo_destroy(cr);
        if (reply.width > 0 && writeAll(fd, &reply, sizeof reply)) {
            const int stride = cairo_image_surface_get_stride(surface);
            const unsigned char *data = cairo_image_surface_get_data(surface);
            for (int y = 0; y < reply.height; ++y)
                writeAll(fd, data + y * stride, static_cast<size_t>(reply.width) * 4);
        }
        cairo_surface_destroy(surface);
        if (reply.width > 0)
            return;
    }
    g_clear_error(&error);
    writeAll(fd, &reply, sizeof reply);
}

/// Reads exactly size bytes before the deadline. Returns false on end of data or timeout.
bool readAll(int fd, void *data, size_t size, const QDeadlineTimer &deadline, bool *timedOut)
{
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        pollfd pfd { fd, POLLIN, 0 };
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            *timedOut = true;
            return false;
        }
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

QSize fitIn(QSizeF natural, QSize box)
{
    const double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    const int w
            = std::clamp(static_cast<int>(std::lround(natural.width() * scale)), 1, box.width());
    const int h
            = std::clamp(static_cast<int>(std::lround(natural.height() * scale)), 1, box.height());
    return { w, h };
}

DrawnPicture drawSvg(const QByteArray &svg, QSize box, const SourceLimits &limits, QString *error)
{
    error->clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot start drawing: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QDeadlineTimer deadline(limits.drawMilliseconds);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        *error = QStringLiteral("cannot start drawing: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    if (child == 0) {
        ::close(fds[0]);
        // A backstop should the parent be gone: the CPU time limit ends the child by itself.
        const rlim_t seconds = static_cast<rlim_t>(limits.drawMilliseconds / 1000 + 1);
        const rlimit cpu { seconds, seconds + 1 };
        ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer reserves terabytes of address space; elsewhere a source may not
        // take more than 1 GiB.
        const rlimit memory { rlim_t(1) << 30, rlim_t(1) << 30 };
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        drawInChild(svg, box, limits, fds[1]);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    Reply reply;
    bool timedOut = false;
    DrawnPicture picture;
    if (readAll(fds[0], &reply, sizeof reply, deadline, &timedOut)) {
        if (reply.width <= 0 || reply.height <= 0 || reply.width > box.width()
            || reply.height > box.height()) {
            *error = QString::fromUtf8(reply.message);
        } else {
            QImage image(reply.width, reply.height, QImage::Format_ARGB32_Premultiplied);
            bool ok = true;
            for (int y = 0; ok && y < reply.height; ++y)
                ok = readAll(fds[0], image.scanLine(y), static_cast<size_t>(reply.width) * 4,
                             deadline, &timedOut);
            if (ok) {
                picture.image = image;
                picture.toImage = QTransform(reply.sx, 0, 0, reply.sy, reply.dx, reply.dy);
            }
        }
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!picture.image.isNull() || !error->isEmpty())
        return picture;
    if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        *error = QStringLiteral("took more than %1 s to draw")
                         .arg(limits.drawMilliseconds / 1000.0);
    else if (WIFSIGNALED(status))
        *error = QStringLiteral("drawing stopped with signal %1 (%2)")
                         .arg(WTERMSIG(status))
                         .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    else
        *error = QStringLiteral("drawing ended without a picture");
    return picture;
}

} // namespace starspan::pictures
