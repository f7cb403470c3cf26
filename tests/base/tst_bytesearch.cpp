/*
 * Checks find_bytes in two ways: against a table of hand-worked offsets, and against
 * QByteArray::indexOf on random text. The table rows run one by one through a single comparison,
 * where a bool column selects the case mode. The random test needs no stored answers, since it
 * computes each expected offset on the spot.
 */
#include "base/bytesearch.h"

#include <QRandomGenerator>
#include <QTest>

using namespace qm;

class TestByteSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void find_data();
    void find();
    void agreesWithPlainSearch();
};

void TestByteSearch::find_data()
{
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<QByteArray>("needle");
    // QTest checks each streamed value against its column's type, so the rows must spell out
    // qsizetype(0); a plain 0 is an int and would stop the test.
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<bool>("ignore_case");
    QTest::addColumn<qsizetype>("expected");

    const QByteArray line = "[05:01] <color=#bfbfbf>Brom Translated: Elvish The stars</color>";
    // "[05:01] " fills offsets 0 to 7, the colour tag 8 to 22 and "Brom " 23 to 27, so the needle
    // starts at 28.
    QTest::newRow("exact") << line << QByteArray("Translated:") << qsizetype(0) << false
                           << qsizetype(28);
    QTest::newRow("exact, other case")
        << line << QByteArray("TRANSLATED:") << qsizetype(0) << false << qsizetype(-1);
    QTest::newRow("ignoring case")
        << line << QByteArray("TRANSLATED:") << qsizetype(0) << true << qsizetype(28);
    // Starting at 29 skips the T at 28, and the line holds no second match.
    QTest::newRow("from after it")
        << line << QByteArray("Translated:") << qsizetype(29) << false << qsizetype(-1);
    QTest::newRow("at the very end") << QByteArray(40, 'x') + "Ende" << QByteArray("Ende")
                                     << qsizetype(0) << false << qsizetype(40);
    QTest::newRow("first and last byte fit, middle not")
        << QByteArray("TxxxxxxxxxxT") + QByteArray(30, ' ') << QByteArray("TaaT") << qsizetype(0)
        << false << qsizetype(-1);
    QTest::newRow("only a fold of letters")
        << QByteArray("[12:00]") << QByteArray("[12:00]") << qsizetype(0) << true << qsizetype(0);
    // "{" is 0x7B and "[" is 0x5B: they differ only in bit 0x20, as "a" and "A" do, so folding by
    // that bit alone would wrongly match them.
    QTest::newRow("non-letters keep their case")
        << QByteArray("{") << QByteArray("[") << qsizetype(0) << true << qsizetype(-1);
    QTest::newRow("longer than the haystack")
        << QByteArray("ab") << QByteArray("abc") << qsizetype(0) << false << qsizetype(-1);
    // An empty needle is found right where the search starts, here 1.
    QTest::newRow("empty needle") << QByteArray("ab") << QByteArray() << qsizetype(1) << false
                                  << qsizetype(1);
    QTest::newRow("from past the end")
        << QByteArray("ab") << QByteArray("b") << qsizetype(5) << false << qsizetype(-1);
}

void TestByteSearch::find()
{
    QFETCH(QByteArray, haystack);
    QFETCH(QByteArray, needle);
    QFETCH(qsizetype, from);
    QFETCH(bool, ignore_case);
    QFETCH(qsizetype, expected);
    QCOMPARE(find_bytes(haystack, needle, from, ignore_case ? AsciiCase::Ignore : AsciiCase::Exact),
             expected);
}

// Every start, every length around the 16- and 32-byte steps, both cases, against a byte loop.
void TestByteSearch::agreesWithPlainSearch()
{
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    // Five symbols keep full and partial matches frequent; the colon has no case.
    const QByteArray alphabet = "aAbB:";
    const auto text = [&](qsizetype n) {
        QByteArray out(n, Qt::Uninitialized);
        for (char& c : out)
            c = alphabet[random.bounded(int(alphabet.size()))];
        return out;
    };
    for (int round = 0; round < 400; ++round) {
        const QByteArray haystack = text(random.bounded(140));
        // The needle is upper-cased because the case-blind reference below folds only the
        // haystack.
        const QByteArray needle = text(1 + random.bounded(4)).toUpper();
        // The last start equals the size, where nothing is left to match; an empty haystack still
        // gets this one pass.
        for (qsizetype from = 0; from <= haystack.size(); ++from) {
            QCOMPARE(find_bytes(haystack, needle, from), haystack.indexOf(needle, from));
            QCOMPARE(find_bytes(haystack, needle, from, AsciiCase::Ignore),
                     haystack.toUpper().indexOf(needle, from));
        }
    }
}

QTEST_APPLESS_MAIN(TestByteSearch)
#include "tst_bytesearch.moc"
