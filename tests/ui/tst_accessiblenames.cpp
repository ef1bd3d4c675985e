// SPDX-License-Identifier: MIT
// What a screen reader hears: every field of both windows has a name, in every quiz type.
#include "quiztypes.h"
#include "starspan.h"
#include "uitesthelpers.h"
#include "usflagseals.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace starspan;

namespace {

QString nameOf(QObject *object)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

/// The objects that the accessible interface of `object` says label it.
QList<QObject *> labelsOf(QObject *object)
{
    QList<QObject *> labels;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    if (!face)
        return labels;
    for (const auto &[other, relation] : face->relations(QAccessible::Label))
        labels.append(other->object());
    return labels;
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownAnswerInputIsNamedAfterItsCaption_data();
    void shownAnswerInputIsNamedAfterItsCaption();
    void evaluationLineHasANameThatIsNotShown();
    void pickerButtonAndInstructionAreNamed_data();
    void pickerButtonAndInstructionAreNamed();

private:
    void choose(int type) { chooseQuizType(m_window.get(), type); }

    std::unique_ptr<TfStarspan> m_window;
};

void TestAccessibleNames::init()
{
    QVERIFY(openMainWindow(m_window));
}

void TestAccessibleNames::cleanup()
{
    m_window.reset();
}

void TestAccessibleNames::shownAnswerInputIsNamedAfterItsCaption_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("input");

    // Each type is chosen after one whose input is the other control, so that a name left
    // behind on the hidden control shows.
    QTest::newRow("capitals (list)") << int(QuizFlags) << int(QuizCapitalsList) << "Capital"
                                     << "cobQuizItem";
    QTest::newRow("capitals (manual)")
            << int(QuizCapitalsList) << int(QuizCapitalsManual) << "Capital"
            << "edQuizItem";
    QTest::newRow("inhabitants") << int(QuizCapitalsManual) << int(QuizInhabitants) << "Inhabitants"
                                 << "cobQuizItem";
    QTest::newRow("accession years") << int(QuizSeals) << int(QuizAccession) << "Accession"
                                     << "cobQuizItem";
    QTest::newRow("state flags") << int(QuizInhabitants) << int(QuizFlags) << "State flag"
                                 << "edQuizItem";
    QTest::newRow("state seals") << int(QuizAccession) << int(QuizSeals) << "State seal"
                                 << "edQuizItem";
}

void TestAccessibleNames::shownAnswerInputIsNamedAfterItsCaption()
{
    QFETCH(int, before);
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, input);

    choose(before);
    choose(type);
    auto *laQuizItem = m_window->findChild<QLabel *>("laQuizItem");
    auto *shown = m_window->findChild<QWidget *>(input);
    auto *hidden
            = m_window->findChild<QWidget *>(input == "edQuizItem" ? "cobQuizItem" : "edQuizItem");
    QVERIFY(shown->isVisible());
    QVERIFY(!hidden->isVisible());
    QCOMPARE(laQuizItem->text(), caption);

    QCOMPARE(nameOf(shown), caption);
    QCOMPARE(labelsOf(shown), QList<QObject *> { laQuizItem });
    QVERIFY(labelsOf(hidden).isEmpty());
    // The list's edit part has no name of its own: a screen reader reads an empty edit part's
    // name as the list's value, and would say the caption twice.
    if (auto *list = qobject_cast<QComboBox *>(shown))
        QCOMPARE(nameOf(list->lineEdit()), QString());

    // A typed field keeps its name once it holds text.
    if (auto *field = qobject_cast<QLineEdit *>(shown)) {
        field->setText("12.jpg");
        QCOMPARE(nameOf(field), caption);
    }
}

void TestAccessibleNames::evaluationLineHasANameThatIsNotShown()
{
    QLineEdit *edEval = m_window->edEval;
    QCOMPARE(nameOf(edEval), "Evaluation");
    QVERIFY(edEval->text().isEmpty());
    for (QLabel *label : m_window->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains("Evaluation"), qPrintable(label->objectName()));

    // The name stays a name after an answer, and the answer's lesson is the description.
    choose(QuizAccession);
    askAbout(m_window.get(), 1);
    QTest::mouseClick(m_window->btQuestion, Qt::LeftButton);
    QCOMPARE(edEval->text(), "False! Correct answer = 1816-1819");
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(edEval);
    QCOMPARE(face->text(QAccessible::Name), "Evaluation");
    QCOMPARE(face->text(QAccessible::Description), "Alabama joined the Union in 1819");
}

void TestAccessibleNames::pickerButtonAndInstructionAreNamed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("instruction");
    QTest::newRow("flags") << int(QuizFlags) << "USA Flags"
                           << "To select a flag, please, click it. When done, push \"OK\".";
    QTest::newRow("seals") << int(QuizSeals) << "USA Seals"
                           << "To select a seal, please, click it. When done, push \"OK\".";
}

void TestAccessibleNames::pickerButtonAndInstructionAreNamed()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, instruction);

    // In a folder without pictures the showing ends at the first one, after the instruction has
    // been written for this type.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty.path()));
    TfUSAFlagSeals *picker = fUSAFlagSeals;
    picker->setWindowTitle(title);
    picker->iQuiz = type;
    QString failure;
    const bool shown = picker->ShowModal(failure);
    QDir::setCurrent(previous);
    QVERIFY(!shown);

    QCOMPARE(nameOf(picker), title);
    QCOMPARE(nameOf(picker->laSelect), instruction);
    QCOMPARE(nameOf(picker->btOK), "OK");
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
