// SPDX-License-Identifier: MIT
#pragma once

// Making a picture pack: a folder 1.jpg .. 50.jpg, numbered by state index, with each picture
// at twice the size beside it (1@2x.jpg .. 50@2x.jpg, for high-resolution screens), written
// all or nothing and put in place of an existing pack only when complete.

#include "drawing.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace starspan::pictures {

/// Told each step of putting a pack in place (see PackOptions::atStep).
using PackStepHook = std::function<void(const char *step)>;

struct PackOptions
{
    SourceLimits limits;
    /// Name masks table for a flags pack; empty: none. Not used for seals.
    QString nameMasks;
    /// The drawing helper to start (see drawSources); empty: the tool's own. The tests
    /// give helpers of their own here.
    QString drawer;
    /// Called at each step of putting the pack in place: "staged" (the new pack complete
    /// beside the target), "swapped" (in place, the old one where the new one was staged)
    /// and "removing" (after each file of the old pack removed). Empty in the tool; the
    /// tests end the process there, as a kill would.
    PackStepHook atStep;
};

struct PackResult
{
    bool ok = false;
    QStringList problems; ///< every reason the pack was not written
    QStringList ignored; ///< source files that name no state
    QStringList warnings; ///< things that went wrong after the pack was in place
};

/// Makes the pack targetDir/1.jpg .. 50.jpg and 1@2x.jpg .. 50@2x.jpg from sourceDir, all or
/// nothing: every state must have exactly one readable picture, otherwise nothing is written
/// (neither size). The pack is built in a new folder beside targetDir and renamed into place
/// when complete; an existing pack at targetDir is replaced only then, and kept as it was on
/// any failure. An existing targetDir that holds anything but 1.jpg .. 50.jpg and
/// 1@2x.jpg .. 50@2x.jpg is not a pack and is never replaced (a pack with no 2x files, as
/// an earlier version made, is one). Folders left
/// beside targetDir by a run that was killed are removed first.
PackResult makePack(PackKind kind, const QString &sourceDir, const QString &targetDir,
                    const PackOptions &options = {});

} // namespace starspan::pictures
