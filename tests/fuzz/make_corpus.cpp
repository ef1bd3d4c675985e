// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed corpus: small JPEGs of every kind the decoder
// handles, a truncated one, and hostile ones (too many scans, costly scans,
// kinds it cannot show, a very thin picture). Usage: starspan_fuzz_corpus <folder>
#include "hostilejpeg.h"
#include "jpegwriter.h"

#include <cstdio>
#include <filesystem>

using namespace starspan::testjpeg;

// Builds the JPEGs in memory and writes them to the folder named by the one argument. The hostile
// files are all made before anything is written, while each ordinary seed is encoded just before
// its own write. A seed that cannot be encoded is skipped, but a hostile file that comes out
// empty, or a failed write, ends the run with 1 and leaves the earlier files in place. Wrong usage
// returns 2.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // With the error code passed in, a failure is reported below instead of thrown. A folder that
    // already exists is no error, so the tool can be run again on it.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    struct Seed
    {
        const char *name;
        Options options;
        // Length in bytes to cut the encoded file to; 0, the default for rows that leave it out,
        // keeps it whole.
        std::size_t truncateTo = 0;
    };
    // Written as they are, not encoded from options.
    struct Hostile
    {
        const char *name;
        std::vector<unsigned char> bytes;
    };
    const auto pattern = [](int x, int y) { return PatternPixel(x, y, 64, 64, 9); };
    const Hostile hostile[] = {
        { "scan-bomb.jpg",
          Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true }, pattern) },
        { "costly-scans.jpg", FlatProgressive(1000, 1000, MaxFlatScans) },
        { "thin-65500x64.jpg", FlatProgressive(65500, 64, 2) },
        { "12-bit.jpg", WithPrecision(Encode({ .width = 16, .height = 16 }, pattern), 12) },
        { "lossless.jpg", WithFrameMarker(Encode({ .width = 16, .height = 16 }, pattern), 0xc3) },
    };
    const Seed seeds[] = {
        { "baseline.jpg", { .width = 40, .height = 25 } },
        { "baseline-444.jpg", { .width = 17, .height = 9, .fullChroma = true } },
        { "odd-size.jpg", { .width = 13, .height = 7, .quality = 50 } },
        { "one-pixel.jpg", { .width = 1, .height = 1 } },
        { "tall.jpg", { .width = 3, .height = 70 } },
        { "wide-scaled.jpg", { .width = 330, .height = 20, .quality = 20 } },
        { "grayscale.jpg", { .width = 24, .height = 24, .colour = Colour::Gray } },
        { "progressive.jpg", { .width = 33, .height = 21, .progressive = true } },
        { "progressive-gray.jpg",
          { .width = 20, .height = 12, .colour = Colour::Gray, .progressive = true } },
        { "cmyk-plain.jpg", { .width = 16, .height = 8, .colour = Colour::Cmyk } },
        { "cmyk-adobe.jpg", { .width = 16, .height = 8, .colour = Colour::AdobeCmyk } },
        { "ycck.jpg", { .width = 10, .height = 10, .colour = Colour::Ycck } },
        { "restart-markers.jpg", { .width = 48, .height = 40, .restartRows = 1 } },
        { "arithmetic.jpg", { .width = 20, .height = 20, .arithmetic = true } },
        { "truncated.jpg", { .width = 40, .height = 40, .quality = 95 }, 300 },
    };
    int written = 0;
    for (const Seed &seed : seeds) {
        const Options &o = seed.options;
        // The count so far also varies the pattern, so the bytes of a seed depend on its place in
        // the table and on skips before it: truncated.jpg gets 14 when all seeds before it are
        // written, 13 if one was skipped. Adding or moving a row changes those after it.
        std::vector<unsigned char> bytes = Encode(
                o, [&](int x, int y) { return PatternPixel(x, y, o.width, o.height, written); });
        if (bytes.empty()) {
            std::fprintf(stderr, "skipped %s: libjpeg cannot write it\n", seed.name);
            continue;
        }
        // Only ever shortens: resizing a file of under 300 bytes to 300 would pad it with zeros.
        if (seed.truncateTo > 0 && seed.truncateTo < bytes.size()) {
            bytes.resize(seed.truncateTo);
        }
        if (!WriteFile((folder / seed.name).string(), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
        ++written;
    }
    for (const Hostile &seed : hostile) {
        // Unlike above, empty bytes are an error here, not a skip.
        if (seed.bytes.empty() || !WriteFile((folder / seed.name).string(), seed.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return written > 0 ? 0 : 1;
}
