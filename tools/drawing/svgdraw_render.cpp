// SPDX-License-Identifier: MIT
// Drawing one SVG with librsvg and cairo, in a drawing process (see svgdraw_server.cpp).

#include "svgdraw_render.h"

#include "svgdraw_confine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

namespace starspan::svgdraw {

namespace {

/// A number as the tool's messages write it (a few significant digits, no trailing zeros).
std::string readableNumber(double value)
{
    char text[64];
    const bool brief = std::isfinite(value)
            && (std::abs(value) >= 1e7 || (value != 0 && std::abs(value) < 1e-3));
    std::snprintf(text, sizeof text, brief ? "%.3g" : "%.7g", value);
    return text;
}

[[gnu::format(printf, 2, 3)]] void fail(Reply *reply, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(reply->message, sizeof reply->message, format, arguments);
    va_end(arguments);
}

/// The canvas the SVG claims (its width and height in pixels, else its view box), and its
/// user space: the view box, else the canvas.
bool canvas(RsvgHandle *handle, double *w, double *h, RsvgRectangle *userSpace)
{
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw {}, lh {};
    RsvgRectangle viewBox {};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, w, h)) {
        if (!hasViewBox)
            return false;
        *w = viewBox.width;
        *h = viewBox.height;
    }
    *userSpace = hasViewBox ? viewBox : RsvgRectangle { 0, 0, *w, *h };
    return *w > 0 && *h > 0 && std::isfinite(*w * *h) && userSpace->width > 0
            && userSpace->height > 0 && std::isfinite(userSpace->width * userSpace->height);
}

/// The size a picture of the given size takes in the box: as large as fits, same proportions.
void fitIn(double naturalW, double naturalH, int boxW, int boxH, int *w, int *h)
{
    const double scale = std::min(boxW / naturalW, boxH / naturalH);
    *w = std::clamp(static_cast<int>(std::lround(naturalW * scale)), 1, boxW);
    *h = std::clamp(static_cast<int>(std::lround(naturalH * scale)), 1, boxH);
}

/// Parses and draws svg, then writes the reply and the pixels to fd.
void draw(const std::string &svg, const Request &request, int fd)
{
    Reply reply;
    GError *error = nullptr;
    // From bytes, with no base file: librsvg then loads nothing from outside the document.
    RsvgHandle *handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()),
                                                   static_cast<gsize>(svg.size()), &error);
    if (!handle) {
        fail(&reply, "not a valid SVG document (%s)", error ? error->message : "");
        g_clear_error(&error);
        writeAll(fd, &reply, sizeof reply);
        return;
    }
    double w = 0, h = 0;
    RsvgRectangle vb {};
    if (!canvas(handle, &w, &h, &vb)) {
        fail(&reply, "the SVG picture has no size");
    } else if (w > request.canvasSide || h > request.canvasSide || w * h > request.canvasPixels) {
        fail(&reply, "claims a %s x %s canvas, more than a source may (%s pixels, %s on a side)",
             readableNumber(w).c_str(), readableNumber(h).c_str(),
             readableNumber(request.canvasPixels).c_str(),
             readableNumber(request.canvasSide).c_str());
    } else {
        // Drawn at the pack size, whatever size the document claims, and once more at twice
        // that size from the same parsed document: the second picture is drawn, not enlarged.
        int width = 0, height = 0;
        fitIn(vb.width, vb.height, request.width, request.height, &width, &height);
        // The user space stretched onto the whole picture: less than a pixel off its
        // proportions, and no blended edge where it would otherwise fall short.
        reply.sx = width / vb.width;
        reply.sy = height / vb.height;
        reply.dx = -vb.x * reply.sx;
        reply.dy = -vb.y * reply.sy;
        cairo_surface_t *surfaces[2] = {};
        bool drawn = true;
        for (int k = 0; k < 2 && drawn; ++k) {
            const int scale = k + 1;
            surfaces[k] = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scale * width,
                                                     scale * height);
            cairo_t *cr = cairo_create(surfaces[k]);
            cairo_scale(cr, scale * reply.sx, scale * reply.sy);
            const RsvgRectangle viewport { 0, 0, vb.width, vb.height };
            if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
                fail(&reply, "cannot draw the SVG picture (%s)", error ? error->message : "");
                drawn = false;
            }
            cairo_destroy(cr);
            cairo_surface_flush(surfaces[k]);
        }
        if (drawn) {
            reply.width = width;
            reply.height = height;
        }
        if (reply.width > 0 && writeAll(fd, &reply, sizeof reply)) {
            for (cairo_surface_t *surface : surfaces) {
                const int stride = cairo_image_surface_get_stride(surface);
                const unsigned char *data = cairo_image_surface_get_data(surface);
                const int w = cairo_image_surface_get_width(surface);
                for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
                    writeAll(fd, data + y * stride, static_cast<unsigned long>(w) * 4);
            }
        }
        for (cairo_surface_t *surface : surfaces) {
            if (surface)
                cairo_surface_destroy(surface);
        }
    }
    g_object_unref(handle);
    g_clear_error(&error);
    if (reply.width <= 0)
        writeAll(fd, &reply, sizeof reply);
}

} // namespace

int renderUnconfined(const Request &request)
{
    // The SVG, as the tool left it in a memory file.
    struct stat info = {};
    if (::fstat(0, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return 1;
    std::string svg(static_cast<std::size_t>(info.st_size), '\0');
    for (std::size_t got = 0; got < svg.size();) {
        const ssize_t n = ::read(0, svg.data() + got, svg.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        got += static_cast<std::size_t>(n);
    }
    draw(svg, request, ReplyFd);
    return 0;
}

} // namespace starspan::svgdraw

namespace starspan::svgdraw {

int render(const Request &request)
{
    // librsvg is loaded, the SVG not read yet: from here on the process may only draw.
    if (const std::string why = confine(); !why.empty()) {
        Reply reply;
        fail(&reply, "cannot confine the drawing process (%s)", why.c_str());
        writeAll(ReplyFd, &reply, sizeof reply);
        return 1;
    }
    return renderUnconfined(request);
}

} // namespace starspan::svgdraw
