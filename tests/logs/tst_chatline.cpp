/*
 * Checks the chat line parser in two forms: single lines held as UTF-16 text, and whole files held
 * as UTF-8 bytes. Tables of rows give an input and the fields wanted from it, and the same input
 * is often sent through both forms so that they cannot drift apart. One table of small files
 * serves three tests: reading in one go, appending logs parsed from pieces, and the lean parse.
 * Parsed lines are turned into QString fields before most comparisons. The last tests cover memory
 * use, random bytes and the file reading functions.
 */
#include "base/charclass.h"
#include "base/utf8.h"
#include "logs/chatline.h"
#include "logs/leanparse.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using qm::test::bytes;
using qm::test::write_file;

namespace {

// Holds a parsed line as QString values, which compare and print easily in a failed check.
// fields_of fills it by position, so the order of the members must stay in step with it.
struct Fields {
    QString time, account, character, channel, message, clean;
};

Fields fields_of(const ParsedLine& l)
{
    return {to_qstring(l.time),    to_qstring(l.account), to_qstring(l.character),
            to_qstring(l.channel), to_qstring(l.message), to_qstring(l.message_clean)};
}

// The result has no line end, so callers add the one they want to test. Both arguments are C
// strings and end at their first NUL; rows that need a NUL use bytes() instead. chat("A", "x")
// gives "[21:04] [Acc] A: [Talk] x".
QByteArray chat(const char* who, const char* msg)
{
    return "[21:04] [Acc] " + QByteArray(who) + ": [Talk] " + QByteArray(msg);
}

}  // namespace

// Qt Test finds the tests through the private slots. A slot whose name ends in _data is not a test
// itself: it runs first and fills the rows for the slot of the same name without that ending.
class TestChatLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grammar_data();
    void grammar();
    void parseChatLine_lineFeed();
    void cleanTags_data();
    void cleanTags();
    void reading_data();
    void reading();
    // Forwarding to reading_data runs the same files through this test, so a row added there is
    // covered in three ways at once.
    void appendedPieces_data() { reading_data(); }
    void appendedPieces();
    void leanParse_data() { reading_data(); }
    void leanParse();
    void cleanedMessages_sliceOrCopy();
    void longHeader_usesWideOffsets();
    void memory_sizedToFit();
    void badInput_noCrash();
    void longLines_fieldsAcrossTheFirstBytes_data();
    void longLines_fieldsAcrossTheFirstBytes();
    void readFileBytes_reusesBuffer();
    void readFileBytes_failures();
};

// Lines as they stand in the file. Each row runs through parse_chat_line (after the trailing
// white space is removed, as the reader does) and through the whole-file reader.
void TestChatLine::grammar_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matches");
    // grammar() reads this list by index, 0 to 4 for the fields and 5 for the cleaned message, so
    // a matching row needs six strings in this order.
    QTest::addColumn<QStringList>("expected");  // time, account, character, channel, message, clean

    const auto ok = [](const char* name, const QString& line, const QStringList& f) {
        QTest::newRow(name) << line << true << f;
    };
    // The list may stay empty because grammar() returns before it indexes it when no match is
    // wanted.
    const auto no = [](const char* name, const QString& line) {
        QTest::newRow(name) << line << false << QStringList();
    };

    ok("plain", u"[21:04] [PlayerOne] Aldric Thorn: [Talk] Hello there"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric Thorn"_s, u"Talk"_s, u"Hello there"_s,
        u"Hello there"_s});
    // Only a colon ends the character, so brackets and spaces may stand in it.
    ok("brackets in character", u"[21:04] [PlayerOne] Aldric [the Bold]: [Party] hi"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric [the Bold]"_s, u"Party"_s, u"hi"_s, u"hi"_s});
    ok("character keeps trailing space", u"[21:04] [PlayerOne] Aldric Thorn : [Talk] hi"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric Thorn "_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // The separator after the account is exactly one white space character; a second one already
    // belongs to the character.
    ok("character keeps leading space", u"[21:04] [PlayerOne]  Aldric: [Talk] hi"_s,
       {u"21:04"_s, u"PlayerOne"_s, u" Aldric"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // The account ends at the first closing bracket, so an opening bracket inside it is ordinary
    // text.
    ok("bracket in account", u"[21:04] [Player[One] Aldric: [Talk] hi"_s,
       {u"21:04"_s, u"Player[One"_s, u"Aldric"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    ok("brackets and colon in message", u"[21:04] [PlayerOne] Aldric: [Tell] [x] y: z"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric"_s, u"Tell"_s, u"[x] y: z"_s, u"[x] y: z"_s});
    // The message takes over from the second space on, while the cleaned message is trimmed at
    // both ends. That is why the last two strings differ.
    ok("message keeps second space", u"[21:04] [PlayerOne] Aldric Thorn: [Talk]  two spaces"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric Thorn"_s, u"Talk"_s, u" two spaces"_s,
        u"two spaces"_s});
    ok("tabs as separators", u"[21:04]\t[PlayerOne]\tAldric:\t[Talk]\thi"_s,
       {u"21:04"_s, u"PlayerOne"_s, u"Aldric"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // A message that cleans to nothing is still a message: the line counts, with an empty cleaned
    // text.
    ok("markup only", u"[21:04] [P] A: [Talk] <color=red></color>"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"<color=red></color>"_s, QString()});
    ok("markup cleaned", u"[21:04] [P] A: [Talk] <color=#ffcc00>Hail</color>, friend"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"<color=#ffcc00>Hail</color>, friend"_s,
        u"Hail, friend"_s});
    // U+3000, U+00A0 and U+0085 count as white space just as the space and tab do, so the whole
    // tail goes.
    ok("trailing white space removed", u"[21:04] [P] A: [Talk] hi \t\u3000\u00A0\u0085"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"hi"_s, u"hi"_s});

    // Class edges.
    ok("U+001C as separator", u"[21:04]\u001C[P]\u001DA:\u001E[Talk]\u001Fhi"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // These separators take two or three bytes in UTF-8, so the file reader has to step over a
    // whole character, not one byte, to reach the next bracket.
    ok("multi-byte separators", u"[21:04]\u3000[P]\u00A0A:\u2028[Talk]\u0085hi"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // Only CR and LF end a line. Cutting at one of these characters would lose the rest of the
    // message.
    ok("U+0085 and other line-like characters inside a message",
       u"[21:04] [P] A: [Talk] a\u0085b\u2028c\u2029d\vx\fy\u001Cz"_s,
       {u"21:04"_s, u"P"_s, u"A"_s, u"Talk"_s, u"a\u0085b\u2028c\u2029d\vx\fy\u001Cz"_s,
        u"a\u0085b\u2028c\u2029d\vx\fy\u001Cz"_s});
    // A digit from another script is accepted and the time keeps it as written; it is not turned
    // into ASCII.
    ok("Arabic-Indic digits", u"[\u0662\u0661:\u0660\u0664] [P] A: [Talk] hi"_s,
       {u"\u0662\u0661:\u0660\u0664"_s, u"P"_s, u"A"_s, u"Talk"_s, u"hi"_s, u"hi"_s});
    // Each of these digits takes two UTF-16 units and four UTF-8 bytes, so the two places of the
    // hour must be counted in characters.
    ok("supplementary-plane digits",
       u"[\U0001D7D0\U0001D7CF:\U0001D7CE\U0001D7D2] [P] A: [Talk] hi"_s,
       {u"\U0001D7D0\U0001D7CF:\U0001D7CE\U0001D7D2"_s, u"P"_s, u"A"_s, u"Talk"_s, u"hi"_s,
        u"hi"_s});
    // The _s literals carry their length, so the text goes on after the NUL and the parser must
    // not stop there either.
    ok("NUL inside fields", u"[21:04] [P\0Q] A\0B: [Ta\0lk] x\0y"_s,
       {u"21:04"_s, u"P\0Q"_s, u"A\0B"_s, u"Ta\0lk"_s, u"x\0y"_s, u"x\0y"_s});
    ok("non-BMP characters in fields",
       u"[21:04] [\U0001F600] \U0001F600: [\U0001F600] \U0001F600"_s,
       {u"21:04"_s, u"\U0001F600"_s, u"\U0001F600"_s, u"\U0001F600"_s, u"\U0001F600"_s,
        u"\U0001F600"_s});

    // A message needs at least one character. In the next row the trim removes the spaces, the
    // separator among them, which leaves this same line.
    no("empty message", u"[21:04] [PlayerOne] Aldric Thorn: [Talk]"_s);
    no("empty message with trailing spaces", u"[21:04] [PlayerOne] Aldric Thorn: [Talk]   "_s);
    // The character stops at its first colon, and what follows must be one white space character
    // and an opening bracket; here it is "Thorn".
    no("colon in character", u"[21:04] [Player One] Aldric: Thorn: [Talk] hi"_s);
    no("no space after colon", u"[21:04] [PlayerOne] Aldric:[Talk] hi"_s);
    no("no space after time", u"[21:04][PlayerOne] Aldric: [Talk] hi"_s);
    // The second space stands where the account's opening bracket is due. Only the character and
    // the message can take in an extra space.
    no("two spaces after time", u"[21:04]  [PlayerOne] Aldric: [Talk] hi"_s);
    no("one-digit hour", u"[1:04] [PlayerOne] Aldric: [Talk] hi"_s);
    no("seconds", u"[21:04:33] [PlayerOne] Aldric: [Talk] hi"_s);
    // U+00B2 looks like a digit but belongs to the category No, and the time takes decimal digits
    // only.
    no("superscript digit is not Nd", u"[\u00B21:04] [PlayerOne] Aldric: [Talk] hi"_s);
    no("empty account", u"[21:04] [] Aldric: [Talk] hi"_s);
    no("empty character", u"[21:04] [PlayerOne] : [Talk] hi"_s);
    no("empty channel", u"[21:04] [PlayerOne] Aldric: [] hi"_s);
    // The account ends after "Player", and the "O" that follows is not white space.
    no("bracket after account", u"[21:04] [Player]One] Aldric: [Talk] hi"_s);
    // Only the end of a line is trimmed, so a line has to begin with its opening bracket.
    no("leading space", u" [21:04] [PlayerOne] Aldric: [Talk] hi"_s);
    // U+FEFF is neither white space nor skipped, so the line does not start with a bracket.
    no("byte-order mark first", u"\uFEFF[21:04] [PlayerOne] Aldric: [Talk] hi"_s);
    // U+200B is a format character, not white space, despite its name.
    no("zero-width space is no separator", u"[21:04]\u200B[PlayerOne] Aldric: [Talk] hi"_s);
}

void TestChatLine::grammar()
{
    QFETCH(QString, line);
    QFETCH(bool, matches);
    QFETCH(QStringList, expected);

    const auto direct = parse_chat_line(right_trimmed_view(line));
    QCOMPARE(direct.has_value(), matches);
    // The UTF-8 bytes are a temporary that is gone after this statement, yet the fields are read
    // further down, so the log must hold its own text.
    const ParsedLog log = parse_chat_log(line.toUtf8());
    // A line that does not match leaves no entry at all, not an empty one.
    QCOMPARE(log.size(), matches ? 1 : 0);
    if (!matches)
        return;
    const ChatLineFields want{expected[0], expected[1], expected[2], expected[3], expected[4]};
    QCOMPARE(*direct, want);
    QCOMPARE(clean_tags(direct->message), expected[5]);
    const Fields f = fields_of(log[0]);
    QCOMPARE(f.time, expected[0]);
    QCOMPARE(f.account, expected[1]);
    QCOMPARE(f.character, expected[2]);
    QCOMPARE(f.channel, expected[3]);
    QCOMPARE(f.message, expected[4]);
    QCOMPARE(f.clean, expected[5]);
}

// Text handed in from outside may hold LF: the pattern's dot excludes it, its negated classes
// do not.
void TestChatLine::parseChatLine_lineFeed()
{
    QVERIFY(!parse_chat_line(u"[21:04] [P] A: [Talk] a\nb"));
    const auto in_account = parse_chat_line(u"[21:04] [P\nQ] A: [Talk] ab");
    QVERIFY(in_account);
    QCOMPARE(in_account->account, u"P\nQ"_s);
    // The same two texts go in as bytes. The file reader cannot show this case, since it would cut
    // the line at the LF before matching.
    QVERIFY(match_chat_line("[21:04] [P\nQ] A: [Talk] ab"));
    QVERIFY(!match_chat_line("[21:04] [P] A: [Talk] a\nb"));
}

// A tag runs from an opening angle bracket to the next closing one with at least one character
// between them. Tags are removed first and the ends trimmed afterwards, as several rows depend on
// that order.
void TestChatLine::cleanTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colour tags") << u"<color=#ffcc00>Hail</color>, friend"_s << u"Hail, friend"_s;
    QTest::newRow("trimmed after removal") << u"  <b>Bold</b>  "_s << u"Bold"_s;
    // "<3 you >" counts as a tag although it is no markup. The spaces on both sides of it stay,
    // hence two in the result.
    QTest::newRow("any stretch from < to >") << u"I <3 you > me"_s << u"I  me"_s;
    // The tag starts at the first opening bracket and the second is part of its content, so no
    // stray bracket is left.
    QTest::newRow("nested opening") << u"a <<b> c"_s << u"a  c"_s;
    QTest::newRow("empty brackets stay") << u"x <> y"_s << u"x <> y"_s;
    QTest::newRow("no closing bracket") << u"a < b"_s << u"a < b"_s;
    QTest::newRow("tag only") << u"<i>"_s << QString();
    QTest::newRow("empty colour value") << u"<color=>x</color>"_s << u"x"_s;
    // The leading pair has nothing between its brackets and is kept; the search then goes on and
    // still finds the real tag.
    QTest::newRow("empty brackets then tag") << u"<><b>x"_s << u"<>x"_s;
    QTest::newRow("inner space kept") << u"a<b> </b>b"_s << u"a b"_s;
    // Removing the tags leaves spaces around the x that were inside them, so trimming before the
    // removal would not be enough.
    QTest::newRow("space between tags trimmed") << u" <b> x </b> <i> "_s << u"x"_s;
    QTest::newRow("unicode space trimmed") << u"\u3000<b>x</b>\u00A0\u2029"_s << u"x"_s;
    QTest::newRow("zero-width space kept") << u"\u200Bx"_s << u"\u200Bx"_s;
    QTest::newRow("line feed inside a tag") << u"a<b\nc>d"_s << u"ad"_s;
}

void TestChatLine::cleanTags()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(clean_tags(text), expected);
    // The UTF-8 version must agree with the UTF-16 one on each row.
    QCOMPARE(decode_utf8(clean_tags_utf8(text.toUtf8())), expected);
}

// Whole files through the reader: line ends, the byte-order mark, ill-formed bytes.
void TestChatLine::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");  // per line: character and message, joined by "|"

    QTest::newRow("mixed line ends")
        << chat("A", "1") + "\r" + chat("B", "2") + "\r\n" + chat("C", "3") + "\n" + chat("D", "4")
        << QStringList{u"A|1"_s, u"B|2"_s, u"C|3"_s, u"D|4"_s};
    // The first CR ends the line, and the CR LF after it ends an empty line, which yields no
    // entry.
    QTest::newRow("x CR CR LF y") << chat("A", "x") + "\r\r\n" + chat("B", "y")
                                  << QStringList{u"A|x"_s, u"B|y"_s};
    // The mark is not stripped, so the first line starts with U+FEFF and fails as in the grammar
    // table.
    QTest::newRow("byte-order mark drops the first line")
        << "\xEF\xBB\xBF" + chat("A", "x") + "\n" + chat("B", "y") << QStringList{u"B|y"_s};
    // C stands on the fifth line but is the second entry. The line for B is refused because of its
    // leading spaces.
    QTest::newRow("non-chat lines skipped, indices dense")
        << "junk\n" + chat("A", "x") + "\n\n  " + chat("B", "no") + "\n" + chat("C", "y")
        << QStringList{u"A|x"_s, u"C|y"_s};
    QTest::newRow("U+2028 is no line end") << chat("A", "x\xE2\x80\xA8"
                                                        "[21:04] [P] B: [Talk] y")
                                           << QStringList{u"A|x\u2028[21:04] [P] B: [Talk] y"_s};
    // None of these bytes forms a valid sequence with what follows it, so each becomes one U+FFFD
    // and the line is kept.
    QTest::newRow("windows-1252 bytes")
        << QByteArray("[21:04] [Sp\xE4t] M\xFCller: [Talk] Gr\xFC\xDF Gott")
        << QStringList{u"M\uFFFDller|Gr\uFFFD\uFFFD Gott"_s};
    // A sequence cut short becomes one U+FFFD, as with the three bytes of the character. An
    // encoded surrogate such as ED A0 80 becomes three, one per byte. The account and channel are
    // ill-formed too but do not show in the expected text.
    QTest::newRow("ill-formed bytes in every field")
        << QByteArray("[21:04] [\xE2\x82] \xF0\x9F\x98: [\xC0\xAF] \xED\xA0\x80 x \xFF")
        << QStringList{u"\uFFFD|\uFFFD\uFFFD\uFFFD x \uFFFD"_s};
    // The lone lead byte becomes U+FFFD, which is no digit, so the time fails and the line is
    // dropped.
    QTest::newRow("ill-formed digit") << QByteArray("[2\xD9:04] [P] A: [Talk] x") << QStringList{};
    // The trim from the right removes U+3000 and the space, then has to stop at the broken
    // sequence, which counts as a character of the message.
    QTest::newRow("ill-formed byte before trailing space")
        << QByteArray("[21:04] [P] A: [Talk] x\xE2\x80 \xE3\x80\x80")
        << QStringList{u"A|x\uFFFD"_s};
    QTest::newRow("only CR") << QByteArray(100, '\r') << QStringList{};
    QTest::newRow("runs of line ends")
        << "\r\n\n" + chat("A", "x") + "\r\n\r\n\n\r\r" + chat("B", "y")
        << QStringList{u"A|x"_s, u"B|y"_s};
    QTest::newRow("NUL bytes") << bytes("[21:04] [P] A\0: [Talk] \0\n\0\0\n")
                               << QStringList{u"A\0|\0"_s};
    // 70000 is more than 16 bits can count (65535), so positions behind this account need a wider
    // type. Short lines stand between the long ones to show that both kinds can be mixed in one
    // log.
    const QByteArray long_account = "[21:05] [" + QByteArray(70000, 'a') + "] ";
    QTest::newRow("headers too long for narrow offsets")
        << chat("A", "1") + "\n" + long_account + "B: [Party] <b>x</b>\r\n" + chat("C", "3") +
               "\n" + long_account + "Dora: [Talk] y"
        << QStringList{u"A|1"_s, u"B|<b>x</b>"_s, u"C|3"_s, u"Dora|y"_s};
}

void TestChatLine::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);

    const ParsedLog log = parse_chat_log(file);
    QStringList got;
    for (qsizetype i = 0; i < log.size(); ++i)
        got.append(to_qstring(log[i].character) + u'|' + to_qstring(log[i].message));
    QCOMPARE(got, expected);
    // Whatever bytes went in, the stored message must be valid UTF-8.
    for (qsizetype i = 0; i < log.size(); ++i)
        QVERIFY(utf8_is_valid(QByteArrayView(log[i].message.data(), log[i].message.size())));
}

// A log read in pieces cut at line ends, each piece parsed alone and appended, is the log read
// whole: a log that grows is read that way.
namespace {

QList<QStringList> all_fields(const ParsedLog& log)
{
    QList<QStringList> out;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const Fields f = fields_of(log[i]);
        out.append({f.time, f.account, f.character, f.channel, f.message, f.clean});
    }
    return out;
}

}  // namespace

void TestChatLine::appendedPieces()
{
    QFETCH(QByteArray, file);
    const QList<QStringList> whole = all_fields(parse_chat_log(file));
    ParsedLog line_by_line;
    qsizetype piece_start = 0;
    for (qsizetype cut = 1; cut <= file.size(); ++cut) {
        // A cut is allowed after a CR, an LF or the last byte. It may also fall between CR and LF;
        // the next piece then starts with an empty line, which adds nothing.
        if (cut < file.size() && file[cut - 1] != '\n' && file[cut - 1] != '\r')
            continue;
        // This log joins two parts, the file before the cut and the rest. At the last cut the rest
        // is empty, so appending an empty log must work too.
        ParsedLog two = parse_chat_log(QByteArrayView(file).first(cut));
        QVERIFY(two.append(parse_chat_log(QByteArrayView(file).sliced(cut))));
        QCOMPARE(all_fields(two), whole);
        // This log grows by one small piece per cut and is compared only at the end, so it checks
        // many appends in a row.
        QVERIFY(line_by_line.append(parse_chat_log(file.sliced(piece_start, cut - piece_start))));
        piece_start = cut;
    }
    QCOMPARE(all_fields(line_by_line), whole);
}

// Parsed a piece at a time, however small, a log gives the lines parsed whole, and holds no
// more room than they take.
void TestChatLine::leanParse()
{
    QFETCH(QByteArray, file);
    const ParsedLog whole = parse_chat_log(file);
    // A piece of one byte is shorter than a chat line, so the parse has to cope with lines that do
    // not fit in a piece. The last size takes the file in one go.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(40), file.size()}) {
        const ParsedLog lean = parse_chat_log_lean(file, piece);
        QCOMPARE(all_fields(lean), all_fields(whole));
        QVERIFY2(lean.memory_bytes() <= whole.memory_bytes(),
                 qPrintable(u"piece %1: %2 bytes, whole %3"_s.arg(piece)
                                .arg(lean.memory_bytes())
                                .arg(whole.memory_bytes())));
    }
}

// A cleaned message is either a slice of the line or a copy behind it; both must come out
// right next to each other in one log.
void TestChatLine::cleanedMessages_sliceOrCopy()
{
    // "sliced" stands unbroken in its line, so a slice is enough. "copied" is split by tags and
    // has to be put together elsewhere. The third cleans to nothing and the fourth has no tags.
    const QByteArray file = chat("A", "<b>  sliced</b>") + "\n" + chat("B", "co<i>pi</i>ed  ") +
                            "\n" + chat("C", "<color=red></color>") + "\n" + chat("D", "plain");
    const ParsedLog log = parse_chat_log(file);
    QCOMPARE(log.size(), 4);
    const QStringList want{u"sliced"_s, u"copied"_s, QString(), u"plain"_s};
    for (qsizetype i = 0; i < log.size(); ++i)
        QCOMPARE(to_qstring(log[i].message_clean), want[i]);
    // The raw message and the line after next are checked as well, since a joined copy stored
    // between lines must not shift what is around it.
    QCOMPARE(to_qstring(log[1].message), u"co<i>pi</i>ed"_s);
    QCOMPARE(to_qstring(log[3].character), u"D"_s);
}

// The account of 70000 bytes passes the range of 16 bits and the character of 300 passes that of
// 8. The short lines before and after must still read correctly.
void TestChatLine::longHeader_usesWideOffsets()
{
    const QByteArray account(70000, 'a');
    const QByteArray character(300, 'c');
    const QByteArray file = chat("Before", "1") + "\n[21:05] [" + account + "] " + character +
                            ": [Party] <b>long</b> one\n" + chat("After", "3");
    const ParsedLog log = parse_chat_log(file);
    QCOMPARE(log.size(), 3);
    const ParsedLine l = log[1];
    QCOMPARE(l.time, QUtf8StringView("21:05"));
    QCOMPARE(QByteArrayView(l.account.data(), l.account.size()), QByteArrayView(account));
    QCOMPARE(QByteArrayView(l.character.data(), l.character.size()), QByteArrayView(character));
    QCOMPARE(l.channel, QUtf8StringView("Party"));
    QCOMPARE(l.message, QUtf8StringView("<b>long</b> one"));
    QCOMPARE(l.message_clean, QUtf8StringView("long one"));
    QCOMPARE(log[0].character, QUtf8StringView("Before"));
    QCOMPARE(log[2].character, QUtf8StringView("After"));
    QCOMPARE(log[2].message, QUtf8StringView("3"));
}

void TestChatLine::memory_sizedToFit()
{
    QByteArray file;
    for (int i = 0; i < 200; ++i)
        file += "[21:04] [PlayerAccount] Aldric Thorn: [Talk] A line of ordinary length, about "
                "as long as most.\r\n";
    const ParsedLog log = parse_chat_log(file);
    QCOMPARE(log.size(), 200);
    // A line is 96 bytes with its CR LF, so the file has 19200 bytes and the log may take 28800,
    // or 144 a line for text and bookkeeping together.
    QVERIFY2(log.memory_bytes() <= file.size() * 3 / 2,
             qPrintable(u"%1 bytes for %2"_s.arg(log.memory_bytes()).arg(file.size())));

    // Nothing kept from a file without chat lines.
    QByteArray junk(100000, 'x');
    // The bracket makes the line start like a chat line, so it is refused only after a closer
    // look, and even then no memory may stay reserved.
    junk[0] = '[';
    QCOMPARE(parse_chat_log(junk).memory_bytes(), 0);
    // The first 20 bytes end inside the account, so there is no complete chat line here either.
    QCOMPARE(parse_chat_log(file.first(20)).memory_bytes(), 0);
}

void TestChatLine::badInput_noCrash()
{
    // Random bytes with chat lines between them: the chat lines are found, all text is valid.
    QRandomGenerator rng(42);
    QByteArray file;
    for (int block = 0; block < 50; ++block) {
        QByteArray junk(1000, Qt::Uninitialized);
        for (char& c : junk)
            c = char(rng.bounded(256));
        // Without LF in it, the junk cannot add LF line ends of its own, though CR still splits
        // it. The brackets put in its place give the parser more false starts.
        junk.replace('\n', '[');
        file += junk + "\n" + chat("A", "between") + "\n";
    }
    const ParsedLog log = parse_chat_log(file);
    // Random bytes might form a chat line by chance, so the total has only a lower bound; the
    // count of "between" below is exact.
    QVERIFY(log.size() >= 50);
    qsizetype found = 0;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const ParsedLine l = log[i];
        for (QUtf8StringView f :
             {l.time, l.account, l.character, l.channel, l.message, l.message_clean})
            QVERIFY(utf8_is_valid(QByteArrayView(f.data(), f.size())));
        found += l.message == QUtf8StringView("between");
    }
    QCOMPARE(found, 50);
    QVERIFY(log.memory_bytes() <= file.size());

    // One long line with no line end at all.
    QByteArray one_line = chat("A", "x") + QByteArray(1 << 20, '\x80');
    const ParsedLog one = parse_chat_log(one_line);
    QCOMPARE(one.size(), 1);
    // Each stray byte 0x80 becomes one U+FFFD, which takes three bytes in UTF-8. With the leading
    // x that makes 1 + 3 * 1048576 = 3145729 bytes.
    QCOMPARE(one[0].message.size(), 1 + 3 * (1 << 20));
}

// The reader looks at the first bytes of a line at once for its end, its fields and whether it
// holds markup or other characters: a line is read the same wherever its delimiters, tags and
// ill-formed bytes stand, in those bytes, just past them or far beyond, with any line end.
void TestChatLine::longLines_fieldsAcrossTheFirstBytes_data()
{
    // The test puts a run of x between head and tail, so a row chooses which field grows and which
    // delimiters move along the line.
    QTest::addColumn<QByteArray>("head");  // up to the padded piece
    QTest::addColumn<QByteArray>("tail");  // after it
    QTest::newRow("account") << QByteArray("[21:04] [A") << QByteArray("] Aldric: [Talk] hi");
    QTest::newRow("speaker") << QByteArray("[21:04] [A] Al") << QByteArray("dric: [Talk] hi");
    QTest::newRow("channel") << QByteArray("[21:04] [A] B: [Ta") << QByteArray("lk] hi <b>x</b>");
    QTest::newRow("message markup")
        << QByteArray("[21:04] [A] B: [Talk] a") << QByteArray("<color=red>b</color> c");
    // C3 has no continuation byte and E2 82 is cut short, so each gives one U+FFFD, and the
    // bracket and the space after them survive.
    QTest::newRow("message ill-formed")
        << QByteArray("[21:04] [A] B: [Talk] a") << QByteArray("\xC3(\xE2\x82 z");
    QTest::newRow("message trailing space")
        << QByteArray("[21:04] [A] B: [Talk] a") << QByteArray(" b   \t ");
    QTest::newRow("tab separators") << QByteArray("[21:04] [A]\tB") << QByteArray(":\t[Talk]\thi");
    // The tail is written as separate literals because B is a hex digit and would otherwise be
    // read as part of the escape \xA0.
    QTest::newRow("wide space separator") << QByteArray("[21:04] [A")
                                          << QByteArray("]\xC2\xA0"
                                                        "B:\xE2\x80\x83"
                                                        "[Talk] hi");
    QTest::newRow("two spaces after channel")
        << QByteArray("[21:04] [A] B: [Talk") << QByteArray("]  two");
    // This row and the next four or so include lines that are refused at any padding; the log then
    // holds only the second line.
    QTest::newRow("empty message") << QByteArray("[21:04] [A] B: [Talk") << QByteArray("]   ");
    QTest::newRow("no space after colon")
        << QByteArray("[21:04] [A] B") << QByteArray(":[Talk] hi");
    QTest::newRow("no colon") << QByteArray("[21:04] [A] B") << QByteArray(" [Talk] hi");
    QTest::newRow("empty account") << QByteArray("[21:04] []") << QByteArray(" B: [Talk] hi");
    // The first two digits take two bytes each, so the time is seven bytes long instead of five
    // and the fields after it start two bytes later.
    QTest::newRow("time of other digits")
        << QByteArray("[\xD9\xA1\xD9\xA2:34] [A") << QByteArray("] B: [Talk] hi");
}

void TestChatLine::longLines_fieldsAcrossTheFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    for (const QByteArray& end :
         {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r"), QByteArray()}) {
        // With 141 paddings, whatever follows the run of x is tried at 141 neighbouring positions,
        // for each of the four line ends.
        for (qsizetype pad = 0; pad <= 140; ++pad) {
            const QByteArray line = head + QByteArray(pad, 'x') + tail;
            // A line after it, then bytes that are no chat line, so that the first line has
            // more bytes after it than it holds; without a line end, it ends the file.
            const QByteArray second = chat("Second", "line");
            const QByteArray file =
                end.isEmpty() ? QByteArray(second + "\n" + line)
                              : QByteArray(line + end + second + end + QByteArray(150, 'y'));
            QList<std::optional<ChatLineFields>> want;
            // The expected fields come from the single-line parser on the decoded text. A line it
            // refuses adds nothing, so the size of the list is also the expected size of the log.
            for (const QByteArray& l : end.isEmpty() ? QList{second, line} : QList{line, second})
                if (auto f = parse_chat_line(right_trimmed_view(decode_utf8(l))))
                    want.append(f);
            const ParsedLog log = parse_chat_log(file);
            // The line end is shown in hex because it would be invisible in the message: CR LF
            // appears as 0d0a, and no line end as nothing.
            const QString label =
                u"pad %1, line end %2"_s.arg(pad).arg(QString::fromLatin1(end.toHex()));
            QVERIFY2(log.size() == want.size(), qPrintable(label));
            for (qsizetype i = 0; i < log.size(); ++i) {
                const Fields got = fields_of(log[i]);
                const ChatLineFields& w = *want[i];
                QVERIFY2(got.time == w.time && got.account == w.account &&
                             got.character == w.character && got.channel == w.channel &&
                             got.message == w.message && got.clean == clean_tags(w.message),
                         qPrintable(label));
            }
        }
    }
}

void TestChatLine::readFileBytes_reusesBuffer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString big = dir.filePath(u"big.log"_s);
    const QString small = dir.filePath(u"small.log"_s);
    const QByteArray big_data = QByteArray(200000, 'b') + "\r\n" + chat("A", "x");
    write_file(big, big_data);
    write_file(small, chat("B", "y"));
    write_file(dir.filePath(u"empty.log"_s), QByteArray());

    QByteArray buffer;
    QCOMPARE(read_file_bytes(big, buffer), ReadOutcome::Whole);
    QCOMPARE(buffer, big_data);
    const qsizetype capacity = buffer.capacity();
    QCOMPARE(read_file_bytes(small, buffer), ReadOutcome::Whole);
    QCOMPARE(buffer, chat("B", "y"));
    // The smaller file must reuse the memory of the larger one, so reading many files through one
    // buffer does not allocate anew for each.
    QCOMPARE(buffer.capacity(), capacity);
    // An empty file counts as read in full, unlike a missing one, and what the buffer held before
    // must be gone.
    QCOMPARE(read_file_bytes(dir.filePath(u"empty.log"_s), buffer), ReadOutcome::Whole);
    QVERIFY(buffer.isEmpty());

    const ParsedLog log = read_parsed_lines(big);
    // The long line of b is no chat line, so only the line after it is left.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].character, QUtf8StringView("A"));
}

void TestChatLine::readFileBytes_failures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"f.log"_s);
    write_file(file, chat("A", "x"));
    // The old content shows whether a failed read clears the buffer; a caller could otherwise take
    // stale bytes for the file.
    QByteArray buffer = "stale";
    // Four ways to fail: no such file, a directory, a path that treats a file as a directory, and
    // a name of 304 characters, longer than common file systems allow.
    const QStringList bad{dir.filePath(u"missing.log"_s), dir.path(), file + u"/under-a-file.log"_s,
                          dir.filePath(QString(300, u'n') + u".log"_s)};
    for (const QString& path : bad) {
        QCOMPARE(read_file_bytes(path, buffer), ReadOutcome::Unreadable);
        QVERIFY(buffer.isEmpty());
        QVERIFY(read_parsed_lines(path).isEmpty());
    }
    // The path named a readable file until now; once it is removed, the result must be an empty
    // log.
    QVERIFY(QFile::remove(file));
    QVERIFY(read_parsed_lines(file).isEmpty());
}

// This main function creates no application object, so the tests must not need an event loop. The
// include after it is required because the class with Q_OBJECT is defined in a source file, not a
// header.
QTEST_APPLESS_MAIN(TestChatLine)
#include "tst_chatline.moc"
