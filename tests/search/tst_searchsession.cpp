#include "search/searchsession.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

Q_DECLARE_METATYPE(qm::DaySpan)

namespace {

LogEntry entry(const QString& name, const QString& date = u"2024-01-01"_s)
{
    return {u"/logs/"_s + name + u"/"_s + name + u" (Chatlog) "_s + date + u".log"_s, name, date};
}

// A result with one group per name, each with `hits` hit lines.
HitGroups groups(const QStringList& names, int hits)
{
    HitGroups out;
    for (const QString& name : names) {
        HitGroup g;
        g.entry = entry(name);
        for (int i = 0; i < hits; ++i)
            g.hit_indices.append(i);
        out.append(g);
    }
    return out;
}

LogEntries files_of(const HitGroups& hits)
{
    LogEntries out;
    for (const HitGroup& g : hits)
        out.append(g.entry);
    return out;
}

// Runs a scan that the session asked for and hands it the result.
bool finish(SearchSession& s, const std::optional<SearchSession::Scan>& scan, const HitGroups& hits)
{
    return scan && s.finish(scan->id, hits, files_of(hits));
}

}  // namespace

class TestSearchSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void search_refused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("with_files");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty term") << u""_s << true << QString();
        QTest::newRow("white space only") << u" \t\u3000 "_s << true << QString();
        QTest::newRow("no files") << u"Brom"_s << false << u"Keine Dateien."_s;
    }

    // A refused search changes nothing: the last step, its history and status stay.
    void search_refused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, with_files);
        QFETCH(QString, refusal);
        SearchSession s;
        QVERIFY(finish(s, s.search(u"Brom"_s, {entry(u"A"_s)}, SearchMode::Character),
                       groups({u"A"_s}, 2)));
        QString why;
        const LogEntries pool = with_files ? LogEntries{entry(u"A"_s)} : LogEntries{};
        QVERIFY(!s.search(typed, pool, SearchMode::Character, &why));
        QCOMPARE(why, refusal);
        QCOMPARE(s.history_texts(), QStringList{u"  Brom  (2/1)"_s});
        QCOMPARE(s.status(), u"2 Treffer in 1 Datei(en)"_s);
        QVERIFY(!s.scanning());
    }

    // A search asks for the trimmed term over the pool, says it scans, and forgets the old
    // history at once; its hits become a step, and refinements scan the step's files.
    void searchAndRefine()
    {
        SearchSession s;
        const LogEntries pool{entry(u"A"_s), entry(u"B"_s), entry(u"C"_s)};
        auto scan = s.search(u"  Brom "_s, pool, SearchMode::Text);
        QVERIFY(scan);
        QCOMPARE(scan->pattern, u"Brom"_s);
        QCOMPARE(scan->mode, SearchMode::Text);
        QCOMPARE(scan->pool, pool);
        QCOMPARE(s.status(), u"Scanne 3 Datei(en)..."_s);
        QVERIFY(s.scanning());
        QVERIFY(finish(s, scan, groups({u"A"_s, u"C"_s}, 3)));
        QCOMPARE(s.status(), u"6 Treffer in 2 Datei(en)"_s);
        QCOMPARE(s.refine_pool(), (LogEntries{entry(u"A"_s), entry(u"C"_s)}));

        scan = s.refine(u"Guten"_s, SearchMode::All);
        QVERIFY(scan);
        QCOMPARE(scan->pool, s.refine_pool());
        QCOMPARE(s.status(), u"Scanne 2 Datei(en)..."_s);
        QVERIFY(finish(s, scan, groups({u"C"_s}, 1)));
        QCOMPARE(s.history_texts(), (QStringList{u"  Brom  (6/2)"_s, u"  Guten  (1/1)"_s}));

        // A refinement without hits leaves an empty pool, so nothing more can be refined.
        QVERIFY(finish(s, s.refine(u"Niemand"_s, SearchMode::All), {}));
        QCOMPARE(s.status(), u"Keine Treffer."_s);
        QCOMPARE(s.history().size(), 2);
        QVERIFY(!s.refine(u"Brom"_s, SearchMode::All));

        // A new search clears the history before its result is in.
        QVERIFY(s.search(u"Cora"_s, pool, SearchMode::Character));
        QVERIFY(s.history().isEmpty());
    }

    // Only the request made last is taken; an older result that still comes in is dropped.
    void latestRequestWins()
    {
        SearchSession s;
        const LogEntries pool{entry(u"A"_s), entry(u"B"_s)};
        const auto first = s.search(u"Brom"_s, pool, SearchMode::Character);
        const auto second = s.search(u"Cora"_s, pool, SearchMode::Character);
        QVERIFY(first && second && first->id != second->id);
        QVERIFY(!finish(s, first, groups({u"A"_s}, 1)));
        QVERIFY(s.scanning());
        QVERIFY(s.hits().isEmpty());
        QVERIFY(finish(s, second, groups({u"B"_s}, 4)));
        QVERIFY(!finish(s, second, groups({u"A"_s}, 1)));  // once only
        QCOMPARE(s.history_texts(), QStringList{u"  Cora  (4/1)"_s});
    }

    // Restoring a step drops the later ones and brings back its hits, pool and status; a reset
    // forgets everything but lets a running scan still deliver.
    void restoreAndReset()
    {
        SearchSession s;
        QVERIFY(finish(s,
                       s.search(u"Brom"_s, {entry(u"A"_s), entry(u"B"_s)}, SearchMode::Character),
                       groups({u"A"_s, u"B"_s}, 1)));
        QVERIFY(finish(s, s.refine(u"Guten"_s, SearchMode::All), groups({u"B"_s}, 1)));
        QVERIFY(!s.restore(2));
        QVERIFY(!s.restore(-1));
        QVERIFY(s.restore(0));
        QCOMPARE(s.history_texts(), QStringList{u"  Brom  (2/2)"_s});
        QCOMPARE(s.status(), u"2 Treffer in 2 Datei(en)"_s);
        QCOMPARE(s.refine_pool().size(), 2);
        QCOMPARE(s.hits().size(), 2);

        const auto running = s.refine(u"Hallo"_s, SearchMode::Text);
        s.reset();
        QVERIFY(s.history().isEmpty() && s.hits().isEmpty() && s.refine_pool().isEmpty());
        QCOMPARE(s.status(), QString());
        QVERIFY(!s.refine(u"Brom"_s, SearchMode::All));
        QVERIFY(finish(s, running, groups({u"A"_s}, 2)));
        QCOMPARE(s.history_texts(), QStringList{u"  Hallo  (2/1)"_s});
    }

    // A stop goes back to the state before the scan: the step shown, its files, its pool and
    // the history, also one that a new search had cleared. The stopped scan's result is dropped
    // when it still comes in, and the next search runs as any other.
    void stop_keepsThePreviousState_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("history");  // after the stop
        QTest::newRow("new search")
            << u"search"_s << QStringList{u"  Brom  (2/2)"_s, u"  Guten  (1/1)"_s};
        QTest::newRow("refinement")
            << u"refine"_s << QStringList{u"  Brom  (2/2)"_s, u"  Guten  (1/1)"_s};
        QTest::newRow("search overtaking a search")
            << u"search twice"_s << QStringList{u"  Brom  (2/2)"_s, u"  Guten  (1/1)"_s};
        QTest::newRow("search after a reset") << u"reset"_s << QStringList();
    }

    void stop_keepsThePreviousState()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, history);
        SearchSession s;
        const LogEntries pool{entry(u"A"_s), entry(u"B"_s)};
        QVERIFY(finish(s, s.search(u"Brom"_s, pool, SearchMode::Character),
                       groups({u"A"_s, u"B"_s}, 1)));
        QVERIFY(finish(s, s.refine(u"Guten"_s, SearchMode::All), groups({u"B"_s}, 1)));
        if (how == u"reset")
            s.reset();
        const HitGroups hits = s.hits();
        const LogEntries files = s.files();
        const LogEntries refine_pool = s.refine_pool();

        std::optional<SearchSession::Scan> scan;
        if (how == u"refine") {
            scan = s.refine(u"Hallo"_s, SearchMode::Text);
        } else {
            scan = s.search(u"Cora"_s, pool, SearchMode::Text);
            if (how == u"search twice")
                scan = s.search(u"Dain"_s, pool, SearchMode::Text);
        }
        QVERIFY(scan && s.scanning());
        QVERIFY(s.stop());
        QVERIFY(!s.scanning());
        QVERIFY(!s.stop());
        QCOMPARE(s.status(), u"Suche abgebrochen."_s);
        QCOMPARE(s.history_texts(), history);
        QCOMPARE(s.hits().size(), hits.size());
        for (qsizetype g = 0; g < hits.size(); ++g)
            QCOMPARE(s.hits()[g].entry, hits[g].entry);
        QCOMPARE(s.files(), files);
        QCOMPARE(s.refine_pool(), refine_pool);
        QVERIFY(!finish(s, scan, groups({u"A"_s}, 7)));
        QCOMPARE(s.history_texts(), history);

        QVERIFY(finish(s, s.search(u"Cora"_s, pool, SearchMode::Text), groups({u"A"_s}, 3)));
        QCOMPARE(s.history_texts(), QStringList{u"  Cora  (3/1)"_s});
        QCOMPARE(s.status(), u"3 Treffer in 1 Datei(en)"_s);
    }

    // With no scan running there is nothing to stop, and the status stays.
    void stop_withoutScan_changesNothing()
    {
        SearchSession s;
        QVERIFY(!s.stop());
        QCOMPARE(s.status(), QString());
        QVERIFY(finish(s, s.search(u"Brom"_s, {entry(u"A"_s)}, SearchMode::Character),
                       groups({u"A"_s}, 2)));
        QVERIFY(!s.stop());
        QCOMPARE(s.status(), u"2 Treffer in 1 Datei(en)"_s);
        QCOMPARE(s.history_texts(), QStringList{u"  Brom  (2/1)"_s});
    }

    // Logs left out as too large to be read whole are named in the status, with hits or
    // without, and again when the step is restored; the history button stays as it was.
    void tooLargeLogs_namedInStatus()
    {
        const QString note = u" – 1 Datei(en) zu groß, um sie ganz zu lesen, nicht durchsucht."_s;
        SearchSession s;
        auto scan = s.search(u"Brom"_s, {entry(u"A"_s), entry(u"B"_s)}, SearchMode::Character);
        QVERIFY(scan && s.finish(scan->id, {}, {}, 1));
        QCOMPARE(s.status(), u"Keine Treffer."_s + note);

        scan = s.search(u"Brom"_s, {entry(u"A"_s), entry(u"B"_s)}, SearchMode::Character);
        const HitGroups hits = groups({u"A"_s}, 3);
        QVERIFY(scan && s.finish(scan->id, hits, files_of(hits), 1));
        QCOMPARE(s.status(), u"3 Treffer in 1 Datei(en)"_s + note);
        QVERIFY(finish(s, s.refine(u"Guten"_s, SearchMode::All), groups({u"A"_s}, 1)));
        QCOMPARE(s.status(), u"1 Treffer in 1 Datei(en)"_s);
        QVERIFY(s.restore(0));
        QCOMPARE(s.status(), u"3 Treffer in 1 Datei(en)"_s + note);
        QCOMPARE(s.history_texts(), QStringList{u"  Brom  (3/1)"_s});
    }

    // A search over a span of days scans only the logs of those days; when none of the
    // selected logs lies in it, nothing is scanned, the session stays, and the refusal says why.
    void span_narrowsThePool_data()
    {
        QTest::addColumn<DaySpan>("span");
        QTest::addColumn<QStringList>("scanned");
        QTest::addColumn<QString>("refusal");
        const QDate march_1{2024, 3, 1}, march_31{2024, 3, 31};
        QTest::newRow("all days") << DaySpan{} << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                  << QString();
        QTest::newRow("March, ends included")
            << DaySpan{march_1, march_31} << QStringList{u"A"_s, u"C"_s} << QString();
        QTest::newRow("from April")
            << DaySpan{march_31.addDays(1), {}} << QStringList{u"B"_s} << QString();
        QTest::newRow("no log in the span") << DaySpan{QDate(2023, 1, 1), QDate(2023, 12, 31)}
                                            << QStringList() << u"Keine Dateien im Zeitraum."_s;
    }

    void span_narrowsThePool()
    {
        QFETCH(DaySpan, span);
        QFETCH(QStringList, scanned);
        QFETCH(QString, refusal);
        const LogEntries selected{entry(u"A"_s, u"2024-03-01"_s), entry(u"B"_s, u"2024-04-01"_s),
                                  entry(u"C"_s, u"2024-03-31"_s), entry(u"D"_s, u"2024-02-30"_s)};
        SearchSession s;
        QVERIFY(finish(s, s.search(u"Brom"_s, {entry(u"A"_s)}, SearchMode::Character),
                       groups({u"A"_s}, 2)));
        QString why;
        const auto scan = s.search(u"Cora"_s, selected, SearchMode::Text, &why, span);
        QCOMPARE(why, refusal);
        if (scanned.isEmpty()) {
            QVERIFY(!scan);
            QVERIFY(!s.scanning());
            QCOMPARE(s.history_texts(), QStringList{u"  Brom  (2/1)"_s});
            QCOMPARE(s.status(), u"2 Treffer in 1 Datei(en)"_s);
            return;
        }
        QVERIFY(scan);
        QStringList names;
        for (const LogEntry& e : scan->pool)
            names.append(e.folder_name);
        QCOMPARE(names, scanned);
        QCOMPARE(s.status(), u"Scanne %1 Datei(en)..."_s.arg(scanned.size()));
    }

    // A step remembers its span: its refinements scan over it, its button shows it, and a
    // restored step hands it on again. A new search without a span shows none.
    void span_keptByRefinementAndRestore()
    {
        const DaySpan march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
        const QString days = u" · 01.03.2024–31.03.2024"_s;
        const LogEntries selected{entry(u"A"_s, u"2024-03-02"_s), entry(u"B"_s, u"2024-03-20"_s)};
        SearchSession s;
        auto scan = s.search(u"Brom"_s, selected, SearchMode::Character, nullptr, march);
        QVERIFY(scan);
        QCOMPARE(scan->span, march);
        QVERIFY(s.finish(scan->id, groups({u"A"_s, u"B"_s}, 1), selected));

        scan = s.refine(u"Guten"_s, SearchMode::All);
        QVERIFY(scan);
        QCOMPARE(scan->span, march);
        QVERIFY(s.finish(scan->id, groups({u"B"_s}, 3), {selected[1]}));
        QCOMPARE(s.history_texts(),
                 (QStringList{u"  Brom  (2/2)"_s + days, u"  Guten  (3/1)"_s + days}));
        QCOMPARE(s.history().back().span, march);

        // Going back to the first step and refining again keeps the first step's span.
        QVERIFY(s.restore(0));
        scan = s.refine(u"Hallo"_s, SearchMode::Text);
        QVERIFY(scan);
        QCOMPARE(scan->span, march);
        QVERIFY(s.finish(scan->id, groups({u"A"_s}, 1), {selected[0]}));
        QCOMPARE(s.history_texts(),
                 (QStringList{u"  Brom  (2/2)"_s + days, u"  Hallo  (1/1)"_s + days}));

        scan = s.search(u"Cora"_s, selected, SearchMode::Character);
        QVERIFY(scan);
        QCOMPARE(scan->span, DaySpan{});
        QVERIFY(s.finish(scan->id, groups({u"A"_s}, 4), {selected[0]}));
        QVERIFY(
            s.finish(s.refine(u"Gut"_s, SearchMode::All)->id, groups({u"A"_s}, 1), {selected[0]}));
        QCOMPARE(s.history_texts(), (QStringList{u"  Cora  (4/1)"_s, u"  Gut  (1/1)"_s}));
    }

    // A term holding "%1" or "%2" stays as typed in its button.
    void historyText_keepsPlaceholdersOfTheTerm()
    {
        SearchSession s;
        QVERIFY(finish(s, s.search(u"%2 und %1"_s, {entry(u"A"_s)}, SearchMode::Text),
                       groups({u"A"_s}, 5)));
        QCOMPARE(s.history_texts(), QStringList{u"  %2 und %1  (5/1)"_s});
    }
};

QTEST_APPLESS_MAIN(TestSearchSession)
#include "tst_searchsession.moc"
