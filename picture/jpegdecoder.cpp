// SPDX-License-Identifier: MIT
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"

#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jerror.h>
#include <jpeglib.h>

namespace starspan {

namespace {

using namespace jpeg;

// Converts a row of CMYK in place to Format_RGB32.
void cmykToRgb32(unsigned char *row, unsigned width, bool inverted)
{
    // Working in place is possible because both formats take four bytes a pixel, and the four inks
    // are read before out[x] overwrites them.
    auto *out = reinterpret_cast<quint32 *>(row);
    for (unsigned x = 0; x < width; ++x) {
        unsigned c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Now each value is the amount of light let through (255 = none of the ink).
        const unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
        // Format_RGB32 wants the top byte to be 0xff. Adding 127 before dividing rounds to the
        // nearest value: light 10 through black 150 gives (1500 + 127) / 255 = 6, where plain
        // division gives 5.
        out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

// Decodes the pixels into `bits`, rows `stride` bytes apart, sized as readHeader said.
bool readPixels(Decoder &d, unsigned char *bits, std::ptrdiff_t stride)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    // The jump point set in readHeader died when that function returned, so a new one is needed
    // before the next libjpeg call. Errors, warnings and an exceeded work budget all come back
    // here.
    if (setjmp(d.err.jump)) {
        return false;
    }
    jpeg_start_decompress(&cinfo);
    constexpr int MaxRows = 16;
    JSAMPROW rows[MaxRows];
    // jpeg_read_scanlines advances output_scanline, which moves the loop on.
    while (cinfo.output_scanline < cinfo.output_height) {
        const unsigned first = cinfo.output_scanline;
        const unsigned count = qMin<unsigned>(MaxRows, cinfo.output_height - first);
        for (unsigned i = 0; i < count; ++i) {
            rows[i] = bits + static_cast<std::ptrdiff_t>(first + i) * stride;
        }
        // libjpeg may return fewer rows than asked for. Only those are converted; the rest are
        // requested again in the next round.
        const unsigned got = jpeg_read_scanlines(&cinfo, rows, count);
        if (d.cmyk) {
            for (unsigned i = 0; i < got; ++i) {
                cmykToRgb32(rows[i], cinfo.output_width, d.invertedCmyk);
            }
        }
    }
    // This can still read data up to the end of the image, so it too may jump back to the setjmp
    // above.
    jpeg_finish_decompress(&cinfo);
    return true;
}

QString unsupportedKind(const ErrorManager &err)
{
    switch (err.code) {
    case JERR_BAD_PRECISION:
        return QStringLiteral("%1-bit samples").arg(err.parameter);
    case JERR_SOF_UNSUPPORTED: {
        // The parameter is the frame marker, 0xc0 to 0xcf, whose low four bits give the type: 0xc3
        // gives 3, lossless.
        const int type = err.parameter & 0x0f;
        if (type == 3 || type == 7 || type == 11 || type == 15) {
            return QStringLiteral("lossless coding");
        }
        if (type == 5 || type == 6 || type == 13 || type == 14) {
            return QStringLiteral("hierarchical coding");
        }
        return QStringLiteral("frame type 0x%1").arg(err.parameter, 2, 16, QLatin1Char('0'));
    }
    case JERR_ARITH_NOTIMPL:
        return QStringLiteral("arithmetic coding");
    case JERR_CONVERSION_NOTIMPL:
        return QStringLiteral("its colour space");
    default:
        return QString::fromLocal8Bit(err.message);
    }
}

// Turns the plain fields left by a failed decode into the reason shown to the user. The dimensions
// are 0 if the header was not read that far, but the messages that quote them belong to later
// failures.
QString describe(const Decoder &d)
{
    const QString size
            = QStringLiteral("%1 x %2 pixels").arg(d.cinfo.image_width).arg(d.cinfo.image_height);
    switch (d.err.failure) {
    case Failure::NotJpeg:
        return QStringLiteral("not a JPEG file");
    case Failure::Truncated:
        return QStringLiteral("the file is truncated");
    case Failure::Unsupported:
        return QStringLiteral("it is a JPEG of a kind this program cannot show (%1)")
                .arg(unsupportedKind(d.err));
    case Failure::TooManyScans:
        return QStringLiteral("the picture is too costly to decode: it has more than %1 scans")
                .arg(MaxScans);
    case Failure::TooCostly:
        return QStringLiteral("the picture is too costly to decode: its %1 in %2 so far "
                              "exceed the work allowed for one picture")
                .arg(size,
                     d.scansCharged == 1 ? QStringLiteral("1 scan")
                                         : QStringLiteral("%1 scans").arg(d.scansCharged));
    case Failure::TooLarge:
        return QStringLiteral("the picture is too large (%1)").arg(size);
    case Failure::NoMemory:
        return QStringLiteral("the picture is too large to decode in the memory allowed (%1)")
                .arg(size);
    case Failure::None:
    case Failure::Library:
        break;
    }
    // readHeader can report Failure::Library without a libjpeg message, when the output does not
    // have four components.
    if (d.err.message[0] == '\0') {
        return QStringLiteral("the picture cannot be decoded");
    }
    return QStringLiteral("the picture is damaged (%1)").arg(QString::fromLocal8Bit(d.err.message));
}

} // namespace

// Runs only the header stage, with a budget so large that the cost itself cannot make it fail, and
// returns the work counted up to then.
long long jpeg::estimatedWork(const unsigned char *data, std::size_t size, QSize cover)
{
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(MaxFileBytes)) {
        return -1;
    }
    // Zeroing starts the work counters at 0 and leaves cinfo.mem null, so that
    // jpeg_destroy_decompress has nothing to free if creation failed early.
    Decoder d {};
    const bool ok = readHeader(d, data, size, cover, std::numeric_limits<long long>::max());
    jpeg_destroy_decompress(&d.cinfo);
    return ok ? d.work : -1;
}

QSize FittedSize(QSize picture, QSize frame)
{
    if (picture.isEmpty() || frame.isEmpty()) {
        return {};
    }
    // 64-bit products: a 65500-pixel side times another does not fit in an int.
    const qint64 pw = picture.width(), ph = picture.height();
    qint64 w = frame.width();
    qint64 h = ph * w / pw;
    // A picture of 1000 x 4000 in a frame of 800 x 600 first gets height 3200, too high, and so
    // becomes 150 x 600. One of 4000 x 1000 keeps the first result, 800 x 200.
    if (h > frame.height()) {
        h = frame.height();
        w = pw * h / ph;
    }
    return QSize(static_cast<int>(qMax<qint64>(w, 1)), static_cast<int>(qMax<qint64>(h, 1)));
}

bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize cover, DecodedPicture &picture,
                QString &error)
{
    // The budget of -1 selects DefaultWorkBudget.
    return decodeWithin(data, size, cover, -1, picture, error);
}

// Runs readHeader, allocates the image, lets readPixels fill it and reduces it to the wanted size.
// On failure picture is left as it was and error is set; on success error is not touched.
bool jpeg::decodeWithin(const unsigned char *data, std::size_t size, QSize cover, long long budget,
                        DecodedPicture &picture, QString &error)
{
    if (data == nullptr || size == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    if (size > static_cast<std::size_t>(MaxFileBytes)) {
        error = QStringLiteral("the picture data is too large");
        return false;
    }
    Decoder d {};
    bool ok = readHeader(d, data, size, cover, budget);
    QImage image;
    if (ok) {
        // Allocated here, outside the functions that call setjmp, so that a longjmp never skips
        // the destructor of the image.
        image = QImage(static_cast<int>(d.cinfo.output_width),
                       static_cast<int>(d.cinfo.output_height), QImage::Format_RGB32);
        // QImage reports a failed allocation as a null image. Recording it in d.err lets describe
        // word it like the other failures.
        if (image.isNull()) {
            d.err.failure = Failure::NoMemory;
            ok = false;
        }
    }
    if (ok) {
        ok = readPixels(d, image.bits(), image.bytesPerLine());
    }
    if (!ok) {
        error = describe(d);
    }
    // Reached whether decoding worked or not, so libjpeg's memory is released on both paths.
    jpeg_destroy_decompress(&d.cinfo);
    if (!ok) {
        return false;
    }
    // Keep only what is drawn: the DCT scale comes in steps of 1/8.
    const QSize want(static_cast<int>(d.wantWidth), static_cast<int>(d.wantHeight));
    // For 4000 x 3000 in a cover of 800 x 600, scale 1/8 gives 500 x 375, too small, and 2/8 gives
    // 1000 x 750, which is reduced here to 800 x 600. The proportions are ignored because want
    // already has them, rounded.
    if (image.size() != want) {
        image = image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    }
    picture.image = std::move(image);
    // The dimensions are plain fields of d.cinfo and outlast jpeg_destroy_decompress, which frees
    // only what the library allocated.
    picture.fullSize
            = QSize(static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height));
    return true;
}

} // namespace starspan
