/*
 * Checks the archive of edited logs along its whole path: labels are cut from file stems, log
 * folders are gathered into an ArchivData, that is written as an index file, and the index is
 * parsed and loaded again. Parsing judges bytes alone, while loading also looks at the disk and
 * leaves out entries whose files are gone, so tests that load must first create the files they
 * list. Order is part of the result throughout, which is why many fixtures are deliberately not
 * alphabetical. The last test covers the choice of log folders from the standard folder, given
 * folders and the remembered ones.
 */
#include "app/config.h"
#include "archive/archivdata.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qm {

using test::read_file;
using test::write_file;

// The tests share no folder: a slot that touches the disk makes its own QTemporaryDir, so rows and
// slots cannot see each other's files.
class TestArchivData : public QObject {
    Q_OBJECT

private:
    // Shared by the tests that need no Windows layout; the definition follows the class.
    static const OsConventions unix_os;

private Q_SLOTS:
    // A stem made of an owner, white space, (Chatlog), white space and a rest is shortened to the
    // rest. A stem that does not fit is its own label, unchanged.
    void label_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("label");
        QTest::newRow("date") << u"Alice (Chatlog) 2024-05-01"_s << u"2024-05-01"_s;
        QTest::newRow("date and description")
            << u"Alice (Chatlog) 2024-05-01 Raid night"_s << u"2024-05-01 Raid night"_s;
        QTest::newRow("combat log in full")
            << u"Bob (Combatlog) 2024-05-01 Raid"_s << u"Bob (Combatlog) 2024-05-01 Raid"_s;
        QTest::newRow("hand-made name") << u"notes"_s << u"notes"_s;
        // The split is at the first mark, so the owner is "A" and the second (Chatlog) stays in
        // the label. A greedy match would leave just "C".
        QTest::newRow("first occurrence splits")
            << u"A (Chatlog) B (Chatlog) C"_s << u"B (Chatlog) C"_s;
        // A tab stands before the mark and a no-break space after it; both count as white space,
        // not the plain blank alone.
        QTest::newRow("other white space") << u"A\t(Chatlog)\u00A0rest"_s << u"rest"_s;
        QTest::newRow("double space before") << u"x  (Chatlog) y"_s << u"y"_s;
        // Cutting here would leave an empty label, so the stem is kept whole, its trailing blank
        // included. The next row is the counterpart without an owner.
        QTest::newRow("nothing after") << u"A (Chatlog) "_s << u"A (Chatlog) "_s;
        QTest::newRow("no owner") << u" (Chatlog) x"_s << u" (Chatlog) x"_s;
        // The rest stops at the line break and the label is "x". In the next row the break is in
        // the owner's part, so the pattern does not fit and nothing is cut.
        QTest::newRow("rest ends at a line break") << u"A (Chatlog) x\ny"_s << u"x"_s;
        QTest::newRow("owner cannot cross a line break")
            << u"A\nB (Chatlog) x"_s << u"A\nB (Chatlog) x"_s;
        // The owner is one character but two UTF-16 units, and must still be accepted as an owner.
        QTest::newRow("owner outside the BMP") << u"\U0001F600 (Chatlog) d"_s << u"d"_s;
    }

    void label()
    {
        QFETCH(QString, stem);
        // QFETCH declares a local variable that hides the slot of the same name.
        QFETCH(QString, label);
        QCOMPARE(archiv_label(stem), label);
    }

    // Unlike the settings file, the index keeps characters outside ASCII as raw UTF-8; quotes,
    // backslashes and control characters are escaped. The layout otherwise follows the same two
    // blanks a level and the same rule for line ends.
    void indexText_isExact_data()
    {
        QTest::addColumn<ArchivData>("data");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("no characters")
            << ArchivData{} << false
            << QByteArray("{\n  \"built\": \"2024-05-01 20:15\",\n  \"characters\": {}\n}");
        // In the C++ literal a hex escape runs on as long as hex digits follow: \x89 ends before
        // the m, but a name going on with a letter from a to f would need the literal split there.
        QTest::newRow("character without copies, CR LF")
            << ArchivData{{{u"Émile"_s, {}}}} << true
            << QByteArray("{\r\n  \"built\": \"2024-05-01 20:15\",\r\n  \"characters\": {\r\n"
                          "    \"\xC3\x89mile\": []\r\n  }\r\n}");
        // Zoë, Alice and Bob are in neither ascending nor descending order, so a writer that
        // sorted the names would fail. Bob shows an empty list after full ones, closed on its line
        // and without a comma.
        QTest::newRow("Windows paths, insertion order, escapes")
            << ArchivData{{{u"Zoë"_s,
                            {{u"2024-05-01 \"Raid\""_s,
                              u"C:\\Logs\\_Bearbeitete_Logs\\Zoë - bearbeitet\\a.txt"_s},
                             {u"tab\there\U0001F600"_s, u"D:/x\u0001.txt"_s}}},
                           {u"Alice"_s, {{u"l"_s, u"p"_s}}},
                           {u"Bob"_s, {}}}}
            << true
            << QByteArray("{\r\n"
                          "  \"built\": \"2024-05-01 20:15\",\r\n"
                          "  \"characters\": {\r\n"
                          "    \"Zo\xC3\xAB\": [\r\n"
                          "      {\r\n"
                          "        \"label\": \"2024-05-01 \\\"Raid\\\"\",\r\n"
                          "        \"path\": \"C:\\\\Logs\\\\_Bearbeitete_Logs\\\\Zo\xC3\xAB - "
                          "bearbeitet\\\\a.txt\"\r\n"
                          "      },\r\n"
                          "      {\r\n"
                          "        \"label\": \"tab\\there\xF0\x9F\x98\x80\",\r\n"
                          "        \"path\": \"D:/x\\u0001.txt\"\r\n"
                          "      }\r\n"
                          "    ],\r\n"
                          "    \"Alice\": [\r\n"
                          "      {\r\n"
                          "        \"label\": \"l\",\r\n"
                          "        \"path\": \"p\"\r\n"
                          "      }\r\n"
                          "    ],\r\n"
                          "    \"Bob\": []\r\n"
                          "  }\r\n"
                          "}");
    }

    void indexText_isExact()
    {
        QFETCH(ArchivData, data);
        QFETCH(bool, windows);
        QFETCH(QByteArray, expected);
        // The build time is handed in as text, which keeps the expected bytes independent of the
        // clock.
        QCOMPARE(archiv_index_text(u"2024-05-01 20:15", data, OsConventions{windows}), expected);
    }

    // Two log folders with copies of one character, a character folder without copies, and
    // what the build must pass over.
    void build_gathersCopiesOfAllLogFolders()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"A"_s);
        const QString b = dir.filePath(u"B"_s);
        const QString a_alice = a + u"/_Bearbeitete_Logs/Alice - bearbeitet/"_s;
        // Nothing makes the parent folders first, so the test relies on write_file to create them.
        // The later date is written first, so that the expected order does not simply mirror the
        // order of creation.
        write_file(a_alice + u"Alice (Chatlog) 2024-05-02 Raid.txt"_s, "x");
        write_file(a_alice + u"Alice (Chatlog) 2024-05-01.txt"_s, "x");
        // An HTML copy beside the text file of the same stem must not give a second entry.
        write_file(a_alice + u"Alice (Chatlog) 2024-05-01.html"_s, "x");
        write_file(a_alice + u"notes.txt"_s, "x");
        // The name ends in .txt, but it is a folder and therefore no copy.
        QVERIFY(QDir().mkpath(a_alice + u"folder.txt"_s));
        // A character folder without files still counts: Émile is expected below with an empty
        // list.
        QVERIFY(QDir().mkpath(a + u"/_Bearbeitete_Logs/Émile - bearbeitet"_s));
        // This folder lacks the ending " - bearbeitet", so it is no character folder.
        write_file(a + u"/_Bearbeitete_Logs/Charakterliste/Charakterliste 2024-05-01.csv"_s, "x");
        write_file(a + u"/_Bearbeitete_Logs/loose.txt"_s, "x");
        write_file(a + u"/_Bearbeitete_Logs/Fake - bearbeitet"_s, "x");  // a file, not a folder
        write_file(b + u"/_Bearbeitete_Logs/Alice - bearbeitet/Alice (Chatlog) 2024-04-30.txt"_s,
                   "x");
        write_file(b + u"/_Bearbeitete_Logs/Bob - bearbeitet/Bob (Chatlog) 2024-05-03.txt"_s, "x");
        const QString c = dir.filePath(u"C"_s);  // a log folder without edited logs
        QVERIFY(QDir().mkpath(c + u"/Alice"_s));

        // `c` has no folder _Bearbeitete_Logs. That is an ordinary state and no failure, in
        // contrast to one that exists but cannot be listed.
        const ArchivBuild built = build_archiv({a, c, b}, unix_os);
        QVERIFY(built.failures.isEmpty());
        const QString b_alice = b + u"/_Bearbeitete_Logs/Alice - bearbeitet/"_s;
        const QString b_bob = b + u"/_Bearbeitete_Logs/Bob - bearbeitet/"_s;
        // Copies are sorted within one log folder, and the folders follow in the order given: the
        // copy of 2024-04-30 comes last because it lies in B. Characters stand where they first
        // appeared, so Bob, found in B alone, follows Émile.
        const ArchivData expected{
            {{u"Alice"_s,
              {{u"2024-05-01"_s, a_alice + u"Alice (Chatlog) 2024-05-01.txt"_s},
               {u"2024-05-02 Raid"_s, a_alice + u"Alice (Chatlog) 2024-05-02 Raid.txt"_s},
               {u"notes"_s, a_alice + u"notes.txt"_s},
               {u"2024-04-30"_s, b_alice + u"Alice (Chatlog) 2024-04-30.txt"_s}}},
             {u"Émile"_s, {}},
             {u"Bob"_s, {{u"2024-05-03"_s, b_bob + u"Bob (Chatlog) 2024-05-03.txt"_s}}}}};
        QCOMPARE(built.data, expected);
        // Alice has three copies from A and one from B, Émile none and Bob one: 3 characters and 4
        // + 0 + 1 = 5 logs.
        QCOMPARE(archiv_info_text(u"2024-05-01 20:15", built.data),
                 u"Archiv vom 2024-05-01 20:15 \u2013 3 Charaktere, 5 Logs"_s);

        // The same log folder twice gives no entry twice.
        QCOMPARE(build_archiv({a, a}, unix_os).data.entry_count(), 3);
    }

    void build_onlyCharacterList_givesNothing()
    {
        QTemporaryDir dir;
        write_file(
            dir.filePath(u"_Bearbeitete_Logs/Charakterliste/Charakterliste 2024-05-01.csv"_s), "x");
        // The folder of edited logs exists and can be listed, yet holds no character, so the
        // result is empty and still free of failures.
        const ArchivBuild built = build_archiv({dir.path()}, unix_os);
        QVERIFY(built.data.isEmpty());
        QVERIFY(built.failures.isEmpty());
    }

    void build_unlistableFolder_isReportedAndSkipped()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath(u"broken"_s);
        write_file(broken + u"/_Bearbeitete_Logs"_s, "x");  // a file where the folder must be
        const QString good = dir.filePath(u"good"_s);
        write_file(good + u"/_Bearbeitete_Logs/Bob - bearbeitet/Bob (Chatlog) 2024-05-03.txt"_s,
                   "x");

        // The broken folder comes first, so the one entry shows that the build goes on after a
        // failure.
        const ArchivBuild built = build_archiv({broken, good}, unix_os);
        QCOMPARE(built.data.entry_count(), 1);
        QCOMPARE(built.failures.size(), 1);
        // The failure names the folder that could not be listed, not the log folder above it.
        QCOMPARE(built.failures.front().path, broken + u"/_Bearbeitete_Logs"_s);
        // The wording depends on the system, so it just has to be there.
        QVERIFY(!built.failures.front().error.isEmpty());
        QVERIFY(listing_failure_text(built.failures).contains(built.failures.front().path));
    }

    // Saved, the index holds exactly the layout's bytes; loaded, it gives the characters back
    // in file order, which a reader that sorts object keys would lose.
    void saveThenLoad_keepsBytesAndOrder()
    {
        QTemporaryDir dir;
        const QString z = dir.filePath(u"Zed (Chatlog) 2024-05-01.txt"_s);
        // The backslash and the umlaut cover both ways of writing a character: the first is
        // escaped in the index, the second goes in as UTF-8.
        const QString a = dir.filePath(u"Alice (Chatlog) 2024-05-01 Ä\\x.txt"_s);
        // Loading drops entries whose files do not exist, so both files are needed for the data to
        // come back equal.
        write_file(z, "x");
        write_file(a, "x");
        const ArchivData data{
            {{u"Zed"_s, {{u"2024-05-01"_s, z}}}, {u"Alice"_s, {{u"2024-05-01 Ä\\x"_s, a}}}}};
        const QString file = dir.filePath(u"new/folder/archiv_index.json"_s);
        write_file(file, QByteArray(5000, 'x'));  // a longer old index is replaced whole
        // An empty optional means success; a failure would be returned as a value.
        QCOMPARE(save_archiv_index(file, u"2024-05-01 20:15", data, unix_os), std::nullopt);
        QCOMPARE(read_file(file), archiv_index_text(u"2024-05-01 20:15", data, unix_os));

        const std::optional<ArchivIndex> loaded = load_archiv_index(file);
        // QVERIFY leaves the slot on failure, which makes the dereferences below valid.
        QVERIFY(loaded);
        QCOMPARE(loaded->built, u"2024-05-01 20:15"_s);
        QCOMPARE(loaded->data, data);

        // The folder is created when missing.
        const QString fresh = dir.filePath(u"made/here/archiv_index.json"_s);
        QCOMPARE(save_archiv_index(fresh, u"t", data, unix_os), std::nullopt);
        QVERIFY(QFileInfo(fresh).isFile());
    }

    // The three rows put a file where a folder is needed, a folder where the file should go, and a
    // name too long for common file systems.
    void save_failure_isReturned_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("parent is a file") << u"plainfile/archiv_index.json"_s;
        QTest::newRow("target is a folder") << u"folder"_s;
        QTest::newRow("name too long") << QString(300, u'n');
    }

    void save_failure_isReturned()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        write_file(dir.filePath(u"plainfile"_s), "keep");
        QVERIFY(QDir(dir.path()).mkpath(u"folder"_s));
        // The archive is empty on purpose: the content is trivially writable, so a failure can
        // come from the path alone.
        const std::optional<FileFailure> failure =
            save_archiv_index(dir.filePath(relative), u"t", ArchivData{}, unix_os);
        QVERIFY(failure);
        QVERIFY(!failure->error.isEmpty());
        // The message is compared with the path the failure carries, which need not be the target:
        // it could be a folder on the way there.
        QVERIFY(index_failure_text(*failure).contains(failure->path));
        // A failed save must leave what stood in its way as it was, both the file and the folder.
        QCOMPARE(read_file(dir.filePath(u"plainfile"_s)), QByteArray("keep"));
        QVERIFY(QFileInfo(dir.filePath(u"folder"_s)).isDir());
    }

    // For refused rows `built` and `names` are fillers, since the test stops before comparing
    // them. `names` holds the characters in file order, so "B" before "A" is intended.
    void parse_isStrict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("built");
        QTest::addColumn<QStringList>("names");

        const QByteArray entry = R"([{"label": "l", "path": "p"}])";
        QTest::newRow("valid") << QByteArray(
                                      R"({"built": "2024-05-01 20:15", "characters": {"B": )" +
                                      entry + R"(, "A": []}})")
                               << true << u"2024-05-01 20:15"_s << QStringList{u"B"_s, u"A"_s};
        // A missing member has a default: "?" for the time and no characters in the next row. One
        // that is present with the wrong type makes the index unreadable, as the rows near the end
        // expect.
        QTest::newRow("missing built reads as ?")
            << QByteArray(R"({"characters": {"A": )" + entry + "}}") << true << u"?"_s
            << QStringList{u"A"_s};
        QTest::newRow("missing characters reads as none")
            << QByteArray(R"({"built": "t"})") << true << u"t"_s << QStringList{};
        QTest::newRow("escapes and raw UTF-8")
            << QByteArray("{\"characters\": {\"\\u00c4\\ud83d\\ude00\\/\xC3\xA9\": []}}") << true
            << u"?"_s << QStringList{u"Ä\U0001F600/é"_s};
        // The value 1 is no list of entries and would make the index unreadable if it were judged,
        // so the row passes only when the later [] replaces it. The place stays that of the first
        // "A", before "B".
        QTest::newRow("repeated key keeps its place, takes the last value")
            << QByteArray(R"({"characters": {"A": 1, "B": [], "A": []}})") << true << u"?"_s
            << QStringList{u"A"_s, u"B"_s};
        {
            // Past a handful of members, repeated keys are found through a table.
            QByteArray many = R"({"characters": {)";
            QStringList names;
            // The first 25 rounds write C0 to C24 with the unusable value 1, the next 25 repeat
            // the same keys with []. If one repetition were missed, a 1 would remain and the index
            // would be refused.
            for (int i = 0; i < 50; ++i) {
                many += "\"C" + QByteArray::number(i % 25) + "\": " + (i < 25 ? "1" : "[]") + ", ";
                if (i < 25)
                    names.append(u"C"_s + QString::number(i));
            }
            // The loop leaves a comma after every member, so a last one without a comma has to
            // follow; it is also the third "C0".
            many += R"("C0": []}})";
            QTest::newRow("many members, repeated keys keep their places")
                << many << true << u"?"_s << names;
        }
        // The numbers are valid JSON in less common forms, an exponent and a negative zero, and
        // must be read correctly even inside a member nobody uses.
        QTest::newRow("other members ignored")
            << QByteArray(R"({"x": [1.5e3, -0, true, null, {"y": {}}], "characters": {}})") << true
            << u"?"_s << QStringList{};

        // From here on the bytes must be refused: first for their encoding, then for their JSON
        // grammar, and from the top-level array on mostly for their shape.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"built\": \"t\", \"characters\": {}}") << false
            << QString() << QStringList{};
        QTest::newRow("invalid UTF-8") << QByteArray("{\"built\": \"t\xFF\", \"characters\": {}}")
                                       << false << QString() << QStringList{};
        QTest::newRow("UTF-8 encoded surrogate")
            << QByteArray("{\"characters\": {\"\xED\xA0\x80\": []}}") << false << QString()
            << QStringList{};
        QTest::newRow("raw control character in a string")
            << QByteArray("{\"built\": \"a\tb\"}") << false << QString() << QStringList{};
        QTest::newRow("trailing comma")
            << QByteArray(R"({"characters": {"A": [],}})") << false << QString() << QStringList{};
        QTest::newRow("trailing garbage")
            << QByteArray(R"({"characters": {}} x)") << false << QString() << QStringList{};
        // JSON has no NaN, and a number may not begin with a further zero as in 01. Neither is
        // tolerated in an unused member.
        QTest::newRow("NaN") << QByteArray(R"({"x": NaN})") << false << QString() << QStringList{};
        QTest::newRow("leading zero")
            << QByteArray(R"({"x": 01})") << false << QString() << QStringList{};
        QTest::newRow("empty file") << QByteArray() << false << QString() << QStringList{};
        QTest::newRow("top-level array") << QByteArray("[]") << false << QString() << QStringList{};
        QTest::newRow("built a number")
            << QByteArray(R"({"built": 2024})") << false << QString() << QStringList{};
        QTest::newRow("characters an array")
            << QByteArray(R"({"characters": []})") << false << QString() << QStringList{};
        // One wrong entry refuses the whole index; there is no partial result with the sound
        // characters alone.
        QTest::newRow("entries an object")
            << QByteArray(R"({"characters": {"A": {}}})") << false << QString() << QStringList{};
        QTest::newRow("entry without path")
            << QByteArray(R"({"characters": {"A": [{"label": "l"}]}})") << false << QString()
            << QStringList{};
        QTest::newRow("label a number")
            << QByteArray(R"({"characters": {"A": [{"label": 1, "path": "p"}]}})") << false
            << QString() << QStringList{};
        // A reader that called itself once per bracket without a limit could run out of stack on
        // 100,000 of them. The expected outcome is an ordinary refusal.
        QTest::newRow("deep nesting")
            << QByteArray(100000, '[') << false << QString() << QStringList{};
    }

    void parse_isStrict()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QFETCH(QString, built);
        QFETCH(QStringList, names);
        const std::optional<ArchivIndex> index = parse_archiv_index(bytes);
        QCOMPARE(bool(index), readable);
        // A refused index holds nothing to compare, and reading through the empty optional would
        // be undefined.
        if (!index)
            return;
        QCOMPARE(index->built, built);
        // The names are gathered in the stored order and not sorted, so the comparison checks the
        // order as well.
        QStringList got;
        for (const ArchivCharacter& c : index->data.characters)
            got.append(c.name);
        QCOMPARE(got, names);
    }

    void load_leavesOutEntriesWhoseFilesAreGone()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(u"kept.txt"_s);
        write_file(kept, "x");
        // A folder exists under this path, but an entry needs a file, so it is dropped like a
        // missing one.
        QVERIFY(QDir(dir.path()).mkpath(u"a_folder.txt"_s));
        // The label "stored label" could not be derived from kept.txt, so its survival shows that
        // labels are taken from the index and not computed anew.
        const ArchivData stored{{{u"Alice"_s,
                                  {{u"gone"_s, dir.filePath(u"gone.txt"_s)},
                                   {u"stored label"_s, kept},
                                   {u"folder"_s, dir.filePath(u"a_folder.txt"_s)}}},
                                 {u"Bob"_s, {{u"gone"_s, dir.filePath(u"also gone.txt"_s)}}},
                                 {u"Carl"_s, {}}}};
        const QString file = dir.filePath(u"archiv_index.json"_s);
        write_file(file, archiv_index_text(u"t", stored, unix_os));
        const std::optional<ArchivIndex> loaded = load_archiv_index(file);
        QVERIFY(loaded);
        // Alice keeps one of her three entries. Bob loses his last one and goes with it, and Carl,
        // stored without any, goes too, although a build does keep characters without copies.
        QCOMPARE(loaded->data, (ArchivData{{{u"Alice"_s, {{u"stored label"_s, kept}}}}}));
        // Loading never writes the pruned archive back.
        QCOMPARE(read_file(file), archiv_index_text(u"t", stored, unix_os));

        // Once the last file is gone nothing is left to show, and loading answers as it does for a
        // missing index: with no value.
        QVERIFY(QFile::remove(kept));
        QVERIFY(!load_archiv_index(file));
        QVERIFY(!load_archiv_index(dir.filePath(u"missing.json"_s)));
    }

    void load_sizeLimit_data()
    {
        QTest::addColumn<qint64>("extra");  // bytes beyond the limit
        // The column is of type qint64 and Qt Test checks the type of what is streamed in, so a
        // plain 0, an int, would not be accepted.
        QTest::newRow("as large as may be read") << qint64(0);
        QTest::newRow("one byte too large") << qint64(1);
    }

    // An index beyond the limit is not read, however readable; one at the limit is.
    void load_sizeLimit()
    {
        QFETCH(qint64, extra);
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"Alice (Chatlog) 2024-05-01.txt"_s);
        write_file(copy, "x");
        const ArchivData stored{{{u"Alice"_s, {{u"2024-05-01"_s, copy}}}}};
        QByteArray bytes = archiv_index_text(u"t", stored, unix_os);
        // Line ends after the closing brace are white space in JSON, so the index stays readable
        // while its size becomes exactly the limit plus `extra`.
        bytes += QByteArray(qsizetype(ARCHIV_INDEX_MAX_BYTES + extra) - bytes.size(), '\n');
        const QString file = dir.filePath(u"archiv_index.json"_s);
        write_file(file, bytes);
        // The padded bytes are released before loading, so that they are not held in memory
        // together with what the loader reads.
        bytes.clear();
        bytes.squeeze();

        const std::optional<ArchivIndex> loaded = load_archiv_index(file);
        // At the limit the index must load, and one byte beyond it must not; since the text is
        // otherwise the same, the size alone decides.
        QCOMPARE(bool(loaded), extra == 0);
        if (loaded)
            QCOMPARE(loaded->data, stored);
    }

    void knownLogFolders_existingOnceInOrder()
    {
        QTemporaryDir dir;
        // It creates the folder and returns its path, so the calls below give folders that exist.
        const auto folder = [&](const QString& name) {
            const QString path = dir.filePath(name);
            QDir().mkpath(path);
            return path;
        };
        const QString standard = folder(u"standard"_s);
        const QString one = folder(u"one"_s);
        const QString two = folder(u"two"_s);
        const QString three = folder(u"three"_s);
        const QString file = dir.filePath(u"a_file"_s);
        write_file(file, "x");
        const QString config = dir.filePath(u"quillmoor_config.json"_s);
        // Saving does not check the paths, so the missing folder and the plain file reach the
        // settings and have to be left out later.
        save_config(config, {three, one, dir.filePath(u"missing"_s), file}, unix_os);

        // The standard folder comes first, then the given folders, then the remembered ones, and a
        // repeated path keeps its first place. `standard` is therefore not listed again, `two` and
        // `one` follow, and of the remembered paths just `three` is new and a folder.
        QCOMPARE(
            known_log_folders(standard, {standard, two, one}, recent_paths(load_config(config))),
            (QStringList{standard, two, one, three}));
        // Without a settings file, and with the standard folder missing.
        QCOMPARE(known_log_folders(dir.filePath(u"nope"_s), {two},
                                   recent_paths(load_config(dir.filePath(u"none.json"_s)))),
                 QStringList{two});
    }
};

// Fixed to Unix rules, so the expected line ends do not depend on the system that runs the tests.
const OsConventions TestArchivData::unix_os = OsConventions::unix_rules();

}  // namespace qm

// The generated main sets up a QCoreApplication without a user interface; the moc code included
// after it needs the full class above.
QTEST_GUILESS_MAIN(qm::TestArchivData)
#include "tst_archivdata.moc"
