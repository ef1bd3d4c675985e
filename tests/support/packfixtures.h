// SPDX-License-Identifier: MIT
#pragma once

// Generated source folders and checks of written packs, shared by the pack tool's tests.
// The helpers that can fail log what failed, as QVERIFY and QCOMPARE do, and return false:
// the caller wraps them in QVERIFY, so that a failing helper stops its test.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

#include <map>

// QVERIFY and QCOMPARE for a helper that returns bool: log the failure and return false.
#define PACKTEST_VERIFY(statement)                                                                 \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__))     \
            return false;                                                                          \
    } while (false)
#define PACKTEST_VERIFY2(statement, description)                                                   \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, description, __FILE__,       \
                            __LINE__))                                                             \
            return false;                                                                          \
    } while (false)
#define PACKTEST_COMPARE(actual, expected)                                                         \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            return false;                                                                          \
    } while (false)

namespace packtest {

QString stateName(int n);

/// A distinct colour for each state, every channel 0, 85, 170 or 255, so that two states
/// differ by at least 85 in some channel and JPEG noise cannot mix them up.
QColor stateColour(int n);

/// Source pictures come in assorted proportions.
QSize sourceSize(int n);

/// The file name used for state n: each state's name written in one of several styles.
QString sourceFileName(int n);

QByteArray svgOf(QSize size, const QColor &colour);
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

/// Writes a plain picture of one colour, in the format the file name's extension says.
[[nodiscard]] bool writePicture(const QString &path, QSize size, const QColor &colour);

/// A complete source folder: one picture per state (SVG, PNG and JPEG under assorted
/// spellings of the names), the colour of state n being stateColour(n + shift), plus two
/// files that name no state.
[[nodiscard]] bool writeSourceFolder(const QString &folder, int shift = 0);

/// An SVG that librsvg needs seconds to draw, in every version: forty thousand blurred
/// circles. (Turbulence with a huge numOctaves is no longer slow: newer librsvg caps it.)
QByteArray slowSvg();

bool near(const QColor &a, const QColor &b, int tolerance = 24);
QString describe(const QColor &c);

/// True when the file is a JPEG whose frame is baseline (SOF0) and not progressive or any
/// other kind.
bool isBaselineJpeg(const QByteArray &d);

/// Name and content hash of every entry of a folder, to tell whether it changed.
std::map<QString, QByteArray> snapshot(const QString &folder);

QStringList entriesOf(const QString &folder);
/// The files of a complete pack, sorted: 1.jpg .. 50.jpg and 1@2x.jpg .. 50@2x.jpg.
QStringList packFileNames();

/// Checks that folder is a complete pack whose picture n, and its picture n at exactly twice
/// the size, have the colour of state n + shift.
[[nodiscard]] bool verifyPack(const QString &folder, QSize box, int shift = 0);

/// The file name, within folder, of the picture of the state with the given name.
QString fileOf(const QString &state);

/// How a pack made by the pack driver ended, and what it said.
struct ChildRun
{
    bool exited = false; ///< ended by exiting, not by a signal
    int status = -1; ///< its exit status (see packdriver.cpp)
    QByteArray said; ///< the problems and warnings, one a line
};

/// Makes a pack in a new process, the pack driver (packdriver.cpp), to give up rights or to
/// change what the kernel allows without touching this process, and waits for it.
ChildRun runPackDriver(const QStringList &arguments);

/// The pack driver's path, for the tests that start it themselves: the tool's command line
/// with a shorter run or ended at a step (packdriver.cpp says how).
QString packDriverPath();

/// Spoils a source folder made by writeSourceFolder: "missing", "duplicate", "garbage",
/// "empty", "broken svg" or "blank svg".
[[nodiscard]] bool applyFault(const QString &folder, const QString &fault);

} // namespace packtest
