// SPDX-License-Identifier: MIT
// Baseline JPEG output with libjpeg-turbo.

#include "picturepack.h"

#include <QFile>
#include <QPainter>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace starspan::pictures {

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub; // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void ignoreJpegMessage(j_common_ptr) { }

/// Everything that lives between setjmp and the last libjpeg call, kept in one plain struct
/// outside compressRgb's frame so that nothing in it can be clobbered by the longjmp.
struct Compression
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    JSAMPROW row;
};

/// Compresses packed 8-bit RGB rows into an open file. Only plain data is in reach here: the
/// longjmp out of onJpegError must not skip any destructor.
bool compressRgb(Compression *c, std::FILE *file, const unsigned char *pixels, int width,
                 int height, std::ptrdiff_t stride, int quality)
{
    c->cinfo.err = jpeg_std_error(&c->errors.pub);
    c->errors.pub.error_exit = onJpegError;
    c->errors.pub.output_message = ignoreJpegMessage;
    c->errors.message[0] = '\0';
    if (setjmp(c->errors.jump)) {
        jpeg_destroy_compress(&c->cinfo);
        return false;
    }
    jpeg_create_compress(&c->cinfo);
    jpeg_stdio_dest(&c->cinfo, file);
    c->cinfo.image_width = static_cast<JDIMENSION>(width);
    c->cinfo.image_height = static_cast<JDIMENSION>(height);
    c->cinfo.input_components = 3;
    c->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->cinfo);
    jpeg_set_quality(&c->cinfo, quality, TRUE);
    c->cinfo.optimize_coding = TRUE;
    // No chroma subsampling: the pictures are small and full of sharp coloured edges.
    for (int i = 0; i < c->cinfo.num_components; ++i) {
        c->cinfo.comp_info[i].h_samp_factor = 1;
        c->cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c->cinfo, TRUE);
    while (c->cinfo.next_scanline < c->cinfo.image_height) {
        c->row = const_cast<JSAMPROW>(pixels + stride * c->cinfo.next_scanline);
        jpeg_write_scanlines(&c->cinfo, &c->row, 1);
    }
    jpeg_finish_compress(&c->cinfo);
    jpeg_destroy_compress(&c->cinfo);
    return true;
}

} // namespace

bool writeJpeg(const QImage &image, const QString &path, int quality, QString *error)
{
    if (image.isNull()) {
        *error = QStringLiteral("%1: no picture to write").arg(path);
        return false;
    }
    QImage rgb;
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGB888);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGB888);
    }

    // "x": never replace or follow whatever already has this name.
    const QByteArray name = QFile::encodeName(path);
    std::FILE *file = std::fopen(name.constData(), "wbx");
    if (!file) {
        *error = QStringLiteral("%1: cannot create the file (%2)")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    Compression compression {};
    const bool compressed = compressRgb(&compression, file, rgb.constBits(), rgb.width(),
                                        rgb.height(), rgb.bytesPerLine(), quality);
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    if (compressed && written && closed)
        return true;
    if (!compressed)
        *error = QStringLiteral("%1: JPEG compression failed (%2)")
                         .arg(path, QString::fromLocal8Bit(compression.errors.message));
    else
        *error = QStringLiteral("%1: cannot write the file").arg(path);
    QFile::remove(path);
    return false;
}

} // namespace starspan::pictures
