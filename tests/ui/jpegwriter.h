// SPDX-License-Identifier: MIT
#pragma once

// Writes small JPEG pictures with libjpeg for tests, the fuzz corpus and the
// benchmark, including kinds Qt cannot write (grayscale from colour input,
// progressive, CMYK with and without the Adobe marker, restart markers).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace starspan::testjpeg {

enum class Colour {
    Rgb, ///< YCbCr in the file
    Gray, ///< one component
    Cmyk, ///< plain CMYK, no Adobe marker: 0 = no ink
    AdobeCmyk, ///< CMYK with the Adobe marker, stored inverted as Adobe does
    Ycck, ///< YCCK with the Adobe marker
};

struct Options
{
    int width = 16;
    int height = 16;
    int quality = 90;
    Colour colour = Colour::Rgb;
    bool progressive = false;
    int restartRows = 0; ///< restart interval in MCU rows; 0 for none
    bool fullChroma = false; ///< 4:4:4 instead of libjpeg's default 4:2:0
    bool arithmetic = false; ///< arithmetic coding instead of Huffman
    /// Progressive with one scan per coefficient and bit: 2090 scans for
    /// colour, all of them valid.
    bool everyBitItsOwnScan = false;
};

/// A pixel colour as 0xRRGGBB.
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

/// The encoded picture; empty if libjpeg refused the options.
std::vector<unsigned char> Encode(const Options &options, const PixelFunction &pixel);

/// A picture with some content: gradients, a disc and stripes (not flat colour,
/// so it compresses like a real picture). `seed` varies it.
std::uint32_t PatternPixel(int x, int y, int width, int height, int seed);

/// Writes bytes to a file; false on failure.
bool WriteFile(const std::string &path, const std::vector<unsigned char> &bytes);

} // namespace starspan::testjpeg
