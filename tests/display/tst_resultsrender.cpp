#include "display/linehtml.h"
#include "display/resultsrender.h"
#include "logs/chatline.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// Line i of a test log is spoken by speakers[i] at 21:0x with the message "m{i}".
struct Log {
    QStringList speakers;
    QStringList channels;
    QStringList messages;

    ParsedLog parse() const {
        QByteArray bytes;
        for (qsizetype i = 0; i < speakers.size(); ++i) {
            const QString channel = i < channels.size() ? channels[i] : u"Talk"_s;
            const QString message = i < messages.size() ? messages[i] : u"m%1"_s.arg(i);
            bytes += (u"[21:%1] [Acct] "_s.arg(i % 60, 2, 10, QChar(u'0')) + speakers[i] +
                      u": ["_s + channel + u"] "_s + message + u"\r\n"_s)
                         .toUtf8();
        }
        return parse_chat_log(bytes);
    }
};

QString time_of(qint32 i) {
    return u"21:%1"_s.arg(i % 60, 2, 10, QChar(u'0'));
}

// The expected fragments, written out independently of the renderer.
QString header(const QString& date, const QString& name) {
    return u"<div style=\"margin:18px 0 6px;color:#c8a84b;border-bottom:1px solid "
           u"rgba(80,120,50,150);"
           u"padding-bottom:4px;font-size:.92em;\"><b>"_s +
           date + u"</b> &nbsp; "_s + name + u"</div>"_s;
}
QString gap() {
    return u"<div style=\"color:#2d3748;padding:1px 0 1px 8px;\">[...]</div>"_s;
}
QString notice(int n) {
    return u"<div style=\"color:#6b8f5a;font-style:italic;padding:2px 0;\">&mdash;&mdash; [%1 "
           u"Dialog-Zeile(n) ausgeblendet] &mdash;&mdash;</div>"_s.arg(n);
}
QString ctx(qint32 i, const QString& who, const QString& channel = u"Talk"_s,
            const QString& msg = {}) {
    return u"<div style=\"margin:1px 0;color:#374151;\"><span "
           u"style=\"display:inline-block;width:14px;"
           u"\"></span>["_s +
           time_of(i) + u"]&nbsp;"_s + who + u"&nbsp;["_s + channel + u"]&nbsp;"_s +
           (msg.isNull() ? u"m%1"_s.arg(i) : msg) + u"</div>"_s;
}
QString hit(qint32 i, const QString& who, const QString& msg = {}) {
    return u"<div style=\"margin:1px 0;\"><span style=\"color:#c8a84b;font-weight:bold;\">&#9658; "
           u"</span><span style=\"color:#4b5563;\">["_s +
           time_of(i) + u"]&nbsp;</span><span style=\"color:"_s + char_color(who) +
           u";font-weight:bold;\">"_s + html_esc(who) +
           u"&nbsp;</span><span style=\"color:#6b7280;\">[Talk]&nbsp;</span><span>"_s +
           (msg.isNull() ? u"m%1"_s.arg(i) : msg) + u"</span></div>"_s;
}
QString spam(qint32 i, const QString& who) {
    return u"<div style=\"margin:1px 0;color:#ff6b6b;opacity:0.8;\"><span "
           u"style=\"display:inline-block;"
           u"width:14px;\">&#9888;</span>["_s +
           time_of(i) + u"]&nbsp;"_s + who + u"&nbsp;[Dialog]&nbsp;m%1</div>"_s.arg(i);
}
QString translation_line(const QString& language, const QString& text) {
    return u"<div style=\"margin:0 0 2px 28px;color:#8ab840;font-style:italic;\">&#8627; "_s +
           language + u": "_s + text + u"</div>"_s;
}

// Consumes the expected fragments from the front of `html` and names the first that differs.
void compare_fragments(const QString& html, const QStringList& fragments) {
    qsizetype at = 0;
    for (qsizetype k = 0; k < fragments.size(); ++k) {
        if (QStringView(html).sliced(at).startsWith(fragments[k])) {
            at += fragments[k].size();
            continue;
        }
        QFAIL(qPrintable(u"fragment %1 differs\nexpected: "_s.arg(k) + fragments[k] +
                         u"\nactual:   "_s + html.mid(at, fragments[k].size() + 40)));
    }
    QCOMPARE(html.size(), at);
}

HitGroup group_of(const Log& log, QList<qint32> show, QList<qint32> hits, QList<qint32> spam_lines,
                  const QString& file = u"/logs/Brom/Brom (Chatlog) 2024-03-15.log"_s) {
    HitGroup g;
    g.entry = {file, u"Brom"_s, u"2024-03-15"_s};
    g.parsed = log.parse();
    g.show_indices = show;
    g.hit_indices = hits;
    g.spam_indices = SpamSet(g.parsed.size());
    for (qint32 i : spam_lines)
        g.spam_indices.insert(i);
    return g;
}

Log log_of(int n, const QString& speaker, QList<qint32> dialog = {}) {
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
    void colours_cycle_in_first_seen_order();
    void escaping_data();
    void escaping();
    void worked_examples_data();
    void worked_examples();
    void colours_drawn_for_every_shown_line();
    void fields_are_escaped_and_translations_keyed_exactly();
};

// Runs first: the colour map lives for the whole process and nothing has drawn from it yet.
void TestResultsRender::colours_cycle_in_first_seen_order() {
    for (int i = 0; i < 12; ++i)
        QCOMPARE(char_color(u"first%1"_s.arg(i)), CHAR_COLORS[size_t(i)].toString());
    QCOMPARE(char_color(u"first12"_s), u"#a8e870"_s);
    QCOMPARE(char_color(u"first13"_s), u"#c8a84b"_s);
    QCOMPARE(char_color(u"first0"_s), u"#a8e870"_s);  // known names consume nothing
    QCOMPARE(char_color(u"first14"_s), u"#7ecba8"_s);
    QCOMPARE(char_color(u"FIRST14"_s), u"#d4b870"_s);  // case makes another name
}

void TestResultsRender::escaping_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("amp and brackets") << u"Tom & <Jerry>"_s << u"Tom &amp; &lt;Jerry&gt;"_s;
    QTest::newRow("entity escaped again") << u"&lt;"_s << u"&amp;lt;"_s;
    QTest::newRow("quotes pass") << u"\"it's\""_s << u"\"it's\""_s;
}

void TestResultsRender::escaping() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(html_esc(in), out);
    QByteArray utf8;
    append_html_esc(utf8, in.toUtf8());
    QCOMPARE(QString::fromUtf8(utf8), out);
}

void TestResultsRender::worked_examples_data() {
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
        HitGroup b = group_of(log_of(50, who), {40, 41}, {41}, {},
                              u"/logs/Brom/Brom (Chatlog) 2024-03-16.log"_s);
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
        HitGroup g = group_of(log_of(8, who, {5}), {2, 5, 6}, {2}, {5});
        QTest::newRow("gap, then a notice")
            << HitGroups{g} << true << QStringList{h, hit(2, who), gap(), notice(1), ctx(6, who)};
    }
    QTest::newRow("no groups") << HitGroups{} << true << QStringList{};
}

void TestResultsRender::worked_examples() {
    QFETCH(HitGroups, groups);
    QFETCH(bool, hide_spam);
    QFETCH(QStringList, fragments);
    if (!groups.isEmpty() && QByteArray(QTest::currentDataTag()).startsWith("1:")) {
        // Two translations under the hit's key; lines 2 and 3 share the speaker and the time.
        groups[0].translations.insert({time_of(3), u"speaker"_s},
                                      {{u"Elvish"_s, u"Well met"_s}, {u"Dwarven"_s, u"Hail"_s}});
        fragments.insert(4, translation_line(u"Elvish"_s, u"Well met"_s));
        fragments.insert(5, translation_line(u"Dwarven"_s, u"Hail"_s));
    }
    compare_fragments(render_hits_html(groups, hide_spam), fragments);
}

void TestResultsRender::colours_drawn_for_every_shown_line() {
    Log log;
    for (int i = 0; i < 8; ++i) {
        log.speakers << u"draw%1"_s.arg(i);
        log.channels << (i == 2 || i == 3 ? u"Dialog"_s : u"Talk"_s);
    }
    // Lines 2 and 3 are folded spam and still draw; line 5 is not shown and draws nothing.
    HitGroup g = group_of(log, {1, 2, 3, 4, 6}, {4}, {2, 3});
    render_hits_html({g}, true);
    const QString first = char_color(u"draw1"_s);
    const qsizetype base =
        std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(), QStringView(first)) - CHAR_COLORS.begin();
    const int order[] = {1, 2, 3, 4, 6, 5};
    for (int k = 0; k < 6; ++k)
        QCOMPARE(char_color(u"draw%1"_s.arg(order[k])),
                 CHAR_COLORS[size_t((base + k) % 12)].toString());
}

void TestResultsRender::fields_are_escaped_and_translations_keyed_exactly() {
    Log log;
    log.speakers = {u"A&<b>"_s, u" Brom"_s, u"BROM"_s};
    log.channels = {u"T<a>lk"_s, u"Talk"_s, u"Talk"_s};
    log.messages = {u"x &amp; <3 y"_s, u"spaced"_s, u"upper"_s};
    HitGroup g = group_of(log, {0, 1, 2}, {2}, {}, u"/logs/B/B&<> (Chatlog) 2024-03-15.log"_s);
    g.translations.insert({time_of(1), u"brom"_s}, {{u"Elvish"_s, u"no"_s}});
    g.translations.insert({time_of(2), u"brom"_s}, {{u"Elvish"_s, u"a<b&c"_s}});
    const QString html = render_hits_html({g}, true);
    QVERIFY(html.contains(u"B&amp;&lt;&gt; (Chatlog)"_s));
    QVERIFY(html.contains(u"[21:00]&nbsp;A&amp;&lt;b&gt;&nbsp;[T&lt;a&gt;lk]&nbsp;x &amp;amp; "_s));
    // "<3 y" is no tag (no closing bracket), so it stays and is escaped.
    QVERIFY(html.contains(u"&amp;amp; &lt;3 y</div>"_s));
    QVERIFY(html.endsWith(translation_line(u"Elvish"_s, u"a&lt;b&amp;c"_s)));
    QVERIFY(!html.contains(
        translation_line(u"Elvish"_s, u"no"_s)));  // " Brom" is not trimmed for the lookup
}

QTEST_GUILESS_MAIN(TestResultsRender)
#include "tst_resultsrender.moc"
