/*
 * Checks the reading of translations out of combat logs, from a single line up to a whole folder.
 * The grammar rows pin down which lines parse and into what, and the source rows which date and
 * folders a chat log's path leads to. The load tests then join both steps on real files in a
 * temporary folder, where the file names, their order and the decoding of bytes come into play.
 * Most of them share one key and tell the files apart by the text each one carries. The last two
 * tests hold compact lookup types against a plainer answer: a fixed expectation for the times, an
 * ordinary map for the kept translations.
 */
#include "logs/translations.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using qm::test::bytes;
using qm::test::write_file;

namespace {

// A combat log whose one translation carries `tag` as its text, under (21:04, aldric thorn).
QByteArray combat(const QString& tag)
{
    // The first line is an ordinary combat line without "Translated:", so it must add nothing.
    // Each file built here thus yields exactly one translation, and a test can name a file by its
    // tag.
    return "[21:04] <color=#bfbfbf>Aldric Thorn</color> attacks Bryn\r\n"
           "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish " +
           tag.toUtf8() + "</color>\r\n";
}

// The speaker is in lower case because the parser folds it: "Aldric Thorn" in the log becomes
// "aldric thorn" in the key. The time stays as written.
const TranslationKey KEY{u"21:04"_s, u"aldric thorn"_s};

// A key that is not in the map gives an empty list, so a missing translation shows up as a failed
// comparison. Order and duplicates are kept, and the load tests rely on both.
QStringList texts(const TranslationMap& map, const TranslationKey& key = KEY)
{
    QStringList out;
    for (const Translation& t : map.value(key))
        out.append(t.text);
    return out;
}

// The names in `folder` that are keys of `tags`, in the file system's listing order.
QStringList listed(const QString& folder, const QHash<QString, QString>& tags, QStringView ext)
{
    QStringList out;
    // Sorting is not asked for, so names come as the file system gives them. Hidden is needed for
    // the ".hidden" file of the names test. Sub-folders are not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // Names that are not in `tags` are dropped, which keeps the files planted as decoys out of
        // the expected list.
        if (tags.contains(it.fileName()) && it.fileName().endsWith(ext))
            out.append(tags.value(it.fileName()));
    }
    return out;
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name and "_data", or once if there
// is none. Since the class with Q_OBJECT stands in a .cpp file, the .moc include at the end is
// needed to build it.
class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grammar_data();
    void grammar();
    void source_data();
    void source();
    void load_namesDatesAndOrder();
    void load_windowsWildcardIgnoresCase();
    void load_subFolderSeesOnlyItsOwn();
    void load_editedCopyAlsoReadsSourceFolder();
    void load_readingConvention();
    void times_data();
    void times();
    void kept_answersAsTheMap();
};

void TestTranslations::grammar_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QStringList>("expected");  // time, speaker key, language, text

    // `e` must hold all four strings, as grammar() reads it by index from 0 to 3.
    const auto ok = [](const char* name, const QByteArray& line, const QStringList& e) {
        QTest::newRow(name) << line << true << e;
    };
    // The expected list may be empty here because grammar() returns before it indexes it.
    const auto no = [](const char* name, const QByteArray& line) {
        QTest::newRow(name) << line << false << QStringList();
    };

    ok("plain",
       "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish Well met, traveller</color>",
       {u"21:04"_s, u"aldric thorn"_s, u"Elvish"_s, u"Well met, traveller"_s});
    // White space around the speaker and before the language and text is dropped, and spaces after
    // the closing tag are allowed.
    ok("runs of spaces",
       "[21:04] <color=#bfbfbf> Aldric Thorn  Translated:  Elvish   Well met</color>   ",
       {u"21:04"_s, u"aldric thorn"_s, u"Elvish"_s, u"Well met"_s});
    // The space after the language is required, the text is not. Without that space the line is
    // refused, as the first refused row shows.
    ok("empty text", "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish </color>",
       {u"21:04"_s, u"aldric thorn"_s, u"Elvish"_s, QString()});
    ok("inner markup",
       "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish <color=red>hi</color> there</color>",
       {u"21:04"_s, u"aldric thorn"_s, u"Elvish"_s, u"hi there"_s});
    // The speaker ends at the first "Translated:" that a valid language follows. Here that is "B",
    // so the second "Translated:" is plain text.
    ok("shortest speaker wins",
       "[21:04] <color=#bfbfbf>A Translated: B Translated: Elvish hi</color>",
       {u"21:04"_s, u"a"_s, u"B"_s, u"Translated: Elvish hi"_s});
    // "B-C" is not a language, as it holds a hyphen. The first "Translated:" therefore does not
    // fit, and the speaker grows up to the second one.
    ok("first Translated: that fits",
       "[21:04] <color=x>A Translated: B-C Translated: Elvish hi</color>",
       {u"21:04"_s, u"a translated: b-c"_s, u"Elvish"_s, u"hi"_s});
    // Two spaces are just enough: one stands for the speaker, the other is the gap before
    // "Translated:". Trimming then leaves an empty speaker. With a single space the line is
    // refused, see "one space is no speaker".
    ok("speaker taken from leading space", "[21:04] <color=x>  Translated: Elvish hi</color>",
       {u"21:04"_s, QString(), u"Elvish"_s, u"hi"_s});
    // White space beyond ASCII counts after the time, before and after "Translated:" and after the
    // language. Lower case works beyond ASCII too.
    ok("unicode white space and case",
       "[21:04]\xE3\x80\x80<color=x>\xC3\x84LDRIC\xC2\xA0Translated:\xE2\x80\x83"
       "Elvish\xE3\x80\x80hi</color>",
       {u"21:04"_s, u"äldric"_s, u"Elvish"_s, u"hi"_s});
    // The digits are kept as written and not turned into "21:04", so such a time makes a key of
    // its own.
    ok("Arabic-Indic time",
       "[\xD9\xA2\xD9\xA1:\xD9\xA0\xD9\xA4] <color=x>A Translated: Elvish hi</color>",
       {u"\u0662\u0661:\u0660\u0664"_s, u"a"_s, u"Elvish"_s, u"hi"_s});
    // The two bytes of the cut-off sequence become one U+FFFD, not two. Bad bytes do not make the
    // line fail.
    ok("ill-formed bytes", "[21:04] <color=x>A\xE2\x82 Translated: Elvish h\xFFi</color>",
       {u"21:04"_s, u"a\uFFFD"_s, u"Elvish"_s, u"h\uFFFDi"_s});
    // The first closing tag lies inside the text and is removed as markup, which leaves "a b".
    ok("text ends at the last closing tag",
       "[21:04] <color=x>A Translated: Elvish a</color> b</color>",
       {u"21:04"_s, u"a"_s, u"Elvish"_s, u"a b"_s});

    no("no space after the language",
       "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish</color>");
    no("language letters only",
       "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Old-Elvish hi</color>");
    no("non-ASCII letter in language",
       "[21:04] <color=x>Aldric Translated: Elv\xC3\xADsh hi</color>");
    no("text after closing tag",
       "[21:04] <color=#bfbfbf>Aldric Thorn Translated: Elvish hi</color> extra");
    no("empty colour value", "[21:04] <color=>Aldric Thorn Translated: Elvish hi</color>");
    no("no speaker", "[21:04] <color=#bfbfbf>Translated: Elvish hi</color>");
    no("one space is no speaker", "[21:04] <color=#bfbfbf> Translated: Elvish hi</color>");
    no("case of Translated:", "[21:04] <color=#bfbfbf>Aldric Thorn translated: Elvish hi</color>");
    // Exactly one white space character may stand between the time and the tag, unlike the runs
    // allowed further on.
    no("two spaces after time",
       "[21:04]  <color=#bfbfbf>Aldric Thorn Translated: Elvish hi</color>");
    no("leading space", " [21:04] <color=x>Aldric Translated: Elvish hi</color>");
    no("no space before Translated:", "[21:04] <color=x>AldricTranslated: Elvish hi</color>");
}

void TestTranslations::grammar()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, matches);
    QFETCH(QStringList, expected);

    const auto tr = parse_combat_translation(line);
    QCOMPARE(tr.has_value(), matches);
    // There is no value to look into for a refused line, and `expected` is empty.
    if (!matches)
        return;
    QCOMPARE(tr->key.time, expected[0]);
    QCOMPARE(tr->key.speaker, expected[1]);
    QCOMPARE(tr->translation.language, expected[2]);
    QCOMPARE(tr->translation.text, expected[3]);
}

void TestTranslations::source_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("date");  // empty: no source
    QTest::addColumn<QStringList>("folders");

    QTest::newRow("chat log") << u"/L/Aldric/Aldric (Chatlog) 2024-03-15.log"_s << false
                              << u"2024-03-15"_s << QStringList{u"/L/Aldric"_s};
    // Two dates are in the name, and the leftmost one is used even though the other follows
    // "(Chatlog)".
    QTest::newRow("first date counts") << u"/L/A/2024-01-02 Notes (Chatlog) 2024-03-15.log"_s
                                       << false << u"2024-01-02"_s << QStringList{u"/L/A"_s};
    QTest::newRow("any decimal digits")
        << u"/L/A/A (Chatlog) \u0662\u0660\u0662\u0664-03-15.log"_s << false
        << u"\u0662\u0660\u0662\u0664-03-15"_s << QStringList{u"/L/A"_s};
    QTest::newRow("no date") << u"/L/A/notes.log"_s << false << QString() << QStringList();
    // Only the file name is searched for a date, never the folders above it.
    QTest::newRow("date only in the folder")
        << u"/L/2024-03-15/notes.log"_s << false << QString() << QStringList();
    QTest::newRow("short date") << u"/L/A/A (Chatlog) 2024-3-15.log"_s << false << QString()
                                << QStringList();
    QTest::newRow("windows separators") << u"C:\\L\\A\\A (Chatlog) 2024-03-15.log"_s << true
                                        << u"2024-03-15"_s << QStringList{u"C:\\L\\A"_s};
    // Under the Unix rules the file is named "A\2024-03-15.log" and lies in "/L". Splitting at the
    // backslash would wrongly give "/L/A".
    QTest::newRow("backslash is a name character elsewhere")
        << u"/L/A\\2024-03-15.log"_s << false << u"2024-03-15"_s << QStringList{u"/L"_s};
    // The folder a copy was made from is listed only if it exists, so the copy's own folder is
    // left alone here.
    QTest::newRow("edited copy whose source folder is missing")
        << u"/nowhere/_Bearbeitete_Logs/A - bearbeitet/A (Chatlog) 2024-03-15.txt"_s << false
        << u"2024-03-15"_s << QStringList{u"/nowhere/_Bearbeitete_Logs/A - bearbeitet"_s};
}

void TestTranslations::source()
{
    QFETCH(QString, path);
    QFETCH(bool, windows);
    QFETCH(QString, date);
    QFETCH(QStringList, folders);

    // The rules are chosen by the row and not by the host, so Windows paths are checked on every
    // platform.
    const OsConventions os = windows ? OsConventions::windows_rules() : OsConventions::unix_rules();
    const auto src = translation_source(path, os);
    QCOMPARE(src.has_value(), !date.isEmpty());
    if (!src)
        return;
    QCOMPARE(src->date, date);
    QCOMPARE(src->folders, folders);
}

void TestTranslations::load_namesDatesAndOrder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath(u"Aldric Thorn"_s);
    const QString chat = folder + u"/Aldric Thorn (Chatlog) 2024-03-15.log"_s;
    // Nothing here creates `folder` first; write_file is relied on to make the parent folders.
    write_file(chat, "[21:04] [Acc] Aldric Thorn: [Talk] Mae govannen\n");
    // The owner's name, a second date, a leading dot or a missing space do not matter:
    // "(Combatlog)", the chat log's date at the end and the extension decide. A hash has no useful
    // order, so the expected order is taken from the folder by listed().
    const QHash<QString, QString> tags{
        {u"Aldric Thorn (Combatlog) 2024-03-15.log"_s, u"own log"_s},
        {u"Aldric Thorn (Combatlog) 2024-03-15.txt"_s, u"own txt"_s},
        {u"Bryn (Combatlog) 2024-03-15.log"_s, u"other owner"_s},
        {u"Aldric Thorn (Combatlog) 2024-03-14 until 2024-03-15.log"_s, u"date in description"_s},
        {u".hidden (Combatlog) 2024-03-15.log"_s, u"hidden"_s},
        {u"(Combatlog)2024-03-15.txt"_s, u"bare"_s},
    };
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        write_file(folder + u'/' + it.key(), combat(it.value()));
    // Not read: another date, the wrong log type or extension, case, a folder, a sub-folder.
    write_file(folder + u"/Aldric Thorn (Combatlog) 2024-03-16.log"_s, combat(u"x"_s));
    write_file(folder + u"/Aldric Thorn (Chatlog) 2024-03-15.txt"_s, combat(u"x"_s));
    write_file(folder + u"/Aldric Thorn (Combatlog) 2024-03-15.log.bak"_s, combat(u"x"_s));
    // It differs from a wanted name in case, which counts under the Unix rules used below.
    write_file(folder + u"/aldric (COMBATLOG) 2024-03-15.LOG"_s, combat(u"x"_s));
    QVERIFY(QDir(folder).mkdir(u"x (Combatlog) 2024-03-15.log"_s));
    write_file(folder + u"/sub/Aldric Thorn (Combatlog) 2024-03-15.log"_s, combat(u"x"_s));

    // All ".log" files come before all ".txt" files, and within each group the listing order
    // holds.
    const QStringList want = listed(folder, tags, u".log") + listed(folder, tags, u".txt");
    // Makes sure that all six files were listed; otherwise a short expected list could hide a
    // file.
    QCOMPARE(want.size(), tags.size());
    const TranslationMap map = load_combat_translations(chat, OsConventions::unix_rules());
    QCOMPARE(texts(map), want);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.value(KEY).front().language, u"Elvish"_s);

    // The same combat log as ".log" and ".txt": every pair twice, equal pairs kept.
    write_file(folder + u"/Aldric Thorn (Combatlog) 2024-03-15.txt"_s, combat(u"own log"_s));
    QCOMPARE(texts(load_combat_translations(chat, OsConventions::unix_rules())).count(u"own log"_s),
             2);

    // The name has no date, so the result is empty although the folder is full of combat logs.
    QVERIFY(load_combat_translations(folder + u"/notes.log"_s, OsConventions::host()).isEmpty());
}

void TestTranslations::load_windowsWildcardIgnoresCase()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // This chat log is never written: loading works from its path alone.
    const QString chat = tmp.filePath(u"A (Chatlog) 2024-03-15.log"_s);
    write_file(tmp.filePath(u"a (COMBATLOG) 2024-03-15.LOG"_s), combat(u"upper"_s));
    QCOMPARE(texts(load_combat_translations(chat, OsConventions::windows_rules())),
             QStringList{u"upper"_s});
    // The same file on the same disk is not found now, so the rules passed in decide about case.
    QVERIFY(load_combat_translations(chat, OsConventions::unix_rules()).isEmpty());
}

void TestTranslations::load_subFolderSeesOnlyItsOwn()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    write_file(tmp.filePath(u"A/A (Combatlog) 2024-03-15.log"_s), combat(u"top"_s));
    write_file(tmp.filePath(u"A/2024/A (Combatlog) 2024-03-15.log"_s), combat(u"sub"_s));
    // `sub` is the folder of the chat log, relative to the temporary one. Loading must look
    // neither down from "A" into "2024" nor up from "2024" into "A".
    const auto in = [&](const QString& sub) {
        return texts(load_combat_translations(tmp.filePath(sub + u"/A (Chatlog) 2024-03-15.log"_s),
                                              OsConventions::unix_rules()));
    };
    QCOMPARE(in(u"A"_s), QStringList{u"top"_s});
    QCOMPARE(in(u"A/2024"_s), QStringList{u"sub"_s});
}

void TestTranslations::load_editedCopyAlsoReadsSourceFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString logs = tmp.filePath(u"Logs"_s);
    // The source folder follows from this path: drop "_Bearbeitete_Logs" and the ending " -
    // bearbeitet", which turns it into Logs/Aldric Thorn.
    const QString edited = logs + u"/_Bearbeitete_Logs/Aldric Thorn - bearbeitet"_s;
    const QString copy = edited + u"/Aldric Thorn (Chatlog) 2024-03-15.txt"_s;
    write_file(copy, "[21:04] [Acc] Aldric Thorn: [Talk] hi\n");
    write_file(edited + u"/Aldric Thorn (Combatlog) 2024-03-15.log"_s, combat(u"copy"_s));
    write_file(logs + u"/Aldric Thorn/Aldric Thorn (Combatlog) 2024-03-15.log"_s,
               combat(u"source"_s));

    const auto src = translation_source(copy, OsConventions::unix_rules());
    QVERIFY(src);
    QCOMPARE(src->folders, (QStringList{edited, logs + u"/Aldric Thorn"_s}));
    // Both files have the same name and key, so their texts meet in one list, with the copy's own
    // folder first.
    QCOMPARE(texts(load_combat_translations(copy, OsConventions::unix_rules())),
             (QStringList{u"copy"_s, u"source"_s}));
}

void TestTranslations::load_readingConvention()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The literal holds a NUL byte, at which a QByteArray made from a plain C string would end. It
    // is also split before the last "e", since "\xA9e" would be read as one longer hex escape.
    const QByteArray file =
        bytes("\xEF\xBB\xBF[21:04] <color=x>Aldric Thorn Translated: Elvish bom</color>\r"
              "[21:04] <color=x>Aldric Thorn Translated: Elvish one</color>   \r"
              "[21:05] <color=x>BRYN Translated: Dwarvish t\0wo</color>\n"
              "\xFF\xFE garbage \x80\r\n"
              "[21:04] <color=x> aldric thorn Translated: Elvish thr\xC3\xA9"
              "e\xE2\x82</color>");
    write_file(tmp.filePath(u"A (Combatlog) 2024-03-15.log"_s), file);
    const TranslationMap map = load_combat_translations(
        tmp.filePath(u"A (Chatlog) 2024-03-15.log"_s), OsConventions::unix_rules());
    // "bom" is missing because the byte-order mark stays in front of its line, which then does not
    // start with "[". A lone CR ends a line, the garbage line is skipped without stopping the
    // scan, and the last line counts without a line end.
    QCOMPARE(texts(map), (QStringList{u"one"_s, u"thrée\uFFFD"_s}));
    const TranslationKey bryn{u"21:05"_s, u"bryn"_s};
    // The NUL is part of the text and must not cut it short to "t".
    QCOMPARE(texts(map, bryn), QStringList{u"t\0wo"_s});
    QCOMPARE(map.value(bryn).front().language, u"Dwarvish"_s);
    QCOMPARE(map.size(), 2);
}

// The keys of a scan against a plain set of pairs, with more speakers than a log usually has
// and times in ASCII digits and in others.
void TestTranslations::times_data()
{
    QTest::addColumn<QByteArray>("inserted");  // as a chat line writes it
    QTest::addColumn<QByteArray>("asked");     // as a combat line writes it
    QTest::addColumn<bool>("found");
    QTest::newRow("plain") << QByteArray("21:04") << QByteArray("21:04") << true;
    QTest::newRow("another minute") << QByteArray("21:04") << QByteArray("21:05") << false;
    QTest::newRow("swapped") << QByteArray("21:04") << QByteArray("04:21") << false;
    QTest::newRow("edges") << QByteArray("00:00") << QByteArray("00:00") << true;
    // Times are not checked against a clock; any two digits on each side will do.
    QTest::newRow("beyond a day") << QByteArray("99:99") << QByteArray("99:99") << true;
    QTest::newRow("other digits") << QByteArray("\xd9\xa2\xd9\xa1:\xd9\xa0\xd9\xa4")
                                  << QByteArray("\xd9\xa2\xd9\xa1:\xd9\xa0\xd9\xa4") << true;
    QTest::newRow("other digits, not their value")
        << QByteArray("\xd9\xa2\xd9\xa1:\xd9\xa0\xd9\xa4") << QByteArray("21:04") << false;
    QTest::newRow("plain against other digits")
        << QByteArray("21:04") << QByteArray("\xd9\xa2\xd9\xa1:\xd9\xa0\xd9\xa4") << false;
    QTest::newRow("fullwidth") << QByteArray("\xef\xbc\x92\xef\xbc\x91:\xef\xbc\x90\xef\xbc\x94")
                               << QByteArray("\xef\xbc\x92\xef\xbc\x91:\xef\xbc\x90\xef\xbc\x94")
                               << true;
    // An ill-formed time reads as U+FFFD, which no combat line's time holds.
    QTest::newRow("ill-formed") << QByteArray("2\xff:04") << QByteArray("21:04") << false;
    // A time of the wrong length is neither padded nor trimmed to fit: "21:4" does not answer for
    // "21:04", nor does "21:04 " with its space.
    QTest::newRow("short") << QByteArray("21:4") << QByteArray("21:04") << false;
    QTest::newRow("longer") << QByteArray("21:04 ") << QByteArray("21:04") << false;
}

// The times a scan reads translations at answer as a plain set of the decoded times.
void TestTranslations::times()
{
    QFETCH(QByteArray, inserted);
    QFETCH(QByteArray, asked);
    QFETCH(bool, found);
    TranslationTimes times;
    QVERIFY(times.isEmpty());
    QVERIFY(!times.contains(asked));
    times.insert(inserted);
    // A second, ordinary time goes in after the row's own. It must be found in every row, so an
    // odd time inserted before it does no harm.
    times.insert("12:00");
    QVERIFY(!times.isEmpty());
    QCOMPARE(times.contains(asked), found);
    QVERIFY(times.contains("12:00"));
}

// A result keeps its translations sorted, not hashed: each key must still give its own
// translations, in the order the combat logs gave them.
void TestTranslations::kept_answersAsTheMap()
{
    // The fixed seed gives the same sequence of keys on every run, so a failure can be repeated.
    QRandomGenerator rng(20240316);
    // The keys are near misses of each other: same time, same speaker, an empty speaker, letters
    // and digits beyond ASCII. The last differs from KEY only in its capital "A", as lookup
    // compares exactly and does not fold case.
    const QList<TranslationKey> keys = {KEY,
                                        {u"21:04"_s, u"aldric"_s},
                                        {u"21:05"_s, u"aldric thorn"_s},
                                        {u"04:21"_s, QString()},
                                        {u"\u0662\u0661:\u0660\u0664"_s, u"\u00e6rwyn"_s},
                                        {u"21:04"_s, u"Aldric thorn"_s}};
    QList<KeptTranslations::Entry> entries;
    TranslationMap map;
    for (int k = 0; k < 300; ++k) {
        // bounded() excludes its limit, so with six keys the index runs from 0 to 4. The last key
        // is never stored and must come back empty below.
        const TranslationKey& key = keys[rng.bounded(keys.size() - 1)];
        // The running number is the text, so any change of order within a key is seen.
        const Translation t{u"Elvish"_s, QString::number(k)};
        entries.append({key, t});
        map[key].append(t);
    }
    const KeptTranslations kept(entries);
    // Built from the map or from the flat list, the result must be equal, although the list mixes
    // the keys and the map groups them.
    QCOMPARE(KeptTranslations(map), kept);
    for (const TranslationKey& key : keys) {
        QCOMPARE(kept.value(key), map.value(key));
        // find() and value() are two ways to the same translations, so their counts must agree,
        // also for the key that was never stored.
        QCOMPARE(qsizetype(kept.find(key).size()), map.value(key).size());
    }
    QVERIFY(kept.find({u"99:99"_s, u"nobody"_s}).empty());
    QVERIFY(KeptTranslations().find(KEY).empty());
}

// No application object is created, so the code under test has to work without one.
QTEST_APPLESS_MAIN(TestTranslations)
#include "tst_translations.moc"
