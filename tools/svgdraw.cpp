// SPDX-License-Identifier: MIT
// Drawing SVG with librsvg in a child process, so that no source can take more than a set
// time (librsvg cannot be interrupted) or bring the tool down.

#include "svgdraw.h"
#include "picturepack.h"
#include "sourcefile.h"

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
#include <sched.h>
#include <sys/prctl.h>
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
                     .arg(readableNumber(w), readableNumber(h), readableNumber(limits.canvasPixels),
                          readableNumber(limits.canvasSide)));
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

/// A child drawing one SVG, and what it has sent so far.
struct Child
{
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    QDeadlineTimer deadline; ///< its own time or the run's end, whichever comes first
    bool ownTimeFirst = true; ///< the deadline is its own time, not the run's end
    QByteArray received;
};

/// Whether a child has more to send, has sent all it will, or has sent more than any reply
/// holds.
enum class ReadState { More, Done, TooMuch };

/// Reads what a child has written so far, without waiting.
ReadState readAvailable(Child *child, qsizetype most)
{
    while (true) {
        pollfd pfd { child->fd, POLLIN, 0 };
        const int ready = ::poll(&pfd, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ReadState::More;
        char buffer[1 << 14];
        const ssize_t n = ::read(child->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ReadState::Done;
        if (child->received.size() + n > most) {
            child->received.clear();
            return ReadState::TooMuch;
        }
        child->received.append(buffer, n);
    }
}

/// Starts a child that draws svg and writes its reply to the pipe it returns in *child.
QString startChild(const QByteArray &svg, QSize box, const SourceLimits &limits, Child *child)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return QStringLiteral("cannot start drawing: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int forkError = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return QStringLiteral("cannot start drawing: %1")
                .arg(QString::fromLocal8Bit(std::strerror(forkError)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Dies with the tool: killed when its parent goes, and gone at once should the parent
        // have gone before that was set up (the child then belongs to another process).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        // A backstop should all else fail: the CPU time limit ends the child by itself.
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
    child->pid = pid;
    child->fd = fds[0];
    return {};
}

/// Ends a child (killing it first when it is late) and tells what it drew.
DrawnSource finishChild(Child *child, QSize box, const SourceLimits &limits, bool late)
{
    ::close(child->fd);
    if (late)
        ::kill(child->pid, SIGKILL);
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) { }
    DrawnSource out;
    out.tried = true;
    Reply reply;
    const QByteArray &got = child->received;
    if (!late && got.size() >= qsizetype(sizeof reply)) {
        std::memcpy(&reply, got.constData(), sizeof reply);
        reply.message[sizeof reply.message - 1] = 0;
        if (reply.width <= 0 || reply.height <= 0 || reply.width > box.width()
            || reply.height > box.height()) {
            out.error = printable(QString::fromUtf8(reply.message));
            if (!out.error.isEmpty())
                return out;
        } else if (got.size()
                   == qsizetype(sizeof reply) + qsizetype(reply.width) * reply.height * 4) {
            QImage image(reply.width, reply.height, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < reply.height; ++y)
                std::memcpy(image.scanLine(y),
                            got.constData() + sizeof reply + qsizetype(y) * reply.width * 4,
                            static_cast<size_t>(reply.width) * 4);
            out.picture.image = image;
            out.picture.toImage = QTransform(reply.sx, 0, 0, reply.sy, reply.dx, reply.dy);
            return out;
        }
    }
    const QString seconds = readableNumber(limits.drawMilliseconds / 1000.0);
    if (late && !child->ownTimeFirst)
        out.error = QStringLiteral("not drawn when the run's %1 s were spent")
                            .arg(readableNumber(limits.runMilliseconds / 1000.0));
    else if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        out.error = QStringLiteral("took more than %1 s to draw").arg(seconds);
    else if (WIFSIGNALED(status))
        out.error = QStringLiteral("drawing stopped with signal %1 (%2)")
                            .arg(WTERMSIG(status))
                            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    else
        out.error = QStringLiteral("drawing ended without a picture");
    return out;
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

std::vector<DrawnSource> drawSources(std::size_t count,
                                     const std::function<PreparedSource(std::size_t)> &prepare,
                                     QSize box, const SourceLimits &limits, int parallel,
                                     const QDeadlineTimer &runDeadline)
{
    std::vector<DrawnSource> out(count);
    std::vector<QString> names(count);
    std::vector<Child> running;
    const qsizetype most = qsizetype(sizeof(Reply)) + qsizetype(box.width()) * box.height() * 4;
    const auto finish = [&](std::size_t k, bool late) {
        Child child = running[k];
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
        out[child.index] = finishChild(&child, box, limits, late);
        if (!out[child.index].error.isEmpty() && !names[child.index].isEmpty())
            out[child.index].error
                    = names[child.index] + QStringLiteral(": ") + out[child.index].error;
    };
    std::size_t next = 0;
    while (true) {
        // Sources are prepared, and children started, while there is room and time.
        while (next < count && int(running.size()) < std::max(parallel, 1)
               && !runDeadline.hasExpired()) {
            const std::size_t index = next++;
            PreparedSource source = prepare(index);
            names[index] = source.name;
            out[index].tried = true;
            if (!source.error.isEmpty() || !source.picture.image.isNull()) {
                out[index].error = source.error;
                out[index].picture = source.picture;
                continue;
            }
            Child child;
            child.index = index;
            const QDeadlineTimer own(limits.drawMilliseconds);
            child.ownTimeFirst = own.deadlineNSecs() <= runDeadline.deadlineNSecs();
            child.deadline = child.ownTimeFirst ? own : runDeadline;
            const QString error = startChild(source.svg, box, limits, &child);
            if (!error.isEmpty()) {
                out[index].error = names[index].isEmpty()
                        ? error
                        : names[index] + QStringLiteral(": ") + error;
                continue;
            }
            running.push_back(child);
        }
        if (running.empty())
            break;
        // Each child is read from as it writes; one whose reply is not complete by its
        // deadline is stopped (what it wrote in time counts, even if not yet read).
        for (std::size_t k = running.size(); k-- > 0;) {
            const ReadState state = readAvailable(&running[k], most);
            if (state != ReadState::More)
                finish(k, false);
            else if (running[k].deadline.hasExpired())
                finish(k, true);
        }
        if (running.empty())
            continue;
        std::vector<pollfd> fds;
        qint64 wait = 1000;
        for (const Child &child : running) {
            fds.push_back({ child.fd, POLLIN, 0 });
            wait = std::min(wait, child.deadline.remainingTime());
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<qint64>(wait, 0)));
    }
    return out;
}

int drawingChildren()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    long cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                               : ::sysconf(_SC_NPROCESSORS_ONLN);
    // Each child may take 1 GiB: a few at a time, however many cores there are.
    return static_cast<int>(std::clamp<long>(cores, 1, 8));
}

} // namespace starspan::pictures
