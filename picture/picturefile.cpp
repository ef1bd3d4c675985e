// SPDX-License-Identifier: MIT
// Reading a picture file: only a regular file is read, and nothing may block.
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace starspan {

namespace {

using jpeg::MaxFileBytes;

// Closes a file descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

// Why a file that is not a plain file is refused, from its mode.
QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return QStringLiteral("it is a folder, not a file");
    }
    const char *kind = S_ISFIFO(mode) ? "a named pipe (FIFO)"
            : S_ISSOCK(mode)          ? "a socket"
            : S_ISCHR(mode)           ? "a character device"
            : S_ISBLK(mode)           ? "a block device"
                                      : "a special file";
    return QStringLiteral("it is not a regular file but %1").arg(QLatin1String(kind));
}

// Why looking up or opening the file failed. `lookingUp`: the error came from
// finding the file, so a refused permission is on a folder of its path.
QString openFailure(int error, bool lookingUp)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("the file does not exist");
    case ENOTDIR:
        return QStringLiteral("the file does not exist (a part of its path is not a folder)");
    case EACCES:
    case EPERM:
        return lookingUp ? QStringLiteral("the file cannot be read: permission denied "
                                          "(a folder on its path cannot be searched)")
                         : QStringLiteral("the file cannot be read: permission denied");
    case ELOOP:
        return QStringLiteral("the file cannot be read: its name leads into a loop of "
                              "symbolic links");
    case ENAMETOOLONG:
        return QStringLiteral("the file cannot be read: its name is too long");
    default:
        return QStringLiteral("the file cannot be read: %1")
                .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// A name from outside the program (a file or folder name), as a message shows
// it: control characters and invisible format characters (such as a
// right-to-left override) are shown as escapes, so that none can break or
// disguise the message.
QString escaped(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, name[i + 1]);
            if (QChar::category(code) == QChar::Other_Format) {
                out += QStringLiteral("\\U%1").arg(static_cast<uint>(code), 8, 16,
                                                   QLatin1Char('0'));
            } else {
                out += c;
                out += name[i + 1];
            }
            ++i;
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (c.category() == QChar::Other_Format || c.isSurrogate()
                   || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString quoted(const QString &name)
{
    return QStringLiteral("\"%1\"").arg(escaped(name));
}

// Whether the working folder no longer exists (removed while the program ran);
// `wasAt` then names it if the system still knows where it was.
bool workingFolderIsGone(QString &wasAt)
{
    char *here = ::getcwd(nullptr, 0);
    if (here != nullptr) {
        std::free(here);
        return false;
    }
    if (errno != ENOENT) {
        return false;
    }
    // Linux still names a removed working folder, with " (deleted)" after it.
    char link[4096];
    const ssize_t length = ::readlink("/proc/self/cwd", link, sizeof(link));
    QByteArray name = length > 0 && static_cast<std::size_t>(length) < sizeof(link)
            ? QByteArray(link, static_cast<int>(length))
            : QByteArray();
    const QByteArray deleted(" (deleted)");
    if (name.startsWith('/') && name.endsWith(deleted)) {
        name.chop(deleted.size());
        wasAt = QFile::decodeName(name);
    } else {
        wasAt.clear();
    }
    return true;
}

QString workingFolderGoneMessage(const QString &wasAt)
{
    const QString gone = QStringLiteral("the folder the program was started in no longer exists");
    return wasAt.isEmpty() ? gone : QStringLiteral("%1 (it was %2)").arg(gone, escaped(wasAt));
}

} // namespace

bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // Look before opening, so that a device is never opened at all; then check
    // again on the open descriptor, in case the name was replaced meanwhile.
    // O_NONBLOCK keeps even that second look from waiting on a named pipe.
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        const int failure = errno;
        QString wasAt;
        if (failure == ENOENT && QDir::isRelativePath(path) && workingFolderIsGone(wasAt)) {
            error = workingFolderGoneMessage(wasAt);
        } else {
            error = openFailure(failure, true);
        }
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = notRegular(info.st_mode);
        return false;
    }
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        error = openFailure(errno, false);
        return false;
    }
    if (::fstat(file.fd(), &info) != 0) {
        error = openFailure(errno, false);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = notRegular(info.st_mode);
        return false;
    }
    const qint64 size = info.st_size;
    if (size == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    if (size > MaxFileBytes) {
        error = QStringLiteral("the file is too large to be a picture (%1 MiB)").arg(size >> 20);
        return false;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.fd(), bytes.data() + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = QStringLiteral("the file cannot be read: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n == 0) {
            break; // shortened while being read: the decoder sees it truncated
        }
        got += n;
    }
    if (got == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    return DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.constData()),
                      static_cast<std::size_t>(got), cover, picture, error);
}

QString DescribePicturePath(const QString &path)
{
    const QString name = quoted(QDir::toNativeSeparators(path));
    QString wasAt;
    if (!QDir::isRelativePath(path) || workingFolderIsGone(wasAt)) {
        return name; // a folder that is gone is named in the reason
    }
    return QStringLiteral("%1 (in %2)")
            .arg(name, escaped(QDir::toNativeSeparators(QDir::currentPath())));
}

} // namespace starspan
