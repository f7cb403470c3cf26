/*
 * Runs the archive's search against real chat-log files in temporary folders and compares what it
 * finds with hand-written lists or with a slow reference search. Helpers write small logs, the
 * functions under test filter them through a content cache, and the result is reduced to
 * "character/file stem" strings for comparison. Further tests drive the search object through
 * search, refine, restore and clear, narrow an archive by days, rename a copy while a result is
 * shown, and compare the pane's HTML character by character. One shared archive is built before
 * the tests and only read after that; tests that change files build their own.
 */
#include "archive/archivrename.h"
#include "archive/archivsearch.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets QtTest carry a DaySpan through a data table, which stores its cells as QVariant. The macro
// has to stand at global scope, outside the namespace, and before the first use of the type in
// addColumn or QFETCH.
Q_DECLARE_METATYPE(qm::DaySpan)

using namespace Qt::StringLiterals;

namespace qm {

// QtTest runs initTestCase once before the other slots, and calls a slot once for each row of the
// slot with the same name plus "_data". A new test may read the shared members but must not change
// them, since later tests count on their contents.
class TestArchivSearch : public QObject {
    Q_OBJECT

private:
    // Owns the folder of the shared copies and deletes it when the test object goes, so the paths
    // held in the archive stay valid for the whole run.
    QTemporaryDir _dir;
    ArchivData _archive;

    QString copy_path(const QString& name) const { return _dir.filePath(name + u".txt"_s); }

    // One chat line per (speaker, channel, message).
    static void write_copy(const QString& path, const QList<QStringList>& lines)
    {
        // Each inner list needs three items, since they are read by index without a check. {"Bob",
        // "Talk", "axb"} becomes "[12:00] [acc] Bob: [Talk] axb".
        QStringList text;
        for (const QStringList& l : lines)
            text.append(u"[12:00] [acc] "_s + l[0] + u": ["_s + l[1] + u"] "_s + l[2]);
        QFile f(path);
        // On failure this returns from the helper alone: the test is marked as failed, but its
        // caller carries on without the file.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Joining puts breaks only between lines, so the last line of a copy ends without one. The
        // bytes are on disk once the helper returns, because the QFile closes as it goes out of
        // scope.
        f.write(text.join(u'\n').toUtf8());
    }

    // Keeps the order of characters and entries, so comparisons check order too. The stem comes
    // from the path and not from the label, and a character without copies leaves no trace: a test
    // that cares about such a character has to compare the ArchivData itself.
    static QStringList names_of(const ArchivData& data)
    {
        QStringList out;
        for (const ArchivCharacter& c : data.characters)
            for (const ArchivEntry& e : c.entries)
                out.append(c.name + u'/' + QFileInfo(e.path).completeBaseName());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The speaker "Alice Wren" and the message of a2 that says "alice" let the rows tell a hit
        // in the speaker from a hit in the message.
        write_copy(copy_path(u"a1"_s), {{u"Alice Wren"_s, u"Talk"_s, u"Hi there"_s},
                                        {u"Bob"_s, u"Talk"_s, u"a.b* literal"_s}});
        // "axb" is the counterpart to "a.b*" in a1: it would be found too if the pattern were
        // taken as a regular expression.
        write_copy(copy_path(u"a2"_s),
                   {{u"Bob"_s, u"Talk"_s, u"alice was here"_s}, {u"Bob"_s, u"Talk"_s, u"axb"_s}});
        write_copy(copy_path(u"a3"_s), {{u"Guard"_s, u"Dialog"_s, u"the secret word"_s}});
        // U+212A is the Kelvin sign, which lower-cases to a plain ASCII "k", so a byte-wise ASCII
        // search of the raw file would miss it.
        write_copy(copy_path(u"b1"_s), {{u"ÄRGER"_s, u"Party"_s, u"Temp 5\u212A"_s}});
        // "gone" is listed but never written, and Carl has no copies, so searches of this archive
        // also meet an unreadable path and an empty character. Neither may add a hit or stop the
        // search.
        _archive = ArchivData{
            {{u"Alice"_s,
              {{u"a1"_s, copy_path(u"a1"_s)},
               {u"a2"_s, copy_path(u"a2"_s)},
               {u"a3"_s, copy_path(u"a3"_s)}}},
             {u"Bob"_s, {{u"b1"_s, copy_path(u"b1"_s)}, {u"gone"_s, copy_path(u"gone"_s)}}},
             {u"Carl"_s, {}}}};
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SearchMode>("mode");
        QTest::addColumn<QStringList>("expected");

        // The blanks and the tab around the word must be trimmed and the rest lower-cased. Only a1
        // has Alice as a speaker; in a2 the name occurs in a message alone.
        QTest::newRow("speaker in any case")
            << u"  ALICE\t"_s << SearchMode::Character << QStringList{u"Alice/a1"_s};
        QTest::newRow("message only in Text")
            << u"alice"_s << SearchMode::Text << QStringList{u"Alice/a2"_s};
        QTest::newRow("either in Alles")
            << u"Alice"_s << SearchMode::All << QStringList{u"Alice/a1"_s, u"Alice/a2"_s};
        QTest::newRow("literal full stop and asterisk")
            << u"A.B*"_s << SearchMode::Text << QStringList{u"Alice/a1"_s};
        QTest::newRow("Dialog lines count")
            << u"SECRET"_s << SearchMode::All << QStringList{u"Alice/a3"_s};
        QTest::newRow("lower-casing outside ASCII")
            << u"ärg"_s << SearchMode::Character << QStringList{u"Bob/b1"_s};
        // The message "Temp 5" plus Kelvin sign lower-cases to "temp 5k". The pattern is pure
        // ASCII while the matching text is not, so a shortcut for ASCII patterns must still find
        // it.
        QTest::newRow("ASCII pattern, letter that lower-cases into ASCII")
            << u"5k"_s << SearchMode::Text << QStringList{u"Bob/b1"_s};
        QTest::newRow("nothing") << u"zzz"_s << SearchMode::All << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(SearchMode, mode);
        QFETCH(QStringList, expected);
        ContentCache cache;
        // The pattern goes through search_pattern first, as the filter is given text that is
        // already trimmed and lower-cased.
        const FilterResult result = filter_archiv(_archive, search_pattern(text), mode, cache);
        QCOMPARE(names_of(result.data), expected);
        // The count is of copies, not of matching lines.
        QCOMPARE(result.count, expected.size());
    }

    void filter_sameAsLowerCasingEveryLine_data()
    {
        // The patterns run unchanged over the same kinds of random text; each aims at a place
        // where a faster search could differ from lower-casing the parsed line.
        QTest::addColumn<QString>("pattern");
        QTest::newRow("ASCII word") << u"silber"_s;
        QTest::newRow("one letter") << u"k"_s;
        QTest::newRow("letters the Kelvin sign and dotted I lower-case into") << u"ki"_s;
        // The dotted capital I (U+0130) lower-cases to two characters, "i" and U+0307, so this
        // pattern can match a text that is shorter than itself before lower-casing.
        QTest::newRow("i and the combining dot of a lower-cased dotted I") << u"i\u0307x"_s;
        // Case folding would turn the long s into "s", but lower-casing leaves it alone, so "sb"
        // is no match for this pattern.
        QTest::newRow("long s, which lower-cases to itself") << u"\u017Fb"_s;
        // Sharp s folds to "ss" but lower-cases to itself, and the capital sharp s lower-cases to
        // the small one. Neither may be found by "ss"; two separate s pieces in a row must be.
        QTest::newRow("sharp s against ss") << u"ss"_s;
        // The letters of "r<b>b" become neighbours only once the tag is taken out, so searching
        // the raw bytes for "rb" is not enough.
        QTest::newRow("across markup") << u"rb"_s;
        QTest::newRow("ASCII and more") << u"\u00E4r"_s;
        QTest::newRow("nothing ASCII") << u"\u00E4"_s;
        // The pieces hold the encoded U+FFFD as well as stray bytes such as 0xFF, which are not
        // valid UTF-8, so the pattern meets the character both written out and as a possible
        // product of decoding.
        QTest::newRow("replacement character") << u"\uFFFDb"_s;
        QTest::newRow("markup characters") << u"<b"_s;
    }

    // Over copies of random pieces that lower-casing, case folding, markup and decoding treat
    // apart, the filter finds exactly the copies that lower-casing each parsed line finds.
    void filter_sameAsLowerCasingEveryLine()
    {
        QFETCH(QString, pattern);
        const QList<QByteArray> pieces = {"r",
                                          "R",
                                          "b",
                                          "B",
                                          "K",
                                          "k",
                                          "i",
                                          "I",
                                          "x",
                                          "s",
                                          "S",
                                          "silber",
                                          "SILBER",
                                          " ",
                                          "<b>",
                                          "</color>",
                                          "<",
                                          ">",
                                          "\xE2\x84\xAA" /* Kelvin sign */,
                                          "\xC4\xB0" /* dotted I */,
                                          "\xCC\x87" /* combining dot */,
                                          "\xC5\xBF" /* long s */,
                                          "\xC3\x9F" /* sharp s */,
                                          "\xE1\xBA\x9E" /* capital sharp s */,
                                          "\xC3\x84",
                                          "\xC3\xA4",
                                          "\xFF",
                                          "\xC3",
                                          "\xEF\xBF\xBD"};
        QTemporaryDir dir;
        quint32 state = 99;
        // A small linear congruential generator with a fixed seed, so a failure can be repeated.
        // It gives 0 to n - 1 from the upper 16 bits, as the low bits of such a generator repeat
        // quickly. The first draw is 28592, so next(2) gives 0 and the first copy has one line.
        const auto next = [&state](quint32 n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        // One to four pieces in a row, so that multi-byte characters, broken bytes and tags end up
        // next to each other in many combinations.
        const auto field = [&] {
            QByteArray out;
            for (quint32 k = 1 + next(4); k > 0; --k)
                out += pieces[next(quint32(pieces.size()))];
            return out;
        };
        ArchivData archive{{{u"Zed"_s, {}}}};
        for (int c = 0; c < 400; ++c) {
            QByteArray text;
            for (quint32 line = 1 + next(2); line > 0; --line)
                text += "[12:00] [acc] " + field().replace(':', "") + ": [Talk] " + field() + '\n';
            // No piece holds a colon at present; the replace keeps the speaker's end clear should
            // one be added.
            const QString path = dir.filePath(u"c%1.txt"_s.arg(c));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
            f.close();
            archive.characters[0].entries.append({QString::number(c), path});
        }
        const QString lowered = search_pattern(pattern);
        for (const SearchMode mode : {SearchMode::Character, SearchMode::Text, SearchMode::All}) {
            QStringList expected;
            // The reference result: every copy is parsed anew for each mode and each line is
            // lower-cased in full. It is slow but plain, and takes nothing from the filter under
            // test.
            for (const ArchivEntry& entry : std::as_const(archive.characters[0].entries)) {
                const ParsedLog log = read_parsed_lines(entry.path);
                bool match = false;
                for (qsizetype i = 0; i < log.size() && !match; ++i)
                    match = (mode != SearchMode::Text &&
                             to_qstring(log[i].character).toLower().contains(lowered)) ||
                            (mode != SearchMode::Character &&
                             to_qstring(log[i].message_clean).toLower().contains(lowered));
                if (match)
                    expected.append(entry.label);
            }
            // A new cache for each mode, so no mode relies on what an earlier one has read.
            ContentCache cache;
            QStringList found;
            for (const ArchivCharacter& c :
                 filter_archiv(archive, lowered, mode, cache).data.characters)
                for (const ArchivEntry& e : c.entries)
                    found.append(e.label);
            // Compares the labels in order, so a missing copy, an extra one and a changed order
            // all fail.
            QCOMPARE(found, expected);
        }
    }

    void searchRefineRestoreReset()
    {
        // The steps below build on each other: each call starts from the history and pool the
        // previous one left, so their order matters.
        ContentCache cache;
        ArchivSearch search;
        // Three ways to be ignored: a pattern that is blank once trimmed, an archive without
        // content, and a refinement before any search.
        QCOMPARE(search.search(u"  \t", SearchMode::All, _archive, cache), SearchOutcome::Ignored);
        QCOMPARE(search.search(u"bob", SearchMode::All, ArchivData{}, cache),
                 SearchOutcome::Ignored);
        QCOMPARE(search.refine(u"bob", SearchMode::All, cache), SearchOutcome::Ignored);

        // "e" occurs in a1 (Alice), a2 (here), a3 (secret) and b1 (ÄRGER), which makes four. The
        // missing copy adds nothing.
        QCOMPARE(search.search(u"E", SearchMode::All, _archive, cache), SearchOutcome::Hits);
        // A history text shows the pattern as searched, lower-cased and not as typed, with the
        // number of copies in brackets.
        QCOMPARE(search.history_texts(), QStringList{u"  e  (4)"_s});
        QCOMPARE(archiv_status_text(search.last_step()->count), u"4 Treffer"_s);
        QCOMPARE(search.last_step()->mode, SearchMode::All);

        QCOMPARE(search.refine(u"BOB", SearchMode::Character, cache), SearchOutcome::Hits);
        // Bob also speaks in a1 and a2, so filing under Alice does not matter to the Character
        // mode. The list stands in parentheses because the macro would otherwise split its
        // arguments at the comma.
        QCOMPARE(names_of(*search.pool()), (QStringList{u"Alice/a1"_s, u"Alice/a2"_s}));

        // Without hits nothing changes; the next refinement filters the last result again.
        QCOMPARE(search.refine(u"nowhere", SearchMode::All, cache), SearchOutcome::NoHits);
        QCOMPARE(archiv_status_text(0), u"Keine Treffer."_s);
        QCOMPARE(search.history_texts(), (QStringList{u"  e  (4)"_s, u"  bob  (2)"_s}));
        QCOMPARE(names_of(*search.pool()), (QStringList{u"Alice/a1"_s, u"Alice/a2"_s}));
        // "there" in a1 and "here" in a2 both contain the pattern. That two copies are found after
        // the failed refinement shows that the pool was kept.
        QCOMPARE(search.refine(u"here", SearchMode::Text, cache), SearchOutcome::Hits);
        QCOMPARE(search.history_texts(),
                 (QStringList{u"  e  (4)"_s, u"  bob  (2)"_s, u"  here  (2)"_s}));

        // Restoring the first step drops the others; a refinement then filters its result.
        QVERIFY(!search.restore(3));
        // Three steps make 0 to 2 the valid positions, so 3 is refused just above. Restoring 0
        // makes the four copies of the first step the pool again.
        const ArchivSearchStep* first = search.restore(0);
        QVERIFY(first);
        QCOMPARE(first->count, 4);
        QCOMPARE(search.history_texts(), QStringList{u"  e  (4)"_s});
        // a3 had been dropped by the refinement to "bob", so finding it shows that the filter
        // starts from the restored step.
        QCOMPARE(search.refine(u"secret", SearchMode::Text, cache), SearchOutcome::Hits);
        QCOMPARE(names_of(*search.pool()), QStringList{u"Alice/a3"_s});

        // A search without hits ends the search: no history, no pool, refinements do nothing.
        QCOMPARE(search.search(u"zzz", SearchMode::All, _archive, cache), SearchOutcome::NoHits);
        QVERIFY(search.history().isEmpty());
        QVERIFY(!search.pool());
        QCOMPARE(search.refine(u"a", SearchMode::All, cache), SearchOutcome::Ignored);

        // A fresh search works after one without hits, and clear then leaves the same empty state
        // as that one did.
        QCOMPARE(search.search(u"bob", SearchMode::Character, _archive, cache),
                 SearchOutcome::Hits);
        search.clear();
        QVERIFY(search.history().isEmpty());
        QVERIFY(!search.pool());
        QCOMPARE(search.refine(u"a", SearchMode::All, cache), SearchOutcome::Ignored);
    }

    // Copies by the date in their names: March 2024 at both ends and just outside, a name
    // without a calendar day, one without a date, and a combat-log copy.
    void narrowedByDays_data()
    {
        QTest::addColumn<DaySpan>("span");
        QTest::addColumn<QStringList>("expected");

        // 2024-02-30 has the form of a date but is no calendar day. If it were rolled over to 1
        // March it would wrongly turn up in the March row.
        const QStringList all{
            u"Alice/Alice (Chatlog) 2024-02-29"_s, u"Alice/Alice (Chatlog) 2024-03-01 Raid"_s,
            u"Alice/Alice (Chatlog) 2024-02-30"_s, u"Alice/notes"_s,
            u"Alice/Alice (Chatlog) 2024-03-31"_s, u"Bob/Bob (Chatlog) 2024-04-01"_s,
            u"Bob/Bob (Combatlog) 2024-03-15"_s};
        // A default DaySpan is open at both ends and stands for all days, which is the one case
        // where copies without a date are kept.
        QTest::newRow("all days keeps every copy, dates or not") << DaySpan{} << all;
        QTest::newRow("both ends included")
            << DaySpan{QDate(2024, 3, 1), QDate(2024, 3, 31)}
            << QStringList{u"Alice/Alice (Chatlog) 2024-03-01 Raid"_s,
                           u"Alice/Alice (Chatlog) 2024-03-31"_s,
                           u"Bob/Bob (Combatlog) 2024-03-15"_s};
        QTest::newRow("one day") << DaySpan{QDate(2024, 2, 29), QDate(2024, 2, 29)}
                                 << QStringList{u"Alice/Alice (Chatlog) 2024-02-29"_s};
        // A missing end leaves the span open on that side, so only the first day limits it.
        QTest::newRow("open end: from April on") << DaySpan{QDate(2024, 4, 1), std::nullopt}
                                                 << QStringList{u"Bob/Bob (Chatlog) 2024-04-01"_s};
        QTest::newRow("no copies in the span: no characters either")
            << DaySpan{QDate(2025, 1, 1), QDate(2025, 1, 31)} << QStringList{};
    }
    void narrowedByDays()
    {
        QFETCH(DaySpan, span);
        QFETCH(QStringList, expected);
        // These paths are never written to disk, so the narrowing has to work from the names
        // alone.
        const auto entry = [](const QString& stem) {
            return ArchivEntry{archiv_label(stem), u"/L/_Bearbeitete_Logs/x/"_s + stem + u".txt"_s};
        };
        const ArchivData data{
            {{u"Alice"_s,
              {entry(u"Alice (Chatlog) 2024-02-29"_s), entry(u"Alice (Chatlog) 2024-03-01 Raid"_s),
               entry(u"Alice (Chatlog) 2024-02-30"_s), entry(u"notes"_s),
               entry(u"Alice (Chatlog) 2024-03-31"_s)}},
             {u"Bob"_s,
              {entry(u"Bob (Chatlog) 2024-04-01"_s), entry(u"Bob (Combatlog) 2024-03-15"_s)}},
             {u"Carl"_s, {}}}};
        // Fixed rules instead of the host's, since the paths are made with "/" and must be read
        // alike on every system.
        const ArchivData result = narrowed(data, span, OsConventions::unix_rules());
        QCOMPARE(names_of(result), expected);
        // names_of cannot show Carl, who has no copies, so the whole data is compared here.
        if (span.all_days())
            QCOMPARE(result, data);  // the character without copies stays
    }

    // A search covers the copies of its span; its refinements keep that span, and the history
    // says which it was.
    void searchAndRefine_keepTheirSpan()
    {
        QTemporaryDir dir;
        // Writes the file as well as returning its entry. Every message is the same, so only the
        // date and the speaker decide which copies are found.
        const auto copy = [&](const QString& stem, const QString& speaker) {
            const QString path = dir.filePath(stem + u".txt"_s);
            write_copy(path, {{speaker, u"Talk"_s, u"the dragon sleeps"_s}});
            return ArchivEntry{archiv_label(stem), path};
        };
        // The copy of 31 March is filed under Alice but spoken by Bob, so that the later
        // refinement to "bob" has one hit inside the span.
        const ArchivData archive{{{u"Alice"_s,
                                   {copy(u"Alice (Chatlog) 2024-02-29"_s, u"Alice"_s),
                                    copy(u"Alice (Chatlog) 2024-03-01"_s, u"Alice"_s),
                                    copy(u"Alice (Chatlog) 2024-03-31"_s, u"Bob"_s)}},
                                  {u"Bob"_s, {copy(u"Bob (Chatlog) 2024-04-01"_s, u"Bob"_s)}}}};
        const OsConventions os = OsConventions::host();
        const DaySpan march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
        ContentCache cache;
        ArchivSearch search;

        QCOMPARE(search.search(u"dragon", SearchMode::Text, archive, cache, march, os),
                 SearchOutcome::Hits);
        QCOMPARE(names_of(*search.pool()), (QStringList{u"Alice/Alice (Chatlog) 2024-03-01"_s,
                                                        u"Alice/Alice (Chatlog) 2024-03-31"_s}));
        // Only the copies of the span were read.
        QCOMPARE(cache.size(), 2);
        // A limited span is added to the text after a middle dot, with both days as dd.mm.yyyy and
        // an en dash between them.
        QCOMPARE(search.history_texts(),
                 QStringList{u"  dragon  (2) \u00b7 01.03.2024\u201331.03.2024"_s});

        // refine is given no span; the new step has to take it over from the search before it.
        QCOMPARE(search.refine(u"bob", SearchMode::Character, cache), SearchOutcome::Hits);
        QCOMPARE(search.last_step()->span, march);
        QCOMPARE(search.history_texts().last(), u"  bob  (1) \u00b7 01.03.2024\u201331.03.2024"_s);
        QCOMPARE(search.restore(0)->span, march);

        // All days: the texts stay as they were without a span.
        QCOMPARE(search.search(u"dragon", SearchMode::Text, archive, cache), SearchOutcome::Hits);
        QCOMPARE(search.history_texts(), QStringList{u"  dragon  (4)"_s});

        // A span without copies asks for nothing to be read.
        const auto none = search.search_request(u"dragon", SearchMode::Text, archive,
                                                {QDate(2023, 1, 1), QDate(2023, 12, 31)}, os);
        // A request whose span holds no copies still exists, but with empty data.
        QVERIFY(none);
        QVERIFY(none->data.isEmpty());
    }

    // The filter reads each copy once; the pane reads anew on every call.
    void cache_keepsFirstContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Zed (Chatlog) 2024-05-01.txt"_s);
        write_copy(path, {{u"Zed"_s, u"Talk"_s, u"old words"_s}});
        const ArchivData archive{{{u"Zed"_s, {{u"2024-05-01"_s, path}}}}};
        ContentCache cache;
        QCOMPARE(filter_archiv(archive, u"old", SearchMode::Text, cache).count, 1);
        write_copy(path, {{u"Zed"_s, u"Talk"_s, u"new words"_s}});
        // The file now says "new words", yet "old" is still found and "new" is not, as the cache
        // answers by path without looking at the file again.
        QCOMPARE(filter_archiv(archive, u"old", SearchMode::Text, cache).count, 1);
        QCOMPARE(filter_archiv(archive, u"new", SearchMode::Text, cache).count, 0);
        // The pane takes no cache, so it shows the rewritten file at once.
        QVERIFY(archiv_pane_html(path, OsConventions::host()).contains(u"new words"_s));
        cache.clear();
        // Clearing is what makes the filter read the file again.
        QCOMPARE(filter_archiv(archive, u"new", SearchMode::Text, cache).count, 1);
    }

    // The copies a filter reads share large blocks; each must hold exactly its file's bytes, in
    // the cache that the filter filled and in copies of it, also once the others are gone, as
    // the archive's dialog hands its cache to a worker and back. The sizes cross a block's end
    // and include a copy too large to share one.
    void cache_holdsEachCopysBytes()
    {
        QTemporaryDir dir;
        ArchivData archive{{{u"Zed"_s, {}}}};
        QList<QByteArray> contents;
        // Forty copies go through the eight sizes five times, about 93 MB in all. The sizes run
        // from empty over a few kilobytes to 9 MiB.
        const qsizetype sizes[] = {0, 1, 100, 700000, 3 << 20, 5 << 20, 9 << 20, 4000};
        for (int i = 0; i < 40; ++i) {
            const qsizetype size = sizes[i % std::size(sizes)];
            QByteArray bytes = "[12:00] [acc] Zed: [Talk] " + QByteArray::number(i) + ' ';
            // The letter depends on both the position and the copy's number, so bytes taken from a
            // wrong offset or from another copy of the same size show up in the comparison.
            while (bytes.size() < size)
                bytes += char('a' + (bytes.size() * 7 + i) % 26);
            // Sizes 0 and 1 cut off the speaker, so ten of the forty copies cannot match "zed".
            // With the missing one that leaves 30 hits out of 41, the number checked at the end.
            bytes.truncate(size);
            const QString path = dir.filePath(u"c%1.txt"_s.arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
            f.close();
            archive.characters[0].entries.append({QString::number(i), path});
            contents.append(bytes);
        }
        // A copy that is not there is cached as empty.
        archive.characters[0].entries.append({u"gone"_s, dir.filePath(u"gone.txt"_s)});
        // Keeps contents in step with the entries, which are compared by the same index below.
        contents.append(QByteArray());

        ContentCache kept;
        {
            // Mirrors the hand-over: the worker starts from a copy, fills it, and the result is
            // copied back. After this block only kept is left, so it must hold the bytes on its
            // own.
            ContentCache original;
            ContentCache worker = original;
            filter_archiv(archive, u"zzz", SearchMode::Text, worker);
            kept = worker;
            original = worker;
            // Emptying one cache must not take the bytes away from the copies made of it.
            worker.clear();
            // Read once: a second filter on a copy adds nothing.
            filter_archiv(archive, u"zed", SearchMode::Character, original);
            QCOMPARE(original.size(), contents.size());
        }
        QCOMPARE(kept.size(), contents.size());
        qsizetype total = 0;
        for (qsizetype i = 0; i < contents.size(); ++i) {
            const QByteArray* bytes = kept.find(archive.characters[0].entries[i].path);
            QVERIFY(bytes);
            QCOMPARE(*bytes, contents[i]);
            total += contents[i].size();
        }
        // Counts the bytes of the contents themselves; unused room in a shared block must not be
        // included.
        QCOMPARE(kept.content_bytes(), total);
        // Every copy but the empty ones, those of a single byte and the missing one.
        QCOMPARE(filter_archiv(archive, u"zed", SearchMode::Character, kept).count,
                 contents.size() - 10 - 1);
    }

    // A rename while a search result is shown: the whole archive, the pool, every step and the
    // cache follow the copy, and nothing else changes.
    void rename_isFollowedEverywhere()
    {
        QTemporaryDir dir;
        const QString raid = dir.filePath(u"Zed (Chatlog) 2024-05-01 Raid.txt"_s);
        const QString other = dir.filePath(u"Zed (Chatlog) 2024-05-02.txt"_s);
        const QString yan = dir.filePath(u"Yan (Chatlog) 2024-05-03.txt"_s);
        write_copy(raid, {{u"Zed"_s, u"Talk"_s, u"dragon"_s}});
        write_copy(other, {{u"Zed"_s, u"Talk"_s, u"dragon egg"_s}});
        write_copy(yan, {{u"Yan"_s, u"Talk"_s, u"no beast"_s}});
        ArchivData archive{{{u"Zed"_s, {{u"2024-05-01 Raid"_s, raid}, {u"2024-05-02"_s, other}}},
                            {u"Yan"_s, {{u"2024-05-03"_s, yan}}}}};
        ContentCache cache;
        ArchivSearch search;
        // Reads all three copies into the cache but keeps only Zed's two, so the pool differs from
        // the whole archive.
        QCOMPARE(search.search(u"dragon", SearchMode::Text, archive, cache), SearchOutcome::Hits);
        // Keeps both copies, so the history has two steps with equal data, and each of them must
        // follow the rename.
        QCOMPARE(search.refine(u"zed", SearchMode::Character, cache), SearchOutcome::Hits);

        // The files are renamed on disk first; only what was really renamed is then passed on to
        // the archive, the search and the cache.
        const RenameResult result = rename_copies({raid}, u"Boss", OsConventions::host());
        QCOMPARE(result.errors, QStringList());
        follow_renames(result.renamed, archive, search, cache);

        const QString boss = dir.filePath(u"Zed (Chatlog) 2024-05-01 Boss.txt"_s);
        // The new suffix replaces "Raid" in the label and in the file name, while the character,
        // kind and date stay.
        const ArchivEntry renamed{u"2024-05-01 Boss"_s, boss};
        const ArchivData expected_archive{{{u"Zed"_s, {renamed, {u"2024-05-02"_s, other}}},
                                           {u"Yan"_s, {{u"2024-05-03"_s, yan}}}}};
        QCOMPARE(archive, expected_archive);
        const ArchivData expected_result{{{u"Zed"_s, {renamed, {u"2024-05-02"_s, other}}}}};
        QCOMPARE(*search.pool(), expected_result);
        QCOMPARE(search.history().size(), 2);
        for (const ArchivSearchStep& step : search.history()) {
            QCOMPARE(step.data, expected_result);
            QCOMPARE(step.count, 2);
        }
        QVERIFY(cache.contains(boss));
        // The old path must be gone: with three entries in total, the content has moved to the new
        // key and was not added a second time.
        QVERIFY(!cache.contains(raid));
        QCOMPARE(cache.size(), 3);
        // The index written now holds the whole archive.
        QCOMPARE(parse_archiv_index(archiv_index_text(u"t", archive, OsConventions::host()))->data,
                 expected_archive);
    }

    void pane_foldsEveryDialogRun()
    {
        QTemporaryDir dir;
        // "<" and ">" cannot stand in a file name on Windows.
        const bool windows = OsConventions::host().windows;
        // On other systems the name also has angle brackets, so the header's escaping is checked
        // for them as well as for "&".
        const QString path = dir.filePath(windows ? u"Tom & Jerry (Chatlog) 2024-05-01.txt"_s
                                                  : u"Tom & <Jerry> (Chatlog) 2024-05-01.txt"_s);
        // The channel counts as dialog in any case, so the lines form runs of two, one and one,
        // with Ann's lines between them.
        write_copy(path, {{u"Guard"_s, u"Dialog"_s, u"one"_s},
                          {u"Guard"_s, u"dialog"_s, u"two"_s},
                          {u"Ann"_s, u"Talk"_s, u"<b>bold</b> & co"_s},
                          {u"Guard"_s, u"DIALOG"_s, u"three"_s},
                          {u"Ann"_s, u"Party"_s, u"hi"_s},
                          {u"Guard"_s, u"Dialog"_s, u"four"_s}});
        // A line released elsewhere stays folded here.
        SESSION_WHITELIST.add(path, 3);

        // Colours are handed out in turn from state shared by the whole process, so only distances
        // between them can be tested. This call marks where the palette stands. No earlier test
        // may ask for the colour of "Ann" or "Guard".
        const QString before = char_color(u"probe before the pane");
        const QString html = archiv_pane_html(path, OsConventions::host());
        const QString ann = char_color(u"Ann");
        // Only lines shown plain draw a colour: "Ann" took the next one, "Guard" none.
        const auto position = [](const QString& color) {
            return std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), color) - CHAR_COLORS.begin();
        };
        // Guard speaks first, so if folded lines took a colour, Ann would be two places on. With
        // the probe at position 11, Ann gets 0 and Guard 1.
        QCOMPARE(position(ann), (position(before) + 1) % 12);
        QCOMPARE(position(char_color(u"Guard")), (position(before) + 2) % 12);

        const auto notice = [](int n) -> QString {
            return u"<div style=\"color:#6b8f5a;font-style:italic;padding:2px 0;\">&mdash;&mdash; ["_s +
                   QString::number(n) + u" Dialog-Zeile(n) ausgeblendet] &mdash;&mdash;</div>"_s;
        };
        // The message is inserted as it is, so callers pass it already escaped and without its
        // tags.
        const auto plain = [&](const QString& channel, const QString& message) -> QString {
            return u"<div style=\"margin:1px 0;\"><span style=\"color:#4b5563;\">[12:00]&nbsp;"
                   u"</span><span style=\"color:"_s +
                   ann +
                   u";font-weight:bold;\">Ann&nbsp;</span><span style=\"color:#6b7280;\">["_s +
                   channel + u"]&nbsp;</span><span style=\"color:#e6e6e6;\">"_s + message +
                   u"</span></div>"_s;
        };
        const QString expected =
            u"<div style=\"padding:8px;\"><div style=\"color:#c8a84b;border-bottom:1px solid "
            u"#2d3748;padding-bottom:4px;margin-bottom:8px;\">"_s +
            (windows ? u"Tom &amp; Jerry"_s : u"Tom &amp; &lt;Jerry&gt;"_s) +
            u" (Chatlog) 2024-05-01</div>"_s + notice(2) + plain(u"Talk"_s, u"bold &amp; co"_s) +
            notice(1) + plain(u"Party"_s, u"hi"_s) + notice(1) + u"</div>"_s;
        // The comparison is exact, so a change to the pane's markup or styles has to be made here
        // too.
        QCOMPARE(html, expected);

        // A copy that is gone shows its header alone.
        QCOMPARE(archiv_pane_html(dir.filePath(u"gone.txt"_s), OsConventions::host()),
                 u"<div style=\"padding:8px;\"><div style=\"color:#c8a84b;border-bottom:1px solid "
                 u"#2d3748;padding-bottom:4px;margin-bottom:8px;\">gone</div></div>"_s);
    }
};

}  // namespace qm

// Runs with a QCoreApplication only, so code reached from these tests must do without windows,
// fonts or pixmaps.
QTEST_GUILESS_MAIN(qm::TestArchivSearch)
#include "tst_archivsearch.moc"
