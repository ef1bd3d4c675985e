// SPDX-License-Identifier: MIT
// What an answer teaches beyond right or wrong, built from the state tables alone.
#include "lesson.h"
#include "quiztypes.h"
#include "states.h"

#include <QTest>

using namespace starspan;

// Checks the sentence AnswerLesson returns for a quiz type, a state index and the text given as
// the answer. One table-driven test compares whole sentences for chosen answers, two loops go
// through the states and check the sentences against the tables, and the last test feeds odd text
// to every type. Qt Test pairs a slot with the slot of the same name plus _data, so the two must
// be renamed together. The class has no fields, so its tests do not depend on the order they run
// in.
class TestLesson : public QObject
{
    Q_OBJECT

private slots:
    void lessonByTypeAndAnswer_data();
    void lessonByTypeAndAnswer();
    void everyStateHasItsFigureAndYear();
    void everyOtherCapitalNamesItsState();
    void typedTextNeverNamesAStateItDoesNotNameExactly_data();
    void typedTextNeverNamesAStateItDoesNotNameExactly();
};

// Each row gives the whole sentence expected. An empty lesson means that there is nothing to
// teach, not that the row is unchecked.
void TestLesson::lessonByTypeAndAnswer_data()
{
    // A plain int, so that rows can also carry values that are no quiz type, such as 0 and 7.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("lesson");

    const QString exactly = "Answers are compared exactly, letter case and blanks included";
    // Alabama 1, Michigan 22, Minnesota 23, Ohio 35, Wyoming 50.
    // Picked from the list or typed, a capital is looked at the same way.
    for (int type : { int(QuizCapitalsList), int(QuizCapitalsManual) }) {
        // The prefix keeps the row names apart, since the same three cases are added once for each
        // capital type.
        const QByteArray t = type == QuizCapitalsList ? "list: " : "typed: ";
        QTest::newRow(t + "right capital") << type << 35 << QByteArray("Columbus") << "";
        // Lansing is wrong for Ohio but is exactly the capital of state 22, so the lesson names
        // that state.
        QTest::newRow(t + "another state's capital")
                << type << 35 << QByteArray("Lansing") << "Lansing is the capital of Michigan";
        // Differs from the capital asked in letter case alone. That is still a wrong answer, and
        // the lesson says why.
        QTest::newRow(t + "lower case") << type << 1 << QByteArray("montgomery") << exactly;
    }
    const int typed = QuizCapitalsManual;
    // The first state is asked and the last one's capital is given, so the search has to reach the
    // end of the table.
    QTest::newRow("capital of a state with a longer name")
            << typed << 1 << QByteArray("Cheyenne") << "Cheyenne is the capital of Wyoming";
    QTest::newRow("trailing blank") << typed << 1 << QByteArray("Montgomery ") << exactly;
    QTest::newRow("leading tab") << typed << 1 << QByteArray("\tMontgomery") << exactly;
    // With blanks and case set aside, "SaintPaul" and "SAINT  paul" are both the letters of "Saint
    // Paul", so each gets the reminder.
    QTest::newRow("blank left out") << typed << 23 << QByteArray("SaintPaul") << exactly;
    QTest::newRow("blank doubled, case changed")
            << typed << 23 << QByteArray("SAINT  paul") << exactly;
    // Another capital written in another case is no capital as the tables write it.
    QTest::newRow("another capital in lower case") << typed << 35 << QByteArray("lansing") << "";
    // The reminder is for near misses of the capital asked. "Lansing " is close to Michigan's, but
    // Ohio is asked here.
    QTest::newRow("another capital with a blank") << typed << 35 << QByteArray("Lansing ") << "";
    // A wrong or missing letter is more than a matter of case and blanks, so this row and the next
    // get no reminder.
    QTest::newRow("a misspelling") << typed << 1 << QByteArray("Montgomerry") << "";
    QTest::newRow("a prefix") << typed << 1 << QByteArray("Montgom") << "";
    QTest::newRow("empty") << typed << 1 << QByteArray() << "";
    // Nothing is left of this answer once its blanks are set aside, and nothing must not count as
    // a near miss.
    QTest::newRow("only blanks") << typed << 1 << QByteArray("   ") << "";
    QTest::newRow("a state's name") << typed << 35 << QByteArray("Michigan") << "";
    QTest::newRow("markup") << typed << 35 << QByteArray("<b>Lansing</b>") << "";

    // The uneven blanks belong to the group's text. The lesson gives the exact figure whether the
    // group is right or wrong, so the next row expects the same sentence.
    QTest::newRow("inhabitants: right group")
            << int(QuizInhabitants) << 1 << QByteArray("  4 -   5 million")
            << "Alabama: 4.863 million inhabitants (2016 estimate)";
    QTest::newRow("inhabitants: wrong group")
            << int(QuizInhabitants) << 1 << QByteArray("less than 1 million")
            << "Alabama: 4.863 million inhabitants (2016 estimate)";
    // Two decimals here against three for Alabama: the figure has as many digits as it needs, not
    // a fixed number.
    QTest::newRow("inhabitants: figure with two places")
            << int(QuizInhabitants) << 5 << QByteArray("over 20 million")
            << "California: 39.25 million inhabitants (2016 estimate)";
    // A figure below one keeps its leading zero, and an empty answer still gets its lesson.
    QTest::newRow("inhabitants: below one million")
            << int(QuizInhabitants) << 50 << QByteArray()
            << "Wyoming: 0.586 million inhabitants (2016 estimate)";
    // The sentence is built from the tables, so nothing of the typed text may show up in it.
    QTest::newRow("inhabitants: markup typed")
            << int(QuizInhabitants) << 23 << QByteArray("<img src=x>")
            << "Minnesota: 5.52 million inhabitants (2016 estimate)";

    QTest::newRow("accession: right group") << int(QuizAccession) << 1 << QByteArray("1816-1819")
                                            << "Alabama joined the Union in 1819";
    QTest::newRow("accession: wrong group") << int(QuizAccession) << 17 << QByteArray("1787")
                                            << "Kentucky joined the Union in 1792";
    // A capital means nothing to this quiz type, so Michigan must not be named here.
    QTest::newRow("accession: another state's capital")
            << int(QuizAccession) << 35 << QByteArray("Lansing") << "Ohio joined the Union in 1803";

    // The picture quizzes show pictures instead; they get no lesson in words here.
    QTest::newRow("flags") << int(QuizFlags) << 25 << QByteArray("17.jpg") << "";
    // The same answer would name Michigan in a capitals quiz. Here the type alone has to silence
    // the lesson.
    QTest::newRow("seals, another capital") << int(QuizSeals) << 35 << QByteArray("Lansing") << "";
    QTest::newRow("type 0") << 0 << 35 << QByteArray("Lansing") << "";
    QTest::newRow("type 7") << 7 << 35 << QByteArray("Lansing") << "";
    // States are numbered 1 to 50. Indices 0 and 51 are the nearest ones outside, and both must
    // give an empty lesson, even for types that otherwise answer every time.
    QTest::newRow("no state asked") << int(QuizAccession) << 0 << QByteArray() << "";
    QTest::newRow("state index past the end") << int(QuizInhabitants) << 51 << QByteArray() << "";
}

void TestLesson::lessonByTypeAndAnswer()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(QByteArray, given);
    QFETCH(QString, lesson);
    QCOMPARE(QString::fromStdString(AnswerLesson(type, state, given.toStdString())), lesson);
}

void TestLesson::everyStateHasItsFigureAndYear()
{
    for (int i = 1; i <= StateCount; ++i) {
        const QString name = QString::fromStdString(States[i]);
        const QString inhabitants = QString::fromStdString(AnswerLesson(QuizInhabitants, i, ""));
        const QString prefix = name + ": ", suffix = " million inhabitants (2016 estimate)";
        // Both ends are checked before the middle is cut out, because the length worked out below
        // is only right when prefix and suffix are there.
        QVERIFY2(inhabitants.startsWith(prefix) && inhabitants.endsWith(suffix),
                 qPrintable(inhabitants));
        // "Alabama: 4.863 million inhabitants (2016 estimate)" leaves "4.863".
        const QString figure = inhabitants.mid(prefix.size(),
                                               inhabitants.size() - prefix.size() - suffix.size());
        bool ok = false;
        QCOMPARE(figure.toDouble(&ok), Population[i]);
        QVERIFY(ok);
        // Written as the tables write it: no padding zeros, no exponent.
        QVERIFY2(!figure.endsWith('0') && !figure.contains('e'), qPrintable(figure));

        QCOMPARE(QString::fromStdString(AnswerLesson(QuizAccession, i, "")),
                 QStringLiteral("%1 joined the Union in %2").arg(name).arg(AccYears[i]));
    }
}

void TestLesson::everyOtherCapitalNamesItsState()
{
    // All 50 x 50 pairs of a state asked and a capital typed. The 50 pairs where both are the same
    // state are right answers and must teach nothing.
    for (int asked = 1; asked <= StateCount; ++asked) {
        for (int other = 1; other <= StateCount; ++other) {
            const std::string lesson = AnswerLesson(QuizCapitalsManual, asked, Capitals[other]);
            const std::string want = asked == other
                    ? std::string()
                    : Capitals[other] + " is the capital of " + States[other];
            QCOMPARE(lesson, want);
        }
    }
}

void TestLesson::typedTextNeverNamesAStateItDoesNotNameExactly_data()
{
    // Bytes rather than QString, so that NULs and invalid UTF-8 reach AnswerLesson unchanged.
    QTest::addColumn<QByteArray>("given");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("10,000 characters") << QByteArray(10000, 'x');
    QTest::newRow("10,000 blanks") << QByteArray(10000, ' ');
    // For Michigan this is a near miss and may bring the reminder. For the other states it is just
    // a wrong answer.
    QTest::newRow("a capital followed by 10,000 blanks") << "Lansing" + QByteArray(10000, ' ');
    // The explicit length keeps what follows the NUL. Without it the text would end there and be
    // plain "Lansing", which does name a state. The next row needs its length for the same reason.
    QTest::newRow("control characters") << QByteArray("Lansing\0\r\n\x1b[31m", 16);
    QTest::newRow("NUL inside a capital") << QByteArray("Lan\0sing", 8);
    QTest::newRow("image tag") << QByteArray("<img src=x>");
    QTest::newRow("bold capital") << QByteArray("<b>Lansing</b>");
    QTest::newRow("entity") << QByteArray("Lansing&nbsp;");
    QTest::newRow("UTF-8 no-break space") << QByteArray("Lansing\xc2\xa0");
    QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe");
}

void TestLesson::typedTextNeverNamesAStateItDoesNotNameExactly()
{
    QFETCH(QByteArray, given);
    const std::string text = given.toStdString();
    for (int asked = 1; asked <= StateCount; ++asked) {
        // Runs one step past the known types at each end, so types 0 and 7 meet every text as
        // well.
        for (int type = 0; type <= QuizTypeCount + 1; ++type) {
            const std::string lesson = AnswerLesson(type, asked, text);
            if (type == QuizInhabitants || type == QuizAccession)
                QVERIFY(lesson.starts_with(States[asked]));
            else if (type == QuizCapitalsList || type == QuizCapitalsManual)
                // At most the reminder that answers are compared exactly ("Lansing" and blanks
                // for Michigan), which names no state.
                QVERIFY2(lesson.find("capital of") == std::string::npos, lesson.c_str());
            else
                QVERIFY(lesson.empty());
        }
    }
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLesson)
#include "tst_lesson.moc"
