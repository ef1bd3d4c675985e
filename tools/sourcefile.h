// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the tool's source files.

#include <QString>

namespace starspan::pictures {

/// What an errno value means, in lower case: "permission denied", "no such file", ...
QString errnoText(int error);

/// Why a file of this st_mode type is refused: "is a FIFO, not a regular file", ...
QString fileTypeText(unsigned mode);

} // namespace starspan::pictures
