// SPDX-License-Identifier: MIT
// Starts a program under X11 and times it from outside: from the fork to the
// MapNotify of its top-level window with the given title, and to the first
// damage (drawing) in that window after it was mapped. Optionally saves a
// screenshot of the window, then ends the program and reports its peak memory.
//
//   mapwatch [--title T] [--screenshot FILE] [--settle-ms N] [--timeout-ms N] -- PROGRAM ARGS...
//
// Prints one line: "map_ms=.. paint_ms=.. width=.. height=.. peak_kb=.. title=..".
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME; empty when the window has
// neither.
std::string windowTitle(Display *display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string title;
    // The length is in 32-bit units, so up to 4096 bytes are read. The call also returns Success
    // for a property that does not exist, hence the test of data.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data)
                == Success
        && data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

bool saveScreenshot(Display *display, Window window, int width, int height, const char *path)
{
    // With ignoreErrors installed, a refused request comes back as null instead of ending the
    // program.
    XImage *image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return false;
    QImage shot(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.setPixel(x, y, 0xff000000u | unsigned(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return shot.save(QString::fromLocal8Bit(path));
}

// Replaces Xlib's default handler, which would end this process on the first error and leave the
// started program running.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // windows may vanish between an event and our query
}

} // namespace

int main(int argc, char *argv[])
{
    std::string wanted = "Starspan";
    const char *screenshot = nullptr;
    int settleMs = 300;
    int timeoutMs = 20000;
    int k = 1;
    // Stops at "--", so that the program is argv[k + 1]. An option given last, without its value,
    // falls through to the unknown option message.
    for (; k < argc && std::strcmp(argv[k], "--") != 0; ++k) {
        if (!std::strcmp(argv[k], "--title") && k + 1 < argc)
            wanted = argv[++k];
        else if (!std::strcmp(argv[k], "--screenshot") && k + 1 < argc)
            screenshot = argv[++k];
        else if (!std::strcmp(argv[k], "--settle-ms") && k + 1 < argc)
            settleMs = std::atoi(argv[++k]);
        else if (!std::strcmp(argv[k], "--timeout-ms") && k + 1 < argc)
            timeoutMs = std::atoi(argv[++k]);
        else {
            std::fprintf(stderr, "mapwatch: unknown option %s\n", argv[k]);
            return 2;
        }
    }
    // True both without any "--" (k == argc) and with nothing after it (k + 1 == argc).
    if (k + 1 >= argc) {
        std::fprintf(stderr,
                     "usage: mapwatch [--title T] [--screenshot FILE] -- PROGRAM ARGS...\n");
        return 2;
    }

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "mapwatch: cannot open the X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0, damageError = 0;
    // damageEvent receives the base of the extension's event numbers; the loop adds XDamageNotify
    // to it to recognise damage.
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "mapwatch: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // Reports the creation and mapping of the root's children. The sync makes the server act on it
    // before the fork, so that even a very quick program's first window is seen.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        // Nothing was started, so there is nothing to end: never signal a pid of -1 (every
        // process this one may signal) or 0 (its whole process group).
        std::fprintf(stderr, "mapwatch: cannot start %s: %s\n", argv[k + 1], std::strerror(errno));
        XCloseDisplay(display);
        return 1;
    }
    if (child == 0) {
        // Closes only the child's copy of the socket; XCloseDisplay here would talk to the server
        // over the connection the parent still uses.
        close(ConnectionNumber(display));
        execvp(argv[k + 1], argv + k + 1);
        std::perror("mapwatch: exec");
        // Reached only if exec failed. Unlike exit, this runs none of the exit handlers and
        // flushes none of the stdio buffers copied from the parent.
        _exit(127);
    }

    // Every new top-level window gets a damage object at creation, so its
    // first drawing after the map cannot be missed.
    std::map<Window, Damage> damages;
    Window target = 0;
    double mapMs = -1, paintMs = -1;
    int width = 0, height = 0;
    const int fd = ConnectionNumber(display);
    while (paintMs < 0 && msSince(start) < timeoutMs) {
        // Events already read into Xlib's queue would not wake select, so it waits only when the
        // queue is empty. XPending also sends any buffered requests.
        if (!XPending(display)) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            // Waking at least every 20 ms lets the timeout and the program's end be noticed
            // without X events. It is set anew each time because Linux's select changes it.
            timeval tv { 0, 20000 };
            select(fd + 1, &set, nullptr, nullptr, &tv);
            // This reaps the child, so the pid must not be signalled afterwards: return before the
            // kill below.
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fprintf(stderr, "mapwatch: the program ended before its window was drawn\n");
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // NonEmpty reports only the change from no damage to some, so one event stands for a
            // whole burst of drawing until the damage is subtracted.
            damages[event.xcreatewindow.window]
                    = XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && !target && event.xmap.event == root) {
            const Window window = event.xmap.window;
            // The title is read once, at the map: a window that gets its title later is not
            // matched. The first match stays the target.
            if (windowTitle(display, window) == wanted) {
                mapMs = msSince(start);
                target = window;
                XWindowAttributes attributes;
                XGetWindowAttributes(display, window, &attributes);
                width = attributes.width;
                height = attributes.height;
            }
        } else if (event.type == damageEvent + XDamageNotify) {
            auto *notify = reinterpret_cast<XDamageNotifyEvent *>(&event);
            // Empties the damage so that the next drawing is reported again. Without this, drawing
            // done before the map would use up the only event and the paint would never be timed.
            XDamageSubtract(display, notify->damage, None, None);
            if (target && notify->drawable == target)
                paintMs = msSince(start);
        }
    }

    int status = 0;
    if (paintMs < 0) {
        std::fprintf(stderr, "mapwatch: no window titled \"%s\" was mapped and drawn in %d ms\n",
                     wanted.c_str(), timeoutMs);
        status = 1;
    } else if (screenshot) {
        // Lets the picture settle after the first drawing; both times are already taken, so this
        // does not lengthen them. The size is read again because the window may have changed
        // meanwhile.
        usleep(useconds_t(settleMs) * 1000);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, target, &attributes);
        width = attributes.width;
        height = attributes.height;
        if (!saveScreenshot(display, target, width, height, screenshot)) {
            std::fprintf(stderr, "mapwatch: could not save the screenshot %s\n", screenshot);
            status = 1;
        }
    }

    int childStatus = 0;
    rusage usage {};
    if (child > 0) {
        // Also done after a timeout. A child that has ended by itself stays a zombie until waited
        // for, so its pid is still its own; wait4 then blocks until it ends and gives its resource
        // usage.
        kill(child, SIGTERM);
        wait4(child, &childStatus, 0, &usage);
    }
    // Printed after a timeout too, with -1.0 for what was not seen: a window mapped but never
    // drawn has a real map_ms and paint_ms=-1.0.
    std::printf("map_ms=%.1f paint_ms=%.1f width=%d height=%d peak_kb=%ld title=%s\n", mapMs,
                paintMs, width, height, usage.ru_maxrss, wanted.c_str());
    XCloseDisplay(display);
    return status;
}
