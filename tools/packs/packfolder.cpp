// SPDX-License-Identifier: MIT
// Writing a pack folder all or nothing, and replacing an existing pack only when complete.

#include "packfolder.h"
#include "drawing.h"
#include "guardedfile.h"
#include "jpegfile.h"
#include "maskpainting.h"
#include "messagewords.h"
#include "namemasks.h"
#include "sourcescan.h"

#include "indexedarray.h"
#include "states.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace starspan::pictures {

namespace {

void reached(const PackStepHook &atStep, const char *step)
{
    if (atStep)
        atStep(step);
}

const QRegularExpression &packFileName()
{
    // N@2x.jpg: the picture at twice the size, Qt's name for a high-resolution screen's one.
    // A pack of an earlier version has 1.jpg .. 50.jpg alone, and is a pack all the same.
    static const QRegularExpression re(QStringLiteral("^([1-9]|[1-4][0-9]|50)(@2x)?\\.jpg$"));
    return re;
}

/// Marks a folder being filled by a run; removed before the folder becomes the pack.
const QString RunMarker = QStringLiteral(".starspan-pictures-run");

/// The one rule for what this tool removes or takes over: a folder is ours only when it is a
/// folder, not a link to one, and all it holds is what a run of this tool writes there: the
/// pack's files 1.jpg .. 50.jpg and 1@2x.jpg .. 50@2x.jpg and, in a run's own folder (runFolder),
/// the run's marker, each of them a plain file, not a link. Returns what is not (the folder's name,
/// or the first such entry's), or an empty string when the folder is ours, with what it holds in
/// *entries. (Which folders beside the target may be a killed run's is leftoversOfDeadRuns.)
QString notOurs(const QString &folder, bool runFolder, QFileInfoList *entries = nullptr)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        return info.fileName();
    const QFileInfoList held = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : held) {
        const QString name = entry.fileName();
        const bool written
                = packFileName().match(name).hasMatch() || (runFolder && name == RunMarker);
        if (entry.isSymLink() || !entry.isFile() || !written)
            return name;
    }
    if (entries)
        *entries = held;
    return {};
}

/// Why an existing folder is not a pack this tool may replace, or an empty string.
QString notAPack(const QString &folder)
{
    return notOurs(folder, false);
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

/// Removes a folder of ours (notOurs): a pack, or with runFolder a run's own folder.
bool removePack(const QString &folder, bool runFolder = false, const PackStepHook &atStep = {})
{
    QFileInfoList entries;
    if (!notOurs(folder, runFolder, &entries).isEmpty())
        return false;
    bool ok = true;
    for (const QFileInfo &entry : entries) {
        ok = QFile::remove(entry.filePath()) && ok;
        reached(atStep, "removing");
    }
    return QDir().rmdir(folder) && ok;
}

/// The folders ".<target>.new-<pid>-XXXXXX" (with ".old" when old is true) beside the target
/// left by runs that are gone.
QStringList leftoversOfDeadRuns(const QString &parent, const QString &targetName, bool old)
{
    const QRegularExpression ours(QStringLiteral("^\\.%1\\.new-(\\d+)-[A-Za-z0-9]{6}%2$")
                                          .arg(QRegularExpression::escape(targetName),
                                               old ? QStringLiteral("\\.old") : QString()));
    QStringList found;
    const QFileInfoList entries = QDir(parent).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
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
        found << entry.filePath();
    }
    return found;
}

/// Removes the folders ".<target>.new-<pid>-XXXXXX" (and their ".old" companions) beside
/// the target that a run killed before it could clean up left behind: only when their
/// process is gone and they hold nothing but what such a run writes.
void removeLeftovers(const QString &parent, const QString &targetName)
{
    for (const bool old : { false, true }) {
        for (const QString &folder : leftoversOfDeadRuns(parent, targetName, old))
            removePack(folder, true);
    }
}

/// Renames from to to in one step, never over an existing to (RENAME_NOREPLACE), or, with
/// exchange, swaps the two (RENAME_EXCHANGE): at no moment is either name missing.
int renameInOneStep(const QString &from, const QString &to, bool exchange)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                       exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE)
                    == 0
            ? 0
            : errno;
}

/// A run of an older version of this tool, killed between its two renames, left the
/// previous pack in ".<target>.new-<pid>-XXXXXX.old" and no target: it goes back in place.
void restorePackLeftAside(QFileInfo &target)
{
    if (target.exists() || target.isSymLink())
        return;
    for (const QString &old : leftoversOfDeadRuns(target.absolutePath(), target.fileName(), true)) {
        if (notAPack(old).isEmpty() && renameInOneStep(old, target.absoluteFilePath(), false) == 0)
            break;
    }
    target.refresh();
}

/// Why the target may not be replaced by a pack: a link, a file, or a folder that is not a
/// pack.
QStringList targetProblems(const QFileInfo &target, const QString &targetDir)
{
    if (target.isSymLink())
        return {
            QStringLiteral("%1: is a symbolic link; give the folder it points to").arg(targetDir)
        };
    if (!target.exists())
        return {};
    if (!target.isDir())
        return { QStringLiteral("%1: exists and is not a folder").arg(targetDir) };
    const QString odd = notAPack(target.absoluteFilePath());
    if (!odd.isEmpty())
        return { QStringLiteral("%1: not a picture pack (it holds %2), so it is not replaced")
                         .arg(targetDir, EscapedText(odd)) };
    return {};
}

/// Each state's picture at the pack's size and at twice that size.
struct PackPicture
{
    QImage image, image2x;
};
using PackPictures = IndexedArray<PackPicture, 1, StateCount>;

/// Every state's picture drawn and its name masks painted over; every problem on the way is
/// added to problems.
PackPictures drawPack(PackKind kind, const QString &sourceDir, const SourceScan &scan,
                      const PackOptions &options, QStringList *problems)
{
    QList<NameMask> masks;
    if (kind == PackKind::Flags && !options.nameMasks.isEmpty()) {
        QString error;
        if (!readNameMasks(options.nameMasks, &masks, &error))
            *problems << error;
    }
    PackPictures pictures;
    DrawnStates drawn
            = drawStates(sourceDir, scan, packBox(kind), options.limits, false, options.drawer);
    *problems << drawn.problems;
    const QString table = EscapedText(QFileInfo(options.nameMasks).fileName());
    for (int n = 1; n <= StateCount; ++n) {
        DrawnPicture &picture = drawn.pictures[n];
        if (picture.image.isNull())
            continue;
        QList<QRectF> rects;
        for (const NameMask &mask : std::as_const(masks)) {
            if (mask.state != n)
                continue;
            const QString problem = maskProblem(picture, mask.rect);
            if (problem.isEmpty())
                rects << mask.rect;
            else
                *problems << QStringLiteral("%1, line %2 (%3): %4")
                                     .arg(table)
                                     .arg(mask.line)
                                     .arg(EscapedText(scan.candidates[n].front()), problem);
        }
        paintOverNames(&picture, rects);
        pictures[n] = { picture.image, picture.image2x };
    }
    return pictures;
}

/// Writes the pack into a new folder beside the target, readable by all, with nothing of the
/// run left in it. Returns the reason it could not, or an empty string.
QString stagePack(const PackPictures &pictures, const QString &parent, QTemporaryDir &staging)
{
    if (!staging.isValid())
        return QStringLiteral("cannot create a folder in %1 (%2)")
                .arg(parent, staging.errorString());
    QFile marker(QDir(staging.path()).filePath(RunMarker));
    if (!marker.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: cannot write (%2)").arg(marker.fileName(), marker.errorString());
    marker.close();
    for (int n = 1; n <= StateCount; ++n) {
        QString error;
        const QDir folder(staging.path());
        if (!writeJpeg(pictures[n].image, folder.filePath(QStringLiteral("%1.jpg").arg(n)),
                       JpegQuality, &error)
            || !writeJpeg(pictures[n].image2x, folder.filePath(QStringLiteral("%1@2x.jpg").arg(n)),
                          JpegQuality, &error))
            return error;
    }
    marker.remove();
    // QTemporaryDir makes the folder private; a pack is as readable as any other folder.
    QFile::setPermissions(staging.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                  | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return {};
}

/// Puts the staged pack where there was none, never over a target that appeared meanwhile
/// (where the file system can tell).
void putInPlace(QTemporaryDir &staging, const QString &targetPath, PackResult &result)
{
    const int error = renameInOneStep(staging.path(), targetPath, false);
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot tell: a plain rename, its own error reported as it is.
        QString renameError;
        if (!renamePath(staging.path(), targetPath, &renameError)) {
            result.problems << renameError;
            return;
        }
    } else if (error) {
        result.problems << QStringLiteral("cannot rename %1 to %2 (%3)")
                                   .arg(staging.path(), targetPath, errnoText(error));
        return;
    }
    staging.setAutoRemove(false);
    result.ok = true;
}

/// Replaces the existing pack by the staged one. The two swap places in one step: the target
/// always holds a complete pack, and the old one is then removed from the staging folder's
/// place.
void swapIntoPlace(QTemporaryDir &staging, const QString &targetPath, PackResult &result,
                   const PackStepHook &atStep)
{
    const int swapError = renameInOneStep(staging.path(), targetPath, true);
    if (swapError == EINVAL || swapError == ENOSYS) {
        // A file system that cannot swap (some network ones): the old pack is moved aside
        // and the new one put in its place, a moment without a pack that the next run
        // repairs should this one be killed in between.
        QString error;
        const QString aside = staging.path() + QStringLiteral(".old");
        if (!renamePath(targetPath, aside, &error)) {
            result.problems << error;
            return;
        }
        if (!renamePath(staging.path(), targetPath, &error)) {
            result.problems << error;
            QString restoreError;
            if (!renamePath(aside, targetPath, &restoreError))
                result.problems << restoreError
                                + QStringLiteral("; the previous pack is in %1").arg(aside);
            return;
        }
        staging.setAutoRemove(false);
        result.ok = true;
        if (!removePack(aside))
            result.warnings
                    << QStringLiteral("%1: the previous pack could not be removed").arg(aside);
        return;
    }
    if (swapError != 0) {
        result.problems << QStringLiteral("cannot swap %1 and %2 (%3)")
                                   .arg(staging.path(), targetPath, errnoText(swapError));
        return;
    }
    staging.setAutoRemove(false);
    result.ok = true;
    reached(atStep, "swapped");
    if (!removePack(staging.path(), false, atStep))
        result.warnings
                << QStringLiteral("%1: the previous pack could not be removed").arg(staging.path());
}

} // namespace

PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir,
                    const PackOptions &options)
{
    PackResult result;
    QFileInfo target(QDir::cleanPath(QFileInfo(targetDir).absoluteFilePath()));
    const QString targetPath = target.absoluteFilePath();
    if (target.fileName().isEmpty() || target.isRoot()) {
        result.problems << QStringLiteral("%1: not a folder a pack can go to").arg(targetDir);
        return result;
    }
    restorePackLeftAside(target);
    const SourceScan scan = scanSourceFolder(sourceDir);
    if (!scan.error.isEmpty()) {
        result.problems << scan.error;
        return result;
    }
    const bool replacing = target.exists() || target.isSymLink();
    result.problems << targetProblems(target, targetDir);
    result.ignored = scan.ignored;
    result.problems << scanProblems(scan);
    const PackPictures pictures = drawPack(kind, sourceDir, scan, options, &result.problems);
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
    const QString notStaged = stagePack(pictures, parent, staging);
    if (!notStaged.isEmpty()) {
        result.problems << notStaged;
        return result;
    }
    reached(options.atStep, "staged");
    if (replacing)
        swapIntoPlace(staging, targetPath, result, options.atStep);
    else
        putInPlace(staging, targetPath, result);
    return result;
}

} // namespace starspan::pictures
