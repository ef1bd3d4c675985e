// SPDX-License-Identifier: MIT
#pragma once

// Generated source folders and checks of written packs, shared by the pack tool's tests.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>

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
void writeFile(const QString &path, const QByteArray &bytes);

/// Writes a plain picture of one colour, in the format the file name's extension says.
void writePicture(const QString &path, QSize size, const QColor &colour);

/// A complete source folder: one picture per state (SVG, PNG and JPEG under assorted
/// spellings of the names), the colour of state n being stateColour(n + shift), plus two
/// files that name no state.
void writeSourceFolder(const QString &folder, int shift = 0);

bool near(const QColor &a, const QColor &b, int tolerance = 24);
QString describe(const QColor &c);

/// True when the file is a JPEG whose frame is baseline (SOF0) and not progressive or any
/// other kind.
bool isBaselineJpeg(const QByteArray &d);

/// Name and content hash of every entry of a folder, to tell whether it changed.
std::map<QString, QByteArray> snapshot(const QString &folder);

QStringList entriesOf(const QString &folder);
QStringList packFileNames();

/// Checks that folder is a complete pack whose picture n has the colour of state n + shift.
void verifyPack(const QString &folder, QSize box, int shift = 0);

/// The file name, within folder, of the picture of the state with the given name.
QString fileOf(const QString &state);

/// Spoils a source folder made by writeSourceFolder: "missing", "duplicate", "garbage",
/// "empty", "broken svg" or "blank svg".
void applyFault(const QString &folder, const QString &fault);

} // namespace packtest
