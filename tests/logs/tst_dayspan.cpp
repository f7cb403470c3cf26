/*
 * Checks how a DaySpan, a range of days with either end optional, judges dates, and how narrowed()
 * filters log entries by it. The data rows feed the test function of the same stem: dates go in as
 * text, as log names carry them, while the ends of a span are QDate values. Each covers() row is
 * tested through the span itself and through narrowed(), so the two cannot drift apart. The
 * presets take today's date as an argument, which keeps their results independent of the clock.
 */
#include "logs/dayspan.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

// Lets test columns carry a DaySpan inside a QVariant. The macro specialises a Qt template, so it
// has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(qm::DaySpan)

namespace {

const QDate MARCH_1{2024, 3, 1};
const QDate MARCH_31{2024, 3, 31};

// The date goes into both the path and the date field, so entries of different days differ in
// both.
LogEntry dated(const QString& date)
{
    return {u"/logs/A/A (Chatlog) "_s + date + u".log"_s, u"A"_s, date};
}

}  // namespace

class TestDaySpan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void covers_data()
    {
        QTest::addColumn<DaySpan>("span");
        // Text instead of a QDate, so that rows can hold dates no calendar has.
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("covered");
        const DaySpan march{MARCH_1, MARCH_31};
        QTest::newRow("first day included") << march << u"2024-03-01"_s << true;
        QTest::newRow("last day included") << march << u"2024-03-31"_s << true;
        // 2024 is a leap year, so 29 February is the day directly before the span.
        QTest::newRow("day before") << march << u"2024-02-29"_s << false;
        QTest::newRow("day after") << march << u"2024-04-01"_s << false;
        QTest::newRow("same day, another year") << march << u"2023-03-15"_s << false;
        QTest::newRow("open end") << DaySpan{MARCH_1, {}} << u"2031-12-31"_s << true;
        QTest::newRow("open start") << DaySpan{{}, MARCH_31} << u"1999-01-01"_s << true;
        QTest::newRow("open start, after the end")
            << DaySpan{{}, MARCH_31} << u"2024-04-01"_s << false;
        // The name pattern lets other decimal digits through, but the game writes none: such
        // a name is on no day, as the character list counts it.
        QTest::newRow("Arabic-Indic digits") << march << u"٢٠٢٤-٠٣-١٥"_s << false;
        // Each of these digits takes two UTF-16 units, so this date is 18 units long instead of
        // 10.
        QTest::newRow("digits beyond the BMP") << march << u"𝟐𝟎𝟐𝟒-𝟎𝟑-𝟏𝟓"_s << false;
        // No calendar day: only "all days" covers it, even a span open on both sides' edge.
        QTest::newRow("month 99") << DaySpan{{}, MARCH_31} << u"2024-99-01"_s << false;
        // The span starts on 1 March 2023 and has no end. 2024-02-30 would lie inside it if
        // compared as text; it is not covered because there is no such day.
        QTest::newRow("30 February")
            << DaySpan{MARCH_1.addYears(-1), {}} << u"2024-02-30"_s << false;
        QTest::newRow("29 February, no leap year")
            << DaySpan{{}, MARCH_31} << u"2023-02-29"_s << false;
        QTest::newRow("year 0000") << DaySpan{{}, MARCH_31} << u"0000-01-01"_s << false;
        QTest::newRow("day 00") << DaySpan{{}, MARCH_31} << u"2024-03-00"_s << false;
        QTest::newRow("not a date") << DaySpan{{}, MARCH_31} << u"2024-3-15x"_s << false;
        // With neither end set the date is not judged at all, so even impossible or empty text is
        // covered.
        QTest::newRow("all days, invalid") << DaySpan{} << u"2024-99-99"_s << true;
        QTest::newRow("all days, empty") << DaySpan{} << QString() << true;
    }

    void covers()
    {
        QFETCH(DaySpan, span);
        QFETCH(QString, date);
        QFETCH(bool, covered);
        QCOMPARE(span.covers(date), covered);
        // One entry goes in, so the size is 1 or 0 and must agree with covers().
        QCOMPARE(narrowed({dated(date)}, span).size(), covered ? 1 : 0);
    }

    // Narrowing keeps the covered entries in their order, duplicates of a day included.
    void narrowed_keepsOrder()
    {
        // The days are out of order on purpose, so sorting would show. Within March, entries 0, 2
        // and 4 remain: 1 April is too late and 30 February is no day.
        const LogEntries entries{dated(u"2024-03-31"_s), dated(u"2024-04-01"_s),
                                 dated(u"2024-03-01"_s), dated(u"2024-02-30"_s),
                                 dated(u"2024-03-15"_s)};
        QCOMPARE(narrowed(entries, {MARCH_1, MARCH_31}),
                 (LogEntries{entries[0], entries[2], entries[4]}));
        QCOMPARE(narrowed(entries, {}), entries);
        QVERIFY(narrowed(entries, {QDate(2025, 1, 1), QDate(2025, 12, 31)}).isEmpty());
        // Ends given the wrong way round hold no day.
        QVERIFY(narrowed(entries, {MARCH_31, MARCH_1}).isEmpty());
    }

    void presets_data()
    {
        QTest::addColumn<DaySpan>("span");
        QTest::addColumn<DaySpan>("expected");
        const QDate today{2024, 3, 5};
        // Today counts as one of the days, so the start is today minus 6: 5 March back to 28
        // February, with 29 February in between.
        QTest::newRow("last 7 days, across a leap day")
            << DaySpan::last_days(7, today) << DaySpan{QDate(2024, 2, 28), today};
        QTest::newRow("last 30 days")
            << DaySpan::last_days(30, today) << DaySpan{QDate(2024, 2, 5), today};
        QTest::newRow("last day only") << DaySpan::last_days(1, today) << DaySpan{today, today};
        QTest::newRow("last 7 days, across a year")
            << DaySpan::last_days(7, QDate(2025, 1, 2))
            << DaySpan{QDate(2024, 12, 27), QDate(2025, 1, 2)};
        // The span runs to 31 December, past today, and not just up to it.
        QTest::newRow("this year")
            << DaySpan::year_of(today) << DaySpan{QDate(2024, 1, 1), QDate(2024, 12, 31)};
    }

    void presets()
    {
        QFETCH(DaySpan, span);
        QFETCH(DaySpan, expected);
        QCOMPARE(span, expected);
    }

    void text_data()
    {
        QTest::addColumn<DaySpan>("span");
        QTest::addColumn<QString>("text");
        QTest::newRow("both ends") << DaySpan{MARCH_1, MARCH_31} << u"01.03.2024–31.03.2024"_s;
        QTest::newRow("from") << DaySpan{MARCH_1, {}} << u"ab 01.03.2024"_s;
        QTest::newRow("until") << DaySpan{{}, MARCH_31} << u"bis 31.03.2024"_s;
        QTest::newRow("all days") << DaySpan{} << QString();
    }

    void text()
    {
        QFETCH(DaySpan, span);
        QFETCH(QString, text);
        QCOMPARE(span.text(), text);
    }
};

QTEST_APPLESS_MAIN(TestDaySpan)
#include "tst_dayspan.moc"
