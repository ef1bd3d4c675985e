// SPDX-License-Identifier: MIT
// Loading a picture file, in the program's words: guardedfile.cpp reads it (a regular file
// only, and nothing may block); this says why a file could not be read.
#include "guardedfile.h"
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace starspan {

namespace {

using jpeg::MaxFileBytes;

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

QString quoted(const QString &name)
{
    return QStringLiteral("\"%1\"").arg(EscapedText(name));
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
    return wasAt.isEmpty() ? gone : QStringLiteral("%1 (it was %2)").arg(gone, EscapedText(wasAt));
}

} // namespace

bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture, QString &error)
{
    const FileRead file = ReadRegularFile(path, MaxFileBytes);
    switch (file.fault) {
    case FileFault::None:
        return DecodeJpeg(reinterpret_cast<const unsigned char *>(file.bytes.constData()),
                          static_cast<std::size_t>(file.bytes.size()), cover, picture, error);
    case FileFault::LookUp: {
        QString wasAt;
        if (file.error == ENOENT && QDir::isRelativePath(path) && workingFolderIsGone(wasAt)) {
            error = workingFolderGoneMessage(wasAt);
        } else {
            error = openFailure(file.error, true);
        }
        return false;
    }
    case FileFault::NotRegular:
        error = notRegular(file.mode);
        return false;
    case FileFault::Open:
        error = openFailure(file.error, false);
        return false;
    case FileFault::Empty:
        error = QStringLiteral("the file is empty");
        return false;
    case FileFault::TooLarge:
    case FileFault::GrewTooLarge:
        error = QStringLiteral("the file is too large to be a picture (%1 MiB)")
                        .arg(file.size >> 20);
        return false;
    case FileFault::Read:
        error = QStringLiteral("the file cannot be read: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(file.error)));
        return false;
    }
    return false;
}

QString DescribePicturePath(const QString &path)
{
    const QString name = quoted(QDir::toNativeSeparators(path));
    QString wasAt;
    if (!QDir::isRelativePath(path) || workingFolderIsGone(wasAt)) {
        return name; // a folder that is gone is named in the reason
    }
    return QStringLiteral("%1 (in %2)")
            .arg(name, EscapedText(QDir::toNativeSeparators(QDir::currentPath())));
}

} // namespace starspan
