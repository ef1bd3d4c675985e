// SPDX-License-Identifier: MIT
#include "answertables.h"
#include "indexedarray.h"

#include <QTest>

#include <csignal>
#include <functional>
#include <set>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace starspan;

namespace {
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

/// How `action` ends when run in a child process: "returned", or the signal that ended it.
QString endOf(const std::function<int()> &action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The abort is expected: neither Qt Test's crash report nor a core file for it.
        ::signal(SIGABRT, SIG_DFL);
        const rlimit noCore = {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The value read is used, so that the read cannot be left out.
        ::_exit(action() == -123456789 ? 4 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return QStringLiteral("not run");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return QStringLiteral("returned");
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    return QStringLiteral("exit %1").arg(WEXITSTATUS(status));
}
} // namespace

Q_DECLARE_METATYPE(std::function<int()>)

class TestStateTables : public QObject
{
    Q_OBJECT

private slots:
    void tablesAreIndexedFromOne();
    void capitalsSortByteWise();
    void everyStateGetsItsPrintedLabels_data();
    void everyStateGetsItsPrintedLabels();
    void inhabitantFigureOnOrOutsideLimits_data();
    void inhabitantFigureOnOrOutsideLimits();
    void accessionYearOnOrOutsideLimits_data();
    void accessionYearOnOrOutsideLimits();
    void groupCopiesMatchTheConstants();
    void indexedArraysAbortOutsideTheirBounds_data();
    void indexedArraysAbortOutsideTheirBounds();
};

void TestStateTables::tablesAreIndexedFromOne()
{
    QCOMPARE(q(States[1]), "Alabama");
    QCOMPARE(q(States[50]), "Wyoming");
    QCOMPARE(q(States[12]), "Idaho");
    QCOMPARE(q(States[15]), "Iowa");
    QCOMPARE(q(Capitals[23]), "Saint Paul");
    QCOMPARE(InhLimits[16], 50.0);
    QCOMPARE(AccLimits[22], 1959.0);
    QCOMPARE(q(QuizItems[4]), "Accession");

    // The facts the group algorithms rely on.
    std::set<std::string> unique(Capitals.begin(), Capitals.end());
    QCOMPARE(unique.size(), std::size_t(50));
    for (int i = 1; i <= StateCount; ++i) {
        QVERIFY(Population[i] > 0 && Population[i] < 50);
        for (double limit : InhLimits)
            QVERIFY(Population[i] != limit);
        QVERIFY(AccYears[i] >= 1787 && AccYears[i] <= 1959);
    }
}

void TestStateTables::capitalsSortByteWise()
{
    const QStringList expected {
        "Albany",         "Annapolis",   "Atlanta",     "Augusta",      "Austin",
        "Baton Rouge",    "Bismarck",    "Boise",       "Boston",       "Carson City",
        "Charleston",     "Cheyenne",    "Columbia",    "Columbus",     "Concord",
        "Denver",         "Des Moines",  "Dover",       "Frankfort",    "Harrisburg",
        "Hartford",       "Helena",      "Honolulu",    "Indianapolis", "Jackson",
        "Jefferson City", "Juneau",      "Lansing",     "Lincoln",      "Little Rock",
        "Madison",        "Montgomery",  "Montpelier",  "Nashville",    "Oklahoma City",
        "Olympia",        "Phoenix",     "Pierre",      "Providence",   "Raleigh",
        "Richmond",       "Sacramento",  "Saint Paul",  "Salem",        "Salt Lake City",
        "Santa Fe",       "Springfield", "Tallahassee", "Topeka",       "Trenton",
    };
    const AnswerTables tables = PrepareTables();
    QStringList actual;
    for (const std::string &capital : tables.aCapitals)
        actual << q(capital);
    QCOMPARE(actual, expected);

    // Byte-wise, not case-folded: a lower-case name sorts after every capital
    // letter, and a prefix sorts first.
    StateFacts facts = StateFacts::Defaults();
    facts.capitals[1] = "albany";
    facts.capitals[2] = "Sal";
    AnswerTables odd;
    PrepareTables(facts, odd);
    QCOMPARE(q(odd.aCapitals[50]), "albany");
    QCOMPARE(q(odd.aCapitals[41]), "Saint Paul");
    QCOMPARE(q(odd.aCapitals[42]), "Sal");
    QCOMPARE(q(odd.aCapitals[43]), "Salem");
}

void TestStateTables::everyStateGetsItsPrintedLabels_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("inhabitants");
    QTest::addColumn<QString>("accession");

    const char *rows[][2] = {
        { "  4 -   5 million", "1816-1819" },   { "less than 1 million", "1959" },
        { "  6 -   7 million", "1912" },        { "  2 -   3 million", "1836-1837" },
        { "over 20 million", "1848-1850" },     { "  5 -   6 million", "1876" },
        { "  3 -   4 million", "1788" },        { "less than 1 million", "1787" },
        { "over 20 million", "1845-1846" },     { "10 - 11 million", "1788" },
        { "  1 -   2 million", "1959" },        { "  1 -   2 million", "1890" },
        { "12 - 15 million", "1816-1819" },     { "  6 -   7 million", "1816-1819" },
        { "  3 -   4 million", "1845-1846" },   { "  2 -   3 million", "1858-1861" },
        { "  4 -   5 million", "1790-1792" },   { "  4 -   5 million", "1812" },
        { "  1 -   2 million", "1820-1821" },   { "  6 -   7 million", "1788" },
        { "  6 -   7 million", "1788" },        { "  9 - 10 million", "1836-1837" },
        { "  5 -   6 million", "1858-1861" },   { "  2 -   3 million", "1816-1819" },
        { "  6 -   7 million", "1820-1821" },   { "  1 -   2 million", "1889" },
        { "  1 -   2 million", "1863-1867" },   { "  2 -   3 million", "1863-1867" },
        { "  1 -   2 million", "1788" },        { "  8 -   9 million", "1787" },
        { "  2 -   3 million", "1912" },        { "15 - 20 million", "1788" },
        { "10 - 11 million", "1789" },          { "less than 1 million", "1889" },
        { "11 - 12 million", "1803" },          { "  3 -   4 million", "1907" },
        { "  4 -   5 million", "1858-1861" },   { "12 - 15 million", "1787" },
        { "  1 -   2 million", "1790-1792" },   { "  4 -   5 million", "1788" },
        { "less than 1 million", "1889" },      { "  6 -   7 million", "1796" },
        { "over 20 million", "1845-1846" },     { "  3 -   4 million", "1896" },
        { "less than 1 million", "1790-1792" }, { "  8 -   9 million", "1788" },
        { "  7 -   8 million", "1889" },        { "  1 -   2 million", "1863-1867" },
        { "  5 -   6 million", "1848-1850" },   { "less than 1 million", "1890" },
    };
    static_assert(std::size(rows) == 50);
    for (int i = 1; i <= 50; ++i)
        QTest::newRow(States[i].c_str()) << i << rows[i - 1][0] << rows[i - 1][1];
}

void TestStateTables::everyStateGetsItsPrintedLabels()
{
    QFETCH(int, index);
    QFETCH(QString, inhabitants);
    QFETCH(QString, accession);
    static const AnswerTables tables = PrepareTables();
    QCOMPARE(q(tables.aInhabitants[index]), inhabitants);
    QCOMPARE(q(tables.aAccessions[index]), accession);
}

void TestStateTables::inhabitantFigureOnOrOutsideLimits_data()
{
    QTest::addColumn<double>("figure");
    QTest::addColumn<QString>("label");
    QTest::newRow("exactly 0") << 0.0 << "less than 1 million";
    QTest::newRow("exactly 1, shared limit goes up") << 1.0 << "  1 -   2 million";
    QTest::newRow("exactly 12") << 12.0 << "12 - 15 million";
    QTest::newRow("exactly 20") << 20.0 << "over 20 million";
    QTest::newRow("exactly 50") << 50.0 << "over 20 million";
    QTest::newRow("just below 0") << -0.001 << "";
    QTest::newRow("just above 50") << 50.001 << "";
}

void TestStateTables::inhabitantFigureOnOrOutsideLimits()
{
    QFETCH(double, figure);
    QFETCH(QString, label);
    StateFacts facts = StateFacts::Defaults();
    facts.population[7] = figure;
    AnswerTables tables;
    PrepareTables(facts, tables);
    QCOMPARE(q(tables.aInhabitants[7]), label);
    QCOMPARE(q(tables.aInhabitants[8]), "less than 1 million"); // neighbours untouched
}

void TestStateTables::accessionYearOnOrOutsideLimits_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("label");
    QTest::newRow("1792 upper limit included") << 1792 << "1790-1792";
    QTest::newRow("1793 lower limit excluded") << 1793 << "1796";
    QTest::newRow("1787") << 1787 << "1787";
    QTest::newRow("1959") << 1959 << "1959";
    QTest::newRow("1861") << 1861 << "1858-1861";
    QTest::newRow("1864") << 1864 << "1863-1867";
    QTest::newRow("0") << 0 << "";
    QTest::newRow("negative") << -4 << "";
    QTest::newRow("1960") << 1960 << "";
}

void TestStateTables::accessionYearOnOrOutsideLimits()
{
    QFETCH(int, year);
    QFETCH(QString, label);
    StateFacts facts = StateFacts::Defaults();
    facts.accYears[50] = year;
    AnswerTables tables;
    PrepareTables(facts, tables);
    QCOMPARE(q(tables.aAccessions[50]), label);
    QCOMPARE(q(tables.aAccessions[49]), "1848-1850");
}

void TestStateTables::groupCopiesMatchTheConstants()
{
    const AnswerTables tables = PrepareTables();
    QVERIFY(tables.aInhGroups == InhGroups);
    QVERIFY(tables.aAccGroups == AccGroups);
    QCOMPARE(q(tables.aInhGroups[2]), "  1 -   2 million");
}

void TestStateTables::indexedArraysAbortOutsideTheirBounds_data()
{
    QTest::addColumn<std::function<int()>>("action");
    QTest::addColumn<bool>("aborts");
    using States50 = IndexedArray<int, 1, 50>;
    QTest::newRow("first index") << std::function<int()>([] { return States50 {}[1]; }) << false;
    QTest::newRow("last index") << std::function<int()>([] { return States50 {}[50]; }) << false;
    QTest::newRow("one before the first")
            << std::function<int()>([] { return States50 {}[0]; }) << true;
    QTest::newRow("one past the last")
            << std::function<int()>([] { return States50 {}[51]; }) << true;
    QTest::newRow("far below") << std::function<int()>([] { return States50 {}[-1000000]; })
                               << true;
    QTest::newRow("written one past the last") << std::function<int()>([] {
        States50 a {};
        a[51] = 1;
        return a[50];
    }) << true;
    QTest::newRow("a table from zero, at zero")
            << std::function<int()>([] { return IndexedArray<int, 0, 3> {}[0]; }) << false;
    QTest::newRow("a table from zero, at -1")
            << std::function<int()>([] { return IndexedArray<int, 0, 3> {}[-1]; }) << true;
    QTest::newRow("as many values as places") << std::function<int()>([] {
        const IndexedArray<int, 1, 3> a { 1, 2, 3 };
        return a[3];
    }) << false;
    QTest::newRow("one value too few") << std::function<int()>([] {
        const IndexedArray<int, 1, 3> a { 1, 2 };
        return a[1];
    }) << true;
    QTest::newRow("one value too many") << std::function<int()>([] {
        const IndexedArray<int, 1, 3> a { 1, 2, 3, 4 };
        return a[1];
    }) << true;
}

// An index outside the table is a programming error: the program stops at once rather than
// read or write memory that is not the table's.
void TestStateTables::indexedArraysAbortOutsideTheirBounds()
{
    QFETCH(std::function<int()>, action);
    QFETCH(bool, aborts);
    QCOMPARE(endOf(action),
             aborts ? QStringLiteral("signal %1").arg(SIGABRT) : QStringLiteral("returned"));
}

QTEST_GUILESS_MAIN(TestStateTables)
#include "tst_statetables.moc"
