/*
 * Checks how the settings file is written, read back and kept aside when it can't be read, and how
 * folder paths are labelled and defaulted. Fixtures are written as raw bytes, then passed through
 * the save and load functions, and the results are compared with exact bytes or lists. Most tests
 * are tables: a slot ending in _data fills rows, and the slot of the same name runs once for each
 * row. The platform's conventions are passed in as a value, so Windows and Unix expectations are
 * both checked on whichever system runs the tests.
 */
#include "app/config.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// A readable settings file of exactly `size` bytes: the list and white space after it.
QByteArray padded_settings(qint64 size)
{
    // The text is 24 bytes long, so size must be at least 24 for the result to have that length.
    // Size 30, for example, appends six spaces, which JSON allows after the closing brace.
    QByteArray bytes(R"({"recent_paths": ["/a"]})");
    return bytes + QByteArray(qsizetype(size) - bytes.size(), ' ');
}

// A readable settings file of exactly `values` values: the list (three) and a member holding
// the rest as zeros.
QByteArray settings_of_values(qsizetype values)
{
    // Four values stand before the zeros: the outer object, the list, its one entry and the array
    // of x. With values = 6 the loop therefore adds two and the array reads [0,0].
    QByteArray bytes(R"({"recent_paths": ["/a"], "x": [)");
    // The first zero goes without a comma, as a leading one would make the JSON invalid and the
    // file would be refused for a reason other than its number of values.
    for (qsizetype i = 0; i < values - 4; ++i)
        bytes += i == 0 ? "0" : ",0";
    return bytes + "]}";
}

}  // namespace

// Nearly all tests share one folder, and files stay there from one row or test to the next. A new
// test needs a file name of its own, and nothing may create missing.json, which one test expects
// to be absent.
class TestConfig : public QObject {
    Q_OBJECT

private:
    // Removes the folder and the files in it when the test object is destroyed.
    QTemporaryDir _dir;

    // Replaces what an earlier row left under that name, and returns the full path for the call
    // under test.
    QString write_file(const QString& name, const QByteArray& bytes)
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        // QVERIFY can't be used here: it leaves the function with a bare return, which doesn't
        // compile where a QString is returned. Going on without the fixture would make later
        // results meaningless, so the run ends.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        f.write(bytes);
        // The file is closed as f goes out of scope, so the bytes are flushed before the caller
        // opens the path.
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this slot before the others and skips them all if it fails, so they may rely on
    // the folder.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // Column names and types must agree with the QFETCH lines of the test, which looks them up by
    // name at run time.
    void save_writesExactBytes_data()
    {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QByteArray>("expected");

        // No line break follows the closing brace in any row, and an empty list stays on one line
        // while entries get a line each.
        QTest::newRow("empty list on the key's line")
            << QStringList{} << false << QByteArray("{\n  \"recent_paths\": []\n}");
        QTest::newRow("empty list, CR LF")
            << QStringList{} << true << QByteArray("{\r\n  \"recent_paths\": []\r\n}");
        QTest::newRow("one entry, slash not escaped")
            << QStringList{u"/home/anna/Logs"_s} << false
            << QByteArray("{\n  \"recent_paths\": [\n    \"/home/anna/Logs\"\n  ]\n}");
        // Each backslash is escaped twice, once for C++ and once for JSON: the four in the source
        // are two bytes in the file and one character in the path. The slashes of the second entry
        // stay as they were given.
        QTest::newRow("three entries, CR LF, backslashes doubled")
            << QStringList{u"C:\\Logs"_s, u"D:/NWN2/Logs"_s, u"E:\\"_s} << true
            << QByteArray("{\r\n  \"recent_paths\": [\r\n    \"C:\\\\Logs\",\r\n"
                          "    \"D:/NWN2/Logs\",\r\n    \"E:\\\\\"\r\n  ]\r\n}");
        QTest::newRow("umlaut as lower-case escape")
            << QStringList{u"/home/jörg/Logs ä"_s} << false
            << QByteArray(
                   "{\n  \"recent_paths\": [\n    \"/home/j\\u00f6rg/Logs \\u00e4\"\n  ]\n}");
        QTest::newRow("Greek and Polish")
            << QStringList{u"Ωmega/Łódź"_s} << false
            << QByteArray(
                   "{\n  \"recent_paths\": [\n    \"\\u03a9mega/\\u0141\\u00f3d\\u017a\"\n  ]\n}");
        // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give 0xD800 + 0x3D = d83d, and its
        // lower ten, 0x200, give 0xDC00 + 0x200 = de00.
        QTest::newRow("above U+FFFF as surrogate pair")
            << QStringList{u"/a/\U0001F600"_s} << false
            << QByteArray("{\n  \"recent_paths\": [\n    \"/a/\\ud83d\\ude00\"\n  ]\n}");
        QTest::newRow("quote, backslash and control characters")
            << QStringList{u"q\"b\\n\nr\rt\tb\bf\f"_s + QChar(0x01) + QChar(0x1F) + QChar(0x7F)}
            << false
            << QByteArray("{\n  \"recent_paths\": [\n    "
                          "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0001\\u001f\\u007f\"\n  ]\n}");
    }

    void save_writesExactBytes()
    {
        QFETCH(QStringList, recent);
        QFETCH(bool, windows);
        QFETCH(QByteArray, expected);
        // A longer earlier file must be replaced, not overwritten in place.
        const QString file = write_file(u"config.json"_s, QByteArray(400, 'x'));
        save_config(file, recent, OsConventions{windows});
        QCOMPARE(read_file(file), expected);
        // The text made without touching the disk must equal the bytes in the file, so that the
        // two ways can't drift apart.
        QCOMPARE(config_text(recent, OsConventions{windows}), expected);
    }

    void save_thenLoad_givesSameList()
    {
        // The entries need escapes for backslash, quote, tab, a surrogate pair and 0x7F. The last
        // is a null string: it must come back as an entry of its own, though a null and an empty
        // QString compare equal here.
        const QStringList recent{u"C:\\Users\\Ägir\\Logs"_s, u"/tmp/a\"b"_s,       u"tab\there"_s,
                                 u"\U0001F600 \u00e9"_s,     QString(QChar(0x7F)), QString()};
        const QString file = _dir.filePath(u"roundtrip.json"_s);
        save_config(file, recent, OsConventions::windows_rules());
        QCOMPARE(recent_paths(load_config(file)), recent);
    }

    // The live window's words are one member after the folders: remembered across saves of
    // either, read back as written; a file without them reads and writes as before.
    void liveWords_roundTripAndAbsence()
    {
        const OsConventions os = OsConventions::windows_rules();
        const QString file = _dir.filePath(u"words.json"_s);
        const QStringList recent{u"C:\\Logs"_s};
        save_config(file, recent, os);
        const QByteArray without = read_file(file);
        QCOMPARE(without, config_text(recent, os));
        // Without the member the result is false when tested, which differs from the empty list
        // saved further down.
        QVERIFY(!live_words(load_config(file)));
        // Saved again without words: byte for byte the same.
        save_config(file, recent, os);
        QCOMPARE(read_file(file), without);

        const QStringList words{u"Aldric"_s, u"Drache \u00e4"_s};
        QVERIFY(save_live_words(file, words, os).error.isEmpty());
        QCOMPARE(read_file(file),
                 QByteArray("{\r\n  \"recent_paths\": [\r\n    \"C:\\\\Logs\"\r\n  ],\r\n"
                            "  \"live_words\": [\r\n    \"Aldric\",\r\n"
                            "    \"Drache \\u00e4\"\r\n  ]\r\n}"));
        QCOMPARE(live_words(load_config(file)), words);
        QCOMPARE(recent_paths(load_config(file)), recent);

        // The folder row's saves keep the words; an empty list is a list too.
        const QStringList more{u"D:\\Logs"_s, u"C:\\Logs"_s};
        // Only folders are passed in, so the words can survive only if the save takes them over
        // from the file already there.
        save_config(file, more, os);
        QCOMPARE(live_words(load_config(file)), words);
        QCOMPARE(recent_paths(load_config(file)), more);
        // The same the other way round: the folders aren't passed in and must be taken over from
        // the file.
        save_live_words(file, {}, os);
        QCOMPARE(live_words(load_config(file)), QStringList());
        QCOMPARE(recent_paths(load_config(file)), more);

        // Words that are no list of texts count as none.
        QVERIFY(!live_words(load_config(
            write_file(u"bad_words.json"_s, R"({"recent_paths": [], "live_words": [1]})"))));
    }

    void load_badFiles_data()
    {
        // The object_empty column tells two failures apart. When the file as a whole is refused,
        // the loaded object has no members; when only recent_paths has the wrong form, the object
        // keeps its members and just the list comes out empty.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("object_empty");

        QTest::newRow("valid") << QByteArray(R"({"recent_paths": ["/a", "/b"]})")
                               << QStringList{u"/a"_s, u"/b"_s} << false;
        QTest::newRow("five entries, all read")
            << QByteArray(R"({"recent_paths": ["1", "2", "3", "4", "5"]})")
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s} << false;
        QTest::newRow("raw UTF-8 and escapes")
            << QByteArray("{\"recent_paths\": [\"Zo\xC3\xAB\", \"\\u00e4\\ud83d\\ude00\"]}")
            << QStringList{u"Zoë"_s, u"ä\U0001F600"_s} << false;
        // In a raw string literal \t stays two characters, a valid JSON escape. The later row with
        // a raw tab uses an ordinary literal, which puts the control character itself into the
        // file, and is refused.
        QTest::newRow("escaped tab")
            << QByteArray(R"({"recent_paths": ["a\tb"]})") << QStringList{u"a\tb"_s} << false;
        QTest::newRow("other members ignored")
            << QByteArray(R"({"x": {"y": [1, 2]}, "recent_paths": ["/a"], "z": null})")
            << QStringList{u"/a"_s} << false;
        QTest::newRow("duplicate key, last wins")
            << QByteArray(R"({"recent_paths": ["/a"], "recent_paths": ["/b"]})")
            << QStringList{u"/b"_s} << false;
        QTest::newRow("no recent_paths") << QByteArray(R"({"other": 1})") << QStringList{} << false;
        // This row and the next sit exactly on the limits and must load; the refused rows below go
        // one byte and one value beyond, so a comparison off by one fails on either side.
        QTest::newRow("as large as may be read")
            << padded_settings(CONFIG_MAX_BYTES) << QStringList{u"/a"_s} << false;
        QTest::newRow("as many values as may be read")
            << settings_of_values(CONFIG_MAX_VALUES) << QStringList{u"/a"_s} << false;

        QTest::newRow("one byte too large")
            << padded_settings(CONFIG_MAX_BYTES + 1) << QStringList{} << true;
        QTest::newRow("one value too many")
            << settings_of_values(CONFIG_MAX_VALUES + 1) << QStringList{} << true;
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"recent_paths\": [\"/a\"]}") << QStringList{} << true;
        QTest::newRow("invalid UTF-8 byte")
            << QByteArray("{\"recent_paths\": [\"/a\xFF\"]}") << QStringList{} << true;
        // C0 AF would decode to 0x2F, a slash, in two bytes where one is enough; UTF-8 forbids
        // such longer forms.
        QTest::newRow("overlong UTF-8")
            << QByteArray("{\"recent_paths\": [\"/a\xC0\xAF\"]}") << QStringList{} << true;
        // ED A0 80 would decode to U+D800, half of a surrogate pair, which is not a character of
        // its own and is invalid in UTF-8.
        QTest::newRow("UTF-8 encoded surrogate")
            << QByteArray("{\"recent_paths\": [\"/a\xED\xA0\x80\"]}") << QStringList{} << true;
        // E2 82 begins a three-byte character that never ends. It stands after the closing brace,
        // so the check has to cover the whole file and not just the strings.
        QTest::newRow("truncated UTF-8 at the end")
            << QByteArray("{\"recent_paths\": [\"/a\"]}\xE2\x82") << QStringList{} << true;
        QTest::newRow("raw tab inside a string")
            << QByteArray("{\"recent_paths\": [\"a\tb\"]}") << QStringList{} << true;
        QTest::newRow("invalid JSON")
            << QByteArray(R"({"recent_paths": ["/a",]})") << QStringList{} << true;
        QTest::newRow("trailing garbage")
            << QByteArray(R"({"recent_paths": ["/a"]} x)") << QStringList{} << true;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << true;
        QTest::newRow("top-level array")
            << QByteArray(R"([{"recent_paths": ["/a"]}])") << QStringList{} << true;
        QTest::newRow("top-level string") << QByteArray(R"("/a")") << QStringList{} << true;

        QTest::newRow("recent_paths a string")
            << QByteArray(R"({"recent_paths": "/a"})") << QStringList{} << false;
        QTest::newRow("recent_paths an object")
            << QByteArray(R"({"recent_paths": {"0": "/a"}})") << QStringList{} << false;
        QTest::newRow("recent_paths null")
            << QByteArray(R"({"recent_paths": null})") << QStringList{} << false;
        // One entry of the wrong type voids the whole list: "/a" is not returned either.
        QTest::newRow("recent_paths holds a number")
            << QByteArray(R"({"recent_paths": ["/a", 1]})") << QStringList{} << false;
        QTest::newRow("recent_paths holds an array")
            << QByteArray(R"({"recent_paths": [["/a"], "/b"]})") << QStringList{} << false;
    }

    void load_badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QFETCH(bool, object_empty);
        const QString file = write_file(u"bad.json"_s, content);
        const JsonValue config = load_config(file);
        QCOMPARE(config.members.empty(), object_empty);
        QCOMPARE(recent_paths(config), expected);
    }

    void load_missingOrFolder_givesEmpty()
    {
        QVERIFY(load_config(_dir.filePath(u"missing.json"_s)).members.empty());
        // Opening a folder as a file fails in another way than a missing path, but must give the
        // same empty result.
        QVERIFY(QDir(_dir.path()).mkpath(u"a_folder.json"_s));
        QVERIFY(load_config(_dir.filePath(u"a_folder.json"_s)).members.empty());
    }

    void save_failure_reportedNothingChanged_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("parent is a file") << u"plainfile/config.json"_s;
        // 300 characters exceed the 255 that common file systems allow for one name.
        QTest::newRow("name too long") << QString(300, u'n');
        QTest::newRow("target is a folder") << u"folder"_s;
    }

    void save_failure_reportedNothingChanged()
    {
        QFETCH(QString, relative);
        // Runs again for each row; mkpath also succeeds when the folder already exists.
        write_file(u"plainfile"_s, "keep");
        QVERIFY(QDir(_dir.path()).mkpath(u"folder"_s));
        const ConfigSave result =
            save_config(_dir.filePath(relative), {u"/a"_s}, OsConventions::unix_rules());
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.backup.isEmpty());
        QVERIFY(config_save_status(result, OsConventions::unix_rules())
                    .startsWith(u"Einstellungen nicht gespeichert: "_s));
        QCOMPARE(read_file(_dir.filePath(u"plainfile"_s)), QByteArray("keep"));
        QVERIFY(QFileInfo(_dir.filePath(u"folder"_s)).isDir());
        // In the row whose target is a folder, the path exists before the save and must still be a
        // folder; in the others nothing may have been created there.
        QVERIFY(!QFileInfo::exists(_dir.filePath(relative)) ||
                QFileInfo(_dir.filePath(relative)).isDir());
    }

    void save_unreadableFile_keptOnceAsBackup_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");

        QTest::newRow("trailing comma") << QByteArray(R"({"recent_paths": ["/a",]})") << true;
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"recent_paths\": [\"/a\"]}") << true;
        QTest::newRow("top-level array") << QByteArray(R"(["/a"])") << true;
        // This file is valid JSON and loads with members, but its list reads as empty, so saving
        // over it without a backup would lose "/a".
        QTest::newRow("recent_paths holds a number")
            << QByteArray(R"({"recent_paths": ["/a", 1]})") << true;
        QTest::newRow("too large to be read, moved aside")
            << padded_settings(CONFIG_MAX_BYTES + 1) << true;
        QTest::newRow("too many values") << settings_of_values(CONFIG_MAX_VALUES + 1) << true;
        QTest::newRow("readable") << QByteArray(R"({"recent_paths": ["/a"]})") << false;
        QTest::newRow("no recent_paths") << QByteArray(R"({"other": 1})") << false;
        // An empty file is refused on loading too, but it holds nothing worth keeping.
        QTest::newRow("empty file") << QByteArray() << false;
    }

    // One comma too many must not cost every remembered folder: the unreadable file is kept
    // beside the new one, and only once, as the new file is readable again.
    void save_unreadableFile_keptOnceAsBackup()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        // Each row has a folder of its own: a backup left by an earlier row would otherwise be
        // found by the rows that expect none.
        QTemporaryDir dir;
        const QString file = dir.filePath(u"quillmoor_config.json"_s);
        const QString backup = dir.filePath(u"quillmoor_config.json.bak"_s);
        QCOMPARE(config_backup_file(file), backup);
        {
            // The inner block closes the file before the save, so that its content is on disk and
            // no open handle stands in the way of moving it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const OsConventions os = OsConventions::unix_rules();

        const ConfigSave first = save_config(file, {u"/new"_s}, os);
        QCOMPARE(first.error, QString());
        QCOMPARE(first.backup, kept ? backup : QString());
        // The backup must hold the old bytes unchanged, even those too large to be loaded;
        // "<missing>" is what read_file is expected to give for a file that isn't there.
        QCOMPARE(read_file(backup), kept ? content : QByteArray("<missing>"));
        QCOMPARE(recent_paths(load_config(file)), QStringList{u"/new"_s});
        if (kept)
            QCOMPARE(config_save_status(first, os),
                     u"Die Einstellungsdatei war nicht lesbar; sie wurde als „"_s + backup +
                         u"“ aufbewahrt."_s);
        else
            QCOMPARE(config_save_status(first, os), QString());

        // The first save left a readable file, so this one makes no backup. Making one would
        // replace the user's old content with the new file.
        const ConfigSave second = save_config(file, {u"/newer"_s, u"/new"_s}, os);
        QCOMPARE(second.backup, QString());
        QCOMPARE(read_file(backup), kept ? content : QByteArray("<missing>"));
    }

    void pathLabel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last component") << u"/home/anna/Logs"_s << false << u"Logs"_s;
        QTest::newRow("trailing separators") << u"/home/anna/Logs//"_s << false << u"Logs"_s;
        // A root has no last component, so the whole path serves as its label; the drive and share
        // rows below follow the same rule.
        QTest::newRow("root") << u"/"_s << false << u"/"_s;
        // Outside Windows a backslash is an ordinary character of a file name, so it doesn't split
        // the label.
        QTest::newRow("backslash no separator elsewhere") << u"/x/a\\b"_s << false << u"a\\b"_s;
        QTest::newRow("windows dialog path") << u"C:/Users/Anna/Logs"_s << true << u"Logs"_s;
        QTest::newRow("windows mixed, trailing")
            << u"C:\\Users/Anna\\Logs\\"_s << true << u"Logs"_s;
        QTest::newRow("drive root") << u"C:/"_s << true << u"C:/"_s;
        QTest::newRow("bare drive") << u"D:"_s << true << u"D:"_s;
        // On a share, server and share name together form the root, so "share" alone is not taken
        // as a folder name.
        QTest::newRow("share root") << u"//server/share/"_s << true << u"//server/share/"_s;
        QTest::newRow("folder on a share") << u"//server/share/Logs"_s << true << u"Logs"_s;
    }

    void pathLabel()
    {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        QCOMPARE(path_label(path, OsConventions{windows}), expected);
    }

    void defaultLogPath_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unix") << u"/home/anna"_s << false
                              << u"/home/anna/Documents/Neverwinter Nights 2/Logs"_s;
        // The home already ends in a separator here, and the result must not begin with two.
        QTest::newRow("unix root home")
            << u"/"_s << false << u"/Documents/Neverwinter Nights 2/Logs"_s;
        // The home comes with forward slashes, and the whole result, not just the added part, has
        // backslashes.
        QTest::newRow("windows profile")
            << u"C:/Users/Anna"_s << true
            << u"C:\\Users\\Anna\\Documents\\Neverwinter Nights 2\\Logs"_s;
    }

    void defaultLogPath()
    {
        QFETCH(QString, home);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        QCOMPARE(default_log_path(home, OsConventions{windows}), expected);
    }
};

}  // namespace qm

// Makes a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in a source file, and it must follow the
// class it refers to.
QTEST_GUILESS_MAIN(qm::TestConfig)
#include "tst_config.moc"
