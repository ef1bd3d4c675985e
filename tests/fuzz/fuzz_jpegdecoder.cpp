// SPDX-License-Identifier: MIT
// libFuzzer target for the JPEG decoder. The same source is built into the
// replay test, which runs the seed corpus and every saved crash through it.
#include "jpegdecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "decoder invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input's length picks the frame, so one input keeps its frame while
    // the mutations that change its length try others.
    static const QSize covers[] = { QSize(108, 65), QSize(1, 1), QSize(300, 200), QSize() };
    const QSize cover = covers[size % 4];

    starspan::DecodedPicture picture;
    QString error;
    if (!starspan::DecodeJpeg(data, size, cover, picture, error)) {
        if (error.isEmpty()) {
            broken("failure without a reason");
        }
        return 0;
    }
    const QImage &image = picture.image;
    const QSize full = picture.fullSize;
    if (image.isNull() || image.format() != QImage::Format_RGB32) {
        broken("success without an RGB32 image");
    }
    if (image.width() > full.width() || image.height() > full.height()) {
        broken("decoded image larger than the picture");
    }
    // Kept at the size it is drawn: whole if it fits the frame, else its fitted size.
    const bool fits = !cover.isValid()
            || (full.width() <= cover.width() && full.height() <= cover.height());
    if (image.size() != (fits ? full : starspan::FittedSize(full, cover))) {
        broken("decoded image not kept at the size it is drawn");
    }
    // Touch every pixel, so a short buffer shows up under AddressSanitizer.
    unsigned sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const unsigned *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            sum += line[x] >> 24;
        }
    }
    if (sum != 255u * static_cast<unsigned>(image.width() * image.height())) {
        broken("a pixel is not opaque");
    }
    return 0;
}
