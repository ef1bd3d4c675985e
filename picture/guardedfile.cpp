// SPDX-License-Identifier: MIT
#include "guardedfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace starspan {

namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor
{
public:
    // Takes ownership of fd. A negative value, from a failed open, is accepted and never closed.
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same number twice, and by the second time it could belong to another
    // file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

// For the faults that carry an errno. Callers pass errno as an argument, so it is saved before the
// Descriptor's close can change it.
FileRead failed(FileFault fault, int error = 0)
{
    FileRead read;
    read.fault = fault;
    read.error = error;
    return read;
}

} // namespace

FileRead ReadRegularFile(const QString &path, long long maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &info) != 0) {
        return failed(FileFault::LookUp, errno);
    }
    FileRead read;
    if (!S_ISREG(info.st_mode)) {
        read.fault = FileFault::NotRegular;
        read.mode = info.st_mode;
        return read;
    }
    // O_CLOEXEC keeps the descriptor from leaking into programs started meanwhile.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        return failed(FileFault::Open, errno);
    }
    if (::fstat(file.fd(), &info) != 0) {
        return failed(FileFault::Open, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        read.fault = FileFault::NotRegular;
        read.mode = info.st_mode;
        return read;
    }
    read.size = info.st_size;
    if (read.size == 0) {
        read.fault = FileFault::Empty;
        return read;
    }
    // Checked before the buffer is allocated, which limits it to maxBytes + 1 bytes.
    if (read.size > maxBytes) {
        read.fault = FileFault::TooLarge;
        return read;
    }
    // One byte more than it had tells a file that grew meanwhile.
    QByteArray bytes(static_cast<qsizetype>(read.size + 1), Qt::Uninitialized);
    qsizetype got = 0;
    // read may deliver less than asked for, so the loop goes on until the buffer is full or the
    // file ends.
    while (got < bytes.size()) {
        const ssize_t n
                = ::read(file.fd(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failed(FileFault::Read, errno);
        }
        if (n == 0) {
            break; // shortened while being read: whoever decodes it sees it truncated
        }
        got += n;
    }
    // Possible only if the file had exactly maxBytes when looked at: with a limit of 100 and a
    // size of 100, got can reach 101. A file of 60 bytes that grows gives 61, which is cut back to
    // 60 below.
    if (got > maxBytes) {
        read.fault = FileFault::GrewTooLarge;
        return read;
    }
    // The file had content when looked at but was emptied before the first read.
    if (got == 0) {
        read.fault = FileFault::Empty;
        return read;
    }
    bytes.truncate(std::min<qsizetype>(got, static_cast<qsizetype>(read.size)));
    read.bytes = std::move(bytes);
    return read;
}

QString EscapedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is judged as one code point, since neither half alone has its category:
        // U+E0001 becomes \U000e0001. The extra ++i then skips the low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(code) == QChar::Other_Format) {
                out += QStringLiteral("\\U%1").arg(static_cast<uint>(code), 8, 16,
                                                   QLatin1Char('0'));
            } else {
                out += c;
                out += text[i + 1];
            }
            ++i;
        } else if (u == 0) {
            out += QLatin1String("\\0");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            // Comes after the named escapes, whose characters also lie below 0x20. Two digits are
            // enough, as the highest value here is 0x9f.
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else if (c.category() == QChar::Other_Format || c.isSurrogate()
                   || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            // Surrogates that get here are unpaired, because pairs were dealt with in the first
            // branch.
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace starspan
