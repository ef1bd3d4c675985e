// SPDX-License-Identifier: MIT
#include "jpegwriter.h"

#include <algorithm>
#include <cstdio>

namespace starspan::testjpeg {

// Computes the pixels of a test picture and writes finished bytes to a file. A colour depends on
// position, size and seed alone: red and green gradients, diagonal bands that flip blue, and a
// central disc of inverted colours.
std::uint32_t PatternPixel(int x, int y, int width, int height, int seed)
{
    const int r = width > 1 ? x * 255 / (width - 1) : 0;
    const int g = height > 1 ? y * 255 / (height - 1) : 0;
    int b = (seed * 37) & 0xff;
    const int cx = width / 2 + seed % 7 - 3, cy = height / 2;
    const int radius = std::min(width, height) / 3;
    const long long dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < static_cast<long long>(radius) * radius) {
        return 0xffffffu - static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    }
    if (((x + y + seed) / std::max(1, width / 12)) % 2 == 0) {
        b = 255 - b;
    }
    return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
}

bool WriteFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure too.
    return std::fclose(f) == 0 && ok;
}

} // namespace starspan::testjpeg
