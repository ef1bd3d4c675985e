// SPDX-License-Identifier: MIT
#include "starspan.h"

#include "answerhint.h"
#include "answerlist.h"
#include "lesson.h"
#include "outputfield.h"
#include "quiztypes.h"
#include "uifont.h"
#include "usflagseals.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <utility>

namespace starspan {

TfStarspan *fStarspan = nullptr;

namespace {

const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);
const QColor Lime(0, 255, 0);

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

/// Entries of the choice list are 23 pixels high.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), 23 };
    }
};

template<typename W>
W *place(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *l = place<QLabel>(parent, name, geometry.x(), geometry.y(), geometry.width(),
                            geometry.height());
    l->setMinimumWidth(geometry.width());
    SetLabelText(l, text);
    return l;
}

/// A read-only field that the Tab key passes by.
QLineEdit *outputField(QWidget *parent, const char *name, QRect geometry, bool rightAligned)
{
    auto *edit = place<OutputField>(parent, name, geometry.x(), geometry.y(), geometry.width(),
                                    geometry.height());
    if (rightAligned)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

/// Keeps a field's background in its window's colour when the colour scheme changes
/// while the program runs; a colour copied once would stay the old scheme's.
class FormColouredBase : public QObject
{
public:
    using QObject::QObject;
    static void apply(QWidget *field)
    {
        const QColor form = field->window()->palette().color(QPalette::Window);
        if (field->palette().color(QPalette::Base) == form)
            return;
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, form);
        field->setPalette(palette);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange && watched->isWidgetType())
            apply(static_cast<QWidget *>(watched));
        return false;
    }
};

/// The keys of the choice list's opened view, so that a screen reader hears a choice once.
/// Return chooses the entry before the list closes: closed first (as QComboBox does), the
/// focus is back on the list before its text is written, and a screen reader speaks the new
/// value with the focus and again as the text arrives. Keys that reach the view once it is
/// closed are dropped: with a screen reader listening, Qt hands each key press to the reader
/// and delivers it again once the reader lets it through, and that Return would choose the
/// entry a second time and write the text again.
class ChoiceListKeys : public QObject
{
public:
    explicit ChoiceListKeys(QComboBox *list) : QObject(list), m_list(list) { }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::ShortcutOverride)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (!view)
            return false;
        if (!view->isVisible())
            return true;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (type == QEvent::KeyRelease || (key != Qt::Key_Return && key != Qt::Key_Enter))
            return false;
        const QModelIndex entry = view->currentIndex();
        if (!entry.isValid() || !(entry.flags() & Qt::ItemIsEnabled))
            return false;
        m_list->setCurrentIndex(entry.row());
        m_list->hidePopup();
        return true;
    }

private:
    QComboBox *m_list;
};

void setTextColor(QLineEdit *edit, const QColor &color)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, color);
    edit->setPalette(palette);
}

} // namespace

TfStarspan::TfStarspan(QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    fStarspan = this;
    setObjectName(QStringLiteral("fStarspan"));
    setWindowTitle(QStringLiteral("Starspan"));
    setFont(UiFont(17));
    createMenu();
    createControls();
    // Client area 653 x 281 below the menu bar; the border stays sizeable and
    // nothing is anchored, so resizing moves nothing.
    resize(ClientSize.width(), ClientSize.height() + menuBar()->sizeHint().height());
    move(437, 39);
    FormCreate();
}

TfStarspan::~TfStarspan()
{
    if (fStarspan == this)
        fStarspan = nullptr;
}

void KeepPixelsLiteral()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    // X11 desktops scale by raising the logical resolution (Xft.dpi 192 at 200%), which turns
    // points into pixels: the menus' and the message boxes' fonts, whichever platform theme
    // gives them, and the style metrics that follow the font's resolution. At 96 they keep the
    // pixels they have beside the window's.
    qputenv("QT_FONT_DPI", "96");
}

void TfStarspan::createMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mMenu"));

    mQuiz = bar->addMenu(QStringLiteral("Quiz"));
    mQuiz->setObjectName(QStringLiteral("mQuiz"));
    mQuizNew = mQuiz->addAction(QStringLiteral("New"), this, &TfStarspan::mQuizNewClick);
    mQuizNew->setObjectName(QStringLiteral("mQuizNew"));
    mQuizExit = mQuiz->addAction(QStringLiteral("Exit"), this, &TfStarspan::mQuizExitClick);
    mQuizExit->setObjectName(QStringLiteral("mQuizExit"));

    mSelect = bar->addMenu(QStringLiteral("Selection"));
    mSelect->setObjectName(QStringLiteral("mSelect"));
    for (int t = 1; t <= QuizTypeCount; ++t) {
        QAction *item = mSelect->addAction(qs(QuizTypes[t].menuText));
        item->setObjectName(qs(QuizTypes[t].menuName));
        item->setCheckable(true);
        item->setChecked(t == 1);
        connect(item, &QAction::triggered, this,
                [this, t](bool checked) { mSelClick(t, checked); });
        mSelItems[t] = item;
    }

    mHelp = bar->addMenu(QStringLiteral("Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelpAbout = mHelp->addAction(QStringLiteral("About"), this, &TfStarspan::mHelpAboutClick);
    mHelpAbout->setObjectName(QStringLiteral("mHelpAbout"));
}

void TfStarspan::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    m_announcer = std::make_unique<Announcer>(client);

    stTitle = label(client, "stTitle", QStringLiteral("Starspan."), { 71, 10, 510, 46 });
    stTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stTitle->setFont(UiFont(33, true));

    Label1 = label(client, "Label1", QStringLiteral("US state"), { 11, 92, 63, 23 });
    edState = outputField(client, "edState", { 101, 88, 284, 31 }, false);
    FormColouredBase::apply(edState);
    edState->installEventFilter(new FormColouredBase(edState));

    laQuizItem = label(client, "laQuizItem", QStringLiteral("Inhabitants"), { 11, 141, 86, 23 });

    cobQuizItem = place<AnswerList>(client, "cobQuizItem", 101, 137, 284, 31);
    cobQuizItem->setEditable(true);
    cobQuizItem->setFocusPolicy(Qt::ClickFocus);
    // What the user types stays as typed: no completion, and Enter adds no entry.
    cobQuizItem->setCompleter(nullptr);
    cobQuizItem->setInsertPolicy(QComboBox::NoInsert);
    cobQuizItem->setItemDelegate(new FixedHeightDelegate(cobQuizItem));
    // Installed after the list's own filter (made with the view), so it sees the keys first.
    cobQuizItem->view()->installEventFilter(new ChoiceListKeys(cobQuizItem));

    edQuizItem = place<QLineEdit>(client, "edQuizItem", 101, 137, 284, 31);

    btFlagSeals = place<QPushButton>(client, "btFlagSeals", 401, 137, 65, 31);
    btFlagSeals->setText(QStringLiteral("Flag"));
    btQuestion = place<QPushButton>(client, "btQuestion", 565, 240, 80, 35);
    btQuestion->setText(QStringLiteral("Question"));
    for (QPushButton *button : { btFlagSeals, btQuestion }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    Label2 = label(client, "Label2", QStringLiteral("Questions"), { 493, 92, 76, 23 });
    edQuestions = outputField(client, "edQuestions", { 581, 88, 64, 31 }, true);
    Label3 = label(client, "Label3", QStringLiteral("Correct"), { 493, 141, 56, 23 });
    edCorrect = outputField(client, "edCorrect", { 581, 137, 64, 31 }, true);
    Label4 = label(client, "Label4", QStringLiteral("Success"), { 493, 188, 58, 23 });
    edSuccess = outputField(client, "edSuccess", { 581, 184, 64, 31 }, true);
    edEval = outputField(client, "edEval", { 11, 184, 374, 31 }, false);
    m_defaultSuccessPalette = edSuccess->palette();

    // Each label names its field for screen readers.
    Label1->setBuddy(edState);
    laQuizItem->setBuddy(cobQuizItem);
    Label2->setBuddy(edQuestions);
    Label3->setBuddy(edCorrect);
    Label4->setBuddy(edSuccess);
    // The evaluation line has no label of its own; the name is only heard, never shown.
    edEval->setAccessibleName(QStringLiteral("Evaluation"));

    // Only edQuizItem, btQuestion and btFlagSeals take focus from the Tab key.
    const QWidget *order[] = { edState,     cobQuizItem, edQuizItem, btQuestion, btFlagSeals,
                               edQuestions, edCorrect,   edSuccess,  edEval };
    for (std::size_t k = 1; k < std::size(order); ++k)
        setTabOrder(const_cast<QWidget *>(order[k - 1]), const_cast<QWidget *>(order[k]));

    // The hint on the evaluation line belongs to the answer shown there, and goes with it.
    connect(edEval, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty()) {
            edEval->setToolTip(QString());
            edEval->setAccessibleDescription(QString());
        }
    });
    connect(btQuestion, &QPushButton::clicked, this, &TfStarspan::btQuestionClick);
    connect(btFlagSeals, &QPushButton::clicked, this, &TfStarspan::btFlagSealsClick);
}

void TfStarspan::FormCreate()
{
    PrepareTables(StateFacts::Defaults(), m_tables);
    m_quiz.setQuiz(1);
    SetQuiz(1, m_tables.aCapitals, m_tables.aAccGroups, m_tables.aInhGroups);
    NewQuiz();
    // The first words a player hears, after the window and the focus: the quiz that is set.
    announceOnFocus(btQuestion, Announcer::quizChosen(checkedQuizMenuText()), false);
}

void SetQuiz(int t, const TArrayS &aCapitals, const TAccGroups &aAccGroups,
             const TInhGroups &aInhGroups)
{
    TfStarspan &w = *fStarspan;
    w.stTitle->setText(qs(QuizTitle(t)));
    SetLabelText(w.laQuizItem, qs(QuizItems[t]));
    const QuizTypeInfo &type = QuizTypes[t];
    // The caption names whichever input is shown, for screen readers.
    w.laQuizItem->setBuddy(type.input == AnswerInput::TextField
                                   ? static_cast<QWidget *>(w.edQuizItem)
                                   : static_cast<QWidget *>(w.cobQuizItem));
    if (type.input == AnswerInput::TextField) {
        w.edQuizItem->show();
        w.edQuizItem->clear();
        w.cobQuizItem->hide();
        if (type.pickerCaption.empty()) {
            w.btFlagSeals->hide();
        } else {
            w.btFlagSeals->show();
            w.btFlagSeals->setEnabled(true);
            w.btFlagSeals->setText(qs(type.pickerCaption));
        }
    } else {
        w.edQuizItem->hide();
        w.btFlagSeals->hide();
        w.cobQuizItem->show();
        w.cobQuizItem->clear();
        for (const std::string &entry : QuizChoices(t, aCapitals, aAccGroups, aInhGroups))
            w.cobQuizItem->addItem(qs(entry));
        // An editable list selects its first entry on the first addition.
        w.cobQuizItem->setCurrentIndex(-1);
        w.cobQuizItem->clearEditText();
    }
    w.btQuestion->setText(QStringLiteral("Question"));
}

void NewQuiz()
{
    TfStarspan &w = *fStarspan;
    // What was to be said at the end of the last quiz no longer holds.
    QObject::disconnect(w.m_pendingAnnouncement);
    w.m_pendingText.clear();
    w.m_quiz.NewQuiz();
    w.edState->clear();
    w.edQuizItem->clear();
    w.cobQuizItem->setCurrentIndex(-1);
    for (QLineEdit *field : { w.edEval, w.edQuestions, w.edCorrect, w.edSuccess })
        field->clear();
    w.edSuccess->setPalette(w.m_defaultSuccessPalette);
    w.setSelectionEnabled(true);
    w.btQuestion->setText(QStringLiteral("Question"));
    w.btQuestion->setEnabled(true);
    w.btQuestion->setFocus(Qt::OtherFocusReason);
}

void TfStarspan::setSelectionEnabled(bool on)
{
    mSelect->setEnabled(on);
    mSelect->menuAction()->setEnabled(on);
}

void TfStarspan::mSelClick(int t, bool checkedNow)
{
    // The triggered action has already toggled; an item that was checked
    // before stays checked and nothing changes.
    if (!checkedNow) {
        mSelItems[t]->setChecked(true);
        return;
    }
    for (int other = 1; other <= QuizTypeCount; ++other)
        mSelItems[other]->setChecked(other == t);
    m_quiz.setQuiz(t);
    SetQuiz(t, m_tables.aCapitals, m_tables.aAccGroups, m_tables.aInhGroups);
    // Named as the menu names it: the title is the same for both forms of the capitals.
    m_announcer->announce(Announcer::quizChosen(mSelItems[t]->text()));
}

void TfStarspan::btQuestionClick()
{
    const bool typed = QuizTypes[iQuiz()].input == AnswerInput::TextField;
    if (btQuestion->text() == QLatin1String("Question")) {
        const auto question = m_quiz.Ask();
        if (!question)
            return;
        edState->setText(qs(question->name));
        if (typed) {
            edQuizItem->clear();
        } else {
            // No current entry either, so that the list starts afresh: the first Down gives
            // the first entry, not the one after the last answer.
            cobQuizItem->setCurrentIndex(-1);
            cobQuizItem->clearEditText();
        }
        edEval->clear();
        btQuestion->setText(QStringLiteral("Answer"));
        btFlagSeals->setEnabled(true);
        if (question->firstOfQuiz)
            setSelectionEnabled(false);
        // The player answers where the focus now is; the state is heard after the input.
        answerInput()->setFocus(Qt::OtherFocusReason);
        m_announcer->announce(edState->text());
        return;
    }

    const QString given = typed ? edQuizItem->text() : cobQuizItem->currentText();
    const Evaluation result = m_quiz.Evaluate(given.toStdString());
    if (result.correct) {
        edEval->setText(QStringLiteral("Correct!"));
        setTextColor(edEval, Lime);
    } else {
        edEval->setText(QStringLiteral("False! Correct answer = ") + qs(result.expected));
        setTextColor(edEval, Red);
    }
    QString lesson;
    if (iQuiz() == QuizFlags || iQuiz() == QuizSeals) {
        const AnswerHint hint = PictureAnswerHint(
                iQuiz(), fUSAFlagSeals ? fUSAFlagSeals->installedFolder() : InstalledDataFolder(),
                m_quiz.iState(), PictureNumberIn(given));
        edEval->setToolTip(hint.toolTip);
        edEval->setAccessibleDescription(hint.accessibleDescription);
        lesson = hint.accessibleDescription;
    } else {
        // Plain text: converted, so that nothing in it is ever taken for markup.
        lesson = qs(AnswerLesson(iQuiz(), m_quiz.iState(), given.toStdString()));
        edEval->setToolTip(lesson.isEmpty()
                                   ? QString()
                                   : Qt::convertFromPlainText(lesson, Qt::WhiteSpaceNoWrap));
        edEval->setAccessibleDescription(lesson);
    }
    // The caret goes back to the start while the field is not focused: cleared at the next
    // Question, a field whose caret moves as it takes the focus is heard by a screen reader
    // (Orca) as a caret move, and its focus is then not said.
    if (typed)
        edQuizItem->setCursorPosition(0);
    edQuestions->setText(QString::number(result.questions));
    edCorrect->setText(QString::number(result.correctCount));
    edSuccess->setText(QString::number(result.percent) + QLatin1Char('%'));
    QPalette band = m_defaultSuccessPalette;
    band.setColor(QPalette::Base,
                  result.band == Band::Low              ? Red
                          : result.band == Band::Middle ? Yellow
                                                        : Lime);
    // Black reads on all three bands (contrast 5.3:1 on red and more on the others), in
    // light and dark colour schemes alike; a dark scheme's text colour would not.
    band.setColor(QPalette::Text, Qt::black);
    edSuccess->setPalette(band);
    btQuestion->setText(QStringLiteral("Question"));
    btQuestion->setFocus(Qt::OtherFocusReason);
    // Read as the screen is read: the result, its lesson, the score; before any end box.
    m_announcer->announce(Announcer::result(edEval->text(), lesson, result.correctCount,
                                            result.questions, result.percent));
    if (result.finished) {
        QMessageBox::information(
                this, QStringLiteral("Starspan"),
                QStringLiteral("All %1 states done. End of quiz.").arg(QuizLength));
        btQuestion->setEnabled(false);
        // Nothing is left to answer: the focus goes where typing changes nothing, and the
        // player hears the score and the way on once it is there, after what the focus says.
        announceOnFocus(edEval,
                        Announcer::endOfQuiz(QuizLength, result.correctCount, result.questions,
                                             result.percent),
                        true);
    }
}

void TfStarspan::announceOnFocus(QWidget *target, const QString &text, bool activate)
{
    disconnect(m_pendingAnnouncement);
    m_pendingText = text;
    // After a box the window may have to ask for the keyboard back: not every window system
    // returns it to the box's parent.
    if (activate)
        activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    if (target->hasFocus()) {
        announcePending();
        return;
    }
    // The window takes the focus back from the closed box later, on the window system's word.
    // Qt tells screen readers of the focus only after this signal: the announcement waits
    // until it has, or the reader would speak it first and then talk over it.
    m_pendingAnnouncement = connect(
            qApp, &QApplication::focusChanged, this, [this, target](QWidget *, QWidget *now) {
                if (now != target)
                    return;
                disconnect(m_pendingAnnouncement);
                QMetaObject::invokeMethod(
                        this, [this] { announcePending(); }, Qt::QueuedConnection);
            });
}

void TfStarspan::announcePending()
{
    m_announcer->announce(std::exchange(m_pendingText, QString()));
}

void TfStarspan::btFlagSealsClick()
{
    TfUSAFlagSeals &picker = *fUSAFlagSeals;
    picker.setWindowTitle(iQuiz() == QuizFlags ? QStringLiteral("USA Flags")
                                               : QStringLiteral("USA Seals"));
    picker.iQuiz = iQuiz();
    QString failure;
    if (!picker.ShowModal(failure)) {
        ReportPictureFailure(this, failure);
        return;
    }
    if (picker.iFlagSeal > 0)
        edQuizItem->setText(qs(PictureName(picker.iFlagSeal)));
    // The picker's button goes grey; the next step is "Answer".
    btQuestion->setFocus(Qt::OtherFocusReason);
    btFlagSeals->setEnabled(false);
}

QWidget *TfStarspan::answerInput() const
{
    const QuizTypeInfo &type = QuizTypes[iQuiz()];
    if (type.input != AnswerInput::TextField)
        return cobQuizItem;
    return type.pickerCaption.empty() ? static_cast<QWidget *>(edQuizItem) : btFlagSeals;
}

void TfStarspan::mQuizNewClick()
{
    NewQuiz();
    // Confirmed once, with the quiz it starts, after what the focus on Question says.
    announceOnFocus(btQuestion, Announcer::newQuiz(checkedQuizMenuText()), false);
}

QString TfStarspan::checkedQuizMenuText() const
{
    return mSelItems[iQuiz()]->text();
}

void TfStarspan::mQuizExitClick()
{
    close();
}

void TfStarspan::mHelpAboutClick()
{
    QMessageBox::information(
            this, QStringLiteral("About \"Starspan\""),
            QStringLiteral("United States of America quiz:\r\n"
                           "State capitals, inhabitants, USA accession years, state flags and "
                           "seals.\r\n\r\n"
                           "Version %1, December 2026")
                    .arg(QStringLiteral(STARSPAN_VERSION)));
}

} // namespace starspan
