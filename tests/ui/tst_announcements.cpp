// SPDX-License-Identifier: MIT
// What a player who cannot see the screen is told: the answer input has the focus after
// Question and the Question button after an answer, and every turn is announced to the screen
// reader, in the order the screen is read, while nothing shown changes.
#include "announcer.h"
#include "quiztypes.h"
#include "starspan.h"
#include "states.h"
#include "uitesthelpers.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace starspan;

namespace {

/// What was announced, in order; "<end box>" marks where the end-of-quiz box appeared.
QStringList heard;

/// The text an accessibility event announces, if it is an announcement: Qt's own event where
/// Qt has one, else a notification item that appears.
QString announcementIn(QAccessibleEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        return static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#else
    if (event->type() == QAccessible::ObjectShow) {
        QAccessibleInterface *face = event->accessibleInterface();
        if (face && face->role() == QAccessible::Notification)
            return face->text(QAccessible::Name);
    }
#endif
    return {};
}

void listen(QAccessibleEvent *event)
{
    const QString text = announcementIn(event);
    if (!text.isEmpty())
        heard.append(text);
    else if (event->type() == QAccessible::ObjectShow
             && qobject_cast<QMessageBox *>(event->object()))
        heard.append(QStringLiteral("<end box>"));
}

/// Turns accessibility on or off as a screen reader that starts or stops does: Qt tells
/// assistive technology nothing while it is off. No public call does this on the offscreen
/// platform, so this reaches the platform's accessibility as Qt's own tests do.
bool setScreenReaderListening(bool on)
{
    QPlatformAccessibility *platform
            = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform)
        return false;
    platform->setActive(on);
    return QAccessible::isActive() == on;
}

/// The object name of the control that has the focus, as a screen reader is told it: the
/// named widget that holds the focused accessible object (a list's edit part is the list's).
QString focusedControl(QWidget *window)
{
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(window)->focusChild();
    if (!focused || !focused->state().focused)
        return QStringLiteral("<none>");
    for (QObject *object = focused->object(); object; object = object->parent()) {
        if (!object->objectName().isEmpty())
            return object->objectName();
    }
    return QStringLiteral("<unnamed>");
}

} // namespace

class TestAnnouncements : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusIsOnQuestionAtStartAndAfterNew();
    void answerInputTakesTheFocusAfterQuestion_data();
    void answerInputTakesTheFocusAfterQuestion();
    void turnIsAnnouncedInReadingOrder_data();
    void turnIsAnnouncedInReadingOrder();
    void chosenTypeAnnouncesItsTitle();
    void lastResultIsAnnouncedBeforeTheEndBox();
    void announcementIsPlainTextOfBoundedLength_data();
    void announcementIsPlainTextOfBoundedLength();
    void partsBecomeSentences();
    void nothingIsMadeWhileNoScreenReaderListens();

private:
    void choose(int type) { chooseQuizType(m_window.get(), type); }
    void ask(int state) { askAbout(m_window.get(), state); }
    void answer(const QString &text)
    {
        if (m_window->cobQuizItem->isVisible())
            m_window->cobQuizItem->setEditText(text);
        else
            m_window->edQuizItem->setText(text);
        QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    }

    std::unique_ptr<TfStarspan> m_window;
    QAccessible::UpdateHandler m_platformHandler = nullptr;
};

void TestAnnouncements::init()
{
    QVERIFY(setScreenReaderListening(true));
    m_platformHandler = QAccessible::installUpdateHandler(listen);
    QVERIFY(openMainWindow(m_window));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    heard.clear();
}

void TestAnnouncements::cleanup()
{
    m_window.reset();
    QAccessible::installUpdateHandler(m_platformHandler);
    setScreenReaderListening(false);
    heard.clear();
}

void TestAnnouncements::focusIsOnQuestionAtStartAndAfterNew()
{
    QCOMPARE(focusedControl(m_window.get()), QStringLiteral("btQuestion"));
    ask(35);
    QCOMPARE(focusedControl(m_window.get()), QStringLiteral("cobQuizItem"));
    // "New" in the middle of a question: the next step is Question again.
    m_window->mQuizNew->trigger();
    QCOMPARE(focusedControl(m_window.get()), QStringLiteral("btQuestion"));
}

void TestAnnouncements::answerInputTakesTheFocusAfterQuestion_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("afterTab");

    // Tab goes on from the input as it always did: the combo box stays out of the Tab order.
    QTest::newRow("capitals (list)") << int(QuizCapitalsList) << "cobQuizItem"
                                     << "btQuestion";
    QTest::newRow("capitals (typed)") << int(QuizCapitalsManual) << "edQuizItem"
                                      << "btQuestion";
    QTest::newRow("inhabitants") << int(QuizInhabitants) << "cobQuizItem"
                                 << "btQuestion";
    QTest::newRow("accession years") << int(QuizAccession) << "cobQuizItem"
                                     << "btQuestion";
    QTest::newRow("flags") << int(QuizFlags) << "btFlagSeals"
                           << "edQuizItem";
    QTest::newRow("seals") << int(QuizSeals) << "btFlagSeals"
                           << "edQuizItem";
}

void TestAnnouncements::answerInputTakesTheFocusAfterQuestion()
{
    QFETCH(int, type);
    QFETCH(QString, input);
    QFETCH(QString, afterTab);

    choose(type);
    QCOMPARE(focusedControl(m_window.get()), QStringLiteral("btQuestion"));
    ask(35);
    QCOMPARE(focusedControl(m_window.get()), input);
    QCOMPARE(m_window->cobQuizItem->focusPolicy(), Qt::ClickFocus);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedControl(m_window.get()), afterTab);

    // Answered from the input; click() leaves the focus alone, as Enter in a field would.
    m_window->findChild<QWidget *>(input)->setFocus();
    m_window->btQuestion->click();
    QCOMPARE(m_window->btQuestion->text(), QStringLiteral("Question"));
    QCOMPARE(focusedControl(m_window.get()), QStringLiteral("btQuestion"));
}

void TestAnnouncements::turnIsAnnouncedInReadingOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("expected");

    // Ohio is 35 (Columbus), Kentucky 17.
    QTest::newRow("right answer") << int(QuizCapitalsManual) << 35 << "Columbus"
                                  << QStringList { "Ohio", "Correct! 1 of 1 correct, 100%." };
    QTest::newRow("miss with a lesson")
            << int(QuizCapitalsList) << 35 << "Boise"
            << QStringList { "Ohio",
                             "False! Correct answer = Columbus. Boise is the capital of Idaho. "
                             "0 of 1 correct, 0%." };
    QTest::newRow("miss without a lesson")
            << int(QuizCapitalsManual) << 35 << "Nowhere"
            << QStringList { "Ohio", "False! Correct answer = Columbus. 0 of 1 correct, 0%." };
    QTest::newRow("right answer with a lesson")
            << int(QuizAccession) << 17 << "1790-1792"
            << QStringList { "Kentucky",
                             "Correct! Kentucky joined the Union in 1792. 1 of 1 correct, 100%." };
    QTest::newRow("flag, nothing picked")
            << int(QuizFlags) << 35 << ""
            << QStringList { "Ohio",
                             "False! Correct answer = 35.jpg. Correct answer: 35.jpg, Ohio. "
                             "0 of 1 correct, 0%." };
    // A typed answer never reaches the announcement: neither its length nor its markup.
    QTest::newRow("long typed answer with markup")
            << int(QuizCapitalsManual) << 35 << "<b>Columbus</b>" + QString(5000, u'x')
            << QStringList { "Ohio", "False! Correct answer = Columbus. 0 of 1 correct, 0%." };
}

void TestAnnouncements::turnIsAnnouncedInReadingOrder()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(QString, given);
    QFETCH(QStringList, expected);

    choose(type);
    heard.clear();
    ask(state);
    answer(given);
    QCOMPARE(heard, expected);
    // Nothing shown has changed: the evaluation line holds the result alone.
    QVERIFY(expected.last().startsWith(m_window->edEval->text()));
}

void TestAnnouncements::chosenTypeAnnouncesItsTitle()
{
    choose(QuizAccession);
    choose(QuizSeals);
    QCOMPARE(heard, QStringList({ "Starspan : Accession years.", "Starspan : State seals." }));
}

void TestAnnouncements::lastResultIsAnnouncedBeforeTheEndBox()
{
    choose(QuizCapitalsManual);
    heard.clear();
    auto box = closeMessageBoxes();
    for (int k = 1; k <= QuizLength; ++k) {
        QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
        answer(QString::fromStdString(Capitals[m_window->quiz().iState()]));
    }
    QCOMPARE(box->shown, 1);
    QCOMPARE(heard.size(), 2 * QuizLength + 1);
    QCOMPARE(heard.mid(heard.size() - 2),
             QStringList({ QStringLiteral("Correct! %1 of %1 correct, 100%.").arg(QuizLength),
                           "<end box>" }));
}

void TestAnnouncements::announcementIsPlainTextOfBoundedLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Ohio"
                           << "Ohio";
    QTest::newRow("markup stays text") << "<b>Boise</b> &amp; <img src=x>"
                                       << "<b>Boise</b> &amp; <img src=x>";
    QTest::newRow("line breaks and tabs") << "Boise\n\tis\r\nhere "
                                          << "Boise is here";
    const QString longText = QString(Announcer::MaxLength + 500, u'y');
    QTest::newRow("cut") << longText << QString(Announcer::MaxLength - 1, u'y') + QChar(0x2026);
    QTest::newRow("just fits") << QString(Announcer::MaxLength, u'z')
                               << QString(Announcer::MaxLength, u'z');
}

void TestAnnouncements::announcementIsPlainTextOfBoundedLength()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    Announcer announcer(m_window->centralWidget());
    announcer.announce(text);
    QCOMPARE(heard, QStringList { expected });
}

void TestAnnouncements::partsBecomeSentences()
{
    QCOMPARE(
            Announcer::sentences({ "False! Correct answer = Boise", "", "A lesson", "Is it?",
                                   " 1 of 2 correct, 50% " }),
            QStringLiteral("False! Correct answer = Boise. A lesson. Is it? 1 of 2 correct, 50%."));
}

void TestAnnouncements::nothingIsMadeWhileNoScreenReaderListens()
{
    QVERIFY(setScreenReaderListening(false));
    const auto before = m_window->findChildren<QObject *>().size();
    ask(35);
    answer(QStringLiteral("Columbus"));
    choose(QuizInhabitants);
    QCOMPARE(m_window->findChildren<QObject *>().size(), before);

    // A screen reader that starts while the program runs hears the next turn.
    QVERIFY(setScreenReaderListening(true));
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QCOMPARE(heard, QStringList { m_window->edState->text() });
}

QTEST_MAIN(TestAnnouncements)
#include "tst_announcements.moc"
