// SPDX-License-Identifier: MIT
#pragma once

// Making picture packs: a folder 1.jpg .. 50.jpg, numbered by state index, from a folder of
// pictures named after the states (SVG, PNG, JPEG or anything else Qt reads).

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class QTextStream;

namespace starspan::pictures {

enum class PackKind { Flags, Seals };

/// The box each picture of a pack is scaled to fit in: 86 x 52 for flags, 52 x 52 for seals.
QSize packBox(PackKind kind);

/// Quality of the written JPEGs (libjpeg scale, 1..100).
inline constexpr int JpegQuality = 90;

/// State index (1..50) that a file name stands for, or 0. The extension (the part after the
/// last dot) is dropped, and case, blanks, hyphens and underscores are ignored, so
/// "new-hampshire.png", "New_Hampshire.svg" and "NEW HAMPSHIRE.jpg" all give New Hampshire.
int stateIndexForFileName(const QString &fileName);

/// What a source folder holds: the files found for each state and the files that are not
/// a state's picture.
struct SourceScan
{
    std::array<QStringList, 51> candidates; ///< [n]: file names for state n (index 0 unused)
    QStringList ignored; ///< file names that name no state
};

/// Lists the files of a folder (not its subfolders), sorted by name.
SourceScan scanSourceFolder(const QString &folder);

/// The problems of a scan that stop a pack: each state with no picture or with two or more.
QStringList scanProblems(const SourceScan &scan);

/// Reads a picture and scales it to fit in box, keeping its proportions, on a white ground.
/// SVG is rendered directly at the final size. Returns a null image and sets *error when the
/// file cannot be read or decoded.
QImage loadPicture(const QString &path, QSize box, QString *error);

/// Writes an image as a baseline JPEG with libjpeg-turbo. Returns false and sets *error on
/// failure.
bool writeJpeg(const QImage &image, const QString &path, int quality, QString *error);

struct PackResult
{
    bool ok = false;
    QStringList problems; ///< every reason the pack was not written
    QStringList ignored; ///< source files that name no state
    QStringList warnings; ///< things that went wrong after the pack was in place
};

/// Makes the pack targetDir/1.jpg .. 50.jpg from sourceDir, all or nothing: every state must
/// have exactly one readable picture, otherwise nothing is written. The pack is built in a
/// new folder beside targetDir and renamed into place when complete; an existing pack at
/// targetDir is replaced only then, and kept as it was on any failure. An existing targetDir
/// that holds anything but 1.jpg .. 50.jpg is not a pack and is never replaced.
PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir);

/// Checks that sourceDir holds exactly one SVG for each state and that each one loads and
/// renders something. Returns the problems found (empty when all is well).
QStringList checkSvgFolder(const QString &sourceDir);

/// The command line of starspan-pictures (arguments without the program name). Returns the
/// exit status: 0 success, 1 failure, 2 usage error.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace starspan::pictures
