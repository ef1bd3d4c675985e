// SPDX-License-Identifier: MIT
// Reading a picture file: only a regular file is read, and nothing may block.
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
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

} // namespace

bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // Look before opening, so that a device is never opened at all; then check
    // again on the open descriptor, in case the name was replaced meanwhile.
    // O_NONBLOCK keeps even that second look from waiting on a named pipe.
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        error = openFailure(errno, true);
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
    const QString quoted = QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
    if (!QDir::isRelativePath(path)) {
        return quoted;
    }
    return QStringLiteral("%1 (in %2)").arg(quoted, QDir::toNativeSeparators(QDir::currentPath()));
}

} // namespace starspan
