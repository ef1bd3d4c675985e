// SPDX-License-Identifier: MIT
// What bounds a whole run of the pack tool, and what a run killed at any moment leaves: the
// run's own deadline, the pack swapped into place in one step, drawing processes of their own
// (forked by a helper that links no Qt), that end in time when they misbehave and die with
// the tool.
#include "drawing.h"
#include "packfixtures.h"
#include "packfolder.h"
#include "states.h"
#include "svgdraw_client.h"
#include "testshards.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace starspan;
using namespace starspan::pictures;
using namespace packtest;

namespace {

/// Fifty slow SVGs, one per state.
bool writeSlowFolder(const QString &folder)
{
    PACKTEST_VERIFY(QDir().mkpath(folder));
    for (int n = 1; n <= StateCount; ++n)
        PACKTEST_VERIFY(
                writeFile(QDir(folder).filePath(stateName(n) + QStringLiteral(".svg")), slowSvg()));
    return true;
}

/// The processes whose parent is pid.
QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t candidate = static_cast<pid_t>(entry.toInt(&ok));
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so count from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            children << candidate;
    }
    return children;
}

/// True while pid runs (a zombie that waits for its new parent runs no more).
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int after = int(line.lastIndexOf(')')) + 2;
    return after < line.size() && line[after] != 'Z' && line[after] != 'X';
}

/// Draws count sources ("1.svg" ..) through drawSources, parallel at a time, with the test
/// drawer (testdrawer.cpp), whose drawing processes do what the source's first word says.
std::vector<DrawnSource> drawWithTestDrawer(const QByteArray &test, std::size_t count, int parallel,
                                            const SourceLimits &limits,
                                            const QString &drawer = STARSPAN_TEST_DRAWER)
{
    const auto prepare = [&](std::size_t index) {
        PreparedSource source;
        source.name = QStringLiteral("%1.svg").arg(index + 1);
        source.svg = test.isEmpty() ? svgOf(QSize(30, 20), Qt::blue) : test;
        return source;
    };
    return drawSources(count, prepare, QSize(86, 52), limits, parallel,
                       QDeadlineTimer(QDeadlineTimer::Forever), drawer);
}

/// pid and every process under it: children, their children and so on.
QList<pid_t> familyOf(pid_t pid)
{
    QList<pid_t> family { pid };
    for (qsizetype k = 0; k < family.size(); ++k)
        family += childrenOf(family[k]);
    return family;
}

/// A line of /proc/<pid>/<file> that starts with `key`, blanks squeezed.
QByteArray procLine(pid_t pid, const char *file, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.simplified();
    }
    return {};
}

/// Whether a process has a library of the given name mapped.
bool maps(pid_t pid, const QByteArray &library)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(library);
}

/// The real tool making a pack of fifty slow SVGs: started, with its helper and a drawing
/// process at work.
struct SlowToolRun
{
    QTemporaryDir root;
    QProcess tool;
    pid_t helper = -1;
    QList<pid_t> drawing; ///< the drawing processes at work
};

bool startSlowToolRun(SlowToolRun *run, const QStringList &options = {})
{
    const QString source = run->root.filePath(QStringLiteral("source"));
    PACKTEST_VERIFY(writeSlowFolder(source));
    run->tool.start(QStringLiteral(STARSPAN_PICTURES_BINARY),
                    options + QStringList { "flags", source, run->root.filePath("flags") });
    PACKTEST_VERIFY(run->tool.waitForStarted());
    const pid_t pid = static_cast<pid_t>(run->tool.processId());
    QElapsedTimer timer;
    timer.start();
    while (run->drawing.isEmpty() && timer.elapsed() < 30000) {
        QTest::qWait(50);
        const QList<pid_t> helpers = childrenOf(pid);
        if (helpers.size() == 1) {
            run->helper = helpers.front();
            run->drawing = childrenOf(run->helper);
        }
    }
    PACKTEST_VERIFY2(!run->drawing.isEmpty(), "no drawing process within 30 s");
    return true;
}

/// An SVG of one colour that takes librsvg a while to draw: blurred circles of that colour.
QByteArray slowPlainSvg(QSize size, const QColor &colour, int circles)
{
    QByteArray svg = svgOf(size, colour);
    svg.chop(QByteArray("</svg>\n").size());
    svg += "<filter id='b'><feGaussianBlur stdDeviation='3'/></filter>";
    for (int i = 0; i < circles; ++i)
        svg += "<circle cx='" + QByteArray::number(i % size.width()) + "' cy='9' r='9' fill='"
                + colour.name().toLatin1() + "' filter='url(#b)'/>";
    return svg + "</svg>\n";
}

/// Fifty SVGs of the states' colours that the test drawer holds (testdrawer.cpp): each of
/// their drawings writes to gate/at-once how many drew at once as it started, then waits for
/// a token from the FIFO gate/tokens before it draws.
bool writeHeldFolder(const QString &folder, const QString &gate)
{
    PACKTEST_VERIFY(QDir().mkpath(folder));
    for (int n = 1; n <= StateCount; ++n)
        PACKTEST_VERIFY(writeFile(QDir(folder).filePath(stateName(n) + QStringLiteral(".svg")),
                                  "<!--hold " + QFile::encodeName(gate) + "-->\n"
                                          + svgOf(sourceSize(n), stateColour(n))));
    return true;
}

/// What the held drawings have written to gate/at-once, one number each.
QList<int> heldAtOnce(const QString &gate)
{
    QFile file(QDir(gate).filePath(QStringLiteral("at-once")));
    QList<int> counts;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                counts << line.toInt();
        }
    }
    return counts;
}

/// The FIFO the held drawings take their tokens from, open at both ends here (so that none
/// of them sees its end before the test is done), closed with this.
struct Tokens
{
    int fd = -1;
    explicit Tokens(const QString &gate)
    {
        const QByteArray path = QFile::encodeName(QDir(gate).filePath(QStringLiteral("tokens")));
        if (::mkfifo(path.constData(), 0600) == 0)
            fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    ~Tokens()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Tokens(const Tokens &) = delete;
    Tokens &operator=(const Tokens &) = delete;
    bool give() const { return ::write(fd, "t", 1) == 1; }
};

/// The first `count` of the cores this process may run on, or an empty set if it has fewer.
cpu_set_t firstCores(int count)
{
    cpu_set_t mine, first;
    CPU_ZERO(&mine);
    CPU_ZERO(&first);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
        return first;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &first);
            ++taken;
        }
    }
    return CPU_COUNT(&first) == count ? first : cpu_set_t {};
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
}

} // namespace

class TestPackRun : public QObject
{
    Q_OBJECT

private slots:
    void aRunEndsAtItsDeadlineAndListsEverySourceNotDrawn_data();
    void aRunEndsAtItsDeadlineAndListsEverySourceNotDrawn();
    void aKillAtAnyStepOfTheSwapLeavesACompletePack_data();
    void aKillAtAnyStepOfTheSwapLeavesACompletePack();
    void aPackLeftAsideByAnOlderRunIsPutBack();
    void aFileSystemThatCannotRenameInOneStepStillGetsThePack_data();
    void aFileSystemThatCannotRenameInOneStepStillGetsThePack();
    void theDrawingProcessesDieWithTheTool_data();
    void theDrawingProcessesDieWithTheTool();
    void theHelperLinksNoQtAndEachDrawingProcessHasItsLimits();
    void theTimeScaleRaisesADrawingProcesssCpuLimit_data();
    void theTimeScaleRaisesADrawingProcesssCpuLimit();
    void theHelperIsToldThatTheRunIsOver();
    void theHelperHoldsNoDescriptorHandedDownToTheTool();
    void theInstalledToolFindsItsInstalledHelper();
    void aHelperWithAnotherThreadForksNothing();
    void aMissingHelperIsNamedForEverySvg();
    void aMisbehavingChildIsEndedInTimeAndNamed_data();
    void aMisbehavingChildIsEndedInTimeAndNamed();
    void aDrawingWithoutItsTwiceSizePictureWritesNeitherSize();
    void waitingForAKilledChildCostsNoProcessorTime();
    void withNoStandardOutputNoDescriptorOfADrawingTakesItsPlace();
    void aDrawingChildHoldsNoDescriptorButItsOwn();
    void rasterSourcesAndSlowSvgsDrawInOneRun();
    void aRaisedTimeLimitLetsASlowSourceThrough_data();
    void aRaisedTimeLimitLetsASlowSourceThrough();
    void theJobsOptionSetsHowManySvgsAreDrawnAtATime_data();
    void theJobsOptionSetsHowManySvgsAreDrawnAtATime();
    void aDrawingProcessSizesItsOwnThreads_data();
    void aDrawingProcessSizesItsOwnThreads();
    void filteredSvgsAreDrawnWhateverTheEnvironmentAsksOfThreads_data();
    void filteredSvgsAreDrawnWhateverTheEnvironmentAsksOfThreads();
    void aConfinedDrawingProcessCanDoNothingButDraw_data();
    void aConfinedDrawingProcessCanDoNothingButDraw();
    void aConfinedDrawingProcessStillReachesItsFonts();
};

void TestPackRun::aRunEndsAtItsDeadlineAndListsEverySourceNotDrawn_data()
{
    QTest::addColumn<QString>("command"); // pack or check-svg; empty: makePack itself
    QTest::newRow("makePack") << QString();
    QTest::newRow("flags pack") << "flags";
    QTest::newRow("check-svg") << "check-svg";
}

void TestPackRun::aRunEndsAtItsDeadlineAndListsEverySourceNotDrawn()
{
    // Fifty SVGs whose drawings wait for a token that never comes (the test drawer's
    // "hold") would each keep the tool for their whole own time; the run's own deadline (two
    // seconds here) ends it, listing each of them, with nothing written.
    QFETCH(QString, command);
    QTemporaryDir root, gate;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("flags"));
    QVERIFY(writeHeldFolder(source, gate.path()));
    const Tokens tokens(gate.path());
    QVERIFY(tokens.fd >= 0);
    QStringList problems;
    QElapsedTimer timer;
    timer.start();
    if (command.isEmpty()) {
        PackOptions options;
        options.limits.runMilliseconds = 2000;
        // Longer than the watchdog below: only the run's end stops the drawings at work.
        options.limits.drawMilliseconds = 60000;
        options.drawer = QStringLiteral(STARSPAN_TEST_DRAWER);
        const PackResult result = makePack(PackKind::Flags, source, target, options);
        QVERIFY(!result.ok);
        problems = result.problems;
    } else {
        // The tool's command line, with the run cut to 2 s.
        QProcess tool;
        tool.start(packDriverPath(),
                   QStringList { "--run-seconds", "2", "--drawer", STARSPAN_TEST_DRAWER,
                                 "--command-line", command, source }
                           + (command == u"check-svg" ? QStringList {} : QStringList { target }));
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        problems = QString::fromUtf8(tool.readAllStandardError()).split(u'\n').mid(1);
        problems.removeAll(QString());
    }
    // A watchdog for a busy machine: without the run's deadline, this takes 10 s a source
    // (the first row, 60 s).
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(problems.size(), StateCount);
    int stopped = 0;
    for (int n = 1; n <= StateCount; ++n) {
        const QString &problem = problems[n - 1];
        QVERIFY2(problem.contains(stateName(n) + QStringLiteral(".svg: ")), qPrintable(problem));
        if (problem.contains(QLatin1String("not drawn when the run's 2 s were spent")))
            ++stopped;
        else
            QVERIFY2(problem.contains(QLatin1String("not tried: the run's 2 s were spent")),
                     qPrintable(problem));
    }
    // Those being drawn when the time was spent: at least one (the first source, small, is
    // ready well within the 2 s), and at most one per core.
    QVERIFY2(stopped >= 1 && stopped <= drawingChildren(), qPrintable(QString::number(stopped)));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(entriesOf(root.path()), QStringList { "source" });
}

void TestPackRun::aKillAtAnyStepOfTheSwapLeavesACompletePack_data()
{
    QTest::addColumn<bool>("existing"); // a pack is there to be replaced
    QTest::addColumn<QString>("step"); // where the tool is killed
    QTest::addColumn<int>("left"); // the pack then in place: its colour shift, -1 none
    QTest::newRow("new pack staged, first install") << false << "staged" << -1;
    QTest::newRow("new pack staged") << true << "staged" << 0;
    QTest::newRow("packs swapped") << true << "swapped" << 1;
    QTest::newRow("old pack half removed") << true << "removing" << 1;
}

void TestPackRun::aKillAtAnyStepOfTheSwapLeavesACompletePack()
{
    QFETCH(bool, existing);
    QFETCH(QString, step);
    QFETCH(int, left);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    QVERIFY(writeSourceFolder(source));
    QVERIFY(QDir().mkpath(run));
    if (existing)
        QVERIFY(makePack(PackKind::Flags, source, target).ok);
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(writeSourceFolder(source, 1));

    QProcess tool;
    tool.start(packDriverPath(), { "--exit-at", step, "--command-line", "flags", source, target });
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 86); // ended at that step, as a kill would
    if (left < 0)
        QVERIFY(!QFileInfo::exists(target));
    else
        QVERIFY(verifyPack(target, QSize(86, 52), left));

    // The next run puts the new pack in place and clears what the killed one left.
    const PackResult next = makePack(PackKind::Flags, source, target);
    QVERIFY2(next.ok, qPrintable(next.problems.join(u'\n')));
    QVERIFY(verifyPack(target, QSize(86, 52), 1));
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPackRun::aPackLeftAsideByAnOlderRunIsPutBack()
{
    // An older version moved the pack aside, then meant to rename the new one in, and was
    // killed in between: no pack, the old one in ".flags.new-<pid>-XXXXXX.old".
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    const QString staging = run + QStringLiteral("/.flags.new-999999999-a1B2c3");
    QVERIFY(writeSourceFolder(source));
    QVERIFY(makePack(PackKind::Flags, source, target).ok);
    QVERIFY(QDir().rename(target, staging + QStringLiteral(".old")));
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(writeSourceFolder(source, 1));
    QVERIFY(makePack(PackKind::Flags, source, staging).ok); // the new one, never put in place

    // A run that fails, even for want of a source folder, still puts the previous pack back.
    QVERIFY(!makePack(PackKind::Flags, root.filePath(QStringLiteral("nowhere")), target).ok);
    QVERIFY(verifyPack(target, QSize(86, 52), 0));

    QVERIFY(makePack(PackKind::Flags, source, target).ok);
    QVERIFY(verifyPack(target, QSize(86, 52), 1));
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPackRun::aFileSystemThatCannotRenameInOneStepStillGetsThePack_data()
{
    QTest::addColumn<unsigned>("refused"); // the renameat2 flags that fail
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("replacing"); // an old pack is there to be replaced
    QTest::newRow("no swap (EINVAL), a pack replaced")
            << unsigned(RENAME_EXCHANGE) << EINVAL << true;
    // A kernel without renameat2 says ENOSYS; the C library passes it on as EINVAL.
    QTest::newRow("no renameat2 (ENOSYS), a pack replaced")
            << unsigned(RENAME_EXCHANGE | RENAME_NOREPLACE) << ENOSYS << true;
    QTest::newRow("no refusal to replace (EINVAL), the first pack")
            << unsigned(RENAME_NOREPLACE) << EINVAL << false;
    QTest::newRow("no renameat2 (ENOSYS), the first pack")
            << unsigned(RENAME_EXCHANGE | RENAME_NOREPLACE) << ENOSYS << false;
}

// Some file systems (network ones among them) cannot swap two folders in one step: the pack
// is put in place in two renames instead, and nothing else is left behind.
void TestPackRun::aFileSystemThatCannotRenameInOneStepStillGetsThePack()
{
    QFETCH(unsigned, refused);
    QFETCH(int, error);
    QFETCH(bool, replacing);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    QVERIFY(writeSourceFolder(source, 1));
    QVERIFY(QDir().mkpath(run));
    if (replacing) {
        const QString old = root.filePath(QStringLiteral("old"));
        QVERIFY(writeSourceFolder(old));
        QVERIFY(makePack(PackKind::Flags, old, target).ok);
    }

    const ChildRun child = runPackDriver({ "--refuse-renameat2", QString::number(refused),
                                           QString::number(error), "flags", source, target });
    QVERIFY(child.exited);
    if (child.status == 3)
        QSKIP("no seccomp filter can be set here");
    QVERIFY2(child.status == 0, child.said.constData());
    QVERIFY2(child.said.isEmpty(), child.said.constData());
    QVERIFY(verifyPack(target, packBox(PackKind::Flags), 1));
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPackRun::theDrawingProcessesDieWithTheTool_data()
{
    QTest::addColumn<bool>("helper"); // the helper is killed, not the tool
    QTest::newRow("the tool killed") << false;
    // Killed, the helper cannot end its drawing processes: they end by themselves.
    QTest::newRow("the helper killed") << true;
}

void TestPackRun::theDrawingProcessesDieWithTheTool()
{
    QFETCH(bool, helper);
    SlowToolRun run;
    QVERIFY(startSlowToolRun(&run));
    const pid_t pid = static_cast<pid_t>(run.tool.processId());
    const QList<pid_t> family = familyOf(helper ? run.helper : pid).mid(1);
    QVERIFY2(family.size() >= (helper ? 1 : 2), "the helper and at least one drawing process");
    QCOMPARE(::kill(helper ? run.helper : pid, SIGKILL), 0);
    // Each would draw for seconds more if left alone; they go with the tool or the helper.
    for (const pid_t process : family)
        QTRY_VERIFY2_WITH_TIMEOUT(!running(process), qPrintable(QString::number(process)), 3000);
    if (run.tool.state() != QProcess::NotRunning) {
        run.tool.kill();
        QVERIFY(run.tool.waitForFinished(10000));
    }
}

void TestPackRun::theHelperLinksNoQtAndEachDrawingProcessHasItsLimits()
{
    SlowToolRun run;
    QVERIFY(startSlowToolRun(&run));
    // The helper forks only while it has no other thread.
    QCOMPARE(procLine(run.helper, "status", "Threads:"), QByteArray("Threads: 1"));
    QVERIFY(maps(run.helper, "librsvg"));
    QVERIFY(!maps(run.helper, "libQt6"));
    for (const pid_t drawing : std::as_const(run.drawing)) {
        QVERIFY(!maps(drawing, "libQt6"));
        // A source that crashes its drawing leaves no core file behind.
        QCOMPARE(procLine(drawing, "limits", "Max core file size"),
                 QByteArray("Max core file size 0 0 bytes"));
        // The drawing process sets its own limits first thing after the fork, which may not
        // have come yet on a busy machine: waited for, within 5 s.
        // 10 s to draw: the CPU time limit, a backstop, ends it a second later.
        QTRY_COMPARE_WITH_TIMEOUT(procLine(drawing, "limits", "Max cpu time"),
                                  QByteArray("Max cpu time 11 12 seconds"), 5000);
        // Confined before it reads its SVG (svgdraw_confine.h): a seccomp filter, and no
        // new privileges.
        QTRY_COMPARE_WITH_TIMEOUT(procLine(drawing, "status", "Seccomp:"), QByteArray("Seccomp: 2"),
                                  5000);
        QCOMPARE(procLine(drawing, "status", "NoNewPrivs:"), QByteArray("NoNewPrivs: 1"));
#if !defined(__SANITIZE_ADDRESS__)
        QTRY_COMPARE_WITH_TIMEOUT(procLine(drawing, "limits", "Max address space"),
                                  QByteArray("Max address space 1073741824 1073741824 bytes"),
                                  5000);
#endif
    }
    run.tool.kill();
    QVERIFY(run.tool.waitForFinished(10000));
}

void TestPackRun::theTimeScaleRaisesADrawingProcesssCpuLimit_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("limit"); // the drawing process's, from /proc/PID/limits
    // N times the 10 s to draw, and the backstop a second later.
    QTest::newRow("--time-scale 3")
            << QStringList { "--time-scale", "3" } << QByteArray("Max cpu time 31 32 seconds");
    QTest::newRow("--time-scale=60")
            << QStringList { "--time-scale=60" } << QByteArray("Max cpu time 601 602 seconds");
}

void TestPackRun::theTimeScaleRaisesADrawingProcesssCpuLimit()
{
    // The real tool, with its time limits raised: each drawing process may take N times the
    // processor time, as it may take N times as long.
    QFETCH(QStringList, options);
    QFETCH(QByteArray, limit);
    SlowToolRun run;
    QVERIFY(startSlowToolRun(&run, options));
    for (const pid_t drawing : std::as_const(run.drawing)) {
        // Set first thing after the fork, which may not have come yet on a busy machine; the
        // last limit seen is kept, should the drawing end meanwhile.
        QByteArray seen;
        const auto cpuLimit = [&] {
            const QByteArray line = procLine(drawing, "limits", "Max cpu time");
            if (!line.isEmpty())
                seen = line;
            return seen;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(cpuLimit() == limit, seen.constData(), 5000);
    }
    run.tool.kill();
    QVERIFY(run.tool.waitForFinished(10000));
}

void TestPackRun::theHelperIsToldThatTheRunIsOver()
{
    // At the run's end the tool tells the helper so (it shuts its end of the connection) and
    // waits for it to go; the helper then goes at once. A tool that said nothing would wait
    // for the helper until it gave up and closed its end. The test drawer says which it met.
    QTemporaryDir root;
    const QString said = root.filePath(QStringLiteral("end"));
    QVERIFY(qputenv("STARSPAN_TESTDRAWER_END", QFile::encodeName(said)));
    const std::vector<DrawnSource> drawn = drawWithTestDrawer({}, 2, 2, SourceLimits());
    qunsetenv("STARSPAN_TESTDRAWER_END");
    QCOMPARE(drawn.size(), std::size_t(2));
    for (const DrawnSource &source : drawn)
        QVERIFY2(source.error.isEmpty() && !source.picture.image.isNull(),
                 qPrintable(source.error));
    QFile end(said);
    QVERIFY(end.open(QIODevice::ReadOnly));
    QCOMPARE(end.readAll(), QByteArray("told"));
}

void TestPackRun::theHelperHoldsNoDescriptorHandedDownToTheTool()
{
    // A file this process holds without close-on-exec, as one handed down by whoever started
    // the tool would be. While a drawing is held (the test drawer's "hold"), neither the
    // helper nor the drawing process has it open.
    QTemporaryDir root;
    const QString gate = root.filePath(QStringLiteral("gate"));
    const QString handed = root.filePath(QStringLiteral("handed-down"));
    QVERIFY(QDir().mkpath(gate));
    QVERIFY(writeFile(handed, "x"));
    const Tokens tokens(gate);
    QVERIFY(tokens.fd >= 0);
    const int leaked = ::open(QFile::encodeName(handed).constData(), O_RDONLY);
    QVERIFY(leaked > 2);
    std::vector<DrawnSource> drawn;
    std::thread run([&] {
        drawn = drawWithTestDrawer("<!--hold " + QFile::encodeName(gate) + "-->\n"
                                           + svgOf(QSize(30, 20), Qt::blue),
                                   1, 1, SourceLimits());
    });
    QTRY_COMPARE_WITH_TIMEOUT(heldAtOnce(gate).size(), 1, 30000);
    const QList<pid_t> helpers = childrenOf(::getpid());
    QList<pid_t> drawing;
    if (helpers.size() == 1)
        drawing = childrenOf(helpers.front());
    QStringList open;
    for (const pid_t process : helpers + drawing) {
        const QString folder = QStringLiteral("/proc/%1/fd").arg(process);
        for (const QString &fd :
             QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            open << QFile::symLinkTarget(folder + u'/' + fd);
    }
    QVERIFY(tokens.give());
    run.join();
    ::close(leaked);
    QCOMPARE(helpers.size(), 1);
    QCOMPARE(drawing.size(), 1);
    QVERIFY2(!open.isEmpty(), "the descriptors of the helper and its drawing process");
    QVERIFY2(!open.contains(QFileInfo(handed).canonicalFilePath()), qPrintable(open.join(u' ')));
    QCOMPARE(drawn.size(), std::size_t(1));
    QVERIFY2(drawn[0].error.isEmpty(), qPrintable(drawn[0].error));
}

void TestPackRun::theInstalledToolFindsItsInstalledHelper()
{
    // Laid out as installed (bin/ and the helper's folder in libexec/ under one prefix), with
    // no helper beside it.
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("flags"));
    const QString tool = root.filePath(QStringLiteral("usr/bin/starspan-pictures"));
    const QString helper = QDir::cleanPath(
            root.filePath(QStringLiteral("usr/bin/" STARSPAN_SVGDRAW_FROM_BINDIR)));
    QVERIFY2(helper.contains(u"/usr/libexec/starspan-pictures/"), qPrintable(helper));
    QVERIFY(writeSourceFolder(source));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/bin"))));
    QVERIFY(QDir().mkpath(QFileInfo(helper).path()));
    QVERIFY(QFile::copy(QStringLiteral(STARSPAN_PICTURES_BINARY), tool));
    QVERIFY(QFile::copy(QStringLiteral(STARSPAN_SVGDRAW_BINARY), helper));
    QProcess run;
    run.start(tool, { "flags", source, target });
    QVERIFY(run.waitForFinished(120000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    QVERIFY(verifyPack(target, QSize(86, 52)));
}

void TestPackRun::aHelperWithAnotherThreadForksNothing()
{
    // A fork copies the forking thread alone: a lock another thread held would stay locked
    // in the copy for ever. The helper counts its threads before each fork.
    const std::vector<DrawnSource> drawn
            = drawWithTestDrawer({}, 3, 2, SourceLimits(), STARSPAN_TEST_DRAWER_THREADED);
    QCOMPARE(drawn.size(), std::size_t(3));
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        QVERIFY(drawn[k].picture.image.isNull());
        QCOMPARE(drawn[k].error,
                 QStringLiteral("%1.svg: cannot start drawing: the drawing helper has more than "
                                "one thread")
                         .arg(k + 1));
    }
    // The same helper without the thread draws them.
    for (const DrawnSource &source : drawWithTestDrawer({}, 3, 2, SourceLimits()))
        QVERIFY2(!source.picture.image.isNull(), qPrintable(source.error));
    QCOMPARE(childrenOf(::getpid()), QList<pid_t> {});
}

void TestPackRun::aMissingHelperIsNamedForEverySvg()
{
    QTemporaryDir root;
    const std::vector<DrawnSource> drawn = drawWithTestDrawer(
            {}, 2, 2, SourceLimits(), root.filePath(QStringLiteral("no-such-helper")));
    QCOMPARE(drawn.size(), std::size_t(2));
    for (std::size_t k = 0; k < drawn.size(); ++k)
        QCOMPARE(drawn[k].error,
                 QStringLiteral("%1.svg: cannot start drawing: No such file or directory")
                         .arg(k + 1));
}

void TestPackRun::aMisbehavingChildIsEndedInTimeAndNamed_data()
{
    QTest::addColumn<QByteArray>("test"); // what every drawing child does
    QTest::addColumn<QString>("expected");
    QTest::newRow("floods its pipe") << QByteArray("flood")
                                     << "drawing sent more than a 86 x 52 picture and its 172 x "
                                        "104 sharp one, and was stopped";
    QTest::newRow("never answers") << QByteArray("silent") << "took more than 1.5 s to draw";
    QTest::newRow("dies") << QByteArray("die") << "drawing stopped with signal 9";
    // Its whole picture sent, it does not end: it is late, and named as such.
    QTest::newRow("answers, then never ends")
            << QByteArray("answer-then-hang") << "took more than 1.5 s to draw";
}

void TestPackRun::aMisbehavingChildIsEndedInTimeAndNamed()
{
    QFETCH(QByteArray, test);
    QFETCH(QString, expected);
    SourceLimits limits;
    limits.drawMilliseconds = 1500;
    QElapsedTimer timer;
    timer.start();
    const std::vector<DrawnSource> drawn = drawWithTestDrawer(test, 3, 2, limits);
    // Two rounds of at most 1.5 s each; a flooding child would block its writes for ever,
    // and the tool with it, if it were not stopped. Generous for a busy machine.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(drawn.size(), std::size_t(3));
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        QVERIFY(drawn[k].picture.image.isNull());
        const QString name = QStringLiteral("%1.svg: ").arg(k + 1);
        QVERIFY2(drawn[k].error.startsWith(name + expected), qPrintable(drawn[k].error));
    }
    // Every child was reaped: none is left behind, not even as a zombie.
    QCOMPARE(childrenOf(::getpid()), QList<pid_t> {});
}

void TestPackRun::aDrawingWithoutItsTwiceSizePictureWritesNeitherSize()
{
    // One drawing process sends its picture at the pack's size but not at twice that: the
    // source has no picture, and the pack in place (of both sizes) stays as it was.
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("flags"));
    QVERIFY(writeSourceFolder(source));
    QVERIFY(makePack(PackKind::Flags, source, target).ok);
    const auto before = snapshot(target);
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(writeSourceFolder(source, 1));
    int n = 1;
    while (!sourceFileName(n).endsWith(u".svg"))
        ++n;
    QVERIFY(writeFile(QDir(source).filePath(sourceFileName(n)),
                      "<!--one-size-->" + svgOf(sourceSize(n), stateColour(n))));

    PackOptions options;
    options.drawer = QStringLiteral(STARSPAN_TEST_DRAWER);
    const PackResult result = makePack(PackKind::Flags, source, target, options);
    QVERIFY(!result.ok);
    QCOMPARE(result.problems,
             QStringList { sourceFileName(n)
                           + QStringLiteral(": drawing ended without a picture") });
    QCOMPARE(snapshot(target), before);
    QCOMPARE(entriesOf(root.path()), QStringList({ "flags", "source" }));
}

void TestPackRun::waitingForAKilledChildCostsNoProcessorTime()
{
    // Late, the drawing process is to be killed; but it has stopped its helper, which neither
    // kills it nor reports its end. The tool waits for it (2 s), gives it up, and ends the
    // helper (2 s, then killed), all without spinning.
    SourceLimits limits;
    limits.drawMilliseconds = 1000;
    timespec before {}, after {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    QElapsedTimer timer;
    timer.start();
    const std::vector<DrawnSource> drawn = drawWithTestDrawer("stop-helper", 1, 1, limits);
    const qint64 elapsed = timer.elapsed();
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    QCOMPARE(drawn.size(), std::size_t(1));
    QCOMPARE(drawn[0].error, QStringLiteral("1.svg: took more than 1 s to draw"));
    QVERIFY2(elapsed >= 4500 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    const double spent
            = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    QVERIFY2(spent < 0.5, qPrintable(QString::number(spent)));
}

void TestPackRun::withNoStandardOutputNoDescriptorOfADrawingTakesItsPlace()
{
    // The tool runs with no standard output and error (they close when a program starts):
    // /dev/null takes their place in the helper, not the SVG or the pipe it receives later.
    const int flags[2] = { ::fcntl(1, F_GETFD), ::fcntl(2, F_GETFD) };
    QVERIFY(flags[0] >= 0 && flags[1] >= 0);
    ::fcntl(1, F_SETFD, flags[0] | FD_CLOEXEC);
    ::fcntl(2, F_SETFD, flags[1] | FD_CLOEXEC);
    const std::vector<DrawnSource> drawn = drawWithTestDrawer("standard", 1, 1, SourceLimits());
    ::fcntl(1, F_SETFD, flags[0]);
    ::fcntl(2, F_SETFD, flags[1]);
    QCOMPARE(drawn.size(), std::size_t(1));
    QCOMPARE(drawn[0].error, QStringLiteral("1.svg: standard /dev/null /dev/null"));
}

void TestPackRun::aDrawingChildHoldsNoDescriptorButItsOwn()
{
    // A descriptor this process holds without close-on-exec, as one handed down by whoever
    // started the tool would be; and three children at a time, each started while the pipes
    // of the others are open here. Each child lists what it holds instead of drawing.
    const int leaked = ::open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 3);
    const std::vector<DrawnSource> drawn = drawWithTestDrawer("descriptors", 5, 3, SourceLimits());
    ::close(leaked);
    QCOMPARE(drawn.size(), std::size_t(5));
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        // The SVG, standard output and error, its own pipe.
        QCOMPARE(drawn[k].error, QStringLiteral("%1.svg: descriptors 0 1 2 3").arg(k + 1));
    }
}

void TestPackRun::rasterSourcesAndSlowSvgsDrawInOneRun()
{
    // Large rasters are converted on Qt's worker threads, in this process, while SVGs that
    // take a while are being drawn by the helper's processes (started with posix_spawn,
    // never a fork of this threaded process): every picture comes out right.
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    QVERIFY(writeSourceFolder(source));
    int large = 0, slow = 0;
    for (int n = 1; n <= StateCount; ++n) {
        const QString path = QDir(source).filePath(sourceFileName(n));
        if (path.endsWith(QLatin1String(".png")) && large < 6) {
            ++large;
            QVERIFY(writePicture(path, sourceSize(n) * 40, stateColour(n)));
        } else if (path.endsWith(QLatin1String(".svg")) && slow < 6) {
            ++slow;
            QVERIFY(writeFile(path, slowPlainSvg(sourceSize(n), stateColour(n), 1500)));
        }
    }
    QCOMPARE(large, 6);
    QCOMPARE(slow, 6);
    // Qt's worker threads are kept, not ended after 30 s idle as they would be on a slow run.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    const int threadsBefore = threadCount();
    const QString target = root.filePath(QStringLiteral("flags"));
    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QVERIFY(verifyPack(target, QSize(86, 52)));
    // Qt's worker threads were there (they linger for a while after their work).
    QVERIFY2(threadCount() > threadsBefore, qPrintable(QString::number(threadCount())));
}

void TestPackRun::aRaisedTimeLimitLetsASlowSourceThrough_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("written");
    QTest::newRow("the limits as they are") << QStringList {} << false;
    QTest::newRow("--time-scale 60") << QStringList { "--time-scale", "60" } << true;
    QTest::newRow("--time-scale=60 after the folders") << QStringList { "--time-scale=60" } << true;
}

void TestPackRun::aRaisedTimeLimitLetsASlowSourceThrough()
{
    // The tool's command line, its run cut to 0.5 s, with one SVG that takes 1.5 s to draw
    // (the test drawer's "sleep"): stopped as it is; with its limits raised, the pack is made.
    QFETCH(QStringList, options);
    QFETCH(bool, written);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("flags"));
    QVERIFY(writeSourceFolder(source));
    int slow = 0;
    for (int n = 1; n <= StateCount && !slow; ++n) {
        const QString path = QDir(source).filePath(sourceFileName(n));
        if (path.endsWith(QLatin1String(".svg"))) {
            slow = n;
            QVERIFY(writeFile(path, "<!--sleep 1500-->" + svgOf(sourceSize(n), stateColour(n))));
        }
    }
    QVERIFY(slow > 0);
    QProcess tool;
    // The option before the command, or after the folders.
    const QStringList arguments = options.size() == 1
            ? QStringList { "flags", source, target } + options
            : options + QStringList { "flags", source, target };
    QElapsedTimer timer;
    timer.start();
    tool.start(packDriverPath(),
               QStringList { "--run-seconds", "0.5", "--drawer", STARSPAN_TEST_DRAWER,
                             "--command-line" }
                       + arguments);
    QVERIFY(tool.waitForFinished(120000));
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    qInfo("the run took %lld ms", static_cast<long long>(timer.elapsed()));
    if (written) {
        QVERIFY2(tool.exitCode() == 0, qPrintable(said));
        QVERIFY(verifyPack(target, packBox(PackKind::Flags)));
    } else {
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(said.contains(QLatin1String("the run's 0.5 s were spent")), qPrintable(said));
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestPackRun::theJobsOptionSetsHowManySvgsAreDrawnAtATime_data()
{
    QTest::addColumn<int>("cores"); // the run is pinned to that many cores
    QTest::addColumn<int>("jobs"); // --jobs N; 0: without it
    QTest::addColumn<int>("atOnce");
    // Fewer than the one a core the tool would draw without the option, and more.
    QTest::newRow("one, on two cores") << 2 << 1 << 1;
    QTest::newRow("three, on one core") << 1 << 3 << 3;
    QTest::newRow("eight, the most, on one core") << 1 << 8 << 8;
    QTest::newRow("without it: one a core, on one core") << 1 << 0 << 1;
    QTest::newRow("without it: one a core, on two cores") << 2 << 0 << 2;
}

void TestPackRun::theJobsOptionSetsHowManySvgsAreDrawnAtATime()
{
    // The tool's command line, on as many cores as the row says, makes a pack of fifty SVGs
    // whose drawings each wait for a token from the test (the test drawer's "hold"), so that
    // how many draw at once depends on the tool alone, however long it takes to get each
    // source ready. Each drawing says how many were drawing as it started, itself included.
    QFETCH(int, cores);
    QFETCH(int, jobs);
    QFETCH(int, atOnce);
    const cpu_set_t pinned = firstCores(cores);
    if (CPU_COUNT(&pinned) != cores)
        QSKIP("this test may run on fewer cores than the row asks for");
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString gate = root.filePath(QStringLiteral("gate"));
    const QString target = root.filePath(QStringLiteral("flags"));
    QVERIFY(QDir().mkpath(gate));
    QVERIFY(writeHeldFolder(source, gate));
    const Tokens tokens(gate);
    QVERIFY(tokens.fd >= 0);
    QProcess tool;
    tool.setChildProcessModifier([&pinned] { ::sched_setaffinity(0, sizeof pinned, &pinned); });
    // Raised limits: a drawing waits for the test as long as the test takes.
    QStringList arguments { "--drawer", STARSPAN_TEST_DRAWER, "--command-line", "--time-scale",
                            "60" };
    if (jobs > 0)
        arguments << "--jobs" << QString::number(jobs);
    tool.start(packDriverPath(), arguments + QStringList { "flags", source, target });
    QVERIFY(tool.waitForStarted());
    // A token each time all that may draw at once are waiting (fewer, at the end): a tool
    // that draws more at once starts more meanwhile, one that draws fewer never gets there.
    for (int given = 0; given < StateCount; ++given) {
        const int started = std::min(StateCount, given + atOnce);
        // Generous for a busy machine: each round has one source to get ready and draw.
        const QDeadlineTimer watchdog(30000);
        while (heldAtOnce(gate).size() < started && !watchdog.hasExpired())
            QTest::qWait(50);
        QCOMPARE(heldAtOnce(gate).size(), started);
        QVERIFY(tokens.give());
    }
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QVERIFY(verifyPack(target, packBox(PackKind::Flags)));
    const QList<int> counts = heldAtOnce(gate);
    QCOMPARE(counts.size(), StateCount);
    QCOMPARE(*std::max_element(counts.begin(), counts.end()), atOnce);
}

void TestPackRun::aDrawingProcessSizesItsOwnThreads_data()
{
    QTest::addColumn<QByteArray>("variable"); // set here, for the helper to inherit; or none
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("as the machine is") << QByteArray() << QByteArray();
    QTest::newRow("RAYON_NUM_THREADS=64") << QByteArray("RAYON_NUM_THREADS") << QByteArray("64");
    QTest::newRow("RAYON_NUM_THREADS=0, one a core")
            << QByteArray("RAYON_NUM_THREADS") << QByteArray("0");
    QTest::newRow("RAYON_RS_NUM_CPUS=64, the older name")
            << QByteArray("RAYON_RS_NUM_CPUS") << QByteArray("64");
}

void TestPackRun::aDrawingProcessSizesItsOwnThreads()
{
    // librsvg draws a blur on its own pool of threads, made when it first draws one. In a
    // drawing process that pool has one thread beside the process's own, whatever the
    // machine's cores or the environment say; the test drawer counts them after the drawing.
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    const bool set = !variable.isEmpty();
    if (set)
        QVERIFY(qputenv(variable.constData(), value));
    const std::vector<DrawnSource> drawn = drawWithTestDrawer(
            "<!--threads-->" + slowPlainSvg(QSize(30, 20), Qt::blue, 3), 2, 2, SourceLimits());
    if (set)
        qunsetenv(variable.constData());
    QCOMPARE(drawn.size(), std::size_t(2));
    for (std::size_t k = 0; k < drawn.size(); ++k)
        QCOMPARE(drawn[k].error, QStringLiteral("%1.svg: threads 2").arg(k + 1));
}

void TestPackRun::filteredSvgsAreDrawnWhateverTheEnvironmentAsksOfThreads_data()
{
    QTest::addColumn<QByteArray>("variable"); // set in the tool's environment
    QTest::addColumn<QByteArray>("value");
    // librsvg's pool as it would be on a 64-core machine.
    QTest::newRow("RAYON_NUM_THREADS=64") << QByteArray("RAYON_NUM_THREADS") << QByteArray("64");
    // A stack larger than a drawing process may have for each of the pool's threads.
    QTest::newRow("RUST_MIN_STACK=4 GiB")
            << QByteArray("RUST_MIN_STACK") << QByteArray("4294967296");
}

void TestPackRun::filteredSvgsAreDrawnWhateverTheEnvironmentAsksOfThreads()
{
    // The real tool, eight at a time, with fifty SVGs that each blur something.
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString target = root.filePath(QStringLiteral("flags"));
    QVERIFY(QDir().mkpath(source));
    for (int n = 1; n <= StateCount; ++n)
        QVERIFY(writeFile(QDir(source).filePath(stateName(n) + QStringLiteral(".svg")),
                          slowPlainSvg(sourceSize(n), stateColour(n), 3)));
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(STARSPAN_PICTURES_BINARY),
               { "--jobs", "8", "flags", source, target });
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QVERIFY(verifyPack(target, packBox(PackKind::Flags)));
}

void TestPackRun::aConfinedDrawingProcessCanDoNothingButDraw_data()
{
    // The test drawer confines itself with the parts named, as a drawing process does with
    // all of them, then tries each thing (testdrawer.cpp) and says how it ended.
    QTest::addColumn<QByteArray>("parts");
    QTest::addColumn<QByteArray>("tried");
    QTest::addColumn<QByteArray>("ended");
    QTest::addColumn<int>("landlock"); // the Landlock ABI the row needs
    // The seccomp filter on its own.
    QTest::newRow("filter: a file opened for writing")
            << QByteArray("filter") << QByteArray("write") << QByteArray("EACCES") << 0;
    QTest::newRow("filter: a socket")
            << QByteArray("filter") << QByteArray("socket") << QByteArray("EPERM") << 0;
    QTest::newRow("filter: a network socket")
            << QByteArray("filter") << QByteArray("inet") << QByteArray("EPERM") << 0;
    QTest::newRow("filter: a program started")
            << QByteArray("filter") << QByteArray("spawn") << QByteArray("EPERM") << 0;
    QTest::newRow("filter: a process forked")
            << QByteArray("filter") << QByteArray("fork") << QByteArray("EPERM") << 0;
    QTest::newRow("filter: a program in its place")
            << QByteArray("filter") << QByteArray("exec") << QByteArray("EPERM") << 0;
    QTest::newRow("filter: a signal to the helper")
            << QByteArray("filter") << QByteArray("signal") << QByteArray("EPERM") << 0;
    // Landlock on its own.
    QTest::newRow("files: a file beside the SVG")
            << QByteArray("files") << QByteArray("beside") << QByteArray("EACCES") << 1;
    QTest::newRow("files: /etc/passwd")
            << QByteArray("files") << QByteArray("passwd") << QByteArray("EACCES") << 1;
    QTest::newRow("files: a file opened for writing")
            << QByteArray("files") << QByteArray("write") << QByteArray("EACCES") << 1;
    QTest::newRow("files: a signal to the helper")
            << QByteArray("files") << QByteArray("signal") << QByteArray("EPERM") << 6;
    // Both, as a drawing process has them.
    for (const char *tried : { "beside", "passwd", "write" })
        QTest::newRow(qPrintable(QStringLiteral("all: %1").arg(QLatin1String(tried))))
                << QByteArray("all") << QByteArray(tried) << QByteArray("EACCES") << 1;
    for (const char *tried : { "socket", "inet", "spawn", "fork", "exec", "signal" })
        QTest::newRow(qPrintable(QStringLiteral("all: %1").arg(QLatin1String(tried))))
                << QByteArray("all") << QByteArray(tried) << QByteArray("EPERM") << 0;
    QTest::newRow("all: its seccomp status")
            << QByteArray("all") << QByteArray("Seccomp:") << QByteArray("2") << 0;
    QTest::newRow("all: its privileges")
            << QByteArray("all") << QByteArray("NoNewPrivs:") << QByteArray("1") << 0;
}

void TestPackRun::aConfinedDrawingProcessCanDoNothingButDraw()
{
    QFETCH(QByteArray, parts);
    QFETCH(QByteArray, tried);
    QFETCH(QByteArray, ended);
    QFETCH(int, landlock);
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
    if (landlock > 0 && abi < landlock)
        QSKIP("the kernel's Landlock is older, or missing: drawing goes on without that part");
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("beside.txt")), "secret"));
    const QByteArray svg = "<!--confined " + parts + ' ' + QFile::encodeName(folder.path()) + "-->"
            + svgOf(QSize(30, 20), Qt::blue);
    const std::vector<DrawnSource> drawn = drawWithTestDrawer(svg, 1, 1, SourceLimits());
    QCOMPARE(drawn.size(), std::size_t(1));
    const QStringList words = drawn[0].error.split(u' ');
    QVERIFY2(words.size() > 2 && words[1] == u"confined", qPrintable(drawn[0].error));
    const qsizetype at = words.indexOf(QString::fromLatin1(tried));
    QVERIFY2(at > 0 && at + 1 < words.size(), qPrintable(drawn[0].error));
    QCOMPARE(words[at + 1], QString::fromLatin1(ended));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("written.txt"))));
}

void TestPackRun::aConfinedDrawingProcessStillReachesItsFonts()
{
    // Text in the fonts fontconfig finds, drawn by the tool's own helper, confined: the same
    // picture as the test drawer's, drawn with no confinement.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'>"
                           "<rect width='120' height='40' fill='white'/>"
                           "<text x='4' y='18' font-family='sans-serif' font-size='16'>"
                           "Starspan &#xc5;g</text><text x='4' y='36' font-family='serif' "
                           "font-weight='bold' font-size='16'>Flags</text></svg>";
    const std::vector<DrawnSource> confined
            = drawWithTestDrawer(svg, 1, 1, SourceLimits(), STARSPAN_SVGDRAW_BINARY);
    const std::vector<DrawnSource> unconfined
            = drawWithTestDrawer("<!--unconfined-->" + svg, 1, 1, SourceLimits());
    QCOMPARE(confined.size(), std::size_t(1));
    QCOMPARE(unconfined.size(), std::size_t(1));
    const QImage &picture = confined[0].picture.image;
    QVERIFY2(!picture.isNull(), qPrintable(confined[0].error));
    QVERIFY2(!unconfined[0].picture.image.isNull(), qPrintable(unconfined[0].error));
    // The text is there: dark pixels on the white.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 96;
    }
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    QCOMPARE(picture, unconfined[0].picture.image);
}

STARSPAN_SHARDED_GUILESS_MAIN(TestPackRun)
#include "tst_packrun.moc"
