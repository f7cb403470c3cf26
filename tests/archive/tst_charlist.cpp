#include "archive/charlist.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/spam.h"
#include "logs/textview.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::test;

namespace {

QByteArray golden(const QString& name)
{
    return read_file(QFINDTESTDATA(u"data/"_s + name));
}

QByteArray chat(const char* account, const char* character)
{
    return QByteArray("[20:00] [") + account + "] " + character + ": [Talk] hi\n";
}

// The map in its own iteration order, so that a comparison checks the order as well.
using Listing = QList<std::pair<QString, QStringList>>;

Listing listing(const AccountMap& map)
{
    Listing out;
    for (qsizetype i = 0; i < map.size(); ++i) {
        QStringList names;
        for (qsizetype k = 0; k < map.character_count(i); ++k)
            names.append(decode_utf8(map.character(i, k)));
        out.append({decode_utf8(map.account(i)), names});
    }
    return out;
}

// Every character of `rows` speaks in every log of `logs` (their days; invalid: a name without
// a calendar day); without logs the characters have no days.
AccountMap map_of(const Listing& rows, const QList<QDate>& logs = {})
{
    AccountMapBuilder map;
    for (qsizetype log = 0; log < std::max(logs.size(), qsizetype(1)); ++log) {
        if (!logs.isEmpty())
            map.start_log(logs[log]);
        for (const auto& [account, names] : rows)
            for (const QString& name : names)
                map.add(account.toUtf8(), name.toUtf8());
    }
    return map.take();
}

// Two character folders with chat logs beside and below them, and files the walk must pass
// over: a combat log, a file whose name is no log name and an upper-case extension.
QStringList make_log_folder(const QString& base)
{
    write_file(base + u"/Zed/Zed (Chatlog) 2024-01-01.log"_s,
               chat("Zed", "Aldric") + chat("Zed", "aldric") + chat("Zed", "Aldric ") +
                   chat("Zed", "\xEF\xBB\xBFGhost"));
    write_file(base + u"/Zed/deeper/sub/Zed (Chatlog) 2024-01-02.txt"_s,
               chat("alpha", "Bryn") + chat("Zed", "Aldric"));
    write_file(base + u"/Zed/Zed (Combatlog) 2024-01-01.log"_s, chat("Combat", "X"));
    write_file(base + u"/Zed/notes.txt"_s, chat("Notes", "X"));
    write_file(base + u"/Zed/Zed (Chatlog) 2024-01-03.LOG"_s, chat("Upper", "X"));
    write_file(base + u"/alpha/alpha (Chatlog) 2024-01-01.log"_s,
               chat("\xC3\x84rger", "Cora") + chat("\xEF\xBC\xA1", "Dain") +
                   chat("\xF0\x9D\x92\x9C", "Eve") + chat("alpha", "Aldric") +
                   chat("Grey, Wolf", "A&B"));
    return {base + u"/Zed"_s, base + u"/alpha"_s};
}

// Code-point order: U+FF21 before U+1D49C, which UTF-16 order would put first.
const Listing EXPECTED = {
    {u"Grey, Wolf"_s, {u"A&B"_s}},
    {u"Zed"_s, {u"Aldric"_s, u"Aldric "_s, u"aldric"_s, u"\uFEFFGhost"_s}},
    {u"alpha"_s, {u"Aldric"_s, u"Bryn"_s}},
    {u"Ärger"_s, {u"Cora"_s}},
    {u"\uFF21"_s, {u"Dain"_s}},
    {u"\U0001D49C"_s, {u"Eve"_s}},
};

// Chat logs of several days: the same pair twice in one log, a day whose name is no calendar day,
// a ".txt" log older than the ".log" logs read before it, a second character folder with a log
// of the same day, and lines that do not count (Dialog, a combat log).
QStringList make_days_folder(const QString& base)
{
    write_file(base + u"/Aldric/Aldric (Chatlog) 2024-03-15.log"_s,
               chat("Grey", "Aldric") + chat("Wolf", "Bryn") + chat("Grey", "Aldric"));
    write_file(base + u"/Aldric/Aldric (Chatlog) 2024-02-30.log"_s,
               chat("Grey", "Aldric") + chat("Wolf", "Cora"));
    write_file(base + u"/Aldric/Aldric (Chatlog) 2024-11-17 Raid.log"_s,
               chat("Grey", "Aldric") + chat("Wolf", "Bryn"));
    write_file(base + u"/Aldric/old/Aldric (Chatlog) 2023-01-03.txt"_s, chat("Grey", "Aldric"));
    write_file(base + u"/Bryn/Bryn (Chatlog) 2024-11-17.log"_s, chat("Wolf", "Bryn"));
    write_file(base + u"/Bryn/Bryn (Chatlog) 2019-05-05.log"_s,
               "[20:00] [Wolf] Bryn: [Dialog] Guten Tag\n");
    write_file(base + u"/Bryn/Bryn (Combatlog) 2025-01-01.log"_s, chat("Wolf", "Bryn"));
    return {base + u"/Aldric"_s, base + u"/Bryn"_s};
}

}  // namespace

class TestCharlist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildAccountMap_walksChatLogsInCodePointOrder();
    void buildAccountMap_leavesDialogLinesOut_data();
    void buildAccountMap_leavesDialogLinesOut();
    void buildAccountMap_namesAsTheReaderReadsThem_data();
    void buildAccountMap_namesAsTheReaderReadsThem();
    void buildAccountMap_sameAsEveryParsedLine();
    void progress_countsChatLogsToTheEnd();
    void buildAccountMap_daysPerCharacter();
    void buildAccountMap_filesUnchangedByTheDays();
    void output_data();
    void output();
    void csv_formulaFieldsQuoted_data();
    void csv_formulaFieldsQuoted();
    void viewHtml_cut_data();
    void viewHtml_cut();
    void exportCharlist_writesDatedPairAndReplaces();
    void exportCharlist_failureReturned();
};

void TestCharlist::buildAccountMap_walksChatLogsInCodePointOrder()
{
    QTemporaryDir tmp;
    const QStringList folders = make_log_folder(tmp.path());
    QCOMPARE(listing(build_account_map(folders, OsConventions::unix_rules())), EXPECTED);
    // A folder given twice reads the same files, and nothing more.
    QCOMPARE(listing(build_account_map(folders + folders, OsConventions::unix_rules())), EXPECTED);
    WorkProgress cancelled;
    cancelled.cancelled = true;
    QVERIFY(build_account_map(folders, OsConventions::unix_rules(), &cancelled).empty());
}

void TestCharlist::buildAccountMap_leavesDialogLinesOut_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Dialog") << u"Dialog"_s << false;
    QTest::newRow("upper case") << u"DIALOG"_s << false;
    QTest::newRow("lower case") << u"dialog"_s << false;
    QTest::newRow("space before: another channel") << u" Dialog"_s << true;
    QTest::newRow("longer word: another channel") << u"Dialoge"_s << true;
    QTest::newRow("talk") << u"Talk"_s << true;
}

// The game's non-player characters speak to the player on the Dialog channel; they are no
// characters of the player's account, nor is an account that only such lines carry an account
// of a player. A line released in the log viewer is still a Dialog line here.
void TestCharlist::buildAccountMap_leavesDialogLinesOut()
{
    QFETCH(QString, channel);
    QFETCH(bool, kept);
    QTemporaryDir tmp;
    const QString path = tmp.path() + u"/Aldric/Aldric (Chatlog) 2024-01-01.log"_s;
    write_file(path, (u"[20:00] [Grey] Aldric: [Talk] Guten Tag\n"
                      u"[20:01] [Grey] Alter Fischer: ["_s +
                      channel + u"] Ahoi\n[20:02] [Npc] Wache: ["_s + channel +
                      u"] Halt!\n[20:03] [Grey] Aldric: [Dialog] Ja\n"_s)
                         .toUtf8());
    SESSION_WHITELIST.add(path, 1);
    SESSION_WHITELIST.add(path, 2);

    const Listing expected =
        kept ? Listing{{u"Grey"_s, {u"Aldric"_s, u"Alter Fischer"_s}}, {u"Npc"_s, {u"Wache"_s}}}
             : Listing{{u"Grey"_s, {u"Aldric"_s}}};
    QCOMPARE(listing(build_account_map({tmp.path() + u"/Aldric"_s}, OsConventions::unix_rules())),
             expected);
}

void TestCharlist::buildAccountMap_namesAsTheReaderReadsThem_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<Listing>("expected");
    QTest::newRow("ill-formed bytes become U+FFFD, one per sequence")
        << QByteArray("[20:00] [Gr\xFF\xFEy] Ald\xC3: [Talk] hi\n")
        << Listing{{u"Gr\uFFFD\uFFFDy"_s, {u"Ald\uFFFD"_s}}};
    QTest::newRow("names whose bytes differ but read the same are one")
        << QByteArray("[20:00] [Grey] A\xFF: [Talk] hi\n[20:01] [Grey] A\xFE: [Talk] ho\n"
                      "[20:02] [Gr\xC3y] B: [Talk] x\n[20:03] [Gr\xE2\x82y] B: [Talk] y\n")
        << Listing{{u"Grey"_s, {u"A\uFFFD"_s}}, {u"Gr\uFFFDy"_s, {u"B"_s}}};
    QTest::newRow("NUL, U+0085 and U+2028 stay inside a name")
        << bytes("[20:00] [G\0y] A\xC2\x85\xE2\x80\xA8: [Talk] hi\n")
        << Listing{{u"G\0y"_s, {u"A\u0085\u2028"_s}}};
    QTest::newRow("lone CR ends, a line of white space after the channel is none")
        << QByteArray("[20:00] [Grey] A: [Talk] hi\r[20:01] [Wolf] B: [Talk] \xE3\x80\x80\r"
                      "[20:02] [Wolf] C: [Talk]\tx\r")
        << Listing{{u"Grey"_s, {u"A"_s}}, {u"Wolf"_s, {u"C"_s}}};
    QTest::newRow("byte-order mark: its line is no chat line")
        << QByteArray("\xEF\xBB\xBF[20:00] [Grey] A: [Talk] hi\n[20:01] [Grey] B: [Talk] ho\n")
        << Listing{{u"Grey"_s, {u"B"_s}}};
}

// The list reads only the names of each chat line; they must come out as the chat-line reader
// reads them.
void TestCharlist::buildAccountMap_namesAsTheReaderReadsThem()
{
    QFETCH(QByteArray, log);
    QFETCH(Listing, expected);
    QTemporaryDir tmp;
    write_file(tmp.path() + u"/Grey/Grey (Chatlog) 2024-01-01.log"_s, log);
    const AccountMap map =
        build_account_map({tmp.path() + u"/Grey"_s}, OsConventions::unix_rules());
    QCOMPARE(listing(map), expected);
    // The names' bytes, which the listing would decode alike whether valid or not.
    QCOMPARE(charlist_csv(map), charlist_csv(map_of(expected)));
}

// Against every line the reader parses, over logs of random pieces that the grammar and the
// decoder treat specially; the pieces never let a name hold a line end.
void TestCharlist::buildAccountMap_sameAsEveryParsedLine()
{
    const QList<QByteArray> pieces = {"A",
                                      "b",
                                      " ",
                                      "\t",
                                      "]",
                                      "[",
                                      ":",
                                      "[20:00] ",
                                      "\xFF",
                                      "\xC3",
                                      "\xC3\xA4",
                                      "\xE2\x80\xA8",
                                      "\xEF\xBB\xBF",
                                      "Dialog",
                                      "dIaLoG",
                                      "<b>",
                                      ",",
                                      "\xE3\x80\x80"};
    const QList<QByteArray> ends = {"\n", "\r\n", "\r"};
    QTemporaryDir tmp;
    QStringList paths;
    quint32 state = 12345;
    const auto next = [&state](quint32 n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int f = 0; f < 12; ++f) {
        QByteArray log;
        for (int line = 0; line < 300; ++line) {
            const auto field = [&] {
                QByteArray out;
                for (quint32 k = 1 + next(3); k > 0; --k)
                    out += pieces[next(quint32(pieces.size()))];
                return out;
            };
            // Mostly well-formed lines with odd names, and now and then any bytes at all.
            if (next(8) == 0)
                log += field() + field() + field();
            else
                log += "[20:0" + QByteArray::number(next(10)) + "]" + (next(5) ? " " : "\t") + "[" +
                       field() + "] " + field() + ": [" + field() + "] " + field();
            log += ends[next(3)];
        }
        const QString path = tmp.path() + u"/Grey/Grey (Chatlog) 2024-01-%1.log"_s.arg(f + 10);
        write_file(path, log);
        paths.append(path);
    }
    AccountMapBuilder parsed;
    for (const QString& path : std::as_const(paths)) {
        parsed.start_log(QDate(2024, 1, 1));
        const ParsedLog log = read_parsed_lines(path);
        for (qsizetype i = 0; i < log.size(); ++i)
            if (!is_dialog_channel(log[i].channel))
                parsed.add(bytes_of(log[i].account), bytes_of(log[i].character));
    }
    const AccountMap expected = parsed.take();
    QVERIFY(expected.size() > 20);
    QCOMPARE(listing(build_account_map({tmp.path() + u"/Grey"_s}, OsConventions::unix_rules())),
             listing(expected));
}

void TestCharlist::progress_countsChatLogsToTheEnd()
{
    QTemporaryDir tmp;
    const QStringList folders = make_log_folder(tmp.path());
    WorkProgress progress;
    QCOMPARE(charlist_progress_text(progress.done, progress.total), u"Lade Charakterliste..."_s);
    QCOMPARE(listing(build_account_map(folders + folders, OsConventions::unix_rules(), &progress)),
             EXPECTED);
    // Three chat logs, each counted once, though their folders were given twice.
    QCOMPARE(qsizetype(progress.total), 3);
    QCOMPARE(qsizetype(progress.done), 3);
    QCOMPARE(charlist_progress_text(progress.done, progress.total),
             u"Lade Charakterliste... 3 von 3 Logs"_s);

    WorkProgress cancelled;
    cancelled.cancelled = true;
    QVERIFY(build_account_map(folders, OsConventions::unix_rules(), &cancelled).empty());
    QCOMPARE(qsizetype(cancelled.done), 0);
}

// Per character the logs it speaks in, each counted once, and the first and last of their days,
// whatever order the walk reads them in; a name without a calendar day counts as a log only.
void TestCharlist::buildAccountMap_daysPerCharacter()
{
    QTemporaryDir tmp;
    const QStringList folders = make_days_folder(tmp.path());
    // The folders given twice read no log twice.
    for (const QStringList& given : {folders, folders + folders}) {
        const AccountMap map = build_account_map(given, OsConventions::unix_rules());
        QStringList played;
        for (qsizetype i = 0; i < map.size(); ++i)
            for (qsizetype k = 0; k < map.character_count(i); ++k) {
                const PlayedDays days = map.days(i, k);
                played.append(
                    u"%1/%2 %3 %4 %5"_s
                        .arg(decode_utf8(map.account(i)), decode_utf8(map.character(i, k)))
                        .arg(days.logs)
                        .arg(days.first_day().toString(Qt::ISODate),
                             days.last_day().toString(Qt::ISODate)));
            }
        QCOMPARE(played, (QStringList{u"Grey/Aldric 4 2023-01-03 2024-11-17"_s,
                                      u"Wolf/Bryn 3 2024-03-15 2024-11-17"_s, u"Wolf/Cora 1  "_s}));
    }
}

// Other programs read the export files: a map gathered from logs of several days writes its
// names only, byte for byte as the golden files hold them.
void TestCharlist::buildAccountMap_filesUnchangedByTheDays()
{
    QTemporaryDir tmp;
    const AccountMap map =
        build_account_map(make_days_folder(tmp.path()), OsConventions::unix_rules());
    QCOMPARE(charlist_csv(map), golden(u"charlist_days.csv"_s));
    QCOMPARE(charlist_html(map), golden(u"charlist_days.html"_s));
}

void TestCharlist::output_data()
{
    QTest::addColumn<Listing>("rows");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("golden");

    QTest::newRow("empty") << Listing{} << u"0 Spieler gefunden"_s << QString()
                           << u"charlist_empty"_s;
    QTest::newRow("quoting and escaping")
        << Listing{{u"Zed"_s, {u"aldric"_s, u"Aldric"_s}},
                   {u"Ärger"_s, {u"Cora"_s}},
                   {u"Grey, Wolf"_s, {u"Say \"Hi\""_s, u"A&B"_s, u"<b>"_s}}}
        << u"3 Spieler gefunden"_s
        << u"<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span "
           u"style=\"color:#5dd8ff;font-weight:bold;\">Grey, Wolf</span>&nbsp;&nbsp;<span "
           u"style=\"color:#e6e6e6\">&lt;b&gt;</span> &middot; <span "
           u"style=\"color:#e6e6e6\">A&amp;B</span> &middot; <span style=\"color:#e6e6e6\">Say "
           u"\"Hi\"</span></div>"
           u"<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span "
           u"style=\"color:#5dd8ff;font-weight:bold;\">Zed</span>&nbsp;&nbsp;<span "
           u"style=\"color:#e6e6e6\">Aldric</span> &middot; <span "
           u"style=\"color:#e6e6e6\">aldric</span></div>"
           u"<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span style=\"color:#5dd8ff;font-weight:bold;\">Ärger</span>&nbsp;&nbsp;<span style=\"color:#e6e6e6\">Cora</span></div>"_s
        << u"charlist_sample"_s;
}

void TestCharlist::output()
{
    QFETCH(Listing, rows);
    QFETCH(QString, title);
    QFETCH(QString, view);
    QFETCH(QString, golden);

    const AccountMap map = map_of(rows);
    QCOMPARE(charlist_title(map), title);
    QCOMPARE(charlist_view_html(map), view);
    QCOMPARE(charlist_csv(map), ::golden(golden + u".csv"_s));
    QCOMPARE(charlist_html(map), ::golden(golden + u".html"_s));
}

void TestCharlist::csv_formulaFieldsQuoted_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("characters");
    QTest::addColumn<QByteArray>("record");  // the CSV record after the header
    QTest::newRow("equals sign, quotes and comma")
        << u"=HYPERLINK(\"http://x.example\",\"Klick\")"_s << QStringList{u"Aldric"_s}
        << QByteArray("\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Klick\"\")\",Aldric\r\n");
    QTest::newRow("at sign") << u"@SUM(1+1)"_s << QStringList{u"Aldric"_s}
                             << QByteArray("\"'@SUM(1+1)\",Aldric\r\n");
    QTest::newRow("plus") << u"+49 Wolf"_s << QStringList{u"Aldric"_s}
                          << QByteArray("\"'+49 Wolf\",Aldric\r\n");
    QTest::newRow("minus") << u"-Wolf-"_s << QStringList{u"Aldric"_s}
                           << QByteArray("\"'-Wolf-\",Aldric\r\n");
    QTest::newRow("tab") << u"\tWolf"_s << QStringList{u"Aldric"_s}
                         << QByteArray("\"'\tWolf\",Aldric\r\n");
    QTest::newRow("carriage return, quoted before as well")
        << u"\rWolf"_s << QStringList{u"Aldric"_s} << QByteArray("\"'\rWolf\",Aldric\r\n");
    // The characters' field begins with the first of them in code-point order.
    QTest::newRow("characters' field") << u"Wolf"_s << QStringList{u"Bryn"_s, u"=1+1"_s}
                                       << QByteArray("Wolf,\"'=1+1 | Bryn\"\r\n");
    QTest::newRow("formula characters inside a field: unchanged")
        << u"Wolf=1"_s << QStringList{u"A+B"_s, u"C@D"_s, u"E-F"_s}
        << QByteArray("Wolf=1,A+B | C@D | E-F\r\n");
    QTest::newRow("space before the equals sign: unchanged")
        << u" =1"_s << QStringList{u"'=2"_s} << QByteArray(" =1,'=2\r\n");
    QTest::newRow("full-width equals sign: unchanged") << u"\uFF1D1"_s << QStringList{u"Aldric"_s}
                                                       << QByteArray("\xEF\xBC\x9D"
                                                                     "1,Aldric\r\n");
}

// A name that a spreadsheet would run as a formula gets a leading apostrophe in the CSV file and
// is quoted; the view and the HTML file show it as it is.
void TestCharlist::csv_formulaFieldsQuoted()
{
    QFETCH(QString, account);
    QFETCH(QStringList, characters);
    QFETCH(QByteArray, record);
    const AccountMap map = map_of({{account, characters}});
    QCOMPARE(charlist_csv(map), "Spieler,Charaktere\r\n" + record);
    const QByteArray html_row = "<tr><td class=\"account\">" + html_esc(account).toUtf8() + "</td>";
    QVERIFY(charlist_html(map).contains(html_row));
    QVERIFY(charlist_view_html(map).contains(u"bold;\">"_s + html_esc(account) + u"</span>"_s));
}

namespace {

// A row of the view with the given markup of its characters.
QString view_row(const QString& account, const QString& characters)
{
    return u"<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span "
           u"style=\"color:#5dd8ff;font-weight:bold;\">"_s +
           account + u"</span>&nbsp;&nbsp;"_s + characters + u"</div>"_s;
}

QString view_name(const QString& markup)
{
    return u"<span style=\"color:#e6e6e6\">"_s + markup + u"</span>"_s;
}

QString played(const QString& text)
{
    return u"<span style=\"color:#6b7280;\">"_s + text + u"</span>"_s;
}

QString left_characters(int n)
{
    return u" &middot; <span style=\"color:#c8a84b;font-style:italic;\">[%1 weitere "
           u"Charakter(e) nicht angezeigt]</span>"_s.arg(n);
}

}  // namespace

void TestCharlist::viewHtml_cut_data()
{
    QTest::addColumn<Listing>("rows");
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QList<QDate>>("logs");  // the days of the logs every character speaks in

    QTest::newRow("accounts left out")
        << Listing{{u"a"_s, {u"x"_s}}, {u"b"_s, {u"y"_s}}, {u"c"_s, {u"z"_s}}} << 2
        << view_row(u"a"_s, view_name(u"x"_s)) + view_row(u"b"_s, view_name(u"y"_s)) +
               u"<div style=\"color:#c8a84b;padding:8px 0;\">Anzeige gekürzt: 1 weitere Spieler "
               u"nicht angezeigt. Der Export (CSV + HTML) enthält alle.</div>"_s
        << QList<QDate>{};
    QTest::newRow("every account shown")
        << Listing{{u"a"_s, {u"x"_s}}, {u"b"_s, {u"y"_s}}} << 2
        << view_row(u"a"_s, view_name(u"x"_s)) + view_row(u"b"_s, view_name(u"y"_s))
        << QList<QDate>{};

    // Five names of a third of a row each: two fit, the third would pass the row's length.
    const QString third = QString(VIEW_TEXT_CHARS / 3, u'y');
    QStringList five;
    for (int i = 1; i <= 5; ++i)
        five.append(third + QString::number(i));
    QTest::newRow("characters left out of a row")
        << Listing{{u"Wolf"_s, five}} << 10
        << view_row(u"Wolf"_s,
                    view_name(five[0]) + u" &middot; "_s + view_name(five[1]) + left_characters(3))
        << QList<QDate>{};

    // Characters, not bytes, fill a row: two names of 4,000 two-byte letters fit.
    const QString umlauts = QString(4000, u'Ä');
    QTest::newRow("letters of two bytes")
        << Listing{{u"Wolf"_s, {umlauts + u'1', umlauts + u'2'}}} << 10
        << view_row(u"Wolf"_s,
                    view_name(umlauts + u'1') + u" &middot; "_s + view_name(umlauts + u'2'))
        << QList<QDate>{};

    // A name longer than a view shows is cut like any log text, and still fills its row.
    const QString long_name = QString(VIEW_TEXT_CHARS + 7, u'x');
    const QString long_cut = QString(VIEW_TEXT_CHARS, u'x') +
                             u"&#8230;<span style=\"color:#c8a84b;font-style:italic;\"> [7 "
                             u"weitere Zeichen nicht angezeigt]</span>"_s;
    QTest::newRow("long names") << Listing{{long_name, {long_name, u"zed"_s}}} << 10
                                << view_row(long_cut, view_name(long_cut) + left_characters(1))
                                << QList<QDate>{};

    const QDate jan3(2023, 1, 3), nov17(2024, 11, 17);
    QTest::newRow("days after each name")
        << Listing{{u"Wolf"_s, {u"A&B"_s, u"Bryn"_s}}} << 10
        << view_row(u"Wolf"_s, view_name(u"A&amp;B"_s) +
                                   played(u" (3 Logs, 03.01.2023\u201317.11.2024)"_s) +
                                   u" &middot; "_s + view_name(u"Bryn"_s) +
                                   played(u" (3 Logs, 03.01.2023\u201317.11.2024)"_s))
        << QList<QDate>{nov17, QDate(), jan3};
    QTest::newRow("one day") << Listing{{u"Wolf"_s, {u"Bryn"_s}}} << 10
                             << view_row(u"Wolf"_s,
                                         view_name(u"Bryn"_s) + played(u" (2 Logs, 17.11.2024)"_s))
                             << QList<QDate>{nov17, nov17};
    QTest::newRow("one log without a calendar day")
        << Listing{{u"Wolf"_s, {u"Bryn"_s}}} << 10
        << view_row(u"Wolf"_s, view_name(u"Bryn"_s) + played(u" (1 Log)"_s))
        << QList<QDate>{QDate()};
    // Three names that fit a row alone do not with their days.
    const QString almost_third = QString(VIEW_TEXT_CHARS / 3 - 10, u'y');
    const QString two_logs = played(u" (2 Logs, 03.01.2023\u201317.11.2024)"_s);
    QTest::newRow("days fill a row as well")
        << Listing{{u"Wolf"_s, {almost_third + u'1', almost_third + u'2', almost_third + u'3'}}}
        << 10
        << view_row(u"Wolf"_s, view_name(almost_third + u'1') + two_logs + u" &middot; "_s +
                                   view_name(almost_third + u'2') + two_logs + left_characters(1))
        << QList<QDate>{jan3, nov17};
}

// The view holds at most `max_rows` accounts and a row at most a view's length of names; what is
// left out is counted in a notice.
void TestCharlist::viewHtml_cut()
{
    QFETCH(Listing, rows);
    QFETCH(int, max_rows);
    QFETCH(QString, view);
    QFETCH(QList<QDate>, logs);
    const AccountMap map = map_of(rows, logs);
    QCOMPARE(charlist_view_html(map, max_rows), view);
    // The files keep every account and character.
    const QByteArray csv = charlist_csv(map);
    for (const auto& [account, names] : rows)
        QVERIFY(csv.contains(
            QByteArray("\r\n" + account.toUtf8() + ',' + names.join(u" | "_s).toUtf8() + "\r\n")));
}

void TestCharlist::exportCharlist_writesDatedPairAndReplaces()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u"/_Bearbeitete_Logs/Charakterliste/"_s;
    const AccountMap first = map_of({{u"Zed"_s, {u"Aldric"_s}}});
    const AccountMap second = map_of({{u"Zed"_s, {u"Aldric"_s, u"Bryn"_s}}});

    const CharlistExport result =
        export_charlist(first, tmp.path(), QDate(2024, 5, 1), OsConventions::host());
    QVERIFY(result.ok());
    const QString csv = dir + u"Charakterliste 2024-05-01.csv"_s;
    const QString html = dir + u"Charakterliste 2024-05-01.html"_s;
    QCOMPARE(result.saved,
             (QStringList{QDir::toNativeSeparators(csv), QDir::toNativeSeparators(html)}));
    QCOMPARE(charlist_export_message(result), u"Gespeichert:\n"_s + QDir::toNativeSeparators(csv) +
                                                  u'\n' + QDir::toNativeSeparators(html));
    QCOMPARE(read_file(csv), charlist_csv(first));
    QCOMPARE(read_file(html), charlist_html(first));

    QVERIFY(export_charlist(second, tmp.path(), QDate(2024, 5, 1), OsConventions::host()).ok());
    QCOMPARE(read_file(csv), charlist_csv(second));
    QVERIFY(export_charlist(second, tmp.path(), QDate(2024, 5, 2), OsConventions::host()).ok());
    QCOMPARE(
        QDir(dir).entryList(QDir::Files),
        (QStringList{u"Charakterliste 2024-05-01.csv"_s, u"Charakterliste 2024-05-01.html"_s,
                     u"Charakterliste 2024-05-02.csv"_s, u"Charakterliste 2024-05-02.html"_s}));
}

void TestCharlist::exportCharlist_failureReturned()
{
    const AccountMap map = map_of({{u"Zed"_s, {u"Aldric"_s}}});
    {
        // A file stands where the edited-logs folder must be.
        QTemporaryDir tmp;
        write_file(tmp.path() + u"/_Bearbeitete_Logs"_s, "keep me");
        const CharlistExport result =
            export_charlist(map, tmp.path(), QDate(2024, 5, 1), OsConventions::host());
        QVERIFY(!result.ok());
        QVERIFY(result.saved.isEmpty());
        QVERIFY2(result.error.contains(u"_Bearbeitete_Logs“ ist kein Ordner"),
                 qPrintable(result.error));
        QCOMPARE(charlist_export_message(result), u"Nicht gespeichert:\n"_s + result.error);
        QCOMPARE(read_file(tmp.path() + u"/_Bearbeitete_Logs"_s), QByteArray("keep me"));
    }
    {
        // A folder stands where the HTML file must be: the CSV file is written and stays.
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u"/_Bearbeitete_Logs/Charakterliste/"_s;
        QVERIFY(QDir().mkpath(dir + u"Charakterliste 2024-05-01.html"_s));
        const CharlistExport result =
            export_charlist(map, tmp.path(), QDate(2024, 5, 1), OsConventions::host());
        QVERIFY(!result.ok());
        const QString csv = QDir::toNativeSeparators(dir + u"Charakterliste 2024-05-01.csv"_s);
        QCOMPARE(result.saved, QStringList{csv});
        QCOMPARE(charlist_export_message(result),
                 u"Gespeichert:\n"_s + csv + u"\n\nNicht gespeichert:\n"_s + result.error);
        QCOMPARE(read_file(dir + u"Charakterliste 2024-05-01.csv"_s), charlist_csv(map));
    }
}

QTEST_GUILESS_MAIN(TestCharlist)
#include "tst_charlist.moc"
