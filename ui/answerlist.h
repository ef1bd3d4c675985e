// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>

namespace starspan {

/// The editable answer list of the quiz types with a choice list. It differs from a plain
/// QComboBox only in what assistive technology reads: its name stays the caption that labels
/// it, and its text is its value alone. Qt names an editable combo box after its text on
/// Linux, and a screen reader that speaks the caption, the name and the value then says the
/// choice twice ("Capital Annapolis editable combo box Annapolis"), or, with no text, the
/// caption twice.
class AnswerList : public QComboBox
{
    Q_OBJECT

public:
    explicit AnswerList(QWidget *parent = nullptr);

    /// Whether the current entry was chosen while the list was closed (Down or Up on the
    /// closed list, the mouse wheel), not in the opened list.
    [[nodiscard]] bool choiceMadeClosed() const { return m_choiceMadeClosed; }

private:
    bool m_choiceMadeClosed = false;
};

} // namespace starspan
