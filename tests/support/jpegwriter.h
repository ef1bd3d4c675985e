// SPDX-License-Identifier: MIT
#pragma once

// Pictures for tests, the fuzz corpus and the benchmark, encoded with the pack tool's own
// encoder.

#include "jpegencoder.h"

#include <cstdint>
#include <functional>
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

enum class Pack { Flags, Seals };

/// Writes the two picture packs the program reads, `folder`/flags/1.jpg to 50.jpg and
/// `folder`/seals/1.jpg to 50.jpg, picture n of each being picture(pack, n); false on the
/// first failure.
bool WritePacks(const std::string &folder,
                const std::function<std::vector<unsigned char>(Pack pack, int n)> &picture);

} // namespace starspan::testjpeg
