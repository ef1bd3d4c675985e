// SPDX-License-Identifier: MIT
#include "uifont.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace starspan {

// Derives a pixel-sized font from the application's own, and fits a label's width to its text
// without touching its height.
QFont UiFont(int pixels, bool bold)
{
    QFont font = QApplication::font();
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                       QStringLiteral("Helvetica") });
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    // The width can shrink back: it is recomputed from the minimum, not from the last width.
    label->resize(std::max(label->minimumWidth(), label->sizeHint().width()), label->height());
}

} // namespace starspan
