// SPDX-License-Identifier: MIT
// Drawing SVG in processes of their own, so that no source can take more than a set time
// (librsvg cannot be interrupted) or bring the tool down. The drawing helper
// (starspan-svgdraw, a small program that links librsvg and no Qt) is started once for a
// run with posix_spawn; it forks a drawing process for each SVG, which holds nothing but
// the SVG, the standard output and error and its own pipe (see svgdraw_protocol.h). This is
// the tool's side of the conversation; svgdraw_process.cpp starts and ends the helper.

#include "svgdraw_client.h"
#include "guardedfile.h"
#include "messagewords.h"
#include "svgdraw_process.h"
#include "svgdraw_protocol.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace starspan::pictures {

namespace {

using svgdraw::Reply;
using svgdraw::Report;
using svgdraw::ReportKind;
using svgdraw::Request;
using svgdraw::RequestKind;
using svgdraw::writeAll;

bool sendRequest(DrawingHelper *helper, const Request &request, const int *fds, int count)
{
    if (helper->socket < 0) {
        errno = EPIPE;
        return false;
    }
    Request copy = request;
    iovec data { &copy, sizeof copy };
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    while (true) {
        const ssize_t n = ::sendmsg(helper->socket, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == ssize_t(sizeof copy);
    }
}

// --- The drawing processes ---------------------------------------------------------------

/// A process drawing one SVG, and what it has sent so far.
struct Child
{
    std::uint32_t id = 0; ///< its SVG's index
    int fd = -1; ///< the pipe's read end, -1 once all is read
    std::size_t index = 0;
    QDeadlineTimer deadline; ///< its own time or the run's end, whichever comes first
    bool ownTimeFirst = true; ///< the deadline is its own time, not the run's end
    QByteArray received;
    bool late = false; ///< still at work at its deadline: killed
    bool tooMuch = false; ///< sent more than a reply holds: killed
    bool killed = false;
    QDeadlineTimer reapBy; ///< once killed: how long to wait for it to go
    bool ended = false; ///< the helper has reaped it
    int status = 0; ///< how it ended, once ended
    QString startError; ///< it was never started: why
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

/// Reads what the helper has reported, without waiting. Once it is lost (gone, or saying
/// what it should not), no more will come: each child it has not reported on is taken as
/// ended (it dies with the helper), with what it wrote to go by.
void readReports(DrawingHelper *helper, std::vector<Child> *running)
{
    while (helper->socket >= 0) {
        Report report;
        const ssize_t n = ::recv(helper->socket, &report, sizeof report, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n != ssize_t(sizeof report)) {
            // Its drawing processes die with it.
            ::kill(helper->pid, SIGKILL);
            ::close(helper->socket);
            helper->socket = -1;
            break;
        }
        for (Child &child : *running) {
            if (child.id != report.id || child.ended)
                continue;
            child.ended = true;
            child.status = report.kind == ReportKind::Ended ? report.value : 0;
            if (report.kind == ReportKind::NotStarted)
                child.startError = cannotStartDrawing(report.value);
            else if (report.kind == ReportKind::Threaded)
                child.startError = QStringLiteral(
                        "cannot start drawing: the drawing helper has more than one thread");
        }
    }
    for (Child &child : *running)
        child.ended = true;
}

/// Starts a child that draws svg and writes its reply to the pipe it returns in *child.
QString startChild(DrawingHelper *helper, const QByteArray &svg, QSize box,
                   const SourceLimits &limits, Child *child)
{
    const int input = ::memfd_create("starspan-svg", MFD_CLOEXEC);
    if (input < 0)
        return cannotStartDrawing(errno);
    if (!writeAll(input, svg.constData(), static_cast<size_t>(svg.size()))
        || ::lseek(input, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(input);
        return cannotStartDrawing(error);
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input);
        return cannotStartDrawing(error);
    }
    Request request;
    request.kind = RequestKind::Draw;
    request.id = child->id;
    request.width = box.width();
    request.height = box.height();
    request.canvasSide = limits.canvasSide;
    request.canvasPixels = limits.canvasPixels;
    request.drawMilliseconds = limits.drawMilliseconds;
    const int given[2] = { input, pipe[1] };
    const bool sent = sendRequest(helper, request, given, 2);
    const int error = errno;
    ::close(input);
    ::close(pipe[1]);
    if (!sent) {
        ::close(pipe[0]);
        return cannotStartDrawing(error);
    }
    child->fd = pipe[0];
    return {};
}

/// Tells what a child that is gone drew (status: how it ended, if it was reaped).
DrawnSource childResult(const Child &child, QSize box, const SourceLimits &limits, int status)
{
    DrawnSource out;
    out.tried = true;
    Reply reply;
    const QByteArray &got = child.received;
    const bool late = child.late;
    if (!child.startError.isEmpty()) {
        out.error = child.startError;
        return out;
    }
    if (child.tooMuch) {
        out.error = QStringLiteral("drawing sent more than a %1 x %2 picture and its %3 x %4 "
                                   "sharp one, and was stopped")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(box.width() * 2)
                            .arg(box.height() * 2);
        return out;
    }
    if (!late && got.size() >= qsizetype(sizeof reply)) {
        std::memcpy(&reply, got.constData(), sizeof reply);
        reply.message[sizeof reply.message - 1] = 0;
        if (reply.width <= 0 || reply.height <= 0 || reply.width > box.width()
            || reply.height > box.height()) {
            out.error = EscapedText(QString::fromUtf8(reply.message));
            if (!out.error.isEmpty())
                return out;
        } else if (got.size()
                   == qsizetype(sizeof reply)
                           + qsizetype(svgdraw::replyPixelBytes(reply.width, reply.height))) {
            const char *pixels = got.constData() + sizeof reply;
            const auto take = [&pixels](int width, int height) {
                QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < height; ++y) {
                    std::memcpy(image.scanLine(y), pixels, static_cast<size_t>(width) * 4);
                    pixels += qsizetype(width) * 4;
                }
                return image;
            };
            out.picture.image = take(reply.width, reply.height);
            out.picture.image2x = take(2 * reply.width, 2 * reply.height);
            out.picture.toImage = QTransform(reply.sx, 0, 0, reply.sy, reply.dx, reply.dy);
            return out;
        }
    }
    const QString seconds = readableNumber(limits.drawMilliseconds / 1000.0);
    if (late && !child.ownTimeFirst)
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

/// How long a killed child may take to go before it is given up (left to the helper, which
/// kills it again when the run ends): SIGKILL ends anything but a process stuck in the kernel.
constexpr int ReapMilliseconds = 2000;

/// Stops a child: no more reading, killed unless it has said all it will.
void stopChild(DrawingHelper *helper, Child *child, bool kill)
{
    if (child->fd >= 0)
        ::close(child->fd);
    child->fd = -1;
    if (kill && !child->killed) {
        Request request;
        request.kind = RequestKind::Kill;
        request.id = child->id;
        sendRequest(helper, request, nullptr, 0);
        child->killed = true;
        child->reapBy = QDeadlineTimer(ReapMilliseconds);
    }
}

} // namespace

std::vector<DrawnSource> drawSources(std::size_t count,
                                     const std::function<PreparedSource(std::size_t)> &prepare,
                                     QSize box, const SourceLimits &limits, int parallel,
                                     const QDeadlineTimer &runDeadline, const QString &drawer)
{
    std::vector<DrawnSource> out(count);
    std::vector<QString> names(count);
    std::vector<Child> running;
    DrawingHelper helper;
    const qsizetype most = qsizetype(sizeof(Reply))
            + qsizetype(svgdraw::replyPixelBytes(box.width(), box.height()));
    const auto finish = [&](std::size_t k, int status) {
        const Child child = running[k];
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
        out[child.index] = childResult(child, box, limits, status);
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
            if (!helper.started)
                startHelper(&helper, drawer.isEmpty() ? defaultDrawer() : drawer);
            Child child;
            child.index = index;
            child.id = static_cast<std::uint32_t>(index);
            const QDeadlineTimer own(limits.drawMilliseconds);
            child.ownTimeFirst = own.deadlineNSecs() <= runDeadline.deadlineNSecs();
            child.deadline = child.ownTimeFirst ? own : runDeadline;
            const QString error = helper.error.isEmpty()
                    ? startChild(&helper, source.svg, box, limits, &child)
                    : helper.error;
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
        // Each child is read from as it writes, and counts as gone once it has said all it
        // will and the helper has reaped it. One that sends too much, or has not finished by
        // its deadline, is killed; a late one is named as late, whatever it wrote: its
        // picture is taken only from a child that has ended on its own, which has written
        // all of it. One that will not go even when killed is given up.
        readReports(&helper, &running);
        const std::size_t before = running.size();
        for (std::size_t k = running.size(); k-- > 0;) {
            Child &child = running[k];
            if (child.fd >= 0) {
                const ReadState state = readAvailable(&child, most);
                if (state == ReadState::TooMuch)
                    child.tooMuch = true;
                if (state != ReadState::More)
                    stopChild(&helper, &child, child.tooMuch);
            }
            if (child.fd < 0 && child.ended) {
                finish(k, child.status);
                continue;
            }
            if (!child.killed && child.deadline.hasExpired()) {
                child.late = true;
                stopChild(&helper, &child, true);
            }
            if (child.killed && child.reapBy.hasExpired()) {
                finish(k, 0);
                continue;
            }
        }
        // A child that has gone leaves room for the next source at once.
        if (running.size() < before || running.empty())
            continue;
        // Waits for a child's pipe, the helper's reports, or the next deadline: a child's
        // own until it is killed, then the time it has to go.
        std::vector<pollfd> fds;
        qint64 wait = 1000;
        if (helper.socket >= 0)
            fds.push_back({ helper.socket, POLLIN, 0 });
        for (const Child &child : running) {
            if (child.fd >= 0)
                fds.push_back({ child.fd, POLLIN, 0 });
            wait = std::min(wait, (child.killed ? child.reapBy : child.deadline).remainingTime());
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<qint64>(wait, 0)));
    }
    endHelper(&helper, ReapMilliseconds);
    return out;
}

} // namespace starspan::pictures
