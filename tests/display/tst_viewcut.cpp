// What the views cut so that hostile logs cannot hold the GUI thread: log text longer than
// VIEW_TEXT_CHARS, and the log viewer beyond MAX_SHOWN_LINES lines. The export's renderer
// and render_hits_html keep everything.

#include "display/linehtml.h"
#include "display/logrender.h"
#include "display/resultsrender.h"
#include "logs/chatline.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

QByteArray chat_line(const QByteArray& speaker, const QByteArray& channel,
                     const QByteArray& message)
{
    return "[21:04] [Acct] " + speaker + ": [" + channel + "] " + message + "\r\n";
}

QString note(qsizetype left)
{
    return u"&#8230;<span style=\"color:#c8a84b;font-style:italic;\"> [%1 weitere Zeichen nicht "
           u"angezeigt]</span>"_s.arg(left);
}

// A search result of one hit on the first line of a log with these bytes. The result reads
// its lines from the log, so the log is written to a file that lives as long as the test.
HitGroups one_hit(const QByteArray& bytes)
{
    static QTemporaryDir dir;
    static int serial = 0;
    const QString path = dir.filePath(u"%1 (Chatlog) 2024-01-01.txt"_s.arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test log");
    file.close();
    const ParsedLog parsed = parse_chat_log(bytes);
    HitGroup group;
    group.entry.path = path;
    group.entry.date = u"2024-01-01"_s;
    group.show_indices = {0};
    group.hit_indices = {0};
    group.spam_indices = detect_dialog_spam(parsed);
    keep_log_facts(group, parsed, bytes);
    return {group};
}

}  // namespace

class TestViewCut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qsizetype>("max");
        QTest::addColumn<QString>("expected");

        QTest::newRow("short text whole") << QByteArray("a<b") << qsizetype(5) << u"a&lt;b"_s;
        QTest::newRow("exactly the bound whole")
            << QByteArray("abcde") << qsizetype(5) << u"abcde"_s;
        QTest::newRow("one over: cut, one left")
            << QByteArray("abcdef") << qsizetype(5) << u"abcde"_s + note(1);
        // The bound counts characters, not bytes: five two-byte letters stay whole.
        QTest::newRow("multi-byte characters counted once")
            << u"äöüßé"_s.toUtf8() << qsizetype(5) << u"äöüßé"_s;
        QTest::newRow("cut between whole characters")
            << u"ä😀ö🐉ü"_s.toUtf8() << qsizetype(2) << u"ä😀"_s + note(3);
        // Escaping applies to what is kept; an escape is never split.
        QTest::newRow("escape before the cut")
            << QByteArray("<&>xyz") << qsizetype(3) << u"&lt;&amp;&gt;"_s + note(3);
        QTest::newRow("markup after the cut left out")
            << QByteArray("ab<script>") << qsizetype(2) << u"ab"_s + note(8);
        QTest::newRow("whole text never cut")
            << QByteArray(100000, 'x') << WHOLE_TEXT << QString(100000, u'x');
    }
    void logText()
    {
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, max);
        QFETCH(QString, expected);
        QByteArray out = "pre|";
        append_log_text(out, text, max);
        QCOMPARE(QString::fromUtf8(out), u"pre|"_s + expected);
    }

    // A megabyte in any field of a chat line: the views show VIEW_TEXT_CHARS of it and a note;
    // render_hits_html, which the command-line driver's --html prints, keeps every byte.
    void longField_cutInViews_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray huge(1 << 20, 'w');
        QTest::newRow("message") << chat_line("Brom", "Talk", huge);
        QTest::newRow("speaker") << chat_line(huge, "Talk", "hi");
        QTest::newRow("channel") << chat_line("Brom", huge, "hi");
        QTest::newRow("Dialog message") << chat_line("Brom", "Dialog", huge);
    }
    void longField_cutInViews()
    {
        QFETCH(QByteArray, line);
        const ParsedLog parsed = parse_chat_log(line);
        QCOMPARE(parsed.size(), 1);
        const QString left = note((1 << 20) - VIEW_TEXT_CHARS);
        const QString kept = QString(VIEW_TEXT_CHARS, u'w');
        const QString whole = QString(1 << 20, u'w');
        const HitGroups hits = one_hit(line);

        for (const bool hide_spam : {false, true}) {
            const ViewCut cut = cut_for_view(hits);
            const QString results = results_view_html(
                hits, cut, hide_spam, draw_hit_colors(hits, cut), OsConventions::host());
            const QString exact = render_hits_html(hits, hide_spam, OsConventions::host());
            const bool folded = hide_spam && is_dialog_channel(parsed[0].channel);
            QCOMPARE(results.contains(kept + left), !folded);
            QVERIFY(!results.contains(kept + u'w'));
            QVERIFY(results.size() < 2 * VIEW_TEXT_CHARS);
            QCOMPARE(exact.contains(whole), !folded);
            QVERIFY(!exact.contains(u"weitere Zeichen"_s));
        }
        for (const bool fold : {false, true}) {
            const SpamSet spam = detect_dialog_spam(parsed, u"/x"_s);
            const QString viewer =
                log_view_html(parsed, spam, fold, draw_log_colors(parsed, spam, fold));
            const bool folded = fold && !spam.isEmpty();
            QCOMPARE(viewer.contains(kept + left), !folded);
            QVERIFY(!viewer.contains(kept + u'w'));
            QVERIFY(viewer.size() < 2 * VIEW_TEXT_CHARS);
        }
    }

    // A translation recorded with a megabyte of text is cut under its line as well.
    void longTranslation_cutInResults()
    {
        HitGroups hits = one_hit(chat_line("Brom", "Talk", "hi"));
        hits[0].translations.insert({u"21:04"_s, u"brom"_s},
                                    {Translation{u"Elfisch"_s, QString(1 << 20, u't')}});
        const ViewCut cut = cut_for_view(hits);
        const QString results =
            results_view_html(hits, cut, true, draw_hit_colors(hits, cut), OsConventions::host());
        QVERIFY(results.contains(u"Elfisch: "_s + QString(VIEW_TEXT_CHARS, u't') +
                                 note((1 << 20) - VIEW_TEXT_CHARS)));
        QVERIFY(
            render_hits_html(hits, true, OsConventions::host()).contains(QString(1 << 20, u't')));
    }

    // The viewer holds at most max_lines lines, a folded Dialog run counting as one, and says
    // how many lines of the log it left out; colours are drawn only for lines it shows.
    void viewerLineCap_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<qsizetype>("max_lines");
        QTest::addColumn<qsizetype>("shown");  // plain or spam lines shown
        QTest::addColumn<qsizetype>("left");   // 0: no notice

        const QStringList talk(10, u"Talk"_s);
        QTest::newRow("under the cap")
            << talk << true << qsizetype(10) << qsizetype(10) << qsizetype(0);
        QTest::newRow("over the cap")
            << talk << true << qsizetype(4) << qsizetype(4) << qsizetype(6);
        const QStringList runs = {u"Talk"_s, u"Dialog"_s, u"Dialog"_s, u"Dialog"_s,
                                  u"Talk"_s, u"Dialog"_s, u"Talk"_s,   u"Talk"_s};
        // Folded: Talk, notice(3), Talk, notice(1) fill four; two Talk lines are left.
        QTest::newRow("folded run counts once")
            << runs << true << qsizetype(4) << qsizetype(2) << qsizetype(2);
        QTest::newRow("shown spam lines count each")
            << runs << false << qsizetype(4) << qsizetype(4) << qsizetype(4);
        QTest::newRow("one big run") << QStringList(1000, u"Dialog"_s) << true << qsizetype(1)
                                     << qsizetype(0) << qsizetype(0);
    }
    void viewerLineCap()
    {
        QFETCH(QStringList, channels);
        QFETCH(bool, fold);
        QFETCH(qsizetype, max_lines);
        QFETCH(qsizetype, shown);
        QFETCH(qsizetype, left);

        QByteArray bytes;
        for (qsizetype i = 0; i < channels.size(); ++i)
            bytes += chat_line("S" + QByteArray::number(i), channels[i].toUtf8(),
                               "m" + QByteArray::number(i));
        const ParsedLog parsed = parse_chat_log(bytes);
        const SpamSet spam = detect_dialog_spam(parsed, u"/cap"_s);
        const LineColors colors = draw_log_colors(parsed, spam, fold, max_lines);
        QCOMPARE(colors.size(), shown);
        const QString html = log_view_html(parsed, spam, fold, colors, max_lines);
        // A plain line ends its message span with "</span>", a spam line its link or block.
        const auto shows = [&html](qsizetype i) {
            return html.contains(u">m%1</span>"_s.arg(i)) || html.contains(u";m%1</"_s.arg(i));
        };
        qsizetype lines = 0;
        for (qsizetype i = 0; i < parsed.size(); ++i)
            lines += shows(i);
        QCOMPARE(lines, shown);
        const QString notice =
            u"<div style=\"color:#c8a84b;padding:8px 0;\">Anzeige gekürzt: %1 weitere Zeile(n) "
            u"dieses Logs nicht angezeigt.</div>"_s.arg(left);
        QCOMPARE(html.endsWith(notice), left > 0);
        QCOMPARE(html.contains(u"Anzeige gekürzt"_s), left > 0);
        if (left > 0)
            QVERIFY(!shows(parsed.size() - left));
    }

    // The cap the viewer uses by default is the results view's.
    void viewerLineCap_defaultIsResultsCut()
    {
        QByteArray bytes;
        for (qsizetype i = 0; i < MAX_SHOWN_LINES + 7; ++i)
            bytes += chat_line("Brom", "Talk", "x");
        const ParsedLog parsed = parse_chat_log(bytes);
        const QString html = log_view_html(parsed, {}, true, draw_log_colors(parsed, {}, true));
        QVERIFY(html.contains(u"Anzeige gekürzt: 7 weitere Zeile(n)"_s));
    }
};

QTEST_GUILESS_MAIN(TestViewCut)
#include "tst_viewcut.moc"
