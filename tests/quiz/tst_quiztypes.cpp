// SPDX-License-Identifier: MIT
#include "quiztypes.h"

#include <QTest>

using namespace starspan;

// Checks the fixed data behind the quiz types: the answer GetAnswer expects for a type and a
// state, and the title, caption, kind of input, choices and picker caption a question is set up
// with. Both tests run from data tables whose rows give the type as a plain number. They only read
// the prepared tables they share, so neither affects the other.
class TestQuizTypes : public QObject
{
    Q_OBJECT

private slots:
    void expectedAnswerByType_data();
    void expectedAnswerByType();
    void setUpDataByType_data();
    void setUpDataByType();

private:
    AnswerTables m_tables = PrepareTables();
};

void TestQuizTypes::expectedAnswerByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    QTest::newRow("capital from list, Minnesota") << 1 << 23 << "Saint Paul";
    QTest::newRow("capital typed, Minnesota") << 2 << 23 << "Saint Paul";
    // Albany comes first in the choice list, yet state 1 must give Montgomery: answers are looked
    // up by state number, not by place in the list.
    QTest::newRow("capital uses state order, not sorted list") << 1 << 1 << "Montgomery";
    QTest::newRow("inhabitants, California") << 3 << 5 << "over 20 million";
    QTest::newRow("inhabitants, Idaho, blanks kept") << 3 << 12 << "  1 -   2 million";
    // The answer is the group, not the year. Kentucky's 1792 falls in 1790-1792.
    QTest::newRow("accession, Kentucky") << 4 << 17 << "1790-1792";
    QTest::newRow("flag, Wyoming") << 5 << 50 << "50.jpg";
    // File names are the bare state number, without leading zeros.
    QTest::newRow("flag, Alabama") << 5 << 1 << "1.jpg";
    QTest::newRow("seal, Wyoming") << 6 << 50 << "50.jpg";
    QTest::newRow("seal, Connecticut") << 6 << 7 << "7.jpg";
    // Types on either side of 1 to 6 give an empty answer.
    QTest::newRow("type 0") << 0 << 23 << "";
    QTest::newRow("type 7") << 7 << 23 << "";
}

void TestQuizTypes::expectedAnswerByType()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(QString, expected);
    const std::string answer
            = GetAnswer(type, state, Capitals, m_tables.aAccessions, m_tables.aInhabitants);
    QCOMPARE(QString::fromStdString(answer), expected);
}

void TestQuizTypes::setUpDataByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("choiceList");
    QTest::addColumn<QString>("firstChoice");
    QTest::addColumn<int>("choiceCount");
    QTest::addColumn<QString>("picker");
    QTest::newRow("1") << 1 << "Starspan : Capitals."
                       << "Capital" << true << "Albany" << 50 << "";
    // Shares title and caption with type 1. Only the input differs, so there is no list and no
    // first choice.
    QTest::newRow("2") << 2 << "Starspan : Capitals."
                       << "Capital" << false << "" << 0 << "";
    QTest::newRow("3") << 3 << "Starspan : Inhabitants."
                       << "Inhabitants" << true << "less than 1 million" << 15 << "";
    QTest::newRow("4") << 4 << "Starspan : Accession years."
                       << "Accession" << true << "1787" << 21 << "";
    // Picture quizzes have a picker caption in place of a choice list.
    QTest::newRow("5") << 5 << "Starspan : State flags."
                       << "State flag" << false << "" << 0 << "Flag";
    QTest::newRow("6") << 6 << "Starspan : State seals."
                       << "State seal" << false << "" << 0 << "Seal";
}

void TestQuizTypes::setUpDataByType()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(bool, choiceList);
    QFETCH(QString, firstChoice);
    QFETCH(int, choiceCount);
    QFETCH(QString, picker);

    const QuizTypeInfo &info = QuizTypes[type];
    QCOMPARE(QString::fromStdString(QuizTitle(type)), title);
    QCOMPARE(QString::fromStdString(QuizItems[type]), caption);
    QCOMPARE(info.input == AnswerInput::ChoiceList, choiceList);
    const auto choices
            = QuizChoices(type, m_tables.aCapitals, m_tables.aAccGroups, m_tables.aInhGroups);
    QCOMPARE(int(choices.size()), choiceCount);
    // front() may not be called on an empty list, and types without choices have one.
    if (choiceCount > 0)
        QCOMPARE(QString::fromStdString(choices.front()), firstChoice);
    // The length is passed along, so this text need not end in a NUL.
    QCOMPARE(QString::fromUtf8(info.pickerCaption.data(), qsizetype(info.pickerCaption.size())),
             picker);
}

QTEST_GUILESS_MAIN(TestQuizTypes)
#include "tst_quiztypes.moc"
