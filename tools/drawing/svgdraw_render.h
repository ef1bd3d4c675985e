// SPDX-License-Identifier: MIT
#pragma once

#include "svgdraw_protocol.h"

namespace starspan::svgdraw {

/// Confines the process to drawing (confine(), svgdraw_confine.h), then draws the SVG on fd 0
/// with librsvg in the request's box, and from the same parsed document at twice that size,
/// and writes the Reply and the pixels of both pictures (ARGB32, premultiplied, row by row)
/// to ReplyFd. Returns the exit status.
int render(const Request &request);

/// The same drawing without the confinement, for the tests to compare with.
int renderUnconfined(const Request &request);

} // namespace starspan::svgdraw
