// SPDX-License-Identifier: MIT
#pragma once

#include "announcer.h"
#include "answertables.h"
#include "quiz.h"

#include <QMainWindow>
#include <QPalette>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace starspan {

/// The main quiz window: the question, the answer input, the running score and
/// the menus. It owns the answer tables and the quiz cycle.
class TfStarspan : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfStarspan(QWidget *parent = nullptr);
    ~TfStarspan() override;

    /// The window's client area below the menu bar, in pixels.
    static constexpr QSize ClientSize { 653, 281 };

    [[nodiscard]] const AnswerTables &tables() const { return m_tables; }
    [[nodiscard]] const QuizCycle &quiz() const { return m_quiz; }
    [[nodiscard]] int iQuiz() const { return m_quiz.iQuiz(); }

    // Controls, named as their object names.
    QLabel *stTitle;
    QLabel *Label1;
    QLineEdit *edState;
    QLabel *laQuizItem;
    QComboBox *cobQuizItem;
    QLineEdit *edQuizItem;
    QPushButton *btFlagSeals;
    QPushButton *btQuestion;
    QLabel *Label2;
    QLineEdit *edQuestions;
    QLabel *Label3;
    QLineEdit *edCorrect;
    QLabel *Label4;
    QLineEdit *edSuccess;
    QLineEdit *edEval;

    QMenu *mQuiz;
    QAction *mQuizNew;
    QAction *mQuizExit;
    QMenu *mSelect;
    IndexedArray<QAction *, 1, QuizTypeCount> mSelItems {};
    QMenu *mHelp;
    QAction *mHelpAbout;

public slots:
    void btQuestionClick();
    void btFlagSealsClick();
    void mQuizNewClick();
    void mQuizExitClick();
    void mHelpAboutClick();

private:
    friend void SetQuiz(int t, const TArrayS &aCapitals, const TAccGroups &aAccGroups,
                        const TInhGroups &aInhGroups);
    friend void NewQuiz();

    void FormCreate();
    void createControls();
    void createMenu();
    void mSelClick(int t, bool checkedNow);
    void setSelectionEnabled(bool on);
    /// The control a player answers with in the current quiz type: the list, the typed field,
    /// or the picker's button.
    [[nodiscard]] QWidget *answerInput() const;
    /// Gives `target` the focus and announces `text` once it has it, after what a screen
    /// reader says of the focus; with `activate`, the window asks for the keyboard first.
    void announceOnFocus(QWidget *target, const QString &text, bool activate);
    /// The entry of the quiz type set, as the Selection menu shows it.
    [[nodiscard]] QString checkedQuizMenuText() const;
    void announcePending();

    AnswerTables m_tables;
    QuizCycle m_quiz { m_tables };
    QPalette m_defaultSuccessPalette;
    std::unique_ptr<Announcer> m_announcer;
    QMetaObject::Connection m_pendingAnnouncement;
    QString m_pendingText; ///< said once the focus is where announceOnFocus() put it
};

/// The one main window; set while it exists.
extern TfStarspan *fStarspan;

/// Sets the main window up for quiz type t: title, caption, answer input and choice list.
void SetQuiz(int t, const TArrayS &aCapitals, const TAccGroups &aAccGroups,
             const TInhGroups &aInhGroups);

/// Positions, sizes and fonts are pixels taken literally. Qt 6 otherwise
/// scales every widget by the screen's device pixel ratio, and sizes in points
/// by the screen's logical resolution (X11's Xft.dpi), so this turns both off;
/// it must run before the QApplication is created.
void KeepPixelsLiteral();

/// Starts a new quiz: counters to zero, result fields emptied, type selection enabled.
void NewQuiz();

} // namespace starspan
