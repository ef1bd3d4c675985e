// SPDX-License-Identifier: MIT
#include "jpegwriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace starspan::testjpeg {

// A pure function of its arguments, giving 0xRRGGBB: red grows left to right, green top to bottom,
// and blue comes from the seed. Inside the disc the colour is inverted; outside it, every other
// diagonal stripe inverts blue alone.
std::uint32_t PatternPixel(int x, int y, int width, int height, int seed)
{
    // A side of one pixel would divide by zero. For width 5, x = 2 gives 2 * 255 / 4 = 127.
    const int r = width > 1 ? x * 255 / (width - 1) : 0;
    const int g = height > 1 ? y * 255 / (height - 1) : 0;
    int b = (seed * 37) & 0xff;
    const int cx = width / 2 + seed % 7 - 3, cy = height / 2;
    const int radius = std::min(width, height) / 3;
    const long long dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < static_cast<long long>(radius) * radius) {
        return 0xffffffu - static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    }
    // Width 120 makes stripes 10 wide: sums 0 to 9 flip blue, 10 to 19 do not. Widths under 12
    // need the floor of 1 as divisor.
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
    // Closing flushes buffered bytes, so its failure counts too; it comes first so that a short
    // write still closes the file.
    return std::fclose(f) == 0 && ok;
}

bool WritePacks(const std::string &folder,
                const std::function<std::vector<unsigned char>(Pack pack, int n)> &picture)
{
    for (const Pack pack : { Pack::Flags, Pack::Seals }) {
        const std::filesystem::path packFolder
                = std::filesystem::path(folder) / (pack == Pack::Flags ? "flags" : "seals");
        std::error_code error;
        std::filesystem::create_directories(packFolder, error);
        if (error) {
            return false;
        }
        for (int n = 1; n <= 50; ++n) {
            const auto bytes = picture(pack, n);
            if (bytes.empty()
                || !WriteFile((packFolder / (std::to_string(n) + ".jpg")).string(), bytes)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace starspan::testjpeg
