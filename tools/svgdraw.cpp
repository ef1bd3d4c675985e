// SPDX-License-Identifier: MIT
// Drawing SVG with librsvg in a child process, so that no source can take more than a set
// time (librsvg cannot be interrupted) or bring the tool down. Each child is a new process
// (this program started again with posix_spawn), not a copy of this one: it inherits no
// threads, no state of Qt's and no descriptor but its own.

#include "svgdraw.h"
#include "picturepack.h"
#include "sourcefile.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// --- The drawing child --------------------------------------------------------------------

/// argv[1] of a drawing child. The tool starts a new copy of itself (/proc/self/exe) for each
/// SVG: argv is then { exe, DrawArgument, parent pid, box width, box height, canvas side,
/// canvas pixels, milliseconds }, the SVG is on fd 0 and the reply goes to fd 3.
constexpr char DrawArgument[] = "--starspan-draw-one-svg";
constexpr int ReplyFd = 3;

/// For the tests: STARSPAN_PICTURES_CHILD_TEST makes every drawing child misbehave on
/// purpose ("flood": writes without end, "silent": never answers, "die": kills itself) or
/// report the descriptors it holds instead of drawing ("descriptors").
int childTestHook()
{
    const char *test = std::getenv("STARSPAN_PICTURES_CHILD_TEST");
    if (!test)
        return -1;
    if (std::strcmp(test, "flood") == 0) {
        static char junk[1 << 16];
        while (writeAll(ReplyFd, junk, sizeof junk)) { }
        return 0;
    }
    if (std::strcmp(test, "silent") == 0) {
        while (true)
            ::pause();
    }
    if (std::strcmp(test, "die") == 0) {
        ::raise(SIGKILL);
        return 1;
    }
    if (std::strcmp(test, "descriptors") == 0) {
        // Long enough for the other children of the test to be started meanwhile.
        ::usleep(400000);
        QStringList open;
        if (DIR *dir = ::opendir("/proc/self/fd")) {
            while (const dirent *entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
                    open << QString::fromLatin1(entry->d_name);
            }
            ::closedir(dir);
        }
        std::sort(open.begin(), open.end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        Reply reply;
        fail(&reply, QStringLiteral("descriptors %1").arg(open.join(u' ')));
        writeAll(ReplyFd, &reply, sizeof reply);
        return 0;
    }
    return -1;
}

/// What a drawing child does, from its arguments to its exit status.
int drawOne(char **argv)
{
    const pid_t parent = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
    // Dies with the tool: killed when its parent goes, and gone at once should the parent
    // have gone before that was set up (the child then belongs to another process).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 0 || ::getppid() != parent)
        return 1;
    const QSize box(std::atoi(argv[3]), std::atoi(argv[4]));
    SourceLimits limits;
    limits.canvasSide = std::strtod(argv[5], nullptr);
    limits.canvasPixels = std::strtod(argv[6], nullptr);
    limits.drawMilliseconds = std::atoi(argv[7]);
    if (box.isEmpty() || limits.drawMilliseconds <= 0)
        return 1;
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
    if (const int tested = childTestHook(); tested >= 0)
        return tested;
    // The SVG, as the tool left it in a memory file.
    struct stat info = {};
    if (::fstat(0, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return 1;
    QByteArray svg(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    for (qsizetype got = 0; got < svg.size();) {
        const ssize_t n = ::read(0, svg.data() + got, static_cast<size_t>(svg.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        got += n;
    }
    drawInChild(svg, box, limits, ReplyFd);
    return 0;
}

/// Runs before main() in every program built with this file (the tool, and the tests that
/// draw through it): a process started as a drawing child draws and exits there, before
/// anything else of the program runs. glibc hands argc, argv and envp to these functions.
void enterDrawingChild(int argc, char **argv, char **)
{
    if (argc == 8 && argv && argv[1] && std::strcmp(argv[1], DrawArgument) == 0)
        ::_exit(drawOne(argv));
}

[[gnu::used, gnu::section(".init_array")]] void (*drawingChildEntry)(int, char **, char **)
        = &enterDrawingChild;

// --- The tool's side ----------------------------------------------------------------------

/// A child drawing one SVG, and what it has sent so far.
struct Child
{
    pid_t pid = -1;
    int fd = -1; ///< the pipe's read end, -1 once all is read
    std::size_t index = 0;
    QDeadlineTimer deadline; ///< its own time or the run's end, whichever comes first
    bool ownTimeFirst = true; ///< the deadline is its own time, not the run's end
    QByteArray received;
    bool late = false; ///< still at work at its deadline: killed
    bool tooMuch = false; ///< sent more than a reply holds: killed
    bool killed = false;
    QDeadlineTimer reapBy; ///< once killed: how long to wait for it to go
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

QString cannotStart(int error)
{
    return QStringLiteral("cannot start drawing: %1")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
}

/// fd moved above the descriptors a child is given (0..3), still close-on-exec.
int aboveChildDescriptors(int fd)
{
    if (fd < 0 || fd > ReplyFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, ReplyFd + 1);
    ::close(fd);
    return moved;
}

/// Starts a child that draws svg and writes its reply to the pipe it returns in *child: a
/// new process (this program again, see drawOne) that holds only the SVG (fd 0), the
/// standard output and error and its pipe (fd 3).
QString startChild(const QByteArray &svg, QSize box, const SourceLimits &limits, Child *child)
{
    const int input = aboveChildDescriptors(::memfd_create("starspan-svg", MFD_CLOEXEC));
    if (input < 0)
        return cannotStart(errno);
    if (!writeAll(input, svg.constData(), static_cast<size_t>(svg.size()))
        || ::lseek(input, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(input);
        return cannotStart(error);
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input);
        return cannotStart(error);
    }
    fds[0] = aboveChildDescriptors(fds[0]);
    fds[1] = aboveChildDescriptors(fds[1]);

    const auto number = [](double value) { return QByteArray::number(value, 'g', 17); };
    QList<QByteArray> arguments { "/proc/self/exe",
                                  DrawArgument,
                                  QByteArray::number(::getpid()),
                                  QByteArray::number(box.width()),
                                  QByteArray::number(box.height()),
                                  number(limits.canvasSide),
                                  number(limits.canvasPixels),
                                  QByteArray::number(limits.drawMilliseconds) };
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // dup2 makes the child's copies inheritable; the originals stay close-on-exec. Whatever
    // else is open without close-on-exec (handed down to the tool by whoever started it) is
    // closed in the child too.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], ReplyFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, ReplyFd + 1);
    // Signals as a new program has them: none blocked, none ignored (a write to a pipe
    // nobody reads any more ends the child).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned
            = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(fds[1]);
    if (spawned != 0 || pid <= 0) {
        ::close(fds[0]);
        return cannotStart(spawned != 0 ? spawned : EAGAIN);
    }
    child->pid = pid;
    child->fd = fds[0];
    return {};
}

/// Reaps a child without waiting: true, with its *status, once it is gone.
bool reaped(const Child &child, int *status)
{
    while (true) {
        const pid_t got = ::waitpid(child.pid, status, WNOHANG);
        if (got < 0 && errno == EINTR)
            continue;
        // Not ours to wait for (should never be): nothing more will come of it.
        return got == child.pid || got < 0;
    }
}

/// Tells what a child that is gone drew (status: how it ended, if it was reaped).
DrawnSource childResult(const Child &child, QSize box, const SourceLimits &limits, int status)
{
    DrawnSource out;
    out.tried = true;
    Reply reply;
    const QByteArray &got = child.received;
    const bool late = child.late;
    if (child.tooMuch) {
        out.error = QStringLiteral("drawing sent more than a %1 x %2 picture, and was stopped")
                            .arg(box.width())
                            .arg(box.height());
        return out;
    }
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

/// How long a killed child may take to go before it is given up (left to be reaped when the
/// tool exits): SIGKILL ends anything but a process stuck in the kernel.
constexpr int ReapMilliseconds = 2000;

/// Stops a child: no more reading, killed unless it has said all it will.
void stopChild(Child *child, bool kill)
{
    if (child->fd >= 0)
        ::close(child->fd);
    child->fd = -1;
    if (kill && !child->killed) {
        ::kill(child->pid, SIGKILL);
        child->killed = true;
        child->reapBy = QDeadlineTimer(ReapMilliseconds);
    }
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
        // Each child is read from as it writes, and reaped once it has said all it will. One
        // that sends too much, or has not finished by its deadline, is killed (what it wrote
        // in time counts, even if not yet read); one that will not go even then is given up.
        bool exiting = false;
        for (std::size_t k = running.size(); k-- > 0;) {
            Child &child = running[k];
            if (child.fd >= 0) {
                const ReadState state = readAvailable(&child, most);
                if (state == ReadState::TooMuch)
                    child.tooMuch = true;
                if (state != ReadState::More)
                    stopChild(&child, child.tooMuch);
            }
            int status = 0;
            if (child.fd < 0 && reaped(child, &status)) {
                finish(k, status);
                continue;
            }
            if (!child.killed && child.deadline.hasExpired()) {
                child.late = true;
                stopChild(&child, true);
            }
            if (child.killed && child.reapBy.hasExpired()) {
                finish(k, 0);
                continue;
            }
            exiting = exiting || child.fd < 0;
        }
        if (running.empty())
            continue;
        std::vector<pollfd> fds;
        // A child that has closed its pipe is about to go: it is looked at again soon.
        qint64 wait = exiting ? 5 : 1000;
        for (const Child &child : running) {
            if (child.fd >= 0)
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
