// SPDX-License-Identifier: MIT
#pragma once

// Pictures for tests, the fuzz corpus and the benchmark, encoded with the pack tool's own
// encoder.

#include "jpegencoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace starspan::testjpeg {

using jpeg::Colour;
using jpeg::Encode;
using jpeg::Options;
using jpeg::PixelFunction;

/// A picture with some content: gradients, a disc and stripes (not flat colour,
/// so it compresses like a real picture). `seed` varies it.
std::uint32_t PatternPixel(int x, int y, int width, int height, int seed);

/// Writes bytes to a file; false on failure.
bool WriteFile(const std::string &path, const std::vector<unsigned char> &bytes);

} // namespace starspan::testjpeg
