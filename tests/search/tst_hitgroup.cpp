/*
 * Compares LineRuns and SmallNumbers with a QList<qint32> holding the same numbers, which serves
 * as the expected answer for each operation. The LineRuns test draws its lists from a generator
 * with a fixed seed, so a failing round comes up again on the next run. The SmallNumbers test
 * takes its lists from the rows of its data function.
 */
#include "search/hitgroup.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

// The result's compact containers against the plain lists they stand for.
class TestHitGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void line_runs_act_as_the_plain_list();
    void small_numbers_widen_data();
    void small_numbers_widen();
};

void TestHitGroup::line_runs_act_as_the_plain_list()
{
    // Random ascending lists with runs, gaps of one and single numbers, from 0 on or later.
    QRandomGenerator rng(20261216);
    for (int round = 0; round < 500; ++round) {
        QList<qint32> plain;
        qint32 next = rng.bounded(3);
        // The count is 0 to 39, so some rounds check the empty list.
        for (int k = rng.bounded(0, 40); k > 0; --k) {
            plain << next;
            // One step in four skips one to three numbers. Either way next ends up above the last
            // number added.
            next += rng.bounded(4) == 0 ? rng.bounded(2, 5) : 1;
        }
        const LineRuns runs(plain);
        const QString label = u"round %1"_s.arg(round);
        QCOMPARE(runs.size(), plain.size());
        QCOMPARE(runs.to_list(), plain);
        QList<qint32> iterated;
        for (const qint32 index : runs)
            iterated << index;
        QCOMPARE(iterated, plain);
        // Built from ranges of consecutive numbers, cut anywhere, the list holds the same runs.
        LineRuns ranged;
        // A range ends at a gap, or at random inside a run: 4, 5, 6, 9 may arrive as (4, 2), (6,
        // 1), (9, 1). Equality then needs touching ranges to join into one run.
        for (qsizetype p = 0; p < plain.size();) {
            qsizetype q = p + 1;
            while (q < plain.size() && plain[q] == plain[q - 1] + 1 && rng.bounded(3) != 0)
                ++q;
            ranged.append_range(plain[p], qint32(q - p));
            p = q;
        }
        QVERIFY2(ranged == runs, qPrintable(label));
        QCOMPARE(ranged.to_list(), plain);
        for (qsizetype p = 0; p < plain.size(); ++p)
            QCOMPARE(runs[p], plain[p]);
        if (!plain.isEmpty())
            QCOMPARE(runs.last(), plain.constLast());
        // Covers the gaps as well as numbers below the first and above the last.
        for (qint32 i = -1; i <= next + 1; ++i)
            QVERIFY2(runs.contains(i) == plain.contains(i), qPrintable(label));
        const qsizetype count = plain.isEmpty() ? 0 : rng.bounded(plain.size() + 1);
        QCOMPARE(runs.first(count), plain.first(count));
        LineRuns cut = runs;
        cut.truncate(count);
        QCOMPARE(cut.to_list(), plain.first(count));
        QVERIFY(cut == LineRuns(plain.first(count)));
        // Appending after a cut continues the list as it would a fresh one.
        cut.append(next + 7);
        // next + 7 exceeds every number kept, so the list stays ascending.
        QCOMPARE(cut.to_list(), plain.first(count) + QList<qint32>{next + 7});
    }
}

void TestHitGroup::small_numbers_widen_data()
{
    QTest::addColumn<QList<qint32>>("values");
    QTest::newRow("one byte") << QList<qint32>{0, 3, 255, 1};
    // 256 is the first value beyond one byte; 7 and 255, stored before it, must still read back
    // unchanged.
    QTest::newRow("two bytes after one") << QList<qint32>{7, 255, 256, 0, 65535};
    QTest::newRow("four bytes after one") << QList<qint32>{200, 65536, 1, 0x7fffffff};
    QTest::newRow("four bytes after two") << QList<qint32>{300, 2, 70000, 65535};
}

void TestHitGroup::small_numbers_widen()
{
    QFETCH(QList<qint32>, values);
    SmallNumbers numbers;
    // Less than any row holds, so appending also passes the reserved room.
    numbers.reserve(2);
    for (const qint32 v : values)
        numbers.append(v);
    QCOMPARE(numbers.size(), values.size());
    for (qsizetype p = 0; p < values.size(); ++p)
        QCOMPARE(numbers[p], values[p]);
    numbers.truncate(2);
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(numbers[1], values[1]);
}

QTEST_APPLESS_MAIN(TestHitGroup)
#include "tst_hitgroup.moc"
