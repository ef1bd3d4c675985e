// SPDX-License-Identifier: MIT
#pragma once

// A long test case split into shards that CTest runs side by side: `--shard K/N` runs the
// K-th of every N test functions (1-based), in the order they are declared, so that the N
// shards together run each function once; without it, all of them run. Each shard runs
// initTestCase and cleanupTestCase, as a whole run does.

#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>

namespace testshards {

/// The names of the test functions of test (its private slots, without the set-up, the
/// clean-up and the data functions).
inline QStringList testFunctions(const QObject &test)
{
    static const QList<QByteArray> fixtures
            = { "initTestCase", "cleanupTestCase", "init", "cleanup", "initTestCase_data" };
    QStringList names;
    const QMetaObject *meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0)
            continue;
        const QByteArray name = method.name();
        if (!fixtures.contains(name) && !name.endsWith("_data"))
            names << QString::fromLatin1(name);
    }
    return names;
}

/// Runs the shard of test that the command line names (`--shard K/N`, taken out of the
/// arguments given to Qt Test), or every function without it. A malformed shard is a failure.
inline int runShard(QObject *test, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const qsizetype at = arguments.indexOf(QStringLiteral("--shard"));
    if (at < 0)
        return QTest::qExec(test, arguments);
    const QStringList shard = arguments.value(at + 1).split(u'/');
    bool kOk = false;
    bool nOk = false;
    const int k = shard.value(0).toInt(&kOk);
    const int n = shard.value(1).toInt(&nOk);
    if (shard.size() != 2 || !kOk || !nOk || n < 1 || k < 1 || k > n) {
        qCritical("--shard takes K/N with 1 <= K <= N, not '%s'",
                  qPrintable(arguments.value(at + 1)));
        return 1;
    }
    arguments.remove(at, 2);
    const QStringList functions = testFunctions(*test);
    // Qt Test runs every function when given none: a shard with none is a mistake.
    if (functions.size() < n) {
        qCritical("%lld test functions cannot make %d shards",
                  static_cast<long long>(functions.size()), n);
        return 1;
    }
    for (qsizetype i = k - 1; i < functions.size(); i += n)
        arguments << functions[i];
    return QTest::qExec(test, arguments);
}

} // namespace testshards

/// QTEST_GUILESS_MAIN for a test that may run in shards.
#define STARSPAN_SHARDED_GUILESS_MAIN(TestObject)                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestObject test;                                                                           \
        return testshards::runShard(&test, argc, argv);                                            \
    }
