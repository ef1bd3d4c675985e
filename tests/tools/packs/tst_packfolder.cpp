// SPDX-License-Identifier: MIT
// Writing packs all or nothing, replacing packs, and the command line.
#include "drawing.h"
#include "packfixtures.h"
#include "packfolder.h"
#include "states.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace starspan;
using namespace starspan::pictures;
using namespace packtest;

// Runs makePack and the tool's command line on generated source folders, then checks both the
// reported result and what lies on disk. Qt Test calls a slot once for each row that the function
// of the same name ending in _data adds, or once if there is none. Every call builds its folders
// afresh under its own QTemporaryDir, so nothing passes from one row to the next. Sources go into
// "source" and packs into "run" beside it, so listing or hashing "run" shows a changed target as
// well as anything left next to it. Snapshots are taken before the makePack call they are meant to
// judge.
class TestPackFolder : public QObject
{
    Q_OBJECT

private slots:
    void aFaultySourceFolderWritesNothingAndNamesEveryProblem_data();
    void aFaultySourceFolderWritesNothingAndNamesEveryProblem();
    void aFailedRunLeavesTheExistingPackAsItWas();
    void aSuccessfulRunReplacesTheExistingPackAndLeavesNothingBehind();
    void aPackOfEitherSizeOrBothIsReplaced_data();
    void aPackOfEitherSizeOrBothIsReplaced();
    void aTargetThatIsNotAPackIsNeverTouched_data();
    void aTargetThatIsNotAPackIsNeverTouched();
    void commandLineExitsWithTheRightStatus_data();
    void commandLineExitsWithTheRightStatus();
};

void TestPackFolder::aFaultySourceFolderWritesNothingAndNamesEveryProblem_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("named");
    // The count is exact: with the names alone, a fault reported twice, or a sound picture blamed
    // as well, would go unnoticed.
    QTest::addColumn<int>("problemCount");

    const QString nh = fileOf(QStringLiteral("New Hampshire"));
    QTest::newRow("a state is missing")
            << QStringList { "missing" } << QStringList { "Wyoming" } << 1;
    // A pair makes one problem, not one a file, and its text has to give the state and both file
    // names.
    QTest::newRow("two pictures for one state")
            << QStringList { "duplicate" }
            << QStringList { "New Hampshire", "new hampshire.png", nh } << 1;
    QTest::newRow("garbage") << QStringList { "garbage" }
                             << QStringList { fileOf(QStringLiteral("Texas")) } << 1;
    QTest::newRow("empty file") << QStringList { "empty" }
                                << QStringList { fileOf(QStringLiteral("Ohio")) } << 1;
    QTest::newRow("broken svg") << QStringList { "broken svg" }
                                << QStringList { fileOf(QStringLiteral("Vermont")) } << 1;
    QTest::newRow("svg that draws nothing")
            << QStringList { "blank svg" } << QStringList { fileOf(QStringLiteral("Vermont")) }
            << 1;
    // Four faults in four different states have to give four problems, so a run that stopped at
    // the first would fail this row.
    QTest::newRow("all problems at once")
            << QStringList { "missing", "duplicate", "garbage", "empty" }
            << QStringList { "Wyoming", "New Hampshire", fileOf(QStringLiteral("Texas")),
                             fileOf(QStringLiteral("Ohio")) }
            << 4;
}

void TestPackFolder::aFaultySourceFolderWritesNothingAndNamesEveryProblem()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, named);
    QFETCH(int, problemCount);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    QVERIFY(writeSourceFolder(source));
    QVERIFY(sourceFileName(45).endsWith(QLatin1String(".svg"))); // Vermont's faults are SVG's
    // The faults of a row pile up in the one source folder, which is how the last row gets four at
    // once.
    for (const QString &fault : faults)
        QVERIFY(applyFault(source, fault));
    // Made here and left empty, so whatever the listing at the end finds there was put there by
    // makePack.
    QVERIFY(QDir().mkpath(run));

    const PackResult result = makePack(PackKind::Flags, source, run + QStringLiteral("/flags"));
    QVERIFY(!result.ok);
    QCOMPARE(result.problems.size(), problemCount);
    // Joined into one text because a row does not say which problem holds which name, nor in what
    // order they come.
    const QString message = result.problems.join(u'\n');
    for (const QString &name : named)
        QVERIFY2(message.contains(name), qPrintable(name + " not in:\n" + message));
    // Neither the target nor a half-made folder beside it may remain.
    QCOMPARE(entriesOf(run), QStringList());
}

void TestPackFolder::aFailedRunLeavesTheExistingPackAsItWas()
{
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/seals");
    QVERIFY(writeSourceFolder(source));
    const PackResult first = makePack(PackKind::Seals, source, target);
    QVERIFY2(first.ok, qPrintable(first.problems.join(u'\n')));
    // Names and content hashes, so a picture rewritten under its old name would show too.
    const auto before = snapshot(target);

    // New colours everywhere, but one picture cannot be read: none of them may land.
    QVERIFY(QDir(source).removeRecursively());
    // With a shift of 1, picture 1 has stateColour(2) where the first pack had stateColour(1), so
    // a new picture that landed would change the snapshot.
    QVERIFY(writeSourceFolder(source, 1));
    // Spoiled after the folder is written, as writing the folder again would put a good picture
    // back.
    QVERIFY(applyFault(source, QStringLiteral("garbage")));
    const PackResult second = makePack(PackKind::Seals, source, target);
    QVERIFY(!second.ok);

    QCOMPARE(snapshot(target), before);
    // The snapshot covers the inside of the pack; this covers its surroundings, where a leftover
    // work folder would appear.
    QCOMPARE(entriesOf(run), QStringList { "seals" });
}

void TestPackFolder::aSuccessfulRunReplacesTheExistingPackAndLeavesNothingBehind()
{
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    QVERIFY(writeSourceFolder(source));
    QVERIFY(makePack(PackKind::Flags, source, target).ok);

    // Cleared first, so that the second set of pictures has no file of the first among it.
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(writeSourceFolder(source, 1));
    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QVERIFY(result.warnings.isEmpty());
    // The shift tells new from old: picture 1 must now have stateColour(2), and a pack left as it
    // was would still show stateColour(1).
    QVERIFY(verifyPack(target, QSize(86, 52), 1));
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPackFolder::aPackOfEitherSizeOrBothIsReplaced_data()
{
    // The files an existing pack holds: N.jpg ("1x") and N@2x.jpg ("2x"), for n in 1 .. 50.
    QTest::addColumn<QStringList>("sizes");
    QTest::newRow("an earlier version's pack, no 2x files") << QStringList { "1x" };
    QTest::newRow("a pack of both sizes") << QStringList { "1x", "2x" };
    // A folder without a single N.jpg still has to count as a pack that may be replaced.
    QTest::newRow("2x files alone") << QStringList { "2x" };
}

void TestPackFolder::aPackOfEitherSizeOrBothIsReplaced()
{
    QFETCH(QStringList, sizes);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    QVERIFY(writeSourceFolder(source));
    QVERIFY(QDir().mkpath(target));
    for (int n = 1; n <= StateCount; ++n) {
        if (sizes.contains(u"1x"))
            QVERIFY(writeFile(target + QStringLiteral("/%1.jpg").arg(n), "old"));
        if (sizes.contains(u"2x"))
            QVERIFY(writeFile(target + QStringLiteral("/%1@2x.jpg").arg(n), "old"));
    }

    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY2(result.ok, qPrintable(result.problems.join(u'\n')));
    QVERIFY(result.warnings.isEmpty());
    // Succeeds with real pictures in place, which the "old" files are not.
    QVERIFY(verifyPack(target, QSize(86, 52)));
    QCOMPARE(entriesOf(run), QStringList { "flags" });
}

void TestPackFolder::aTargetThatIsNotAPackIsNeverTouched_data()
{
    // Picks the branch that builds the target in the test. A new value needs a branch of its own
    // there, because the last else takes whatever is left, which is "link" at present.
    QTest::addColumn<QString>("setUp");
    QTest::newRow("folder with another file") << "other file";
    QTest::newRow("folder with a picture at a size no pack holds") << "3x file";
    QTest::newRow("folder with a 2x picture of no state") << "2x of no state";
    // This subfolder is named 3.jpg and the link in the next row 1.jpg. Both names would fit a
    // pack, so the kind of entry has to be looked at, not just its name.
    QTest::newRow("folder with a subfolder") << "subfolder";
    QTest::newRow("folder with a link named like a picture") << "link";
    QTest::newRow("a file") << "file";
    QTest::newRow("a link to a pack") << "link to pack";
}

void TestPackFolder::aTargetThatIsNotAPackIsNeverTouched()
{
    QFETCH(QString, setUp);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    const QString target = run + QStringLiteral("/flags");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeSourceFolder(source));
    QVERIFY(QDir().mkpath(run));
    QVERIFY(QDir().mkpath(elsewhere));
    // What the two link rows point to. It bears a pack's file name, so a run that followed a link
    // and wrote or deleted there would change this folder's snapshot.
    QVERIFY(writeFile(elsewhere + QStringLiteral("/1.jpg"), "keep me"));

    if (setUp == u"file") {
        QVERIFY(writeFile(target, "keep me"));
    } else if (setUp == u"link to pack") {
        // The target itself is the link here; its folder lies outside "run".
        QVERIFY(QFile::link(elsewhere, target));
    } else {
        // Two names that a pack does hold go in first, so that the entry added after them is what
        // sets this folder apart from a pack.
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(target + QStringLiteral("/2.jpg"), "keep me"));
        QVERIFY(writeFile(target + QStringLiteral("/2@2x.jpg"), "keep me"));
        if (setUp == u"other file")
            QVERIFY(writeFile(target + QStringLiteral("/notes.txt"), "keep me"));
        else if (setUp == u"3x file")
            QVERIFY(writeFile(target + QStringLiteral("/2@3x.jpg"), "keep me"));
        else if (setUp == u"2x of no state")
            QVERIFY(writeFile(target + QStringLiteral("/51@2x.jpg"), "keep me"));
        else if (setUp == u"subfolder")
            QVERIFY(QDir().mkpath(target + QStringLiteral("/3.jpg")));
        else
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/1.jpg"),
                                target + QStringLiteral("/1.jpg")));
    }
    // Taken once the target is fully built. In the "file" row the target is no folder, and it is
    // this snapshot of its parent that holds the file's content hash.
    const auto runBefore = snapshot(run);
    const auto targetBefore = snapshot(target);
    const auto elsewhereBefore = snapshot(elsewhere);

    const PackResult result = makePack(PackKind::Flags, source, target);
    QVERIFY(!result.ok);
    // The refusal has to give the target's path, so the user can tell which folder was meant.
    QVERIFY2(result.problems.join(u'\n').contains(target), qPrintable(result.problems.join(u'\n')));
    QCOMPARE(snapshot(run), runBefore);
    QCOMPARE(snapshot(target), targetBefore);
    QCOMPARE(snapshot(elsewhere), elsewhereBefore);
}

void TestPackFolder::commandLineExitsWithTheRightStatus_data()
{
    // SOURCE stands for a complete source folder, RUN for an empty folder beside it.
    QTest::addColumn<QStringList>("arguments");
    // The rows expect 0 for help and for a finished run, 2 for a command line that cannot be
    // understood, and 1 for a well-formed command that fails on its folders.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // expected in stdout or stderr

    QTest::newRow("help") << QStringList { "--help" } << 0
                          << "flags [--keep-names] SOURCE_DIR TARGET_DIR";
    QTest::newRow("help after a command") << QStringList { "seals", "-h" } << 0 << "Exit status";
    QTest::newRow("help names --time-scale")
            << QStringList { "--help" } << 0 << "--time-scale N  multiplies both time limits";
    QTest::newRow("help names --jobs")
            << QStringList { "--help" } << 0 << "--jobs N        draws N";
    QTest::newRow("--time-scale of 0")
            << QStringList { "--time-scale", "0", "check-svg", "SOURCE" } << 2
            << "--time-scale takes a whole number from 1 to 60, not '0'";
    // 61 is the first value past the range. The option also comes after the folders and in its "="
    // form, unlike in the row before.
    QTest::newRow("--time-scale over 60")
            << QStringList { "flags", "SOURCE", "RUN/flags", "--time-scale=61" } << 2
            << "from 1 to 60, not '61'";
    QTest::newRow("--time-scale without its number")
            << QStringList { "flags", "SOURCE", "RUN/flags", "--time-scale" } << 2
            << "--time-scale needs a number";
    QTest::newRow("--jobs over 8") << QStringList { "--jobs", "9", "flags", "SOURCE", "RUN/flags" }
                                   << 2 << "--jobs takes a whole number from 1 to 8, not '9'";
    QTest::newRow("--jobs of a fraction")
            << QStringList { "--jobs=1.5", "seals", "SOURCE", "RUN/seals" } << 2 << "not '1.5'";
    // Options stand on both sides of the command. With seven arguments the row skips the picture
    // check in the test, so it rests on the status and the printed line.
    QTest::newRow("--jobs and --time-scale")
            << QStringList { "--jobs", "1", "seals", "SOURCE", "RUN/seals", "--time-scale", "2" }
            << 0 << "Wrote seals pack";
    QTest::newRow("nothing") << QStringList {} << 2 << "missing command";
    QTest::newRow("unknown command")
            << QStringList { "stamps", "SOURCE", "RUN/x" } << 2 << "unknown command";
    QTest::newRow("unknown option") << QStringList { "--quality=50" } << 2 << "unknown option";
    QTest::newRow("option among arguments")
            << QStringList { "flags", "-v", "SOURCE", "RUN/flags" } << 2 << "unknown option";
    QTest::newRow("flags without folders") << QStringList { "flags" } << 2 << "--help";
    QTest::newRow("seals without target") << QStringList { "seals", "SOURCE" } << 2 << "--help";
    QTest::newRow("flags with a third folder")
            << QStringList { "flags", "SOURCE", "RUN/flags", "RUN/more" } << 2 << "--help";
    QTest::newRow("check-svg without folder") << QStringList { "check-svg" } << 2 << "--help";
    QTest::newRow("source folder does not exist")
            << QStringList { "flags", "RUN/nowhere", "RUN/flags" } << 1 << "no such folder";
    QTest::newRow("check-svg of a folder of PNG and JPEG")
            << QStringList { "check-svg", "SOURCE" } << 1 << "not an SVG file";
    // The output has to mention notes.txt, yet the status stays 0: the stray file is reported
    // without failing the run.
    QTest::newRow("flags pack") << QStringList { "flags", "SOURCE", "RUN/flags" } << 0
                                << "notes.txt";
    // RUN/new does not exist beforehand, so the tool has to make the parent folder too.
    QTest::newRow("seals pack into a new folder")
            << QStringList { "seals", "SOURCE", "RUN/new/seals" } << 0 << "Wrote seals pack";
}

void TestPackFolder::commandLineExitsWithTheRightStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source"));
    const QString run = root.filePath(QStringLiteral("run"));
    QVERIFY(writeSourceFolder(source));
    QVERIFY(QDir().mkpath(run));
    // Changes the row's fetched copy in place, anywhere within an argument: "RUN/flags" becomes
    // the path of "run" followed by "/flags". The checks at the end therefore read real paths from
    // it.
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("SOURCE"), source);
        argument.replace(QStringLiteral("RUN"), run);
    }

    QProcess process;
    process.start(QStringLiteral(STARSPAN_PICTURES_BINARY), arguments);
    // Also false when the program could not be started, so a wrong binary path fails here.
    QVERIFY(process.waitForFinished(120000));
    // Both streams are joined, as a row does not say which of them its text comes from.
    const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput())
            + QString::fromLocal8Bit(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status,
             qPrintable(
                     QStringLiteral("exit %1, printed:\n%2").arg(process.exitCode()).arg(printed)));
    QVERIFY2(printed.contains(output), qPrintable(printed));
    // Three arguments with status 0 are a command, a source and a target, so the pack can be found
    // and checked: flags fit 86 x 52, seals 52 x 52. Help rows have fewer arguments and write no
    // pack.
    if (status == 0 && arguments.size() == 3) {
        QVERIFY(verifyPack(arguments[2], arguments[0] == u"flags" ? QSize(86, 52) : QSize(52, 52)));
    } else if (status != 0) {
        // Holds for status 1 as well as 2: a failed command may not leave even an empty target
        // folder.
        QCOMPARE(entriesOf(run), QStringList());
    }
}

// Supplies main() with a Qt application object. The moc output is included below it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestPackFolder)
#include "tst_packfolder.moc"
