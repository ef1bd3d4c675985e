// SPDX-License-Identifier: MIT
// Reading source files, in the tool's words: guardedfile.cpp reads them (regular files only,
// never more than a set number of bytes); this says what is wrong with one.

#include "sourcefile.h"
#include "guardedfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <zlib.h>

namespace starspan::pictures {

QString errnoText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("no such file");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ELOOP:
        return QStringLiteral("too many symbolic links (a link loop?)");
    case ENOTDIR:
        return QStringLiteral("a part of the path is not a folder");
    case EISDIR:
        return QStringLiteral("is a folder");
    default:
        break;
    }
    // Other errors use the system's text, with the first letter lowered because it follows "name:
    // " in the middle of a message.
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

namespace {

/// "is a FIFO, not <wanted>", or "not <wanted>" for a type with no plain name (or for the
/// wanted type itself, wantedType).
QString notWanted(unsigned mode, unsigned wantedType, QLatin1String wanted)
{
    // S_IFMT strips the permission bits, leaving the file type to compare.
    QLatin1String what;
    if ((mode & S_IFMT) == wantedType)
        what = QLatin1String();
    else if (S_ISDIR(mode))
        what = QLatin1String("a folder");
    else if (S_ISREG(mode))
        what = QLatin1String("a file");
    else if (S_ISFIFO(mode))
        what = QLatin1String("a FIFO");
    else if (S_ISSOCK(mode))
        what = QLatin1String("a socket");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = QLatin1String("a device");
    if (what.isEmpty())
        return QStringLiteral("not %1").arg(wanted);
    return QStringLiteral("is %1, not %2").arg(what, wanted);
}

} // namespace

QString fileTypeText(unsigned mode)
{
    return notWanted(mode, S_IFREG, QLatin1String("a regular file"));
}

QString notAFolderText(unsigned mode)
{
    return notWanted(mode, S_IFDIR, QLatin1String("a folder"));
}

QString printable(QStringView text)
{
    return EscapedText(text);
}

QString readableNumber(double value)
{
    // Infinity and NaN have no digits to round, so they are passed on before the range tests.
    if (!std::isfinite(value))
        return QString::number(value);
    // Very large or small values get three significant digits: 12345678 becomes "1.23e+07". Zero
    // is excluded from the small side and prints as "0". The rest get up to seven digits without
    // trailing zeros, so 50.0 prints as "50".
    if (std::abs(value) >= 1e7 || (value != 0 && std::abs(value) < 1e-3))
        return QString::number(value, 'g', 3);
    return QString::number(value, 'g', 7);
}

bool readSourceFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    const QString name = printable(QFileInfo(path).fileName());
    FileRead file = ReadRegularFile(path, maxBytes);
    // The fault decides which other field of the result is used: error for a failed system call,
    // mode for a wrong type, size for a file over the limit. *bytes is set only on success.
    switch (file.fault) {
    case FileFault::None:
        *bytes = std::move(file.bytes);
        return true;
    case FileFault::LookUp:
    case FileFault::Open:
        *error = QStringLiteral("%1: cannot open: %2").arg(name, errnoText(file.error));
        return false;
    case FileFault::NotRegular:
        *error = QStringLiteral("%1: %2").arg(name, fileTypeText(file.mode));
        return false;
    case FileFault::Empty:
        *error = QStringLiteral("%1: the file is empty").arg(name);
        return false;
    case FileFault::TooLarge:
        *error = QStringLiteral("%1: too large (%2 bytes; a source may have %3)")
                         .arg(name)
                         .arg(file.size)
                         .arg(maxBytes);
        return false;
    // The message gives just the limit, as "more than", and quotes no file size.
    case FileFault::GrewTooLarge:
        *error = QStringLiteral("%1: too large (more than the %2 bytes a source may have)")
                         .arg(name)
                         .arg(maxBytes);
        return false;
    case FileFault::Read:
        *error = QStringLiteral("%1: cannot read: %2").arg(name, errnoText(file.error));
        return false;
    }
    return false;
}

bool isGzip(const QByteArray &bytes)
{
    // The size is tested before the bytes are touched. The casts matter where char is signed: 0x8b
    // would then be -117 and never match.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
            && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

bool gunzip(const QByteArray &packed, qint64 maxBytes, QByteArray *plain, QString *error)
{
    z_stream stream {};
    // 16 + MAX_WBITS: gzip wrapping only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("cannot start gzip decompression");
        return false;
    }
    QByteArray out;
    constexpr qsizetype Chunk = 1 << 16;
    // The cast drops const only to suit zlib's interface; inflate reads the input and does not
    // write to it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    // uInt is narrower than qsizetype on 64-bit systems, so packed must be small enough to fit.
    // The default fileBytes of 16 MiB is far below that.
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // Tested before each round, so a small file that unpacks to a huge one is stopped at the
        // limit instead of filling memory. Reaching this point means the stream has not reported
        // its end.
        if (out.size() >= maxBytes) {
            inflateEnd(&stream);
            *error = QStringLiteral("unpacks to more than %1 bytes").arg(maxBytes);
            return false;
        }
        const qsizetype before = out.size();
        // Grows by a chunk or by what the limit still allows. With maxBytes 100000 the first full
        // round adds 65536 and the second 34464, so out never exceeds the limit.
        out.resize(before + std::min<qsizetype>(Chunk, maxBytes - before));
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = static_cast<uInt>(out.size() - before);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the room inflate left unused, so the next round appends right after real data.
        // With 65536 offered and 5536 left over, 60000 bytes stay.
        out.resize(out.size() - stream.avail_out);
        // The limit test leaves output room in each round, so Z_BUF_ERROR means that the input ran
        // out before the end of the stream. Other codes are reported as damage.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            *error = status == Z_BUF_ERROR ? QStringLiteral("truncated gzip data")
                                           : QStringLiteral("damaged gzip data");
            return false;
        }
    }
    // Each exit after a successful inflateInit2 must release the stream's state, as the error
    // returns above do. *plain is written only here, so a failure leaves it untouched.
    inflateEnd(&stream);
    *plain = std::move(out);
    return true;
}

} // namespace starspan::pictures
