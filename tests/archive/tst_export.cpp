/*
 * Exercises the log export from end to end: tests write chat logs into a temporary folder, run
 * export_logs and compare the copies on disk, the counts, the failure reasons and the closing text
 * with what is expected. Smaller tests call export_name, file_name_problem, export_selection and
 * the text builders directly. A function ending in _data fills the table whose rows the test of
 * the same name fetches. Two pieces of state outlive a test: the colours char_color hands out in
 * order of first request, and SESSION_WHITELIST. So initTestCase has to claim the first five
 * colours, and later colour tests measure relative positions with speaker names used nowhere else.
 */
#include "archive/export.h"
#include "archive/filewrite.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::test;

namespace {

// A chat log with markup, HTML-special characters, an empty cleaned message, tab separators,
// a speaker beginning with U+FEFF, lines that are not chat lines, mixed line ends and two
// Dialog lines (1 and 7) beside a third (2) that the tests release.
const QByteArray FIXTURE =
    "\xEF\xBB\xBF-- log start --\n"
    "[21:00] [PlayerOne] Aldric: [Talk] <color=#ffcc00>Hail</color>, friend\n"
    "[21:01] [Two, Acc] Bryn: [Dialog] Buy my wares\n"
    "[21:02] [PlayerOne] Aldric: [Dialog] Hm, go on.\r\n"
    "[21:03] [Three] A&B <x>: [Party] 5 > 3 & 2 < 4\n"
    "[21:04] [PlayerOne] Aldric: [Talk] <i></i>\n"
    "[21:05]\t[Four]\tCora:\t[Tell]\t  two  spaces  \n"
    "[21:06] [Five] \xEF\xBB\xBF"
    "Dain: [Talk] \xF0\x9F\x98\x80 ok\r"
    "not a chat line\n"
    "[21:07] [Two, Acc] Bryn: [DIALOG] More wares";
// Counts parsed chat lines from 0, not physical lines: the "-- log start --" header has no index,
// so 2 is Aldric's "Hm, go on.", the third chat line. The same numbering is used by the spam set
// in copies().
constexpr qsizetype RELEASED_LINE = 2;

// Some tests put a log of this name into a folder called Alice. The edited folder then follows the
// folder name and the copies follow the file name, giving "Alice - bearbeitet/Aldric (Chatlog)
// 2024-05-01".
const QString LOG_NAME = u"Aldric (Chatlog) 2024-05-01.log"_s;

QByteArray golden(const QString& name)
{
    // QFINDTESTDATA searches beside this source file among other places, so the golden files are
    // found whatever the working directory of the test run.
    const QString path = QFINDTESTDATA(u"data/"_s + name);
    return read_file(path);
}

// Builds an export target with a default fingerprint, under which these tests export a log
// whatever it contains. A test that wants the check against the searched content must set
// `scanned` itself.
ExportLog log_for(const QString& path, const QString& folder_name)
{
    return {LogEntry{path, folder_name, u"2024-05-01"_s}, {}};
}

// Every file below `root`, relative to it.
QSet<QString> files_below(const QString& root)
{
    // A set, because the iterator promises no order. Comparing it whole catches missing files as
    // well as unexpected ones.
    QSet<QString> out;
    // Hidden and system files are listed too, so a leftover temporary file with a leading dot
    // would make a comparison fail. Directories are not listed, so an empty folder goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(root).relativeFilePath(it.next()));
    return out;
}

using Fields = QList<QStringList>;

// Turns a parsed log into plain string lists that QCOMPARE can compare and that outlive `log`,
// which copies() passes as a temporary. The message must stay the last field, because copies()
// looks at last() to find lines with an empty cleaned message.
Fields fields_of(const ParsedLog& log, bool message_clean)
{
    Fields out;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const ParsedLine l = log[i];
        out.append({to_qstring(l.time), to_qstring(l.account), to_qstring(l.character),
                    to_qstring(l.channel),
                    to_qstring(message_clean ? l.message_clean : l.message)});
    }
    return out;
}

}  // namespace

// Qt Test runs initTestCase before the other slots and calls a test once for each row of its
// table. The temporary folders are locals of the test functions, so rows never see each other's
// files; colours and whitelist entries do carry over.
class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void copies_data();
    void copies();
    void exportName_data();
    void exportName();
    void fileNameProblem_data();
    void fileNameProblem();
    void export_deepLogsLandFlatAndLaterSameNameWins();
    void export_failuresReportedAndRestWritten();
    void export_descriptionStaysInFolder_data();
    void export_descriptionStaysInFolder();
    void export_backslashInExistingNames();
    void export_pairAllOrNothing_data();
    void export_pairAllOrNothing();
    void export_unreadableLogKeepsCopies_data();
    void export_unreadableLogKeepsCopies();
    void export_grownLogExportsAsItStands();
    void export_drawsColoursFromRunLongMap();
    void selectionAndTexts();
    void export_progressAndCancel();
    void export_manyLogs_coloursInLogOrder();
};

// The golden copies hold the colours the fixture's speakers get when they are the first names
// of the run, as the results view would have shown them.
void TestExport::initTestCase()
{
    // The order is that of first appearance in FIXTURE. The last name keeps its leading U+FEFF,
    // since the parser leaves it in place and "Dain" without it would count as a different
    // speaker.
    for (const QString& name : {u"Aldric"_s, u"Bryn"_s, u"A&B <x>"_s, u"Cora"_s, u"\uFEFFDain"_s})
        char_color(name);
    // Guards the golden HTML: if some other name had drawn a colour earlier, the fifth name would
    // get a different one, and this check fails before the copies are compared.
    QCOMPARE(char_color(u"\uFEFFDain"), u"#90c860"_s);
}

// The golden files are stored with "\n" line ends. The Windows row therefore names the same two
// files as the first row, and copies() converts them before comparing.
void TestExport::copies_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("filter_spam");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("text_golden");
    QTest::addColumn<QString>("html_golden");

    QTest::newRow("spam removed, released line kept")
        << FIXTURE << true << false << u"filtered.txt"_s << u"filtered.html"_s;
    QTest::newRow("Windows line separators")
        << FIXTURE << true << true << u"filtered.txt"_s << u"filtered.html"_s;
    QTest::newRow("spam kept") << FIXTURE << false << false << u"unfiltered.txt"_s
                               << u"unfiltered.html"_s;
    QTest::newRow("only Dialog lines")
        << QByteArray("[21:01] [A] B: [Dialog] x\n[21:02] [A] B: [dialog] y\n") << true << false
        << u"empty.txt"_s << u"dialog_only.html"_s;
    // The second line has a channel but no message after it, so it is no chat line either.
    QTest::newRow("no chat lines")
        << QByteArray("nothing here\n[21:04] [PlayerOne] Aldric: [Talk]\n") << true << false
        << u"empty.txt"_s << u"no_lines.html"_s;
}

void TestExport::copies()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, filter_spam);
    QFETCH(bool, windows);
    QFETCH(QString, text_golden);
    QFETCH(QString, html_golden);

    QTemporaryDir tmp;
    const QString log = tmp.path() + u"/Aldric/"_s + LOG_NAME;
    write_file(log, source);
    // The entry is made under the log's full path, so the same spelling has to be used here, in
    // the export and in detect_dialog_spam below. The path lies in a fresh temporary folder, which
    // keeps the entries of different rows apart. It must be added before the export runs.
    SESSION_WHITELIST.add(log, RELEASED_LINE);
    // The rules are passed in as a value instead of being taken from the platform, so Windows line
    // ends can be tested on any system.
    const OsConventions os = windows ? OsConventions::windows_rules() : OsConventions::unix_rules();

    const ExportResult result =
        export_logs({log_for(log, u"Aldric"_s)}, tmp.path(), {}, filter_spam, os);
    QCOMPARE(result.written, 1);
    QVERIFY(result.failures.isEmpty());

    const QString out = tmp.path() + u"/_Bearbeitete_Logs/Aldric - bearbeitet/"_s +
                        u"Aldric (Chatlog) 2024-05-01"_s;
    QByteArray text = golden(text_golden);
    QByteArray html = golden(html_golden);
    if (windows) {
        text.replace("\n", "\r\n");
        html.replace("\n", "\r\n");
    }
    QCOMPARE(read_file(out + u".txt"_s), text);
    QCOMPARE(read_file(out + u".html"_s), html);

    // The text copy reads back into the same fields, with the cleaned message as message; a
    // line whose cleaned message is empty no longer parses.
    const ParsedLog original = parse_chat_log(source);
    const SpamSet spam = filter_spam ? detect_dialog_spam(original, log) : SpamSet();
    Fields expected;
    const Fields all = fields_of(original, true);
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!spam.contains(i) && !all[i].last().isEmpty())
            expected.append(all[i]);
    // The message is read raw on this side and cleaned on the other: the text copy already holds
    // the cleaned text, so its plain message field must equal the original's cleaned one.
    QCOMPARE(fields_of(read_parsed_lines(out + u".txt"_s), false), expected);
}

// The rows come down to two cases. If the name has white space, a log type, white space and
// something after it, the description is appended with one space. Otherwise the description is
// ignored. The extension is dropped in both cases.
void TestExport::exportName_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QString>("einschub");
    QTest::addColumn<QString>("name");

    QTest::newRow("no description")
        << u"Alice (Chatlog) 2024-05-01.log"_s << QString() << u"Alice (Chatlog) 2024-05-01"_s;
    // U+3000 is the ideographic space, so the blank test has to go by Unicode white space and not
    // only by ASCII.
    QTest::newRow("white space only")
        << u"Alice (Chatlog) 2024-05-01.log"_s << u" \t\u3000"_s << u"Alice (Chatlog) 2024-05-01"_s;
    QTest::newRow("description") << u"Alice (Chatlog) 2024-05-01.log"_s << u"Raid"_s
                                 << u"Alice (Chatlog) 2024-05-01 Raid"_s;
    QTest::newRow("appended after an existing one")
        << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << u"Boss"_s
        << u"Alice (Chatlog) 2024-05-01 Raid Boss"_s;
    // Joining in a description also normalises: the tab before the log type and the no-break space
    // U+00A0 after it both become plain spaces. The next row has no description, and the same
    // characters come through untouched.
    QTest::newRow("other white space around the log type becomes a space")
        << u"Alice\t(Combatlog)\u00A02024-05-01.log"_s << u"Raid"_s
        << u"Alice (Combatlog) 2024-05-01 Raid"_s;
    QTest::newRow("other white space kept without description")
        << u"Alice\t(Chatlog)\u00A02024-05-01.log"_s << QString()
        << u"Alice\t(Chatlog)\u00A02024-05-01"_s;
    QTest::newRow("first log type splits")
        << u"A (Chatlog) x (Combatlog) y.txt"_s << u"D"_s << u"A (Chatlog) x (Combatlog) y D"_s;
    QTest::newRow("earlier log type without white space stays in the name")
        << u"A(Chatlog) B (Chatlog) 2024-05-01.log"_s << u"D"_s
        << u"A(Chatlog) B (Chatlog) 2024-05-01 D"_s;
    QTest::newRow("only the last extension goes")
        << u"A (Chatlog) 2024-05-01.log.txt"_s << u"D"_s << u"A (Chatlog) 2024-05-01.log D"_s;
    QTest::newRow("not matching: description dropped") << u"notes.log"_s << u"Raid"_s << u"notes"_s;
    QTest::newRow("log type case")
        << u"Alice (chatlog) 2024-05-01.log"_s << u"Raid"_s << u"Alice (chatlog) 2024-05-01"_s;
    // The white space after the log type is there but no text follows, so the name does not match.
    // The description is left out and even the trailing space of the stem is kept.
    QTest::newRow("nothing after the log type")
        << u"Alice (Chatlog) .log"_s << u"Raid"_s << u"Alice (Chatlog) "_s;
}

void TestExport::exportName()
{
    QFETCH(QString, file_name);
    QFETCH(QString, einschub);
    QFETCH(QString, name);

    QCOMPARE(export_name(file_name, einschub), name);
}

void TestExport::fileNameProblem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unix_ok");
    QTest::addColumn<bool>("windows_ok");

    QTest::newRow("plain") << u"Alice (Chatlog) 2024-05-01 Raid.txt"_s << true << true;
    QTest::newRow("slash") << u"a/b.txt"_s << false << false;
    // Elsewhere than on Windows a backslash is a character of the name, not a separator.
    QTest::newRow("backslash") << u"a\\b.txt"_s << true << false;
    // Unix rules limit the UTF-8 bytes, Windows rules the characters. Here "ä" takes 2 bytes, the
    // x's 249 and the extension 4, which makes exactly 255 bytes in 254 characters, so both accept
    // it.
    QTest::newRow("255 bytes") << (u"ä"_s + QString(249, u'x') + u".txt"_s) << true << true;
    QTest::newRow("256 bytes, 255 characters")
        << (u"ää"_s + QString(249, u'x') + u".txt"_s) << false << true;
    // 252 + 4 = 256 ASCII characters are also 256 bytes, one over either limit.
    QTest::newRow("256 characters") << (QString(252, u'x') + u".txt"_s) << false << false;
    // The _s literal knows its length, so the string really contains the NUL and does not end at
    // it.
    QTest::newRow("NUL") << u"a\0b.txt"_s << false << false;
    QTest::newRow("dot dot") << u".."_s << false << false;
    QTest::newRow("colon") << u"a:b.txt"_s << true << false;
    QTest::newRow("question mark") << u"a?.txt"_s << true << false;
    QTest::newRow("control character") << u"a\u0001b.txt"_s << true << false;
    QTest::newRow("tab") << u"a\tb.txt"_s << true << false;
    QTest::newRow("trailing dot") << u"name."_s << true << false;
    QTest::newRow("trailing space") << u"name "_s << true << false;
    // Windows reserves device names regardless of case and extension. The space before the dot
    // does not make this a different name, so "con .html" still means CON.
    QTest::newRow("device name") << u"con .html"_s << true << false;
    // U+00B9 is a superscript one, which Windows treats like the digit in LPT1.
    QTest::newRow("numbered device") << u"LPT\u00B9.txt"_s << true << false;
    QTest::newRow("longer than a device") << u"CONSOLE.txt"_s << true << true;
    QTest::newRow("outside ASCII") << u"Ärger 😀.txt"_s << true << true;
}

void TestExport::fileNameProblem()
{
    QFETCH(QString, name);
    QFETCH(bool, unix_ok);
    QFETCH(bool, windows_ok);

    // A result that tests as false means the name can be used, hence the negation. Both rule sets
    // are checked on any platform, because the function judges the string alone.
    QCOMPARE(!file_name_problem(name, OsConventions::unix_rules()), unix_ok);
    QCOMPARE(!file_name_problem(name, OsConventions::windows_rules()), windows_ok);
}

// Logs from deeper sub-folders land flat in the character's edited folder; two logs giving
// the same name are both written in turn and both counted.
void TestExport::export_deepLogsLandFlatAndLaterSameNameWins()
{
    QTemporaryDir tmp;
    const QString deep = tmp.path() + u"/Alice/2024/May/Alice (Chatlog) 2024-05-01.log"_s;
    const QString flat = tmp.path() + u"/Alice/Alice (Chatlog) 2024-05-01.txt"_s;
    write_file(deep, "[20:00] [A] Alice: [Talk] from the log\n");
    write_file(flat, "[20:00] [A] Alice: [Talk] from the text\n");

    // The output folder is passed with a trailing slash here and without one in other tests; the
    // copies must land in the same place either way.
    const ExportResult result =
        export_logs({log_for(deep, u"Alice"_s), log_for(flat, u"Alice"_s)}, tmp.path() + u'/',
                    u"Raid"_s, true, OsConventions::unix_rules());
    // Counts logs, not files: both logs map to the same pair of names, so two are written although
    // only one .txt and one .html remain.
    QCOMPARE(result.written, 2);
    QVERIFY(result.failures.isEmpty());
    const QString edited =
        u"_Bearbeitete_Logs/Alice - bearbeitet/Alice (Chatlog) 2024-05-01 Raid"_s;
    QCOMPARE(files_below(tmp.path()),
             (QSet<QString>{u"Alice/2024/May/Alice (Chatlog) 2024-05-01.log"_s,
                            u"Alice/Alice (Chatlog) 2024-05-01.txt"_s, edited + u".txt"_s,
                            edited + u".html"_s}));
    QCOMPARE(read_file(tmp.path() + u'/' + edited + u".txt"_s),
             QByteArray("[20:00] [A] Alice: [Talk] from the text"));
}

void TestExport::export_failuresReportedAndRestWritten()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString alice1 = base + u"/Alice/Alice (Chatlog) 2024-05-01.log"_s;
    const QString bob = base + u"/Bob/Bob (Chatlog) 2024-05-01.log"_s;
    // A source name of 255 bytes, which the description makes too long for the file system.
    const QString cora =
        base + u"/Cora/Cora (Chatlog) 2024-05-01 "_s + QString(225, u'x') + u".txt"_s;
    const QString alice2 = base + u"/Alice/Alice (Chatlog) 2024-05-02.log"_s;
    for (const QString& log : {alice1, bob, cora, alice2})
        write_file(log, "[20:00] [A] Someone: [Talk] hi\n");
    // A file stands where Bob's edited folder must be.
    write_file(base + u"/_Bearbeitete_Logs/Bob - bearbeitet"_s, "keep me");

    // The good logs stand first and last, with both failing ones between them, so a run that
    // stopped at the first failure would miss the second Alice log. Cora's name is 26 + 225 + 4 =
    // 255 bytes in the source; " Raid" adds 5, and the text copy's name would need 260.
    const ExportResult result = export_logs({log_for(alice1, u"Alice"_s), log_for(bob, u"Bob"_s),
                                             log_for(cora, u"Cora"_s), log_for(alice2, u"Alice"_s)},
                                            base, u"Raid"_s, true, OsConventions::unix_rules());

    QCOMPARE(result.written, 2);
    QCOMPARE(result.failures.size(), 2);
    // Failures come in the order of the logs, which is why they can be checked by index.
    QCOMPARE(result.failures[0].log_path, bob);
    QVERIFY2(
        result.failures[0].reason.contains(
            u"Bob - bearbeitet“ kann nicht angelegt werden: an seiner Stelle steht eine Datei."),
        qPrintable(result.failures[0].reason));
    QCOMPARE(result.failures[1].log_path, cora);
    QVERIFY(!result.failures[1].reason.isEmpty());

    const QString edited = u"_Bearbeitete_Logs/Alice - bearbeitet/Alice (Chatlog) "_s;
    QSet<QString> expected{
        u"Alice/Alice (Chatlog) 2024-05-01.log"_s, u"Alice/Alice (Chatlog) 2024-05-02.log"_s,
        u"Bob/Bob (Chatlog) 2024-05-01.log"_s,     QDir(base).relativeFilePath(cora),
        u"_Bearbeitete_Logs/Bob - bearbeitet"_s,   edited + u"2024-05-01 Raid.txt"_s,
        edited + u"2024-05-01 Raid.html"_s,        edited + u"2024-05-02 Raid.txt"_s,
        edited + u"2024-05-02 Raid.html"_s};
    QCOMPARE(files_below(base), expected);
    QCOMPARE(read_file(base + u"/_Bearbeitete_Logs/Bob - bearbeitet"_s), QByteArray("keep me"));

    const QString text = export_result_text(result);
    // `bob` and `cora` are full paths: the text names the log by its path, with the reason on the
    // next line.
    QVERIFY(text.startsWith(u"2 Datei(en) exportiert.\n\nNicht exportiert (2):\n\n"_s + bob +
                            u'\n' + result.failures[0].reason));
    QVERIFY(text.endsWith(cora + u'\n' + result.failures[1].reason));

    // A long failure list is cut short so that the message box stays on the screen.
    ExportResult many;
    for (int i = 0; i < 12; ++i)
        many.failures.append({u"/logs/%1.log"_s.arg(i), u"Grund"_s});
    const QString long_text = export_result_text(many);
    // Ten entries are shown, logs 0 to 9, and the last line counts the other 12 - 10 = 2.
    QVERIFY(long_text.contains(u"/logs/9.log"_s));
    QVERIFY(!long_text.contains(u"/logs/10.log"_s));
    QVERIFY(long_text.endsWith(u"… und 2 weitere."_s));
}

// The slash, backslash and NUL rows use the Unix rules on purpose: these characters are refused in
// a description under either set of rules, whereas the colon depends on the set.
void TestExport::export_descriptionStaysInFolder_data()
{
    QTest::addColumn<QString>("einschub");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("written");

    QTest::newRow("slash leading upwards") << u"x/../../../escaped"_s << false << false;
    QTest::newRow("backslash") << u"x\\..\\..\\..\\escaped"_s << false << false;
    QTest::newRow("NUL") << u"x\0escaped"_s << false << false;
    QTest::newRow("colon under Windows rules") << u"a:b"_s << true << false;
    QTest::newRow("colon elsewhere") << u"a:b"_s << false << true;
}

void TestExport::export_descriptionStaysInFolder()
{
    QFETCH(QString, einschub);
    QFETCH(bool, windows);
    QFETCH(bool, written);
#ifdef Q_OS_WIN
    // Q_OS_WIN is the system the test runs on, `windows` only the rules handed to the export. The
    // row that expects a file "a:b" under Unix rules needs a file system that can hold one.
    if (written && einschub.contains(u':'))
        QSKIP("A colon cannot stand in a file name on Windows, whatever the rules");
#endif

    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString log = base + u"/Alice/Alice (Chatlog) 2024-05-01.log"_s;
    write_file(log, "[20:00] [A] Alice: [Talk] hi\n");
    // With this folder in place, "x/../../../escaped" would resolve to the log folder itself.
    const QString edited = u"_Bearbeitete_Logs/Alice - bearbeitet"_s;
    // From the folder ending in " x" the first ".." leads to the edited folder, the second to
    // _Bearbeitete_Logs and the third to `base`, so a path followed blindly would create "escaped"
    // there. The folder itself does not show in the file list below, which holds files only.
    QVERIFY(QDir().mkpath(base + u'/' + edited + u"/Alice (Chatlog) 2024-05-01 x"_s));

    const ExportResult result =
        export_logs({log_for(log, u"Alice"_s)}, base, einschub, true,
                    windows ? OsConventions::windows_rules() : OsConventions::unix_rules());
    QCOMPARE(result.written, written ? 1 : 0);
    QCOMPARE(result.failures.size(), written ? 0 : 1);
    QSet<QString> expected{u"Alice/Alice (Chatlog) 2024-05-01.log"_s};
    if (written)
        expected << edited + u"/Alice (Chatlog) 2024-05-01 a:b.txt"_s
                 << edited + u"/Alice (Chatlog) 2024-05-01 a:b.html"_s;
    // In the refused rows the source log must be the only file left: no copy under another name,
    // no half-written temporary file, nothing outside the edited folder.
    QCOMPARE(files_below(base), expected);
}

// A character folder or log whose name holds a backslash, as Linux allows, is exported under
// that name; only a typed description may not hold one.
void TestExport::export_backslashInExistingNames()
{
#ifdef Q_OS_WIN
    QSKIP("A backslash separates folders here.");
#endif
    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString log = base + u"/Back\\slash/Back\\slash (Chatlog) 2024-05-01.log"_s;
    write_file(log, "[20:00] [A] Back: [Talk] hi\n");

    const ExportResult result = export_logs({log_for(log, u"Back\\slash"_s)}, base, u"Raid"_s, true,
                                            OsConventions::unix_rules());
    // Compares the whole list instead of its size, and comes before the count so that a failure
    // points at the reason first.
    QCOMPARE(result.failures, QList<ExportFailure>());
    QCOMPARE(result.written, 1);
    const QString copy =
        base +
        u"/_Bearbeitete_Logs/Back\\slash - bearbeitet/Back\\slash (Chatlog) 2024-05-01 Raid"_s;
    QCOMPARE(read_file(copy + u".txt"_s), QByteArray("[20:00] [A] Back: [Talk] hi"));
    QVERIFY(QFileInfo(copy + u".html"_s).isFile());

    const ExportResult refused = export_logs({log_for(log, u"Back\\slash"_s)}, base, u"a\\b"_s,
                                             true, OsConventions::unix_rules());
    QCOMPARE(refused.written, 0);
    QCOMPARE(refused.failures.size(), 1);
    // Same log and same Unix rules as above; only the description differs. This shows that the
    // backslash check looks at the description apart from the name put together from it.
    QVERIFY(refused.failures.front().reason.contains(u"Schrägstrich"_s));
}

// Only the last row tells the two names apart: 27 + 224 = 251 bytes, so ".txt" ends at 255 and
// fits while ".html" reaches 256 and does not. The log must then leave no text copy behind either.
void TestExport::export_pairAllOrNothing_data()
{
    QTest::addColumn<int>("description_length");
    QTest::addColumn<bool>("written");

    // "Alice (Chatlog) 2024-05-01 " takes 27 bytes; ".txt" 4 and ".html" 5 more.
    QTest::newRow("names of 248 and 249 bytes") << 217 << true;
    // 27 + 223 = 250 bytes, so the names take 254 and 255: the longest pair that still fits.
    QTest::newRow("names of 254 and 255 bytes") << 223 << true;
    QTest::newRow("only the text copy's name fits") << 224 << false;
}

// Both names are checked, and both copies written out, before either takes its name: a log is
// exported as a pair or not at all.
void TestExport::export_pairAllOrNothing()
{
    QFETCH(int, description_length);
    QFETCH(bool, written);

    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString log = base + u"/Alice/Alice (Chatlog) 2024-05-01.log"_s;
    write_file(log, "[20:00] [A] Alice: [Talk] hi\n");
    const QString description(description_length, u'd');

    const ExportResult result = export_logs({log_for(log, u"Alice"_s)}, base, description, true,
                                            OsConventions::unix_rules());
    QCOMPARE(result.written, written ? 1 : 0);
    QCOMPARE(result.failures.size(), written ? 0 : 1);
    QSet<QString> expected{u"Alice/Alice (Chatlog) 2024-05-01.log"_s};
    const QString copy =
        u"_Bearbeitete_Logs/Alice - bearbeitet/Alice (Chatlog) 2024-05-01 "_s + description;
    if (written)
        expected << copy + u".txt"_s << copy + u".html"_s;
    QCOMPARE(files_below(base), expected);
}

// There are two kinds of reason. Either the file cannot be read whole, or it reads well but no
// longer starts with the searched content. An emptied file belongs to the second kind, since
// reading zero bytes succeeds.
void TestExport::export_unreadableLogKeepsCopies_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason_start");

    const QString unreadable = u"Das Log kann nicht gelesen werden: "_s;
    const QString changed = u"Das Log wurde seit der Suche verändert."_s;
    QTest::newRow("log removed since the search") << u"remove"_s << unreadable;
    QTest::newRow("folder in the log's place") << u"folder"_s << unreadable;
    QTest::newRow("grown past what can be read") << u"huge"_s << unreadable;
    QTest::newRow("emptied since the search") << u"empty"_s << changed;
    QTest::newRow("cut since the search") << u"cut"_s << changed;
    QTest::newRow("rewritten at the same size") << u"rewrite"_s << changed;
    QTest::newRow("rewritten longer") << u"rewrite longer"_s << changed;
}

// A log that cannot be read whole at export time, or that no longer begins with what the
// search read, fails with a reason; copies from an earlier export are not replaced by empty or
// shorter ones.
void TestExport::export_unreadableLogKeepsCopies()
{
    QFETCH(QString, change);
    QFETCH(QString, reason_start);

    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString log = base + u"/Alice/"_s + LOG_NAME;
    const QByteArray searched = "[20:00] [A] Alice: [Talk] hi\n[20:01] [B] Bob: [Talk] ho\n";
    write_file(log, searched);
    ExportLog target = log_for(log, u"Alice"_s);
    // The fingerprint is taken from the bytes written above, as a search would have seen them. The
    // first export must succeed with it, otherwise the later failures would prove nothing about
    // the change.
    target.scanned = fingerprint(searched);
    const OsConventions os = OsConventions::unix_rules();
    QCOMPARE(export_logs({target}, base, {}, true, os).written, 1);
    const QString copy =
        base + u"/_Bearbeitete_Logs/Alice - bearbeitet/Aldric (Chatlog) 2024-05-01"_s;
    const QByteArray text = read_file(copy + u".txt"_s);
    const QByteArray html = read_file(copy + u".html"_s);
    QVERIFY(text.startsWith("[20:00]"));
    QVERIFY(html.startsWith("<!DOCTYPE html>"));

    if (change == u"remove" || change == u"folder") {
        // The file has to go before a folder can be made at the same path.
        QVERIFY(QFile::remove(log));
        if (change == u"folder")
            QVERIFY(QDir().mkpath(log));
    } else if (change == u"huge") {
        // Sparse: the file system holds no more than the few bytes written.
        QVERIFY(QFile::resize(log, READ_LIMIT + 1));
    } else if (change == u"empty") {
        write_file(log, {});
    } else if (change == u"cut") {
        // `searched` is 56 bytes, so the cut leaves 28: exactly the first chat line without its
        // newline. That still parses as a complete log, and only the fingerprint reveals that a
        // line is missing.
        write_file(log, searched.first(searched.size() / 2));
    } else if (change == u"rewrite") {
        // "hi" and "yo" are equally long, so the size stays at 56 and the content itself has to be
        // compared.
        write_file(log, QByteArray(searched).replace("hi", "yo"));
    } else {
        // Longer than before, so by size alone it could pass for a log that has grown. Its first
        // 56 bytes differ in "yo", which gives the change away.
        write_file(log, "[20:00] [A] Alice: [Talk] yo\n[20:01] [B] Bob: [Talk] ho\n[20:02] x\n");
    }
    const ExportResult again = export_logs({target}, base, {}, true, os);
    QCOMPARE(again.written, 0);
    QCOMPARE(again.failures.size(), 1);
    QCOMPARE(again.failures.front().log_path, log);
    QVERIFY2(again.failures.front().reason.startsWith(reason_start),
             qPrintable(again.failures.front().reason));
    // Compared byte for byte with the copies of the first export, so replacing them and then
    // reporting a failure would be noticed.
    QCOMPARE(read_file(copy + u".txt"_s), text);
    QCOMPARE(read_file(copy + u".html"_s), html);
}

// The game appends to the log it writes: lines added since the search are exported too.
void TestExport::export_grownLogExportsAsItStands()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString log = base + u"/Alice/"_s + LOG_NAME;
    // Ends without a line end, so the searched part stops in the middle of what the file holds
    // now. The export must check only these 28 bytes against the fingerprint and still read the
    // whole file.
    const QByteArray searched = "[20:00] [A] Alice: [Talk] hi";
    write_file(log, searched + "\r\n[20:01] [B] Bob: [Talk] later");
    ExportLog target = log_for(log, u"Alice"_s);
    target.scanned = fingerprint(searched);

    const ExportResult result = export_logs({target}, base, {}, true, OsConventions::unix_rules());
    QCOMPARE(result.written, 1);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(read_file(base +
                       u"/_Bearbeitete_Logs/Alice - bearbeitet/Aldric (Chatlog) 2024-05-01.txt"_s),
             QByteArray("[20:00] [A] Alice: [Talk] hi\n[20:01] [B] Bob: [Talk] later"));
}

// A speaker already shown keeps its colour; one met first in the export takes the next colour
// of the cycle; a line left out as spam draws none.
void TestExport::export_drawsColoursFromRunLongMap()
{
    // Gives the index of a colour in the cycle. A colour not in CHAR_COLORS would give the size of
    // the table, one past the last index.
    const auto position = [](const QString& color) {
        return qsizetype(std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), color) -
                         CHAR_COLORS.begin());
    };
    // The colour k steps after `shown`, wrapping round after 12: with shown = 11 and k = 2 it is
    // index 1.
    const auto nth = [&](qsizetype shown, int k) {
        return CHAR_COLORS[size_t((shown + k) % 12)].toString();
    };
    // "Shown" must be new to the run at this point. It then takes the latest colour, and the next
    // new speaker gets shown + 1, which the expectations below rely on.
    const qsizetype shown = position(char_color(u"Shown"));

    QTemporaryDir tmp;
    const QString log = tmp.path() + u"/Shown/Shown (Chatlog) 2024-05-01.log"_s;
    write_file(log, "[20:00] [A] First: [Talk] a\n"
                    "[20:01] [A] Spammer: [Dialog] b\n"
                    "[20:02] [A] Shown: [Talk] c\n"
                    "[20:03] [A] Second: [Talk] d\n");
    QCOMPARE(
        export_logs({log_for(log, u"Shown"_s)}, tmp.path(), {}, true, OsConventions::unix_rules())
            .written,
        1);
    const QByteArray html = read_file(
        tmp.path() + u"/_Bearbeitete_Logs/Shown - bearbeitet/Shown (Chatlog) 2024-05-01.html"_s);
    // The distances follow the order of the log: First is met first and takes 1, Shown keeps 0 and
    // Second takes 2. The "<" after the name makes the match cover the whole name.
    for (const auto& [name, k] : {std::pair{"First", 1}, {"Shown", 0}, {"Second", 2}})
        QVERIFY2(html.contains(
                     QByteArray("style='color:" + nth(shown, k).toLatin1() + "'>" + name + "<")),
                 name);
    // Asking for the colour also assigns it, so this has to come after the export. Had the spam
    // line drawn one, Spammer would hold 2 and Second 3.
    QCOMPARE(char_color(u"Spammer"), nth(shown, 3));
}

void TestExport::selectionAndTexts()
{
    HitGroups hits;
    for (int i = 0; i < 5; ++i) {
        HitGroup group;
        group.entry = log_for(u"/logs/A/A (Chatlog) 2024-05-0%1.log"_s.arg(i + 1), u"A"_s).entry;
        // Made-up fingerprints that differ from group to group, so one attached to the wrong log
        // would show.
        group.scanned = {i + 1, quint64(i)};
        hits.append(group);
    }

    // An empty choice means the whole result list, not nothing.
    const ExportSelection all = export_selection(hits, {});
    QCOMPARE(all.logs.size(), 5);
    QCOMPARE(all.logs[4].scanned, hits[4].scanned);
    QCOMPARE(all.label, u"alle 5 Datei(en)"_s);

    // The paths are given in the order 4, 0, 2, but the selection comes back in the order of the
    // hits: 0, 2, 4, which the loop checks as i * 2.
    const ExportSelection some =
        export_selection(hits, {hits[4].entry.path, hits[0].entry.path, hits[2].entry.path});
    QCOMPARE(some.label, u"3 ausgewählte Datei(en)"_s);
    QCOMPARE(some.logs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(some.logs[i].entry, hits[i * 2].entry);
        QCOMPARE(some.logs[i].scanned, hits[i * 2].scanned);
    }

    QCOMPARE(export_prompt_text(some.label),
             u"Beschreibung im Dateinamen für 3 ausgewählte Datei(en) (leer = keine):"_s);
    QCOMPARE(export_result_text(ExportResult{5, {}}), u"5 Datei(en) exportiert."_s);
}

// The progress counts every log tried; a cancel before a log leaves it and all after it
// untouched and counted as not tried, and the closing text says so.
void TestExport::export_progressAndCancel()
{
    QTemporaryDir tmp;
    ExportLogs hits;
    for (int i = 0; i < 3; ++i) {
        // arg() applies to the literal alone, before the temporary path is added, so a "%" in that
        // path could not be taken for a place marker.
        const QString log = tmp.path() + u"/logs/A/A (Chatlog) 2024-05-0%1.log"_s.arg(i + 1);
        write_file(log, "[20:00] [A] Alice: [Talk] hallo\n");
        hits.append(log_for(log, u"A"_s));
    }
    const QString out = tmp.path() + u"/out"_s;

    WorkProgress cancelled;
    cancelled.cancelled = true;
    // The flag is set before the call, so no log is begun: the step count stays 0 and not even the
    // output folder is made.
    ExportResult result = export_logs(hits, out, {}, true, OsConventions::unix_rules(), &cancelled);
    QCOMPARE(result.written, 0);
    QVERIFY(result.cancelled);
    QCOMPARE(result.not_tried, 3);
    QCOMPARE(qsizetype(cancelled.done), 0);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(export_result_text(result),
             u"0 Datei(en) exportiert.\nExport abgebrochen: 3 Datei(en) nicht exportiert."_s);

    WorkProgress progress;
    result = export_logs(hits, out, {}, true, OsConventions::unix_rules(), &progress);
    QCOMPARE(result.written, 3);
    QVERIFY(!result.cancelled);
    QCOMPARE(qsizetype(progress.total), 3);
    QCOMPARE(qsizetype(progress.done), 3);
    QCOMPARE(export_result_text(result), u"3 Datei(en) exportiert."_s);

    // A cancel once the first log is through: the logs being written then are finished, no
    // other is begun, and every pair on disk is whole.
    ExportLogs many;
    for (int i = 0; i < 40; ++i) {
        // One arg() fills both places marked %1, so i = 7 gives "B7/B7 (Chatlog) ...". As the
        // names differ from log to log, no pair overwrites another, and the file count below can
        // be exactly twice the number written.
        const QString log = tmp.path() + u"/logs/B%1/B%1 (Chatlog) 2024-05-01.log"_s.arg(i);
        QByteArray text;
        for (int k = 0; k < 2000; ++k)
            text += "[20:00] [A] Bob: [Talk] line " + QByteArray::number(k) + "\n";
        write_file(log, text);
        many.append(log_for(log, u"B%1"_s.arg(i)));
    }
    const QString whole = tmp.path() + u"/whole"_s;
    // An uncancelled run into its own folder supplies the reference. The HTML can be compared byte
    // for byte because Bob, the only speaker, keeps his colour in the second run.
    QCOMPARE(export_logs(many, whole, {}, true, OsConventions::unix_rules()).written, 40);
    const QString part = tmp.path() + u"/part"_s;
    WorkProgress first;
    // Sets the flag from inside the export when the first log is done. `first` is captured by
    // reference and must live until export_logs returns.
    first.on_step = [&first](qsizetype done) {
        if (done == 1)
            first.cancelled = true;
    };
    result = export_logs(many, part, {}, true, OsConventions::unix_rules(), &first);
    QVERIFY(result.cancelled);
    QVERIFY(result.failures.isEmpty());
    // How many logs are under way when the flag is set depends on timing, so only the bounds are
    // fixed here. The sum checked next must still be 40, as no log may be lost or counted twice.
    QVERIFY2(result.written >= 1 && result.not_tried >= 1, qPrintable(export_result_text(result)));
    QCOMPARE(result.written + result.not_tried, 40);
    const QSet<QString> written = files_below(part);
    QCOMPARE(written.size(), 2 * result.written);
    for (const QString& f : written)
        QCOMPARE(read_file(part + u'/' + f), read_file(whole + u'/' + f));
}

// Many logs are written side by side, yet the speakers take their colours in the order of the
// logs and their lines, as one log after the other would give them; and of two logs with the
// same copies the later one still wins.
void TestExport::export_manyLogs_coloursInLogOrder()
{
    const auto position = [](const QString& color) {
        return qsizetype(std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), color) -
                         CHAR_COLORS.begin());
    };
    QTemporaryDir tmp;
    ExportLogs hits;
    constexpr int LOGS = 40;
    // The day is k % 28 + 1 with two digits, so logs 0 and 28 are both "C (Chatlog) 2024-06-01",
    // one ending in .log and the other in .txt. The extension is dropped in the export, and so the
    // two compete for the same copies.
    for (int k = 0; k < LOGS; ++k) {
        // Logs 28 and up are the ".txt" twins of logs 0 to 11: the same copies, written later.
        const QString log =
            tmp.path() + u"/C/C (Chatlog) 2024-06-%1.%2"_s.arg(k % 28 + 1, 2, 10, QChar(u'0'))
                             .arg(k < 28 ? u"log"_s : u"txt"_s);
        // A log has two speakers: i / 1000 is 0 for the first thousand lines and 1 for the rest.
        // Log 3 holds "Order3x0" and then "Order3x1", so the order within a log is tested along
        // with the order between logs.
        QByteArray text;
        // Long enough that the logs are still being read while others are written.
        for (int i = 0; i < 2000; ++i)
            text += "[20:00] [A] Order" + QByteArray::number(k) + "x" +
                    QByteArray::number(i / 1000) + ": [Talk] line\n";
        write_file(log, text);
        hits.append(log_for(log, u"C"_s));
    }
    const ExportResult result =
        export_logs(hits, tmp.path(), {}, true, OsConventions::unix_rules());
    QCOMPARE(result.written, LOGS);
    // Where the first speaker lands depends on how many colours earlier tests have drawn, so it
    // only sets the starting point and the loop skips it.
    qsizetype previous = position(char_color(u"Order0x0"));
    for (int k = 0; k < LOGS; ++k) {
        for (int part = 0; part < 2; ++part) {
            if (k == 0 && part == 0)
                continue;
            const qsizetype now = position(char_color(u"Order%1x%2"_s.arg(k).arg(part)));
            // The 80 speakers must follow one another by a single step in the cycle of 12. A log
            // that took its colours as soon as it was read, ahead of an earlier one, would break
            // the chain. The names are already known from the export, so asking here does not
            // change their colours.
            QCOMPARE(now, (previous + 1) % 12);
            previous = now;
        }
    }
    const QByteArray html =
        read_file(tmp.path() + u"/_Bearbeitete_Logs/C - bearbeitet/C (Chatlog) 2024-06-01.html"_s);
    // Log 28 is the later twin of log 0, so the page for the first day must show its speaker.
    QVERIFY(html.contains("Order28x0"));
}

// Runs the tests without creating an application object, so the code under test has to work
// without an event loop. The .moc include after it is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_APPLESS_MAIN(TestExport)
#include "tst_export.moc"
