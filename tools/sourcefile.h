// SPDX-License-Identifier: MIT
#pragma once

// Reading the tool's source files, and the words its messages share.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace starspan::pictures {

/// What an errno value means, in lower case: "permission denied", "no such file", ...
QString errnoText(int error);

/// Why a file of this st_mode type is refused: "is a FIFO, not a regular file", ...
QString fileTypeText(unsigned mode);

/// Why something of this st_mode type is not a folder: "is a FIFO, not a folder", ...
QString notAFolderText(unsigned mode);

/// Text from outside (a file name, a field of a table) as it may be printed, by the rule the
/// program follows too (EscapedText): control and invisible format characters escaped (\0,
/// \t, \n, \x1b, \u202e, ...), so that no message carries a raw NUL, a terminal escape or a
/// right-to-left override.
QString printable(QStringView text);

/// A number as a reader takes it in: "1200", "0.5", and for a huge or tiny one "1.2e+38"
/// rather than forty digits.
QString readableNumber(double value);

/// Reads a whole regular file of at most maxBytes. A FIFO, socket, device or folder is
/// refused before any read. Returns false and sets *error ("name: what is wrong") otherwise.
bool readSourceFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

/// Whether bytes start as gzip data does (an .svgz, or gzipped data in a data: URI).
bool isGzip(const QByteArray &bytes);

/// Undoes gzip (an .svgz) into at most maxBytes. Returns false and sets *error (without the
/// file name) when the data is damaged or unpacks to more.
bool gunzip(const QByteArray &packed, qint64 maxBytes, QByteArray *plain, QString *error);

} // namespace starspan::pictures
