// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QTextStream;

namespace starspan::pictures {

/// The command line of starspan-pictures (arguments without the program name). Returns the
/// exit status: 0 success, 1 failure, 2 usage error.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace starspan::pictures
