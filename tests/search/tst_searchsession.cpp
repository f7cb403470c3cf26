#include "search/searchsession.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

LogEntry entry(const QString& name)
{
    return {u"/logs/"_s + name + u"/"_s + name + u" (Chatlog) 2024-01-01.log"_s, name,
            u"2024-01-01"_s};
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
