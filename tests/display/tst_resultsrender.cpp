/*
 * Checks the markup made from search hits by comparing it, piece by piece, with fragments written
 * out by hand. A small description of a log becomes bytes, the bytes are written to a file and
 * parsed, and the result is put into a group that the renderer takes. The file stays on disk
 * because the last test alters it between two renderings. Speaker colours come from one map shared
 * by the whole process, so the first test must meet it untouched, and the later ones measure from
 * a colour already drawn.
 */
#include "display/linehtml.h"
#include "display/resultsrender.h"
#include "logs/chatline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// Line i of a test log is spoken by speakers[i] at 21:0x with the message "m{i}".
struct Log {
    // Sets the number of lines; the two lists below may be shorter or empty, and a line beyond
    // their end gets "Talk" and "m{i}".
    QStringList speakers;
    QStringList channels;
    QStringList messages;

    QByteArray bytes() const
    {
        QByteArray bytes;
        for (qsizetype i = 0; i < speakers.size(); ++i) {
            const QString channel = i < channels.size() ? channels[i] : u"Talk"_s;
            const QString message = i < messages.size() ? messages[i] : u"m%1"_s.arg(i);
            bytes += (u"[21:%1] [Acct] "_s.arg(i % 60, 2, 10, QChar(u'0')) + speakers[i] +
                      u": ["_s + channel + u"] "_s + message + u"\r\n"_s)
                         .toUtf8();
        }
        return bytes;
    }
};

// The logs of the groups below: each in a folder of its own, so that two groups may carry the
// same file name. Lives as long as the test.
QTemporaryDir& fixture_dir()
{
    // Made at the first call and destroyed at program exit, when QTemporaryDir deletes the folder
    // with the logs in it.
    static QTemporaryDir dir;
    return dir;
}

// Replaces whatever the file held. It returns nothing because QVERIFY and QCOMPARE leave the
// function with a bare return when they fail.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    // QFile creates no folders, and each log goes into a numbered one that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Must give the same stamp as Log::bytes(), since it serves both in the expected lines and as the
// time in translation keys.
QString time_of(qint32 i)
{
    return u"21:%1"_s.arg(i % 60, 2, 10, QChar(u'0'));
}

// The expected fragments, written out independently of the renderer.
QString header(const QString& date, const QString& name)
{
    // The name goes in as it is, so a caller has to pass it already escaped.
    return u"<div style=\"margin:18px 0 6px;color:#c8a84b;border-bottom:1px solid "
           u"rgba(80,120,50,150);"
           u"padding-bottom:4px;font-size:.92em;\"><b>"_s +
           date + u"</b> &nbsp; "_s + name + u"</div>"_s;
}
QString gap()
{
    // Expected between two shown lines of one file whose numbers do not follow each other, such as
    // 5 and 18.
    return u"<div style=\"color:#2d3748;padding:1px 0 1px 8px;\">[...]</div>"_s;
}
QString notice(int n)
{
    // n counts the hidden lines of one run, also when the run reaches across a gap.
    return u"<div style=\"color:#6b8f5a;font-style:italic;padding:2px 0;\">&mdash;&mdash; [%1 "
           u"Dialog-Zeile(n) ausgeblendet] &mdash;&mdash;</div>"_s.arg(n);
}
QString ctx(qint32 i, const QString& who, const QString& channel = u"Talk"_s,
            const QString& msg = {})
{
    // A null msg, the default, stands for the log's own "m{i}". Unlike in hit(), the speaker is
    // not escaped here, so it must hold no markup characters.
    return u"<div style=\"margin:1px 0;color:#374151;\"><span "
           u"style=\"display:inline-block;width:14px;"
           u"\"></span>["_s +
           time_of(i) + u"]&nbsp;"_s + who + u"&nbsp;["_s + channel + u"]&nbsp;"_s +
           (msg.isNull() ? u"m%1"_s.arg(i) : msg) + u"</div>"_s;
}
QString hit(qint32 i, const QString& who, const QString& msg = {})
{
    // char_color() hands out a colour when the name is new. Building an expected hit can therefore
    // draw from the shared map before the renderer runs; both then get the same colour, as a known
    // name keeps its own.
    return u"<div style=\"margin:1px 0;\"><span style=\"color:#c8a84b;font-weight:bold;\">&#9658; "
           u"</span><span style=\"color:#4b5563;\">["_s +
           time_of(i) + u"]&nbsp;</span><span style=\"color:"_s + char_color(who) +
           u";font-weight:bold;\">"_s + html_esc(who) +
           u"&nbsp;</span><span style=\"color:#6b7280;\">[Talk]&nbsp;</span><span>"_s +
           (msg.isNull() ? u"m%1"_s.arg(i) : msg) + u"</span></div>"_s;
}
QString spam(qint32 i, const QString& who)
{
    // arg() applies to the last literal alone, so nothing inside the speaker's name can be taken
    // for a placeholder.
    return u"<div style=\"margin:1px 0;color:#ff6b6b;opacity:0.8;\"><span "
           u"style=\"display:inline-block;"
           u"width:14px;\">&#9888;</span>["_s +
           time_of(i) + u"]&nbsp;"_s + who + u"&nbsp;[Dialog]&nbsp;m%1</div>"_s.arg(i);
}
QString translation_line(const QString& language, const QString& text)
{
    return u"<div style=\"margin:0 0 2px 28px;color:#8ab840;font-style:italic;\">&#8627; "_s +
           language + u": "_s + text + u"</div>"_s;
}

// Consumes the expected fragments from the front of `html` and names the first that differs.
void compare_fragments(const QString& html, const QStringList& fragments)
{
    qsizetype at = 0;
    for (qsizetype k = 0; k < fragments.size(); ++k) {
        // `at` moves only past text that matched, so it never exceeds the size of html and
        // sliced() stays within range.
        if (QStringView(html).sliced(at).startsWith(fragments[k])) {
            at += fragments[k].size();
            continue;
        }
        // Shows the actual text with 40 characters more than the expected piece, enough to see
        // what came in its place.
        QFAIL(qPrintable(u"fragment %1 differs\nexpected: "_s.arg(k) + fragments[k] +
                         u"\nactual:   "_s + html.mid(at, fragments[k].size() + 40)));
    }
    // Markup left over after the last fragment fails here; with no fragments at all, html has to
    // be empty.
    QCOMPARE(html.size(), at);
}

// A group as the scan would have made it from the log, written to a file of that name.
HitGroup group_of(const Log& log, QList<qint32> show, QList<qint32> hits, QList<qint32> spam_lines,
                  const QString& file = u"Brom (Chatlog) 2024-03-15.log"_s)
{
    // Numbers the folders across all tests of the run: "1/Brom…", "2/Brom…", so no group
    // overwrites the log of another.
    static int serial = 0;
    const QString path = fixture_dir().filePath(QString::number(++serial) + u'/' + file);
    const QByteArray bytes = log.bytes();
    write_bytes(path, bytes);
    const ParsedLog parsed = parse_chat_log(bytes);
    HitGroup g;
    // Character and date are fixed and not read from the file name; a group for another day has to
    // set entry.date itself.
    g.entry = {path, u"Brom"_s, u"2024-03-15"_s};
    g.show_indices = show;
    g.hit_indices = hits;
    // Spam is what the caller lists, not what the channel says, so a Dialog line counts as spam
    // only if its number is in spam_lines.
    g.spam_indices = SpamSet(parsed.size());
    for (qint32 i : spam_lines)
        g.spam_indices.insert(i);
    // Taken from the very bytes just written. A group whose log is changed on purpose needs this
    // call again if the new content is to count as the scanned one.
    keep_log_facts(g, parsed, bytes);
    return g;
}

Log log_of(int n, const QString& speaker, QList<qint32> dialog = {})
{
    // messages stays empty, so every line reads "m{i}", the text the fragment helpers assume by
    // default.
    Log log;
    for (int i = 0; i < n; ++i) {
        log.speakers << speaker;
        log.channels << (dialog.contains(i) ? u"Dialog"_s : u"Talk"_s);
    }
    return log;
}

}  // namespace

class TestResultsRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order of declaration, so this one has to stay on top. After
    // worked_examples, "Speaker" would already hold a colour and every name below would get a
    // later one.
    void colours_cycle_in_first_seen_order();
    void escaping_data();
    void escaping();
    void worked_examples_data();
    void worked_examples();
    void colours_drawn_for_every_shown_line();
    void colours_of_repeated_speakers_in_first_seen_order();
    void fields_are_escaped_and_translations_keyed_exactly();
    void logs_changed_after_the_scan_data();
    void logs_changed_after_the_scan();
};

// Runs first: the colour map lives for the whole process and nothing has drawn from it yet.
void TestResultsRender::colours_cycle_in_first_seen_order()
{
    for (int i = 0; i < 12; ++i)
        QCOMPARE(char_color(u"first%1"_s.arg(i)), CHAR_COLORS[size_t(i)].toString());
    // The palette has twelve colours, so the thirteenth name starts over: 12 % 12 = 0 gives the
    // colour of "first0". "first13" and "first14" then take entries 1 and 2, and "FIRST14" entry
    // 3.
    QCOMPARE(char_color(u"first12"_s), u"#a8e870"_s);
    QCOMPARE(char_color(u"first13"_s), u"#c8a84b"_s);
    QCOMPARE(char_color(u"first0"_s), u"#a8e870"_s);  // known names consume nothing
    QCOMPARE(char_color(u"first14"_s), u"#7ecba8"_s);
    QCOMPARE(char_color(u"FIRST14"_s), u"#d4b870"_s);  // case makes another name
}

void TestResultsRender::escaping_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("amp and brackets") << u"Tom & <Jerry>"_s << u"Tom &amp; &lt;Jerry&gt;"_s;
    // Escaping twice changes the text again, so each field must pass through it exactly once.
    QTest::newRow("entity escaped again") << u"&lt;"_s << u"&amp;lt;"_s;
    QTest::newRow("quotes pass") << u"\"it's\""_s << u"\"it's\""_s;
}

void TestResultsRender::escaping()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(html_esc(in), out);
    // The UTF-8 variant appends to its buffer; it has to agree with the QString variant on every
    // row.
    QByteArray utf8;
    append_html_esc(utf8, in.toUtf8());
    QCOMPARE(QString::fromUtf8(utf8), out);
}

void TestResultsRender::worked_examples_data()
{
    QTest::addColumn<HitGroups>("groups");
    QTest::addColumn<bool>("hide_spam");
    QTest::addColumn<QStringList>("fragments");
    const QString h = header(u"2024-03-15"_s, u"Brom (Chatlog) 2024-03-15.log"_s);
    const QString who = u"Speaker"_s;

    {
        HitGroup g = group_of(log_of(6, who), {1, 2, 3, 4, 5}, {3}, {});
        QTest::newRow("1: hit with translations")
            << HitGroups{g} << true
            << QStringList{h, ctx(1, who), ctx(2, who), hit(3, who), ctx(4, who), ctx(5, who)};
    }
    {
        const QList<qint32> dialog = {4, 5, 18};
        HitGroup g =
            group_of(log_of(22, who, dialog), {1, 2, 3, 4, 5, 18, 19, 20, 21}, {3, 20}, dialog);
        QTest::newRow("2: spam hidden, run across a gap")
            << HitGroups{g} << true
            << QStringList{h,     ctx(1, who),  ctx(2, who),  hit(3, who), notice(3),
                           gap(), ctx(19, who), hit(20, who), ctx(21, who)};
        // With spam shown, the gap moves to its real place between 5 and 18.
        QTest::newRow("2: spam shown")
            << HitGroups{g} << false
            << QStringList{
                   h,     ctx(1, who),   ctx(2, who),  hit(3, who),  spam(4, who), spam(5, who),
                   gap(), spam(18, who), ctx(19, who), hit(20, who), ctx(21, who)};
    }
    {
        const QList<qint32> dialog = {11, 12, 14};
        HitGroup g = group_of(log_of(16, who, dialog), {10, 11, 12, 13, 14, 15}, {13}, dialog);
        QTest::newRow("3: two runs around a hit")
            << HitGroups{g} << true
            << QStringList{h, ctx(10, who), notice(2), hit(13, who), notice(1), ctx(15, who)};
    }
    {
        HitGroup g = group_of(log_of(10, who, {8}), {7, 8, 9}, {8}, {8});
        QTest::newRow("4: hit on a Dialog line, hidden")
            << HitGroups{g} << true << QStringList{h, ctx(7, who), notice(1), ctx(9, who)};
        QTest::newRow("4: hit on a Dialog line, shown")
            << HitGroups{g} << false << QStringList{h, ctx(7, who), spam(8, who), ctx(9, who)};
    }
    {
        HitGroup a = group_of(log_of(3, who), {0, 1}, {0}, {});
        HitGroup b =
            group_of(log_of(50, who), {40, 41}, {41}, {}, u"Brom (Chatlog) 2024-03-16.log"_s);
        b.entry.date = u"2024-03-16"_s;
        QTest::newRow("5: every file starts without a gap")
            << HitGroups{a, b} << true
            << QStringList{h,
                           hit(0, who),
                           ctx(1, who),
                           header(u"2024-03-16"_s, u"Brom (Chatlog) 2024-03-16.log"_s),
                           ctx(40, who),
                           hit(41, who)};
    }
    {
        // The counterpart of example 2: here the gap from 2 to 5 lies before the run, so it
        // precedes the notice.
        HitGroup g = group_of(log_of(8, who, {5}), {2, 5, 6}, {2}, {5});
        QTest::newRow("gap, then a notice")
            << HitGroups{g} << true << QStringList{h, hit(2, who), gap(), notice(1), ctx(6, who)};
    }
    QTest::newRow("no groups") << HitGroups{} << true << QStringList{};
}

void TestResultsRender::worked_examples()
{
    QFETCH(HitGroups, groups);
    QFETCH(bool, hide_spam);
    QFETCH(QStringList, fragments);
    if (!groups.isEmpty() && QByteArray(QTest::currentDataTag()).startsWith("1:")) {
        // Two translations under the hit's key; lines 2 and 3 share the speaker and the time.
        groups[0].translations = KeptTranslations(
            TranslationMap{{{time_of(3), u"speaker"_s},
                            {{u"Elvish"_s, u"Well met"_s}, {u"Dwarven"_s, u"Hail"_s}}}});
        fragments.insert(4, translation_line(u"Elvish"_s, u"Well met"_s));
        fragments.insert(5, translation_line(u"Dwarven"_s, u"Hail"_s));
    }
    compare_fragments(render_hits_html(groups, hide_spam, OsConventions::host()), fragments);
}

void TestResultsRender::colours_drawn_for_every_shown_line()
{
    Log log;
    for (int i = 0; i < 8; ++i) {
        log.speakers << u"draw%1"_s.arg(i);
        log.channels << (i == 2 || i == 3 ? u"Dialog"_s : u"Talk"_s);
    }
    // Lines 2 and 3 are folded spam and still draw; line 5 is not shown and draws nothing.
    HitGroup g = group_of(log, {1, 2, 3, 4, 6}, {4}, {2, 3});
    // Called only for the colours it draws; the markup is dropped.
    render_hits_html({g}, true, OsConventions::host());
    const QString first = char_color(u"draw1"_s);
    // Earlier tests have drawn an unknown number of colours, so the starting place is found from
    // the colour of "draw1". This relies on no colour standing in the palette twice.
    const qsizetype base =
        std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), QStringView(first)) - CHAR_COLORS.begin();
    // The shown lines in order, then 5, whose name is first drawn by the loop itself. With base
    // 10, "draw1" has entry 10, "draw2" 11, "draw3" 0 and "draw5", at k = 5, entry 3.
    const int order[] = {1, 2, 3, 4, 6, 5};
    for (int k = 0; k < 6; ++k)
        QCOMPARE(char_color(u"draw%1"_s.arg(order[k])),
                 CHAR_COLORS[size_t((base + k) % 12)].toString());
}

// Speakers come back within a group and in the next one: each line gets its speaker's colour,
// and the names new to the run take the palette in the order their first lines come.
void TestResultsRender::colours_of_repeated_speakers_in_first_seen_order()
{
    Log a;
    a.speakers = {u"rep-x"_s, u"rep-y"_s, u"rep-x"_s, u"rep-z"_s, u"rep-y"_s, u"rep-x"_s};
    Log b;
    b.speakers = {u"rep-w"_s, u"rep-y"_s, u"rep-v"_s, u"rep-w"_s, u"rep-x"_s};
    const HitGroups groups = {group_of(a, {0, 1, 2, 3, 4, 5}, {2}, {}),
                              group_of(b, {0, 1, 2, 3, 4}, {1}, {})};
    // Takes one colour just before the run, so the first new name must get the entry right after
    // it.
    const QString probe = char_color(u"rep-probe"_s);
    // Has to come before the char_color() calls below, which would otherwise hand out the colours
    // themselves and hide a wrong drawing order.
    const SpeakerColors colors = draw_hit_colors(groups);
    QCOMPARE(colors.size(), groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QStringList& shown = g == 0 ? a.speakers : b.speakers;
        // shown_speaker leads from a place among the shown lines to an entry of the group's
        // colours. Both groups show every line from 0 on, so p is also the line's number.
        for (qsizetype p = 0; p < shown.size(); ++p)
            QCOMPARE(QString::fromLatin1(colors[g][groups[g].shown_speaker[p]]),
                     char_color(shown[p]));
    }
    const qsizetype base =
        std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), QStringView(probe)) - CHAR_COLORS.begin();
    // "rep-y" and "rep-x" are known when the second group comes, so only "rep-w" and "rep-v" are
    // new there and take base + 4 and base + 5.
    const QStringList order = {u"rep-x"_s, u"rep-y"_s, u"rep-z"_s, u"rep-w"_s, u"rep-v"_s};
    for (qsizetype k = 0; k < order.size(); ++k)
        QCOMPARE(char_color(order[k]), CHAR_COLORS[size_t((base + 1 + k) % 12)].toString());
}

void TestResultsRender::fields_are_escaped_and_translations_keyed_exactly()
{
    Log log;
    log.speakers = {u"A&<b>"_s, u" Brom"_s, u"BROM"_s};
    log.channels = {u"T<a>lk"_s, u"Talk"_s, u"Talk"_s};
    // The log's text is taken literally: an entity in it is no markup, so its "&" is escaped and
    // the player sees "&amp;" as it was written.
    log.messages = {u"x &amp; <3 y"_s, u"spaced"_s, u"upper"_s};
#ifdef Q_OS_WIN
    // "<" and ">" cannot stand in a file name on Windows; "&" can.
    const QString file = u"B& (Chatlog) 2024-03-15.log"_s;
    const QString file_shown = u"B&amp; (Chatlog)"_s;
#else
    const QString file = u"B&<> (Chatlog) 2024-03-15.log"_s;
    const QString file_shown = u"B&amp;&lt;&gt; (Chatlog)"_s;
#endif
    HitGroup g = group_of(log, {0, 1, 2}, {2}, {}, file);
    // Keys hold the speaker in lower case, so "BROM" at 21:02 finds the second entry.
    g.translations =
        KeptTranslations(TranslationMap{{{time_of(1), u"brom"_s}, {{u"Elvish"_s, u"no"_s}}},
                                        {{time_of(2), u"brom"_s}, {{u"Elvish"_s, u"a<b&c"_s}}}});
    const QString html = render_hits_html({g}, true, OsConventions::host());
    QVERIFY(html.contains(file_shown));
    QVERIFY(html.contains(u"[21:00]&nbsp;A&amp;&lt;b&gt;&nbsp;[T&lt;a&gt;lk]&nbsp;x &amp;amp; "_s));
    // "<3 y" is no tag (no closing bracket), so it stays and is escaped.
    QVERIFY(html.contains(u"&amp;amp; &lt;3 y</div>"_s));
    // The hit is the last line shown, so its translation must close the markup.
    QVERIFY(html.endsWith(translation_line(u"Elvish"_s, u"a&lt;b&amp;c"_s)));
    QVERIFY(!html.contains(
        translation_line(u"Elvish"_s, u"no"_s)));  // " Brom" is not trimmed for the lookup
}

void TestResultsRender::logs_changed_after_the_scan_data()
{
    // "change" picks the branch in the test; "same" tells whether the markup must stay exactly as
    // it was before the change.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");
    QTest::newRow("lines appended") << u"append"_s << true;
    QTest::newRow("unfinished last line completed") << u"complete"_s << true;
    QTest::newRow("same size, other bytes") << u"rewrite"_s << false;
    QTest::newRow("shorter") << u"cut"_s << false;
    QTest::newRow("removed") << u"remove"_s << false;
    QTest::newRow("a folder in its place") << u"folder"_s << false;
}

// The game only appends, so a log that grew shows exactly what the search found; any other
// change leaves the log's lines out with a note, and never shows other lines in their place.
void TestResultsRender::logs_changed_after_the_scan()
{
    QFETCH(QString, change);
    QFETCH(bool, same);
    const QString who = u"Changer"_s;
    HitGroup first = group_of(log_of(6, who, {4}), {1, 2, 3, 4, 5}, {3}, {4});
    const HitGroup second = group_of(log_of(3, who), {0, 1, 2}, {1}, {});
    if (change == u"complete") {
        // The scan read the log while its last line was being written.
        QByteArray bytes = log_of(6, who, {4}).bytes();
        // Cuts the final "\r\n", so the log ends in "m5" without a line end. The facts are then
        // taken anew, as if the scan had seen just this much.
        bytes.chop(2);
        write_bytes(first.entry.path, bytes);
        keep_log_facts(first, parse_chat_log(bytes), bytes);
    }
    const HitGroups groups = {first, second};
    const QString before = render_hits_html(groups, true, OsConventions::host());
    // Makes sure the lines really were shown at first; otherwise two equal outputs without them
    // would pass as unchanged.
    QVERIFY(before.contains(hit(3, who)));

    QFile file(first.entry.path);
    // Reads through a QFile of its own, which is closed on return, so no open handle stands in the
    // way when the log is rewritten or removed.
    const QByteArray bytes = [&] {
        QFile f(first.entry.path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    if (change == u"append") {
        QVERIFY(file.open(QIODevice::Append));
        file.write(log_of(9, u"Later"_s).bytes());
        file.close();
    } else if (change == u"complete") {
        QVERIFY(file.open(QIODevice::Append));
        // Turns the last line into "m5 and more" and adds another. The expected markup still says
        // "m5", as only the bytes known to the scan count.
        file.write(" and more\r\n[22:00] [Acct] Later: [Talk] next\r\n");
        file.close();
    } else if (change == u"rewrite") {
        QByteArray other = bytes;
        // Alters the hit's own line without changing its length, so the file's size alone cannot
        // give the change away.
        other.replace("m3", "x3");
        QCOMPARE(other.size(), bytes.size());
        write_bytes(first.entry.path, other);
    } else if (change == u"cut") {
        write_bytes(first.entry.path, bytes.first(bytes.size() / 2));
    } else {
        // Serves both "remove" and "folder"; the latter then puts a directory under the log's
        // name, a path that exists but is no file.
        QVERIFY(file.remove());
        if (change == u"folder")
            QVERIFY(QDir().mkpath(first.entry.path));
    }

    QList<qsizetype> changed;
    QByteArray view;
    append_hits_html(view, groups, true, draw_hit_colors(groups), OsConventions::host(), &changed);
    const QString after = render_hits_html(groups, true, OsConventions::host());
    QCOMPARE(QString::fromUtf8(view), after);
    if (same) {
        QCOMPARE(after, before);
        QVERIFY(changed.isEmpty());
        return;
    }
    // Holds places in the list of groups: only the first log changed, and the second must not be
    // reported.
    QCOMPARE(changed, QList<qsizetype>{0});
    const QString note = u"<div style=\"color:#c8a84b;padding:2px 0 2px 8px;\">Diese Datei wurde "
                         u"seit der Suche verändert; ihre Zeilen werden nicht angezeigt. Bitte "
                         u"neu suchen.</div>"_s;
    const QString h = header(u"2024-03-15"_s, u"Brom (Chatlog) 2024-03-15.log"_s);
    // The changed log keeps its header, with the note in place of its lines. The same header
    // follows again because both logs carry the same name and date, and the second group is shown
    // in full.
    compare_fragments(after, {h, note, h, ctx(0, who), hit(1, who), ctx(2, who)});
}

// Only text is made and compared, so an application object without a GUI is enough and no display
// is needed.
QTEST_GUILESS_MAIN(TestResultsRender)
#include "tst_resultsrender.moc"
