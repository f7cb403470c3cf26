/*
 * Checks how log file names are split into owner, type and date, how a folder tree is walked for
 * logs, and how the index of character folders and log entries is built from such a tree. The name
 * tests run on tables: a slot ending in _data fills rows, and the slot without that ending runs
 * once per row. The folder tests lay out small trees in a temporary folder, call the walk or the
 * index builder on them and compare names, order, sizes or skipped names. The OS conventions are
 * handed in as an argument, so the case and sorting rules of both systems can be checked on one
 * machine. Tests that need Unix links or raw byte names are compiled on Unix only.
 */
#include "logs/logfilename.h"
#include "logs/logindex.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace qm {

using test::touch;

namespace {

// Keeps the names in the order in which the walk reports them and drops the callback's first
// argument. A caller that does not test the order has to sort the result, since the order within a
// folder is the file system's.
QStringList walk_names(const QString& folder, QStringView extension, const OsConventions& os)
{
    QStringList out;
    walk_log_files(folder, extension, os,
                   [&](const QString&, const QString& name) { out.append(name); });
    return out;
}

}  // namespace

// The class has no fields, and each slot that needs files makes its own temporary folder, so the
// slots can run alone or in any order.
class TestLogIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseLogFilename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("logtype");
        QTest::addColumn<QString>("date");

        // The values are streamed in the order of the addColumn calls above; a new column has to
        // be added to both helpers at the same place.
        const auto ok = [](const char* row, const QString& name, const QString& owner,
                           const QString& type, const QString& date) {
            QTest::newRow(row) << name << true << owner << type << date;
        };
        // Qt Test wants a value for every column, so the last three are filled with empty strings.
        // They are not compared, because the test returns before it reads them.
        const auto rejected = [](const char* row, const QString& name) {
            QTest::newRow(row) << name << false << QString() << QString() << QString();
        };

        ok("chat log", u"Aldric Thorn (Chatlog) 2024-03-15.log"_s, u"Aldric Thorn"_s, u"Chatlog"_s,
           u"2024-03-15"_s);
        ok("txt", u"Aldric Thorn (Chatlog) 2024-03-15.txt"_s, u"Aldric Thorn"_s, u"Chatlog"_s,
           u"2024-03-15"_s);
        // Text after the date is accepted when white space parts it from the date; it appears in
        // none of the three results.
        ok("description ignored", u"Aldric Thorn (Chatlog) 2024-03-15 Raid night.txt"_s,
           u"Aldric Thorn"_s, u"Chatlog"_s, u"2024-03-15"_s);
        ok("combat log", u"Aldric Thorn (Combatlog) 2024-03-15.log"_s, u"Aldric Thorn"_s,
           u"Combatlog"_s, u"2024-03-15"_s);
        // Just one white-space character is taken as the separator before the type. Of the two
        // spaces here the second is that separator and the first stays at the end of the owner.
        ok("owner keeps first of two spaces", u"Aldric Thorn  (Chatlog) 2024-03-15.log"_s,
           u"Aldric Thorn "_s, u"Chatlog"_s, u"2024-03-15"_s);
        // The first "(Chatlog)" is followed by "x" and not by a date, so the split falls at the
        // second one and all before it becomes the owner.
        ok("earlier type that does not fit joins the owner",
           u"A (Chatlog) x (Chatlog) 2024-03-15.log"_s, u"A (Chatlog) x"_s, u"Chatlog"_s,
           u"2024-03-15"_s);
        ok("combat type in the owner", u"A (Combatlog) (Chatlog) 2024-03-15.log"_s,
           u"A (Combatlog)"_s, u"Chatlog"_s, u"2024-03-15"_s);
        // Parsing looks at the shape of the date only: four, two and two digits. Whether such a
        // day exists is decided by log_name_day, for which 2024-99-99 gives no day.
        ok("date not validated", u"A (Chatlog) 2024-99-99.log"_s, u"A"_s, u"Chatlog"_s,
           u"2024-99-99"_s);
        // Two spaces follow the date: the first separates, the second is the whole description.
        // With a single space nothing is left for the description, and the name is rejected (see
        // "description without a character").
        ok("description of one white-space character", u"A (Chatlog) 2024-03-15  .log"_s, u"A"_s,
           u"Chatlog"_s, u"2024-03-15"_s);
        // U+00A0 stands before the type, U+3000 before the date and a tab before the description:
        // separators are white space in the Unicode sense, not just the ASCII space.
        ok("no-break spaces as separators", u"A\u00A0(Chatlog)\u30002024-03-15\tx.txt"_s, u"A"_s,
           u"Chatlog"_s, u"2024-03-15"_s);
        // Digits of other scripts match as well, and the date comes back as written, not turned
        // into ASCII.
        ok("Arabic-Indic digits",
           u"A (Chatlog) \u0662\u0660\u0662\u0664-\u0660\u0663-\u0661\u0665.log"_s, u"A"_s,
           u"Chatlog"_s, u"\u0662\u0660\u0662\u0664-\u0660\u0663-\u0661\u0665"_s);
        // Each of these digits takes two UTF-16 units, so the date is 8 × 2 + 2 = 18 units long.
        // Cutting a fixed ten units out of the name would fail here.
        ok("digits above U+FFFF",
           u"Zoë (Chatlog) \U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2-\U0001D7CE\U0001D7D1-"
           u"\U0001D7CF\U0001D7D3.log"_s,
           u"Zoë"_s, u"Chatlog"_s,
           u"\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2-\U0001D7CE\U0001D7D1-\U0001D7CF\U0001D7D3"_s);
        ok("owner beyond the BMP", u"\U0001F409 (Chatlog) 2024-03-15.log"_s, u"\U0001F409"_s,
           u"Chatlog"_s, u"2024-03-15"_s);

        // After the date there may follow only white space with a description, or the extension;
        // "_2" is neither.
        rejected("suffix after the date", u"Aldric Thorn (Chatlog) 2024-03-15_2.log"_s);
        rejected("description without a character", u"Aldric Thorn (Chatlog) 2024-03-15 .log"_s);
        rejected("extension case", u"Aldric Thorn (Chatlog) 2024-03-15.LOG"_s);
        rejected("log type case", u"Aldric Thorn (chatlog) 2024-03-15.log"_s);
        rejected("no white space before the type", u"Aldric Thorn(Chatlog) 2024-03-15.log"_s);
        rejected("one-digit month", u"A (Chatlog) 2024-3-15.log"_s);
        // The ".log" right after the date is not parted from it by white space, so it cannot count
        // as a description before ".txt".
        rejected("double extension", u"A (Chatlog) 2024-03-15.log.txt"_s);
        rejected("no owner", u" (Chatlog) 2024-03-15.log"_s);
        rejected("other extension", u"A (Chatlog) 2024-03-15.html"_s);
        rejected("line feed in the owner", u"A\nB (Chatlog) 2024-03-15.log"_s);
        rejected("line feed in the description", u"A (Chatlog) 2024-03-15 x\ny.log"_s);
        rejected("empty", QString());
    }

    void parseLogFilename()
    {
        QFETCH(QString, name);
        QFETCH(bool, recognised);
        const std::optional<LogFileName> parsed = parse_log_filename(name);
        QCOMPARE(parsed.has_value(), recognised);
        // Only a row that expects a rejection gets here without a value: on a mismatch the
        // comparison above has already left the slot. The dereferences below rely on this.
        if (!parsed)
            return;
        QTEST(parsed->owner, "owner");
        QTEST(parsed->logtype, "logtype");
        QTEST(parsed->date, "date");
    }

    // A default-constructed QDate is invalid and stands for "no day"; two such dates compare
    // equal, so the rows without a day need no column of their own.
    void logNameDay_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDate>("day");
        QTest::newRow("a day") << u"2024-03-15"_s << QDate(2024, 3, 15);
        QTest::newRow("leap day") << u"2024-02-29"_s << QDate(2024, 2, 29);
        QTest::newRow("first day of a year") << u"0001-01-01"_s << QDate(1, 1, 1);
        QTest::newRow("last day") << u"9999-12-31"_s << QDate(9999, 12, 31);
        QTest::newRow("leap day of no leap year") << u"2023-02-29"_s << QDate();
        QTest::newRow("day past the month") << u"2024-04-31"_s << QDate();
        QTest::newRow("month 13") << u"2024-13-01"_s << QDate();
        QTest::newRow("month 0") << u"2024-00-10"_s << QDate();
        QTest::newRow("day 0") << u"2024-01-00"_s << QDate();
        QTest::newRow("year 0") << u"0000-01-01"_s << QDate();
        QTest::newRow("nines") << u"2024-99-99"_s << QDate();
        // By value these digits, and the full-width ones in the next row, spell 2024-03-15, a real
        // day. They still give none, as only ASCII digits count.
        QTest::newRow("Arabic-Indic digits")
            << u"\u0662\u0660\u0662\u0664-\u0660\u0663-\u0661\u0665"_s << QDate();
        QTest::newRow("full-width digits")
            << u"\uFF12\uFF10\uFF12\uFF14-\uFF10\uFF13-\uFF11\uFF15"_s << QDate();
    }

    // Only names the game could have written give a day; any other date the name pattern lets
    // through gives none, so that no log is put on a day it was not written.
    void logNameDay()
    {
        QFETCH(QString, date);
        QFETCH(QDate, day);
        // The name pattern lets every one of these through.
        const auto parsed = parse_log_filename(QString(u"A (Chatlog) "_s + date + u".log"_s));
        // Has to come before the dereference in the next line; it also proves that a row without a
        // day fails in log_name_day and not in the name pattern.
        QVERIFY(parsed);
        QCOMPARE(log_name_day(parsed->date), day);
    }

    // F lists a.log, S1 (a folder T holding y.log, then x.log) and S2 (z.log): the walk yields
    // a, x, z, y when S1 is listed before S2. The listing order is the file system's, so the
    // expectation follows it.
    void walk_followsListingOrderAndStack()
    {
        QTemporaryDir dir;
        const QString f = dir.filePath(u"F"_s);
        touch(f + u"/a.log");
        touch(f + u"/S1/T/y.log");
        touch(f + u"/S1/x.log");
        touch(f + u"/S2/z.log");
        touch(f + u"/S2/ignored.txt");

        // Unsorted gives the order in which the file system lists the folders. A sorted list would
        // tie the expectation to an order the walk does not promise.
        const QStringList subfolders =
            QDir(f).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        // T is found only while S1 is being read, when S2 is already waiting, so y.log comes last
        // in both cases. Only x.log and z.log change places with the listing order.
        const QStringList expected =
            subfolders.indexOf(u"S1"_s) < subfolders.indexOf(u"S2"_s)
                ? QStringList{u"a.log"_s, u"x.log"_s, u"z.log"_s, u"y.log"_s}
                : QStringList{u"a.log"_s, u"z.log"_s, u"x.log"_s, u"y.log"_s};
        QCOMPARE(walk_names(f, u".log", OsConventions::unix_rules()), expected);
    }

    // The two names differ in more than case, so both files can exist side by side on a file
    // system that ignores case.
    void walk_wildcardCase_followsConventions()
    {
        QTemporaryDir dir;
        touch(dir.filePath(u"a.LOG"_s));
        touch(dir.filePath(u"b.log"_s));
        QStringList unix_names = walk_names(dir.path(), u".log", OsConventions::unix_rules());
        QCOMPARE(unix_names, QStringList{u"b.log"_s});
        QStringList windows_names = walk_names(dir.path(), u".log", OsConventions::windows_rules());
        windows_names.sort();
        QCOMPARE(windows_names, (QStringList{u"a.LOG"_s, u"b.log"_s}));
    }

    // Both links lead back to Char. A walk that followed them would report the same logs again
    // through ever longer paths; here each of the two logs appears once.
    void walk_doesNotFollowSymbolicLinks()
    {
        QTemporaryDir dir;
        const QString c = dir.filePath(u"Char"_s);
        touch(c + u"/A (Chatlog) 2024-01-01.log");
        touch(c + u"/sub/A (Chatlog) 2024-01-02.log");
        QVERIFY(QFile::link(c, c + u"/loop"));
        QVERIFY(QFile::link(c, c + u"/sub/back"));

        QStringList names = walk_names(c, u".log", OsConventions::unix_rules());
        names.sort();
        QCOMPARE(names,
                 (QStringList{u"A (Chatlog) 2024-01-01.log"_s, u"A (Chatlog) 2024-01-02.log"_s}));

        // The index takes the parent, in which Char is a character folder, and must stop at the
        // same links.
        const LogIndex index = build_log_index(dir.path(), OsConventions::unix_rules());
        QCOMPARE(index.entries.size(), 2);
    }

    // The tree mixes what belongs in the index with near misses: a combat log, an extension in
    // capitals, a name that does not parse, and a log under _Bearbeitete_Logs. None of these may
    // show up in the entries.
    void index_ordersFoldersAndFiles()
    {
        QTemporaryDir dir;
        const QString base = dir.path();
        touch(base + u"/.cache/C (Chatlog) 2024-01-01.log");
        touch(base + u"/alpha/A (Chatlog) 2024-01-02.txt");
        touch(base + u"/alpha/A (Chatlog) 2024-05-01.log");
        touch(base + u"/alpha/A (Combatlog) 2024-05-01.log");
        touch(base + u"/alpha/A (Chatlog) 2024-05-02.LOG");
        touch(base + u"/alpha/notes.log");
        touch(base + u"/alpha/2024/March/A (Chatlog) 2024-03-01.log");
        QVERIFY(QDir(base).mkpath(u"Zed"_s));
        touch(base + u"/_Bearbeitete_Logs/Zed - bearbeitet/Z (Chatlog) 2024-01-01.txt");
        touch(base + u"/notes.txt");
        // A link to a folder directly below the base counts as a character folder, unlike links
        // met deeper down in the walk. The dangling link in the next line leads to no folder and
        // is left out.
        QVERIFY(QFile::link(base + u"/Zed", base + u"/Link"));
        QVERIFY(QFile::link(base + u"/missing", base + u"/Dangling"));

        // The base path is normalised before it becomes part of the entries' paths.
        const LogIndex index = build_log_index(base + u"/./", OsConventions::unix_rules());
        QVERIFY(index.listed);
        QStringList names;
        QStringList paths;
        for (const CharacterFolder& folder : index.folders) {
            names.append(folder.name);
            paths.append(folder.path);
        }
#ifdef Q_OS_WIN
        // There QFile::link makes a shortcut file, not a link to the folder.
        QCOMPARE(names, (QStringList{u".cache"_s, u"Zed"_s, u"alpha"_s}));
#else
        QCOMPARE(names, (QStringList{u".cache"_s, u"Link"_s, u"Zed"_s, u"alpha"_s}));
#endif
        QCOMPARE(paths.front(), QString(base + u"/.cache"));

        // Folders come in name order. Within alpha the .log files of the whole tree precede the
        // .txt files, so the log in 2024/March stands before the .txt that lies in alpha itself.
        const LogEntries expected{
            {base + u"/.cache/C (Chatlog) 2024-01-01.log", u".cache"_s, u"2024-01-01"_s, base},
            {base + u"/alpha/A (Chatlog) 2024-05-01.log", u"alpha"_s, u"2024-05-01"_s, base},
            {base + u"/alpha/2024/March/A (Chatlog) 2024-03-01.log", u"alpha"_s, u"2024-03-01"_s,
             base},
            {base + u"/alpha/A (Chatlog) 2024-01-02.txt", u"alpha"_s, u"2024-01-02"_s, base},
        };
        QCOMPARE(index.entries, expected);
    }

#ifdef Q_OS_UNIX
    // The play history counts a day's bytes from the sizes the listing found: a link counts
    // as the file it leads to, and what is no file has no size.
    void index_sizes()
    {
        QTemporaryDir dir;
        const QString c = dir.filePath(u"Char"_s);
        // touch runs first because it also creates the parent folders, which QFile::open does not
        // do. A failed check leaves only the lambda, but the test is still marked as failed.
        const auto write = [](const QString& path, qsizetype bytes) {
            touch(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(bytes, 'x')), qint64(bytes));
        };
        write(c + u"/A (Chatlog) 2024-01-01.log", 1234);
        write(c + u"/sub/A (Chatlog) 2024-01-02.txt", 7);
        // Lies beside the character folder, not in it, so its 99 bytes can reach the index only
        // through the link made next.
        write(dir.filePath(u"elsewhere.log"_s), 99);
        QVERIFY(QFile::link(dir.filePath(u"elsewhere.log"_s), c + u"/A (Chatlog) 2024-01-03.log"));
        // A dangling link, and further down a link to a folder, both carry valid log names: they
        // stay in the index as entries, with size -1.
        QVERIFY(QFile::link(c + u"/missing", c + u"/A (Chatlog) 2024-01-04.log"));
        QVERIFY(QDir(c).mkpath(u"folder"_s));
        QVERIFY(QFile::link(c + u"/folder", c + u"/A (Chatlog) 2024-01-05.log"));

        QMap<QString, qint64> sizes;
        // The date serves as the key, so each file in this test needs a date of its own; a
        // repeated one would overwrite the earlier size.
        for (const LogEntry& e : build_log_index(dir.path(), OsConventions::unix_rules()).entries)
            sizes.insert(e.date, e.size);
        const QMap<QString, qint64> expected{
            {u"2024-01-01"_s, 1234}, {u"2024-01-02"_s, 7},  {u"2024-01-03"_s, 99},
            {u"2024-01-04"_s, -1},   {u"2024-01-05"_s, -1},
        };
        QCOMPARE(sizes, expected);
    }

    // Names that are not UTF-8 cannot be opened through Qt: they are listed as skipped (shown
    // with U+FFFD) instead of dropping out unseen. Everything else is indexed as before.
    void index_undecodableNames_listedAsSkipped()
    {
        QTemporaryDir tmp;
        const QByteArray base = QFile::encodeName(tmp.path());
        // Uses the C library with raw bytes, since a QString path cannot carry the byte 0xE9
        // through to the file system.
        const auto make_file = [](const QByteArray& path) {
            FILE* f = std::fopen(path.constData(), "w");
            QVERIFY(f);
            std::fclose(f);
        };
        QVERIFY(QDir().mkpath(tmp.path() + u"/Anna/sub"_s));
        make_file(base + "/Anna/Anna (Chatlog) 2024-01-01.log");
        // Latin-1 bytes, as a copy from an old Windows system would bring them.
        make_file(base + "/Anna/Ren\xE9"
                         "e (Chatlog) 2024-01-02.log");
        make_file(base + "/Anna/notes \xE9.ini");  // no log: not worth a note
        make_file(base + "/Anna/sub/Anna (Chatlog) 2024-01-03.txt");
        // The folder is made with the system call for the same reason. Its name needs no split
        // literal like the one above: "r" is no hex digit, whereas an "e" after \xE9 would be read
        // as part of the escape.
        QCOMPARE(::mkdir(QByteArray(base + "/B\xF6rk").constData(), 0700), 0);
        make_file(base + "/B\xF6rk/B (Chatlog) 2024-01-01.log");

        const LogIndex index = build_log_index(tmp.path(), OsConventions::unix_rules());
        QVERIFY(index.listed);
        QCOMPARE(index.folders.size(), 1);
        QCOMPARE(index.entries.size(), 2);
        const QString root = tmp.path();
        // The unreadable folder is noted before the file inside Anna. It is one note for the
        // folder alone: the log within it is not listed separately, and notes.ini is absent.
        QCOMPARE(index.skipped,
                 (QStringList{root + u"/B\uFFFDrk"_s,
                              root + u"/Anna/Ren\uFFFDe (Chatlog) 2024-01-02.log"_s}));
        QCOMPARE(skipped_names_text(index.skipped),
                 u"2 Name(n) übersprungen, da nicht in UTF-8 lesbar: "_s +
                     index.skipped.join(u", "));
        QCOMPARE(skipped_names_text({}), QString());
        // Five names: the first three are written out and the rest are only counted, 5 - 3 = 2.
        QVERIFY(skipped_names_text({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
                    .endsWith(u": a, b, c … und 2 weitere"_s));
        // Qt cannot remove what it cannot name.
        std::filesystem::remove_all(base.toStdString());
    }
#endif

    void index_logFolderNotListable_data()
    {
        QTest::addColumn<QString>("relative");
        // Only this entry is created by the test, as a plain file; "gone" never exists, and 300
        // characters exceed the 255 that common file systems allow for a name.
        QTest::newRow("a file") << u"file"_s;
        QTest::newRow("vanished") << u"gone"_s;
        QTest::newRow("name too long") << QString(300, u'n');
    }

    // A folder that cannot be listed is reported through the listed flag with empty results, which
    // tells it apart from a folder that merely holds no logs.
    void index_logFolderNotListable()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        touch(dir.filePath(u"file"_s));
        const LogIndex index = build_log_index(dir.filePath(relative), OsConventions::unix_rules());
        QVERIFY(!index.listed);
        QVERIFY(index.folders.isEmpty());
        QVERIFY(index.entries.isEmpty());
    }

    void folderOrder_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("expected");
        // By code point U+FFFD sorts before U+1F409. Comparing UTF-16 units would swap them, as
        // the latter starts with the surrogate 0xD83D.
        QTest::newRow("elsewhere: code points")
            << false << QStringList{u".cache"_s,    u"Zed"_s,    u"_Bearbeitete_Logs"_s, u"alpha"_s,
                                    u"notes.txt"_s, u"\uFFFD"_s, u"\U0001F409"_s};
        // "_" (0x5F) lies between "Z" (0x5A) and "a" (0x61). Compared as "zed", Zed therefore
        // moves from before the underscore to behind notes.txt.
        QTest::newRow("windows: lower-case forms")
            << true << QStringList{u".cache"_s,    u"_Bearbeitete_Logs"_s,
                                   u"alpha"_s,     u"notes.txt"_s,
                                   u"Zed"_s,       u"\uFFFD"_s,
                                   u"\U0001F409"_s};
    }

    void folderOrder()
    {
        QFETCH(bool, windows);
        QFETCH(QStringList, expected);
        // The starting order matches neither expected list, so a sort that did nothing would fail
        // both rows.
        QStringList names{u"\U0001F409"_s,        u"Zed"_s,    u"notes.txt"_s, u"alpha"_s,
                          u"_Bearbeitete_Logs"_s, u"\uFFFD"_s, u".cache"_s};
        OsConventions{windows}.sort_names(names);
        QCOMPARE(names, expected);
    }
};

}  // namespace qm

QTEST_GUILESS_MAIN(qm::TestLogIndex)
#include "tst_logindex.moc"
