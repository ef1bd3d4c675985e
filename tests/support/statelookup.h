// SPDX-License-Identifier: MIT
#pragma once

// The state a test reads on screen or in a file, found by its name.

#include "states.h"

#include <QString>

namespace starspan::testsupport {

/// The index (1 to 50) of the state with this exact name, or 0 if no state has it.
inline int stateIndexOf(const QString &name)
{
    for (int n = 1; n <= StateCount; ++n) {
        if (QString::fromStdString(States[n]) == name)
            return n;
    }
    return 0;
}

} // namespace starspan::testsupport
