// SPDX-License-Identifier: MIT
#pragma once

// What the pack tool and its drawing helper (starspan-svgdraw) say to each other. Plain C++:
// the helper links no Qt.
//
// The tool starts the helper once for a run, with a connected SOCK_SEQPACKET socket as its
// standard input and the tool's process id as its one argument. For each SVG the tool sends
// a Request (Draw) with two descriptors: a memory file holding the SVG and the write end of
// a pipe. The helper forks a drawing process for it that holds nothing but the SVG (fd 0),
// the standard output and error and the pipe (fd 3); that process writes a Reply, then the
// pixels of the picture fitted in the box, then those of the same picture drawn at exactly
// twice that size (for high-resolution screens), to the pipe. The helper reports each drawing
// process's end (Report) and kills one when asked (Request, Kill). When the tool closes its end,
// the helper kills whatever still draws and exits.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace starspan::svgdraw {

/// Writes all of data to fd (a pipe or socket, which may take it in parts); false when it
/// cannot.
inline bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/// Where a drawing process writes its Reply and pixels.
constexpr int ReplyFd = 3;

/// The bytes of pixels that follow a Reply for a width x height picture: that picture and the
/// one at twice its size, four bytes a pixel.
constexpr long long replyPixelBytes(long long width, long long height)
{
    return width * height * 4 + (2 * width) * (2 * height) * 4;
}

enum class RequestKind : std::uint32_t { Draw = 1, Kill = 2 };

struct Request
{
    RequestKind kind = RequestKind::Draw;
    std::uint32_t id = 0; ///< the tool's name for the SVG
    std::int32_t width = 0, height = 0; ///< the box the picture must fit in
    double canvasSide = 0, canvasPixels = 0; ///< what an SVG may claim
    std::int32_t drawMilliseconds = 0; ///< the time to draw it
};

enum class ReportKind : std::uint32_t {
    Ended = 1, ///< value: the drawing process's wait status
    NotStarted = 2, ///< value: why fork failed (errno)
    Threaded = 3, ///< not started: the helper has more than one thread, so no fork is safe
};

struct Report
{
    ReportKind kind = ReportKind::Ended;
    std::uint32_t id = 0;
    std::int32_t value = 0;
};

/// What a drawing process sends back before the pixels.
struct Reply
{
    int width = 0; // 0: failed, message says why; the second picture is 2 * width x 2 * height
    int height = 0;
    double sx = 1, sy = 1, dx = 0, dy = 0; // user units to the first picture's pixels
    char message[400] = {};
};

} // namespace starspan::svgdraw
