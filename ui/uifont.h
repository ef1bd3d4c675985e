// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

class QLabel;
class QString;

namespace starspan {

/// The windows' font at a literal pixel height. The control widths were laid
/// out for Arial's metrics, so a metric-compatible face comes first; without
/// one the platform's sans-serif stands in.
[[nodiscard]] QFont UiFont(int pixels, bool bold = false);

/// Sets a label's text at its laid-out width (its minimum width), widened to
/// the right only when the font in use needs more room than the layout gave it.
void SetLabelText(QLabel *label, const QString &text);

} // namespace starspan
