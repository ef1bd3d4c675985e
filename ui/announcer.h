// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace starspan {

/// Tells assistive technology, politely, what a sighted player reads on the screen away from
/// the focus: the state asked, the result, the score. Nothing is shown. Where Qt has
/// announcements (6.8 on) they carry the text; before that a hidden notification item that
/// appears with the text does, which screen readers speak as well.
/// With no assistive technology listening, announce() returns at once.
class Announcer
{
public:
    /// Announcements come from `window`, which owns what the announcer creates.
    explicit Announcer(QWidget *window);

    /// Announces `text` as plain text (nothing in it is taken for markup), cut to MaxLength.
    void announce(const QString &text);

    /// Longer texts are cut, so that no typed answer holds the screen reader for minutes.
    static constexpr qsizetype MaxLength = 300;

    /// `text` as it is announced: blanks collapsed, cut to MaxLength with an ellipsis.
    [[nodiscard]] static QString spoken(const QString &text);

    /// Joins the parts of one announcement into sentences: a part that ends without a full
    /// stop, "!" or "?" gets a full stop; empty parts are left out.
    [[nodiscard]] static QString sentences(std::initializer_list<QString> parts);

private:
    QWidget *m_window;
    QWidget *m_item = nullptr; ///< the notification item, made on the first announcement
};

} // namespace starspan
