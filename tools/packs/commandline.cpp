// SPDX-License-Identifier: MIT
// starspan-pictures' command line.

#include "commandline.h"
#include "drawing.h"
#include "packfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace starspan::pictures {

namespace {

const char *const HelpText
        = R"(Usage: starspan-pictures [OPTIONS] flags [--keep-names] SOURCE_DIR TARGET_DIR
       starspan-pictures [OPTIONS] seals SOURCE_DIR TARGET_DIR
       starspan-pictures [OPTIONS] check-svg SOURCE_DIR

Makes a picture pack for Starspan: TARGET_DIR/1.jpg .. 50.jpg, one picture for each
state, numbered by the state's place in the alphabetical list of the fifty states
(1 Alabama .. 50 Wyoming), and beside each the same picture at twice the size,
1@2x.jpg .. 50@2x.jpg, which Starspan shows where the screen has more than one device
pixel per pixel. Starspan reads its packs from flags/ and seals/ in the folder it
runs in.

SOURCE_DIR holds one picture for each state (SVG or gzipped SVG, PNG, JPEG or another
format Qt reads), named after the state: case, blanks, hyphens, underscores and the
extension do not matter, so "new-hampshire.png", "New_Hampshire.svg" and
"NEW HAMPSHIRE.jpg" all stand for New Hampshire. Other files are ignored and listed.

Each picture is scaled to fit 86 x 52 pixels (flags) or 52 x 52 pixels (seals),
keeping its proportions, and its N@2x.jpg is exactly twice that size (at most
172 x 104 or 104 x 104), drawn from the source at that size, not enlarged; SVG is
drawn by librsvg at both sizes, transparency becomes white, and each is written as a
baseline JPEG of quality 90. A pack made by hand may leave the 2x files out: Starspan
then shows the 1x pictures.

Flags: when SOURCE_DIR holds name-masks.tsv (lines: state, x, y, w, h separated by
tabs, in the SVG's own coordinates), each of its rectangles is painted over with the
colour around it, at both sizes, to hide a state name that the flag prints.
--keep-names leaves the flags as they are.

Each rectangle must lie at least partly on its flag's canvas, cover less than half of
it, and change at least one pixel of the pack's picture (one on a single flat colour
hides nothing); one that does not is an error naming its line.

Sources are read as they are and nothing else: only regular files of at most 16 MB
(64 MB once a gzipped SVG is unpacked), looked at before they are opened, so that a
FIFO or a device is refused unopened. An SVG may not refer to any other file or URL
(nor may the SVG pictures it embeds as data: URIs, checked 4 levels deep; the W3C's
own SVG 1.0 and 1.1 DOCTYPE lines are allowed, as nothing reads them), may not claim
a canvas over 50 million pixels, and has 10 s to be drawn. SVGs are drawn in child
processes that end with the tool, one per processor core (at most 8) at a time. A
whole run spends at most 50 s on its sources (check-svg too): those not drawn by
then are listed as not tried.

Options, given before or after the command:
  --time-scale N  multiplies both time limits (10 s for each SVG, 50 s for a run) by
                  N, a whole number from 1 to 60. Only for sources you trust, such as
                  Starspan's own pictures, which its build checks by their git blob
                  ids: they may then take as long as a slow or busy machine needs.
                  Pictures from anywhere else keep the limits as they are.
  --jobs N        draws N SVGs at a time, a whole number from 1 to 8, in place of one
                  per processor core.

All or nothing: if a state has no picture or more than one, or a picture cannot be
read, every such problem is listed and nothing is written, of either size. The pack
is made in a new folder beside TARGET_DIR; when complete, it and an existing pack
swap places in one step, so that TARGET_DIR always holds a complete pack, and the old
one is removed. A TARGET_DIR that holds anything but 1.jpg .. 50.jpg and
1@2x.jpg .. 50@2x.jpg is never replaced (a pack with no 2x files, as earlier versions
made, is replaced). Folders left beside it by a run that was killed are removed,
and a previous pack that such a run left aside with no pack in its place is put
back first.

check-svg checks that SOURCE_DIR holds one SVG for each state and that each one
renders, and writes nothing.

Exit status: 0 success, 1 failure, 2 usage error.
)";

/// The largest --time-scale: 10 minutes for an SVG, 50 for a run.
constexpr int MaxTimeScale = 60;
/// The largest --jobs: each drawing child may take 1 GiB.
constexpr int MaxJobs = 8;

/// What the options ask of a run.
struct RunOptions
{
    int timeScale = 1; ///< what the time limits are multiplied by; 1: as they are
    int jobs = 0; ///< SVGs drawn at a time; 0: one per processor core, at most 8
};

/// The limits of a run: base's, with --time-scale and --jobs applied.
SourceLimits runLimits(const RunOptions &options, SourceLimits limits)
{
    limits.drawMilliseconds *= options.timeScale;
    limits.checkMilliseconds *= options.timeScale;
    limits.runMilliseconds *= options.timeScale;
    limits.drawingProcesses = options.jobs;
    return limits;
}

/// Takes --time-scale N and --jobs N (or --option=N) out of arguments, wherever they stand.
/// Returns an error message, or an empty string.
QString takeRunOptions(QStringList *arguments, RunOptions *options)
{
    struct Option
    {
        QString name;
        int max;
        int *value;
    };
    const Option known[] = { { QStringLiteral("--time-scale"), MaxTimeScale, &options->timeScale },
                             { QStringLiteral("--jobs"), MaxJobs, &options->jobs } };
    for (qsizetype i = 0; i < arguments->size();) {
        const QString argument = arguments->at(i);
        const Option *option = nullptr;
        QString value;
        qsizetype used = 1;
        for (const Option &candidate : known) {
            if (argument == candidate.name) {
                option = &candidate;
                if (i + 1 >= arguments->size())
                    return QStringLiteral("%1 needs a number").arg(candidate.name);
                value = arguments->at(i + 1);
                used = 2;
            } else if (argument.startsWith(candidate.name + u'=')) {
                option = &candidate;
                value = argument.mid(candidate.name.size() + 1);
            }
        }
        if (!option) {
            ++i;
            continue;
        }
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < 1 || number > option->max)
            return QStringLiteral("%1 takes a whole number from 1 to %2, not '%3'")
                    .arg(option->name)
                    .arg(option->max)
                    .arg(value);
        *option->value = number;
        arguments->remove(i, used);
    }
    return {};
}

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
    out << "Ignored " << ignored.size()
        << (ignored.size() == 1 ? " file that names" : " files that name")
        << " no state: " << ignored.join(QStringLiteral(", ")) << "\n";
}

int reportProblems(QTextStream &err, const QString &what, const QStringList &problems)
{
    err << "starspan-pictures: " << what << ":\n";
    for (const QString &problem : problems)
        err << "  " << problem << "\n";
    err.flush();
    return 1;
}

int makePackCommand(const QStringList &arguments, const RunOptions &run, const PackOptions &base,
                    QTextStream &out, QTextStream &err)
{
    const QString &command = arguments.front();
    const PackKind kind = command == u"flags" ? PackKind::Flags : PackKind::Seals;
    QStringList folders = arguments.mid(1);
    const bool keepNames = folders.removeAll(QStringLiteral("--keep-names")) > 0;
    if (keepNames && kind != PackKind::Flags)
        return usageError(err, QStringLiteral("--keep-names is for flags only"));
    if (folders.size() != 2)
        return usageError(err, QStringLiteral("%1 takes SOURCE_DIR and TARGET_DIR").arg(command));
    PackOptions options = base;
    options.limits = runLimits(run, base.limits);
    const QString masks = QDir(folders[0]).filePath(QStringLiteral("name-masks.tsv"));
    if (kind == PackKind::Flags && !keepNames
        && (QFileInfo::exists(masks) || QFileInfo(masks).isSymLink()))
        options.nameMasks = masks;
    const PackResult result = makePack(kind, folders[0], folders[1], options);
    listIgnored(out, result.ignored);
    out.flush();
    if (!result.ok)
        return reportProblems(err, QStringLiteral("no pack written"), result.problems);
    const QSize box = packBox(kind);
    out << "Wrote " << command << " pack " << folders[1] << " (50 pictures within " << box.width()
        << " x " << box.height() << " and the same at twice the size"
        << (options.nameMasks.isEmpty() ? "" : ", state names painted over") << ")\n";
    out.flush();
    for (const QString &warning : result.warnings)
        err << "starspan-pictures: " << warning << "\n";
    err.flush();
    return 0;
}

} // namespace

int runCommandLine(const QStringList &commandLine, QTextStream &out, QTextStream &err,
                   const PackOptions &base)
{
    if (commandLine.contains(QStringLiteral("--help"))
        || commandLine.contains(QStringLiteral("-h"))) {
        out << HelpText;
        out.flush();
        return 0;
    }
    QStringList arguments = commandLine;
    RunOptions run;
    const QString optionError = takeRunOptions(&arguments, &run);
    if (!optionError.isEmpty())
        return usageError(err, optionError);
    if (arguments.isEmpty())
        return usageError(err, QStringLiteral("missing command (flags, seals or check-svg)"));
    for (const QString &argument : arguments) {
        if (argument.startsWith(u'-') && argument != u"--keep-names")
            return usageError(err, QStringLiteral("unknown option '%1'").arg(argument));
    }
    const QString &command = arguments.front();
    if (command == u"flags" || command == u"seals")
        return makePackCommand(arguments, run, base, out, err);
    if (command == u"check-svg") {
        if (arguments.size() != 2)
            return usageError(err, QStringLiteral("check-svg takes SOURCE_DIR"));
        const SourceScan scan = scanSourceFolder(arguments[1]);
        const QStringList problems
                = checkSvgFolder(arguments[1], runLimits(run, base.limits), base.drawer);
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
