#include "base/osconventions.h"
#include "display/playhistory.h"
#include "logs/logindex.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// A log folder of two characters: Alice plays on three days, once with a ".log" and a ".txt"
// of the same day and once in a sub-folder; Bob on one day; one of Alice's names holds no
// calendar day. Each file's size is its own, so a wrong file shows in the sums.
struct Fixture {
    QTemporaryDir dir;
    QString base;
    PlayHistory history;

    Fixture()
    {
        base = dir.path() + u"/Logs"_s;
        const auto log = [&](const QString& rel, qsizetype size) {
            test::write_file(base + u'/' + rel, QByteArray(size, 'x'));
        };
        log(u"Alice/Alice (Chatlog) 2024-03-15.log"_s, 1000);
        log(u"Alice/Alice (Chatlog) 2024-03-15 Raid.txt"_s, 300);
        log(u"Alice/2023/Alice (Chatlog) 2023-12-31.log"_s, 40000);
        log(u"Alice/Alice (Chatlog) 2024-01-01.log"_s, 7);
        log(u"Alice/Alice (Chatlog) 2024-02-30.log"_s, 500);
        log(u"Alice/Alice (Combatlog) 2024-03-16.log"_s, 900);
        log(u"Bob/Bob (Chatlog) 2024-03-15.log"_s, 20);
        const LogIndex index = build_log_index(base, OsConventions::unix_rules());
        history = PlayHistory(index.entries);
    }

    qsizetype row_of(const QString& character) const
    {
        for (qsizetype i = 0; i < history.rows().size(); ++i)
            if (history.rows()[i].character == character)
                return i;
        return -1;
    }
};

}  // namespace

class TestPlayHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dayValues_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("size");    // -1: no cell
        QTest::addColumn<QString>("opens");  // the file name a click opens

        QTest::newRow("a .log and a .txt of one day are summed; the .log opens")
            << u"Alice"_s << QDate(2024, 3, 15) << qint64(1300)
            << u"Alice (Chatlog) 2024-03-15.log"_s;
        QTest::newRow("a log in a sub-folder counts for its character")
            << u"Alice"_s << QDate(2023, 12, 31) << qint64(40000)
            << u"Alice (Chatlog) 2023-12-31.log"_s;
        QTest::newRow("the same day of another character is its own")
            << u"Bob"_s << QDate(2024, 3, 15) << qint64(20) << u"Bob (Chatlog) 2024-03-15.log"_s;
        QTest::newRow("a day without a log")
            << u"Bob"_s << QDate(2024, 1, 1) << qint64(-1) << QString();
        QTest::newRow("a combat log is no day played")
            << u"Alice"_s << QDate(2024, 3, 16) << qint64(-1) << QString();
        // "2024-02-30" names no day: it is left out and lands on no neighbouring day either.
        QTest::newRow("no calendar day: 1 March stays empty")
            << u"Alice"_s << QDate(2024, 3, 1) << qint64(-1) << QString();
        QTest::newRow("no calendar day: 29 February stays empty")
            << u"Alice"_s << QDate(2024, 2, 29) << qint64(-1) << QString();
    }
    void dayValues()
    {
        QFETCH(QString, character);
        QFETCH(QDate, day);
        QFETCH(qint64, size);
        QFETCH(QString, opens);
        const Fixture f;
        const qsizetype row = f.row_of(character);
        QVERIFY(row >= 0);
        const HistoryDay* found = f.history.day(row, day);
        if (size < 0) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->size, size);
        QVERIFY(f.history.entries()[found->entry].path.endsWith(u'/' + opens));
    }

    void rowsAndYears()
    {
        const Fixture f;
        QCOMPARE(f.history.rows().size(), 2);
        QCOMPARE(f.history.rows()[0].character, u"Alice"_s);
        QCOMPARE(f.history.years(), (QList<int>{2023, 2024}));
        // Alice's days in date order, the log without a calendar day left out.
        QList<qint64> days;
        for (const HistoryDay& d : f.history.rows()[0].days)
            days.append(d.julian);
        QCOMPARE(days,
                 (QList<qint64>{QDate(2023, 12, 31).toJulianDay(), QDate(2024, 1, 1).toJulianDay(),
                                QDate(2024, 3, 15).toJulianDay()}));
        const auto [begin, end] = f.history.days_in(0, 2024);
        QCOMPARE(end - begin, 2);
        QCOMPARE(begin->julian, QDate(2024, 1, 1).toJulianDay());
    }

    // Every day of a year has its own square, and the point at a square's corners hits that day.
    void cellRoundTrip()
    {
        for (const int year : {2023, 2024}) {
            const HistoryLayout layout{year, 3};
            QDate day(year, 1, 1);
            while (day.year() == year) {
                for (qsizetype row = 0; row < 3; ++row) {
                    const QRect r = layout.cell_rect(row, day);
                    QVERIFY(!r.isEmpty());
                    for (const QPoint p : {r.topLeft(), r.bottomRight()})
                        QCOMPARE(layout.cell_at(p), (HistoryCell{row, day}));
                }
                day = day.addDays(1);
            }
        }
    }

    void cellAt_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<qsizetype>("row");  // -1: no cell
        QTest::addColumn<QDate>("day");

        // 2024 begins on a Monday: the first column holds 1 to 7 January. Cells of 11 pixels with
        // gaps of 2 start at x = 8 + 150 and y = 8 + 18; a band is 89 pixels high, 8 apart.
        const int x0 = 158, y0 = 26;
        QTest::newRow("first square") << QPoint(x0, y0) << qsizetype(0) << QDate(2024, 1, 1);
        QTest::newRow("Sunday of the first week")
            << QPoint(x0 + 5, y0 + 6 * 13 + 5) << qsizetype(0) << QDate(2024, 1, 7);
        QTest::newRow("second week, Tuesday")
            << QPoint(x0 + 13, y0 + 13) << qsizetype(0) << QDate(2024, 1, 9);
        QTest::newRow("second band, first square")
            << QPoint(x0, y0 + 97) << qsizetype(1) << QDate(2024, 1, 1);
        QTest::newRow("gap between columns") << QPoint(x0 + 11, y0) << qsizetype(-1) << QDate();
        QTest::newRow("gap between weekdays") << QPoint(x0, y0 + 12) << qsizetype(-1) << QDate();
        QTest::newRow("gap between bands") << QPoint(x0, y0 + 90) << qsizetype(-1) << QDate();
        QTest::newRow("the names' column") << QPoint(x0 - 1, y0) << qsizetype(-1) << QDate();
        QTest::newRow("the month line") << QPoint(x0, y0 - 1) << qsizetype(-1) << QDate();
        QTest::newRow("below the last band") << QPoint(x0, y0 + 2 * 97) << qsizetype(-1) << QDate();
        // 31 December 2024 is a Tuesday in the 53rd column; the Wednesday below it is 2025.
        QTest::newRow("last day of the year")
            << QPoint(x0 + 52 * 13, y0 + 13) << qsizetype(0) << QDate(2024, 12, 31);
        QTest::newRow("past the year's end in the last column")
            << QPoint(x0 + 52 * 13, y0 + 2 * 13) << qsizetype(-1) << QDate();
    }
    void cellAt()
    {
        QFETCH(QPoint, point);
        QFETCH(qsizetype, row);
        QFETCH(QDate, day);
        const HistoryLayout layout{2024, 2};
        const std::optional<HistoryCell> hit = layout.cell_at(point);
        if (row < 0) {
            QVERIFY(!hit);
            return;
        }
        QVERIFY(hit);
        QCOMPARE(*hit, (HistoryCell{row, day}));
    }

    // A year that begins late in the week: its first column starts in the old year.
    void yearBeginningOnSunday()
    {
        const HistoryLayout layout{2023, 1};  // 1 January 2023 is a Sunday
        QCOMPARE(layout.weeks(), 53);
        const QRect first = layout.cell_rect(0, QDate(2023, 1, 1));
        QCOMPARE(first.topLeft(), QPoint(158, 26 + 6 * 13));
        QVERIFY(!layout.cell_at(QPoint(158, 26)));  // would be 26 December 2022
        QCOMPARE(layout.cell_rect(0, QDate(2023, 1, 2)).topLeft(), QPoint(158 + 13, 26));
        QVERIFY(layout.cell_rect(0, QDate(2022, 12, 31)).isEmpty());
    }
};

}  // namespace qm

QTEST_GUILESS_MAIN(qm::TestPlayHistory)
#include "tst_playhistory.moc"
