// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the tool's source files.

#include <QString>

namespace starspan::pictures {

/// What an errno value means, in lower case: "permission denied", "no such file", ...
QString errnoText(int error);

/// Why a file of this st_mode type is refused: "is a FIFO, not a regular file", ...
QString fileTypeText(unsigned mode);

/// Why something of this st_mode type is not a folder: "is a FIFO, not a folder", ...
QString notAFolderText(unsigned mode);

/// Text from outside (a file name, a field of a table) as it may be printed: control
/// characters escaped (\0, \t, \n, \x1b, ...), so that no message carries a raw NUL or a
/// terminal escape.
QString printable(QStringView text);

/// A number as a reader takes it in: "1200", "0.5", and for a huge or tiny one "1.2e+38"
/// rather than forty digits.
QString readableNumber(double value);

} // namespace starspan::pictures
