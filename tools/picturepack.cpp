// SPDX-License-Identifier: MIT
#include "picturepack.h"

#include "states.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace starspan::pictures {

namespace {

QString nameKey(QStringView name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (!c.isSpace() && c != u'-' && c != u'_')
            key += c.toCaseFolded();
    }
    return key;
}

QString stateName(int n)
{
    return QString::fromStdString(States[n]);
}

/// The size that a picture of the given size takes in box: as large as fits, same proportions.
QSize fitIn(QSizeF natural, QSize box)
{
    const double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    const int w
            = std::clamp(static_cast<int>(std::lround(natural.width() * scale)), 1, box.width());
    const int h
            = std::clamp(static_cast<int>(std::lround(natural.height() * scale)), 1, box.height());
    return { w, h };
}

QImage onWhite(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

bool hasVisiblePixel(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

bool isSvg(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"svg" || suffix == u"svgz")
        return true;
    const QByteArray format = QImageReader::imageFormat(path);
    return format == "svg" || format == "svgz";
}

/// Renders an SVG file at the size it takes in box, on a transparent ground.
QImage renderSvg(const QString &path, QSize box, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        *error = QStringLiteral("%1: not a valid SVG picture").arg(name);
        return {};
    }
    // The view box is what render() maps onto the target rectangle.
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = renderer.defaultSize();
    if (natural.isEmpty()) {
        *error = QStringLiteral("%1: the SVG picture has no size").arg(name);
        return {};
    }
    const QSize size = fitIn(natural, box);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (!hasVisiblePixel(image)) {
        *error = QStringLiteral("%1: the SVG picture renders nothing").arg(name);
        return {};
    }
    return image;
}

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
        *error = QStringLiteral("cannot rename %1 to %2 (%3)")
                         .arg(from, to, QString::fromLocal8Bit(ec.message()));
        return false;
    }
    return true;
}

/// Removes a pack folder that notAPack() accepted: its n.jpg files, then the folder itself.
bool removePack(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                             | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()
            || !packFileName().match(entry.fileName()).hasMatch()) {
            ok = false;
            continue;
        }
        ok = QFile::remove(entry.filePath()) && ok;
    }
    return QDir().rmdir(folder) && ok;
}

} // namespace

QSize packBox(PackKind kind)
{
    return kind == PackKind::Flags ? QSize(86, 52) : QSize(52, 52);
}

int stateIndexForFileName(const QString &fileName)
{
    static const auto keys = [] {
        std::array<QString, 51> k;
        for (int n = 1; n <= StateCount; ++n)
            k[static_cast<std::size_t>(n)] = nameKey(stateName(n));
        return k;
    }();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString key = nameKey(dot > 0 ? QStringView(fileName).left(dot) : QStringView(fileName));
    if (key.isEmpty())
        return 0;
    for (int n = 1; n <= StateCount; ++n) {
        if (keys[static_cast<std::size_t>(n)] == key)
            return n;
    }
    return 0;
}

SourceScan scanSourceFolder(const QString &folder)
{
    SourceScan scan;
    const QStringList files
            = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &file : files) {
        const int n = stateIndexForFileName(file);
        if (n == 0)
            scan.ignored << file;
        else
            scan.candidates[static_cast<std::size_t>(n)] << file;
    }
    return scan;
}

QStringList scanProblems(const SourceScan &scan)
{
    QStringList problems;
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.isEmpty())
            problems << QStringLiteral("%1: no picture found").arg(stateName(n));
        else if (files.size() > 1)
            problems << QStringLiteral("%1: %2 pictures (%3), keep one")
                                .arg(stateName(n))
                                .arg(files.size())
                                .arg(files.join(QStringLiteral(", ")));
    }
    return problems;
}

QImage loadPicture(const QString &path, QSize box, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    QImage image;
    if (isSvg(path)) {
        image = renderSvg(path, box, error);
        if (image.isNull())
            return {};
    } else {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        const QImage source = reader.read();
        if (source.isNull()) {
            *error = QStringLiteral("%1: cannot read the picture (%2)")
                             .arg(name, reader.errorString());
            return {};
        }
        const QSize size = fitIn(QSizeF(source.size()), box);
        image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return onWhite(image);
}

PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir)
{
    PackResult result;
    const QFileInfo source(sourceDir);
    if (!source.isDir()) {
        result.problems << QStringLiteral("%1: no such folder").arg(sourceDir);
        return result;
    }
    const QFileInfo target(QDir::cleanPath(QFileInfo(targetDir).absoluteFilePath()));
    const QString targetPath = target.absoluteFilePath();
    if (target.fileName().isEmpty() || target.isRoot()) {
        result.problems << QStringLiteral("%1: not a folder a pack can go to").arg(targetDir);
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

    const SourceScan scan = scanSourceFolder(sourceDir);
    result.ignored = scan.ignored;
    result.problems << scanProblems(scan);

    const QSize box = packBox(kind);
    std::array<QImage, 51> pictures;
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.size() != 1)
            continue;
        QString error;
        pictures[static_cast<std::size_t>(n)]
                = loadPicture(QDir(sourceDir).filePath(files.front()), box, &error);
        if (pictures[static_cast<std::size_t>(n)].isNull())
            result.problems << error;
    }
    if (!result.problems.isEmpty())
        return result;

    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent)) {
        result.problems << QStringLiteral("%1: cannot create the folder").arg(parent);
        return result;
    }
    QTemporaryDir staging(
            QDir(parent).filePath(QStringLiteral(".%1.new-XXXXXX").arg(target.fileName())));
    if (!staging.isValid()) {
        result.problems << QStringLiteral("cannot create a folder in %1 (%2)")
                                   .arg(parent, staging.errorString());
        return result;
    }
    for (int n = 1; n <= StateCount; ++n) {
        QString error;
        if (!writeJpeg(pictures[static_cast<std::size_t>(n)],
                       QDir(staging.path()).filePath(QStringLiteral("%1.jpg").arg(n)), JpegQuality,
                       &error)) {
            result.problems << error;
            return result;
        }
    }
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

QStringList checkSvgFolder(const QString &sourceDir)
{
    if (!QFileInfo(sourceDir).isDir())
        return { QStringLiteral("%1: no such folder").arg(sourceDir) };
    const SourceScan scan = scanSourceFolder(sourceDir);
    QStringList problems = scanProblems(scan);
    for (int n = 1; n <= StateCount; ++n) {
        const QStringList &files = scan.candidates[static_cast<std::size_t>(n)];
        if (files.size() != 1)
            continue;
        const QString path = QDir(sourceDir).filePath(files.front());
        if (!isSvg(path)) {
            problems << QStringLiteral("%1: not an SVG file").arg(files.front());
            continue;
        }
        QString error;
        if (renderSvg(path, packBox(PackKind::Flags), &error).isNull())
            problems << error;
    }
    return problems;
}

namespace {

const char *const HelpText = R"(Usage: starspan-pictures flags SOURCE_DIR TARGET_DIR
       starspan-pictures seals SOURCE_DIR TARGET_DIR
       starspan-pictures check-svg SOURCE_DIR

Makes a picture pack for Starspan: TARGET_DIR/1.jpg .. 50.jpg, one picture for each
state, numbered by the state's place in the alphabetical list of the fifty states
(1 Alabama .. 50 Wyoming). Starspan reads its packs from flags/ and seals/ in the
folder it runs in.

SOURCE_DIR holds one picture for each state (SVG, PNG, JPEG or another format Qt
reads), named after the state: case, blanks, hyphens, underscores and the extension
do not matter, so "new-hampshire.png", "New_Hampshire.svg" and "NEW HAMPSHIRE.jpg"
all stand for New Hampshire. Other files are ignored and listed.

Each picture is scaled to fit 86 x 52 pixels (flags) or 52 x 52 pixels (seals),
keeping its proportions; SVG is rendered at that size, transparency becomes white,
and the result is written as a baseline JPEG of quality 90.

All or nothing: if a state has no picture or more than one, or a picture cannot be
read, every such problem is listed and nothing is written. The pack is made in a new
folder beside TARGET_DIR and renamed into place when complete; an existing pack is
replaced only then. A TARGET_DIR that holds anything but 1.jpg .. 50.jpg is never
replaced.

check-svg checks that SOURCE_DIR holds one SVG for each state and that each one
renders, and writes nothing.

Exit status: 0 success, 1 failure, 2 usage error.
)";

int usageError(QTextStream &err, const QString &message)
{
    err << "starspan-pictures: " << message << "\n"
        << "Try 'starspan-pictures --help' for more information.\n";
    err.flush();
    return 2;
}

void listIgnored(QTextStream &out, const QStringList &ignored)
{
    if (ignored.isEmpty())
        return;
    out << "Ignored " << ignored.size() << (ignored.size() == 1 ? " file" : " files")
        << " that name no state: " << ignored.join(QStringLiteral(", ")) << "\n";
}

int reportProblems(QTextStream &err, const QString &what, const QStringList &problems)
{
    err << "starspan-pictures: " << what << ":\n";
    for (const QString &problem : problems)
        err << "  " << problem << "\n";
    err.flush();
    return 1;
}

} // namespace

int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        out << HelpText;
        out.flush();
        return 0;
    }
    if (arguments.isEmpty())
        return usageError(err, QStringLiteral("missing command (flags, seals or check-svg)"));
    for (const QString &argument : arguments) {
        if (argument.startsWith(u'-'))
            return usageError(err, QStringLiteral("unknown option '%1'").arg(argument));
    }
    const QString &command = arguments.front();
    if (command == u"flags" || command == u"seals") {
        if (arguments.size() != 3)
            return usageError(err,
                              QStringLiteral("%1 takes SOURCE_DIR and TARGET_DIR").arg(command));
        const PackKind kind = command == u"flags" ? PackKind::Flags : PackKind::Seals;
        const PackResult result = makePack(kind, arguments[1], arguments[2]);
        listIgnored(out, result.ignored);
        out.flush();
        if (!result.ok)
            return reportProblems(err, QStringLiteral("no pack written"), result.problems);
        const QSize box = packBox(kind);
        out << "Wrote " << command << " pack " << arguments[2] << " (50 pictures within "
            << box.width() << " x " << box.height() << ")\n";
        out.flush();
        for (const QString &warning : result.warnings)
            err << "starspan-pictures: " << warning << "\n";
        err.flush();
        return 0;
    }
    if (command == u"check-svg") {
        if (arguments.size() != 2)
            return usageError(err, QStringLiteral("check-svg takes SOURCE_DIR"));
        const SourceScan scan = scanSourceFolder(arguments[1]);
        const QStringList problems = checkSvgFolder(arguments[1]);
        listIgnored(out, scan.ignored);
        out.flush();
        if (!problems.isEmpty())
            return reportProblems(err, QStringLiteral("SVG check failed"), problems);
        out << "All fifty SVG pictures in " << arguments[1] << " render\n";
        out.flush();
        return 0;
    }
    return usageError(err, QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace starspan::pictures
