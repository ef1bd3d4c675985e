// SPDX-License-Identifier: MIT
// Writing a pack folder all or nothing, and replacing an existing pack only when complete.

#include "picturepack.h"
#include "sourcefile.h"

#include "states.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <limits>
#include <system_error>

namespace starspan::pictures {

namespace {

const QRegularExpression &packFileName()
{
    static const QRegularExpression re(QStringLiteral("^([1-9]|[1-4][0-9]|50)\\.jpg$"));
    return re;
}

/// Why an existing folder is not a pack this tool may replace, or an empty string. A pack
/// holds nothing but regular files named 1.jpg .. 50.jpg.
QString notAPack(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()
            || !packFileName().match(entry.fileName()).hasMatch())
            return entry.fileName();
    }
    return {};
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool renamePath(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) {
        *error = QStringLiteral("cannot rename %1 to %2 (%3)").arg(from, to, errnoText(ec.value()));
        return false;
    }
    return true;
}

/// Removes a folder that holds nothing but pack files (and, given, one more file name).
bool removePack(const QString &folder, const QString &alsoAllowed = {})
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                             | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()
            || !(packFileName().match(entry.fileName()).hasMatch()
                 || (!alsoAllowed.isEmpty() && entry.fileName() == alsoAllowed)))
            return false;
    }
    bool ok = true;
    for (const QFileInfo &entry : entries)
        ok = QFile::remove(entry.filePath()) && ok;
    return QDir().rmdir(folder) && ok;
}

/// Marks a folder being filled by a run; removed before the folder becomes the pack.
const QString RunMarker = QStringLiteral(".starspan-pictures-run");

/// Removes the folders ".<target>.new-<pid>-XXXXXX" (and their ".old" companions) beside
/// the target that a run killed before it could clean up left behind: only when their
/// process is gone and they hold nothing but what such a run writes.
void removeLeftovers(const QString &parent, const QString &targetName)
{
    const QRegularExpression ours(QStringLiteral("^\\.%1\\.new-(\\d+)-[A-Za-z0-9]{6}(\\.old)?$")
                                          .arg(QRegularExpression::escape(targetName)));
    const QFileInfoList entries = QDir(parent).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const auto match = ours.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Alive, or someone else's (EPERM): in use, leave it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        removePack(entry.filePath(), RunMarker);
    }
}

} // namespace

PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir,
                    const PackOptions &options)
{
    PackResult result;
    const QFileInfo target(QDir::cleanPath(QFileInfo(targetDir).absoluteFilePath()));
    const QString targetPath = target.absoluteFilePath();
    if (target.fileName().isEmpty() || target.isRoot()) {
        result.problems << QStringLiteral("%1: not a folder a pack can go to").arg(targetDir);
        return result;
    }
    const SourceScan scan = scanSourceFolder(sourceDir);
    if (!scan.error.isEmpty()) {
        result.problems << scan.error;
        return result;
    }
    const bool replacing = target.exists() || target.isSymLink();
    if (target.isSymLink()) {
        result.problems << QStringLiteral("%1: is a symbolic link; give the folder it points to")
                                   .arg(targetDir);
    } else if (replacing && !target.isDir()) {
        result.problems << QStringLiteral("%1: exists and is not a folder").arg(targetDir);
    } else if (replacing) {
        const QString odd = notAPack(targetPath);
        if (!odd.isEmpty())
            result.problems << QStringLiteral("%1: not a picture pack (it holds %2), so it is not "
                                              "replaced")
                                       .arg(targetDir, odd);
    }
    result.ignored = scan.ignored;
    result.problems << scanProblems(scan);

    QList<NameMask> masks;
    if (kind == PackKind::Flags && !options.nameMasks.isEmpty()) {
        QString error;
        if (!readNameMasks(options.nameMasks, &masks, &error))
            result.problems << error;
    }

    const QSize box = packBox(kind);
    std::array<QImage, 51> pictures;
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.size() != 1)
            continue;
        QString error;
        DrawnPicture picture
                = drawPicture(QDir(sourceDir).filePath(files.front()), box, options.limits, &error);
        if (picture.image.isNull()) {
            result.problems << error;
            continue;
        }
        QList<QRectF> rects;
        for (const NameMask &mask : std::as_const(masks)) {
            if (mask.state == n)
                rects << mask.rect;
        }
        paintOverNames(&picture, rects);
        pictures[static_cast<std::size_t>(n)] = picture.image;
    }
    if (!result.problems.isEmpty())
        return result;

    const QString parent = target.absolutePath();
    std::error_code made;
    std::filesystem::create_directories(fsPath(parent), made);
    if (made) {
        result.problems << QStringLiteral("%1: cannot create the folder: %2")
                                   .arg(parent, errnoText(made.value()));
        return result;
    }
    removeLeftovers(parent, target.fileName());
    QTemporaryDir staging(QDir(parent).filePath(QStringLiteral(".%1.new-%2-XXXXXX")
                                                        .arg(target.fileName())
                                                        .arg(QCoreApplication::applicationPid())));
    if (!staging.isValid()) {
        result.problems << QStringLiteral("cannot create a folder in %1 (%2)")
                                   .arg(parent, staging.errorString());
        return result;
    }
    QFile marker(QDir(staging.path()).filePath(RunMarker));
    if (!marker.open(QIODevice::WriteOnly)) {
        result.problems << QStringLiteral("%1: cannot write (%2)")
                                   .arg(marker.fileName(), marker.errorString());
        return result;
    }
    marker.close();
    for (int n = 1; n <= StateCount; ++n) {
        QString error;
        if (!writeJpeg(pictures[static_cast<std::size_t>(n)],
                       QDir(staging.path()).filePath(QStringLiteral("%1.jpg").arg(n)), JpegQuality,
                       &error)) {
            result.problems << error;
            return result;
        }
    }
    marker.remove();
    // QTemporaryDir makes the folder private; a pack is as readable as any other folder.
    QFile::setPermissions(staging.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                  | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    QString error;
    if (!replacing) {
        if (!renamePath(staging.path(), targetPath, &error)) {
            result.problems << error;
            return result;
        }
        staging.setAutoRemove(false);
        result.ok = true;
        return result;
    }

    const QString aside = staging.path() + QStringLiteral(".old");
    if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) {
        result.problems << QStringLiteral("%1: is in the way").arg(aside);
        return result;
    }
    if (!renamePath(targetPath, aside, &error)) {
        result.problems << error;
        return result;
    }
    if (!renamePath(staging.path(), targetPath, &error)) {
        result.problems << error;
        QString restoreError;
        if (!renamePath(aside, targetPath, &restoreError))
            result.problems << restoreError
                            + QStringLiteral("; the previous pack is in %1").arg(aside);
        return result;
    }
    staging.setAutoRemove(false);
    result.ok = true;
    if (!removePack(aside))
        result.warnings << QStringLiteral("%1: the previous pack could not be removed").arg(aside);
    return result;
}

} // namespace starspan::pictures
