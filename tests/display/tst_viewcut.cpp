// What the views cut so that hostile logs cannot hold the GUI thread: log text longer than
// VIEW_TEXT_CHARS. The export's renderer and render_hits_html keep everything.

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

// The results view's markup, which its rows follow: log text cut as on screen.
QString results_view_markup(const HitGroups& hits, bool hide_spam)
{
    QByteArray out;
    append_hits_html(out, hits, hide_spam, draw_hit_colors(hits), OsConventions::host(), nullptr,
                     VIEW_TEXT_CHARS);
    return QString::fromUtf8(out);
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
            const QString results = results_view_markup(hits, hide_spam);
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
        hits[0].translations = KeptTranslations(TranslationMap{
            {{u"21:04"_s, u"brom"_s}, {Translation{u"Elfisch"_s, QString(1 << 20, u't')}}}});
        const QString results = results_view_markup(hits, true);
        QVERIFY(results.contains(u"Elfisch: "_s + QString(VIEW_TEXT_CHARS, u't') +
                                 note((1 << 20) - VIEW_TEXT_CHARS)));
        QVERIFY(
            render_hits_html(hits, true, OsConventions::host()).contains(QString(1 << 20, u't')));
    }
};

QTEST_GUILESS_MAIN(TestViewCut)
#include "tst_viewcut.moc"
