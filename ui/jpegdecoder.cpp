// SPDX-License-Identifier: MIT
#include "jpegdecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace starspan {

namespace {

// Limits on what a picture may ask of us. They are checked from the header,
// before anything large is allocated.
constexpr long long MaxTruePixels = 100'000'000; // true dimensions, width x height
constexpr long long MaxDecodedBytes = 64LL << 20; // decoded RGB32 output
constexpr unsigned MaxSide = 65500; // also libjpeg-turbo's own limit
constexpr long MaxLibjpegMemory = 128L << 20; // libjpeg's working memory
constexpr int MaxScans = 1000; // progressive pictures rarely have more than 12
constexpr qint64 MaxFileBytes = 64LL << 20;

// How a decoding attempt failed; the message is formatted when the error is
// reported, from these plain fields.
enum class Failure { None, NotJpeg, Truncated, TooManyScans, TooLarge, NoMemory, Library };

// libjpeg's error manager, extended with a place to jump back to. It holds only
// plain data, so longjmp over it is harmless.
struct ErrorManager
{
    jpeg_error_mgr pub; // must come first: libjpeg sees a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Failure failure;
};

// Everything one decode needs, in plain C data only: the functions that call
// setjmp keep nothing with a destructor alive while libjpeg runs.
struct Decoder
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool cmyk; // decoded as CMYK, converted to RGB afterwards
    bool invertedCmyk;
    long long truePixels;
};

Failure classify(int code)
{
    switch (code) {
    case JERR_NO_SOI:
        return Failure::NotJpeg;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return Failure::Truncated;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_BAD_ALLOC_CHUNK:
        return Failure::NoMemory;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return Failure::TooLarge;
    default:
        return Failure::Library;
    }
}

[[noreturn]] void fail(j_common_ptr cinfo, Failure failure)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->failure = failure;
    std::longjmp(err->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    fail(cinfo, classify(cinfo->err->msg_code));
}

// Warnings (level -1) make the decode fail: libjpeg carries on after them with
// made-up data, such as the grey lower part of a truncated picture. Trace
// messages (level 0 and above) are ignored.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        onError(cinfo);
    }
}

void silent(j_common_ptr) { }

// Pathological progressive files can hold many thousands of tiny scans, each
// costing a pass over the whole picture.
void onProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxScans) {
        fail(cinfo, Failure::TooManyScans);
    }
}

// Reads the header and settles the output size and colour space.
bool readHeader(Decoder &d, const unsigned char *data, std::size_t size, int coverWidth,
                int coverHeight)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = onError;
    d.err.pub.emit_message = onMessage;
    d.err.pub.output_message = silent;
    d.err.failure = Failure::None;
    d.err.message[0] = '\0';
    if (setjmp(d.err.jump)) {
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = MaxLibjpegMemory;
    d.progress.progress_monitor = onProgress;
    cinfo.progress = &d.progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    d.truePixels = static_cast<long long>(cinfo.image_width) * cinfo.image_height;
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide
        || d.truePixels > MaxTruePixels) {
        d.err.failure = Failure::TooLarge;
        return false;
    }

    d.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    d.invertedCmyk = d.cmyk && cinfo.saw_Adobe_marker;
    if (d.cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        cinfo.out_color_space = JCS_EXT_BGRA; // QImage::Format_RGB32 in memory: B, G, R, 0xff
    } else {
        cinfo.out_color_space = JCS_EXT_ARGB;
    }

    // The smallest N/8 scale whose output covers the cover size (or the whole
    // picture, in a direction where the picture is smaller than the cover).
    const unsigned wantWidth
            = coverWidth > 0 ? qMin<unsigned>(coverWidth, cinfo.image_width) : cinfo.image_width;
    const unsigned wantHeight = coverHeight > 0 ? qMin<unsigned>(coverHeight, cinfo.image_height)
                                                : cinfo.image_height;
    cinfo.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo.scale_num = n;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= wantWidth && cinfo.output_height >= wantHeight) {
            break;
        }
    }
    // A progressive or multi-scan picture is held whole, as DCT coefficients
    // (2 bytes each), until its last scan: refuse it here rather than let
    // libjpeg find out halfway.
    if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components) {
        long long coefficients = 0;
        for (int i = 0; i < cinfo.num_components; ++i) {
            coefficients += static_cast<long long>(cinfo.comp_info[i].width_in_blocks)
                    * cinfo.comp_info[i].height_in_blocks * DCTSIZE2;
        }
        if (coefficients * 2 > MaxLibjpegMemory) {
            d.err.failure = Failure::NoMemory;
            return false;
        }
    }
    // A reduced picture is scaled down again for display, which smooths the
    // chroma anyway: plain upsampling lets libjpeg-turbo merge it with the
    // colour conversion, and saves a good part of the decoding time.
    if (cinfo.scale_num < cinfo.scale_denom) {
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_calc_output_dimensions(&cinfo);
    }
    if (cinfo.output_components != 4
        || static_cast<long long>(cinfo.output_width) * cinfo.output_height * 4 > MaxDecodedBytes) {
        d.err.failure = cinfo.output_components != 4 ? Failure::Library : Failure::TooLarge;
        return false;
    }
    return true;
}

// Converts a row of CMYK in place to Format_RGB32.
void cmykToRgb32(unsigned char *row, unsigned width, bool inverted)
{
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
        out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

// Decodes the pixels into `bits`, rows `stride` bytes apart, sized as readHeader said.
bool readPixels(Decoder &d, unsigned char *bits, std::ptrdiff_t stride)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    if (setjmp(d.err.jump)) {
        return false;
    }
    jpeg_start_decompress(&cinfo);
    constexpr int MaxRows = 16;
    JSAMPROW rows[MaxRows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const unsigned first = cinfo.output_scanline;
        const unsigned count = qMin<unsigned>(MaxRows, cinfo.output_height - first);
        for (unsigned i = 0; i < count; ++i) {
            rows[i] = bits + static_cast<std::ptrdiff_t>(first + i) * stride;
        }
        const unsigned got = jpeg_read_scanlines(&cinfo, rows, count);
        if (d.cmyk) {
            for (unsigned i = 0; i < got; ++i) {
                cmykToRgb32(rows[i], cinfo.output_width, d.invertedCmyk);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

QString describe(const Decoder &d)
{
    switch (d.err.failure) {
    case Failure::NotJpeg:
        return QStringLiteral("not a JPEG file");
    case Failure::Truncated:
        return QStringLiteral("the file is truncated");
    case Failure::TooManyScans:
        return QStringLiteral("the picture is damaged: it has more than %1 scans").arg(MaxScans);
    case Failure::TooLarge:
        return QStringLiteral("the picture is too large (%1 x %2 pixels)")
                .arg(d.cinfo.image_width)
                .arg(d.cinfo.image_height);
    case Failure::NoMemory:
        return QStringLiteral("the picture needs more memory than allowed (%1 x %2 pixels)")
                .arg(d.cinfo.image_width)
                .arg(d.cinfo.image_height);
    case Failure::None:
    case Failure::Library:
        break;
    }
    if (d.err.message[0] == '\0') {
        return QStringLiteral("the picture cannot be decoded");
    }
    return QStringLiteral("the picture is damaged (%1)").arg(QString::fromLocal8Bit(d.err.message));
}

} // namespace

bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize cover, DecodedPicture &picture,
                QString &error)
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
    bool ok = readHeader(d, data, size, cover.width(), cover.height());
    QImage image;
    if (ok) {
        image = QImage(static_cast<int>(d.cinfo.output_width),
                       static_cast<int>(d.cinfo.output_height), QImage::Format_RGB32);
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
    jpeg_destroy_decompress(&d.cinfo);
    if (!ok) {
        return false;
    }
    picture.image = std::move(image);
    picture.fullSize
            = QSize(static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height));
    return true;
}

bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture, QString &error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("the file does not exist");
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("it is a folder, not a file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the file cannot be read: %1").arg(file.errorString());
        return false;
    }
    const qint64 size = file.size();
    if (size == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    if (size > MaxFileBytes) {
        error = QStringLiteral("the file is too large to be a picture (%1 MiB)").arg(size >> 20);
        return false;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), size);
    if (got < 0) {
        error = QStringLiteral("the file cannot be read: %1").arg(file.errorString());
        return false;
    }
    if (got == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    return DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.constData()),
                      static_cast<std::size_t>(got), cover, picture, error);
}

} // namespace starspan
