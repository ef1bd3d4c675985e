// SPDX-License-Identifier: MIT
#include "floor.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace starspan::bench {

namespace {

// Decodes JPEG data with plain libjpeg-turbo calls and reads files and process memory figures for
// the benchmarks. FloorDecode replaces the library's default fatal error handler, which would end
// the process, with floorError. That handler jumps back into FloorDecode, which then frees the
// decoder and returns false.
struct FloorError
{
    // Must stay the first member: floorError casts the jpeg_error_mgr pointer that libjpeg holds
    // back to a FloorError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void floorError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<FloorError *>(cinfo->err)->jump, 1);
}

} // namespace

bool ReadWholeFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes.resize(file.size());
    return file.read(bytes.data(), bytes.size()) == bytes.size();
}

bool FloorDecode(const QByteArray &bytes, unsigned denominator, std::vector<unsigned char> &out)
{
    jpeg_decompress_struct cinfo;
    FloorError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = floorError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    // The buffer never shrinks, so a caller that reuses it seldom pays for allocation; it may be
    // longer than the current picture.
    if (out.size() < stride * cinfo.output_height)
        out.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

long StatusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" loses its field name and padding, and its first word
        // gives 1234.
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace starspan::bench
