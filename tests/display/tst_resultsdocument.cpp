#include "display/lineview.h"
#include "display/logrender.h"
#include "display/resultsdocument.h"
#include "logs/chatline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

struct Line {
    QString speaker;
    QString channel;
    QString message;
};

QByteArray log_bytes(const QList<Line>& lines)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i)
        bytes += u"[21:%1] [Acct] "_s.arg(i % 60, 2, 10, QChar(u'0')).toUtf8() +
                 lines[i].speaker.toUtf8() + ": [" + lines[i].channel.toUtf8() + "] " +
                 lines[i].message.toUtf8() + "\r\n";
    return bytes;
}

// A group of the log written from `bytes` to a file of its own, showing `show` with the hits
// `hits`; Dialog lines are its spam.
HitGroup group_of(const QTemporaryDir& dir, const QByteArray& bytes, const QList<qint32>& show,
                  const QList<qint32>& hits, const QString& date = u"2024-03-15"_s)
{
    static int serial = 0;
    // Runs of spaces and an entity in the name, which the header shows; no "<" or ">", which
    // Windows forbids in file names.
    const QString path =
        dir.filePath(QString::number(++serial) + u"/Brom  &amp;  Co (Chatlog) 2024-03-15.log"_s);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    f.close();
    const ParsedLog parsed = parse_chat_log(bytes);
    if (parsed.size() <= show.constLast())
        qFatal("the fixture has fewer chat lines than it shows");
    HitGroup g;
    g.entry = {path, u"Brom"_s, date};
    g.show_indices = show;
    g.hit_indices = hits;
    g.spam_indices = SpamSet(parsed.size());
    for (qint32 i : show)
        if (parsed[i].channel == u8"Dialog")
            g.spam_indices.insert(i);
    keep_log_facts(g, parsed, bytes);
    return g;
}

// The line view's rows of the whole result against the blocks of the document the text view
// shows: one row per block, the same text, margins and formats over the same stretches.
void compare_rows(const LineRows& rows_of, const QTextDocument& built)
{
    const LineRows* rows = &rows_of;
    // Text that the import makes blocks of stays in its row, where a text layout breaks the
    // line there; such a result has more blocks than rows.
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const QString text = rows->row(i).text;
        if (text.contains(QChar::ParagraphSeparator) || text.contains(QChar(0xfdd0)) ||
            text.contains(QChar(0xfdd1)))
            return;
    }
    QCOMPARE(rows->size(), qsizetype(built.blockCount()));
    QTextBlock b = built.begin();
    for (qsizetype i = 0; i < rows->size(); ++i, b = b.next()) {
        const RowText row = rows->row(i);
        const QByteArray where = "row " + QByteArray::number(i) + ": " + b.text().left(80).toUtf8();
        QVERIFY2(row.text == b.text(),
                 QByteArray(where + "\n  row: " + row.text.toUtf8()).constData());
        const QTextBlockFormat bf = b.blockFormat();
        QVERIFY2(row.margins.top == bf.topMargin() && row.margins.bottom == bf.bottomMargin() &&
                     row.margins.left == bf.leftMargin(),
                 where.constData());
        const RowMargins cheap = rows->margins(i);
        QVERIFY2(cheap.top == bf.topMargin() && cheap.bottom == bf.bottomMargin() &&
                     cheap.left == bf.leftMargin(),
                 where.constData());
        qsizetype f = 0;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it, ++f) {
            const QTextFragment fragment = it.fragment();
            QVERIFY2(f < row.formats.size(), where.constData());
            const QTextLayout::FormatRange& range = row.formats[f];
            QVERIFY2(range.start == fragment.position() - b.position() &&
                         range.length == fragment.length() &&
                         range.format.properties() == fragment.charFormat().properties(),
                     QByteArray(where + "\n  fragment " + QByteArray::number(f)).constData());
        }
        QVERIFY2(f == row.formats.size(), where.constData());
    }
}

// The results view's markup with the colour its context lines take on screen.
QString on_screen_markup(const HitGroups& hits, bool hide_spam, QList<qsizetype>* changed)
{
    QByteArray out;
    append_hits_html(out, hits, hide_spam, draw_hit_colors(hits), OsConventions::host(), changed,
                     VIEW_TEXT_CHARS);
    return on_screen(QString::fromUtf8(out));
}

// The rows against the document that the view's markup gives, for both states of the spam
// toggle, made from one reading of the logs; the changed logs must agree too.
void compare_with_markup(const HitGroups& hits)
{
    const std::optional<ResultShape> shape = shape_of(hits);
    QVERIFY(shape);
    for (const bool hide_spam : {true, false}) {
        QList<qsizetype> changed_markup;
        QTextDocument imported;
        imported.setUndoRedoEnabled(false);
        imported.setHtml(on_screen_markup(hits, hide_spam, &changed_markup));
        const std::shared_ptr<ResultsRows> rows = ResultsRows::build(
            hits, *shape, hide_spam, draw_hit_colors(hits), OsConventions::host());
        compare_rows(*rows, imported);
        if (QTest::currentTestFailed())
            qWarning("rows with hide_spam %d", int(hide_spam));
        QList<qsizetype> changed_shape;
        for (qsizetype g = 0; g < shape->groups.size(); ++g)
            if (shape->groups[g].changed)
                changed_shape.append(g);
        QCOMPARE(changed_shape, changed_markup);
    }
}

}  // namespace

class TestResultsDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void same_document_as_the_markup_data();
    void same_document_as_the_markup();
    void random_lines();
    void groups_and_changed_logs();
    void stop_ends_the_walk();
    void log_rows_match_the_markup_data();
    void log_rows_match_the_markup();

private:
    QTemporaryDir _dir;
};

void TestResultsDocument::same_document_as_the_markup_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("language");  // of the translation under the hit, none if empty

    const QString a_lot = QString(VIEW_TEXT_CHARS - 1, u'x');
    QTest::newRow("plain") << u"Brom"_s << u"Party"_s << u"Ich brauche noch 10 Stück"_s
                           << QString();
    QTest::newRow("runs of spaces")
        << u"Brom"_s << u"Party"_s << u"a  b   c    d"_s << u"Elfisch"_s;
    QTest::newRow("speaker with spaces around and inside")
        << u"  Brom   Eisen "_s << u" Talk  Ooc "_s << u"x"_s << u"Zwergisch"_s;
    QTest::newRow("tabs and other white space")
        << u"Brom"_s << u"Talk"_s << u"a\tb\u3000c\u2028d\u2003\u00a0 \u00a0e\u000b\u000cf"_s
        << QString();
    QTest::newRow("markup characters") << u"<Brom & Co>"_s << u"T&lt;"_s
                                       << u"Tom & <Jerry> &amp; &lt; &#9658; &nbsp;"_s << u"&<>"_s;
    QTest::newRow("byte order mark, emoji, combining, controls")
        << u"\ufeffBr\u00f6m"_s << u"Talk"_s << u"\ufeffa \U0001F600 e\u0301 \u0001\u001f z"_s
        << QString();
    QTest::newRow("message of markup only")
        << u"Brom"_s << u"Talk"_s << u"<color=#FF0000> </color>"_s << u"Elfisch"_s;
    QTest::newRow("message in markup")
        << u"Brom"_s << u"Talk"_s << u"<i>a  <color=#FF0000>b</color></i>  c"_s << QString();
    QTest::newRow("long message cut after a space")
        << u"Brom"_s << u"Talk"_s << a_lot + u"  yyyy zzz"_s << QString();
    QTest::newRow("long message cut before a space")
        << u"Brom"_s << u"Talk"_s << a_lot + u"y   zzz"_s << u"Elfisch"_s;
    QTest::newRow("long message of wide characters")
        << u"Brom"_s << u"Talk"_s << QString(VIEW_TEXT_CHARS + 5, QChar(0x00fc)) << QString();
    QTest::newRow("long speaker and channel")
        << a_lot + u"abc"_s << QString(VIEW_TEXT_CHARS + 2, u'c') << u"m"_s << u"Elfisch"_s;
    // The import makes blocks of these; the markup is parsed then.
    QTest::newRow("paragraph separator") << u"Brom"_s << u"Talk"_s << u"a\u2029b"_s << u"Elfisch"_s;
    QTest::newRow("frame bound characters")
        << u"Brom"_s << u"Talk"_s << u"a\ufdd0b\ufdd1c"_s << QString();
}

// Each kind of line with the tricky text: a context line, a hit with a translation, Dialog
// lines (a run across a gap and one alone), a gap, another hit.
void TestResultsDocument::same_document_as_the_markup()
{
    QFETCH(QString, speaker);
    QFETCH(QString, channel);
    QFETCH(QString, message);
    QFETCH(QString, language);

    const QList<Line> lines = {{speaker, channel, message},     {speaker, channel, message},
                               {speaker, u"Dialog"_s, message}, {u"Ulf"_s, u"Talk"_s, u"between"_s},
                               {speaker, u"Dialog"_s, message}, {u"Ulf"_s, u"Talk"_s, message},
                               {speaker, channel, u"end"_s}};
    HitGroup g = group_of(_dir, log_bytes(lines), {0, 1, 2, 4, 5, 6}, {1, 5});
    if (!language.isEmpty()) {
        g.translations = KeptTranslations(TranslationMap{
            {{u"21:01"_s, speaker.toLower()}, {{language, message}, {u"Orkisch"_s, u" x  y "_s}}}});
    }
    const HitGroups hits = {g};
    compare_with_markup(hits);
}

// Lines drawn from characters the import treats specially, with a fixed seed.
void TestResultsDocument::random_lines()
{
    const QList<QStringView> pieces = {u" ",       u"  ",     u"\t",     u"\u00a0", u"\u3000",
                                       u"\u2028",  u"\u200b", u"&",      u"<",      u">",
                                       u";",       u"a",      u"Zw",     u"\u00fc", u"\U0001F600",
                                       u"e\u0301", u"\ufeff", u"\u0001", u".",      u"&amp;"};
    QRandomGenerator random(12);
    const auto text = [&](int max_pieces) -> QString {
        QString out;
        const int n = random.bounded(1, max_pieces + 1);
        for (int i = 0; i < n; ++i)
            out += pieces[random.bounded(int(pieces.size()))];
        return u"x"_s + out + u"y"_s;
    };
    QList<Line> lines;
    for (int i = 0; i < 300; ++i)
        lines.append({text(4), random.bounded(4) == 0 ? u"Dialog"_s : u"Talk"_s, text(12)});
    const QByteArray bytes = log_bytes(lines);
    QList<qint32> show;
    QList<qint32> hits;
    for (qint32 i = 0; i < 300; ++i) {
        if (i % 7 == 3)
            continue;  // gaps
        show.append(i);
        if (i % 3 == 0)
            hits.append(i);
    }
    const HitGroups groups = {group_of(_dir, bytes, show, hits)};
    compare_with_markup(groups);
}

// Several groups, one of whose logs was rewritten since the scan.
void TestResultsDocument::groups_and_changed_logs()
{
    QList<Line> lines;
    for (int i = 0; i < 12; ++i)
        lines.append(
            {i % 3 ? u"Brom"_s : u"Ulf"_s, i % 4 ? u"Talk"_s : u"Dialog"_s, u"line  %1"_s.arg(i)});
    const QByteArray bytes = log_bytes(lines);
    HitGroups hits;
    hits.append(group_of(_dir, bytes, {0, 1, 2, 5, 6, 7}, {1, 6}));
    hits.append(group_of(_dir, bytes, {3, 4, 5}, {4}));
    hits.append(group_of(_dir, bytes, {8, 9, 10, 11}, {9}));
    hits.append(group_of(_dir, bytes, {0, 1}, {0}));
    // The second log is rewritten: same size, other bytes.
    QByteArray rewritten = bytes;
    rewritten.replace("line  3", "LINE  3");
    QFile f(hits[1].entry.path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(rewritten), rewritten.size());
    f.close();

    compare_with_markup(hits);
}

void TestResultsDocument::stop_ends_the_walk()
{
    QList<Line> lines;
    for (int i = 0; i < 4; ++i)
        lines.append({u"Brom"_s, u"Talk"_s, u"m%1"_s.arg(i)});
    const QByteArray bytes = log_bytes(lines);
    const HitGroups hits = {group_of(_dir, bytes, {0, 1}, {0}), group_of(_dir, bytes, {2, 3}, {3})};
    int asked = 0;
    // Asked before each group: the second time it holds, and the logs are not all read.
    QVERIFY(!shape_of(hits, nullptr, [&] { return ++asked > 1; }));
    QCOMPARE(asked, 2);
    asked = 0;
    const std::optional<ResultShape> whole = shape_of(hits, nullptr, [&] { return ++asked > 2; });
    QVERIFY(whole);
    QCOMPARE(whole->groups.size(), 2);
}

void TestResultsDocument::log_rows_match_the_markup_data()
{
    QTest::addColumn<bool>("fold");
    QTest::addColumn<bool>("archive");
    QTest::newRow("viewer, folded") << true << false;
    QTest::newRow("viewer, spam shown and linked") << false << false;
    QTest::newRow("archive pane") << true << true;
}

// The rows of a whole log against the document of the log viewer's or the reading pane's
// markup: spam runs at the start, the end and between lines, markup characters, long text.
void TestResultsDocument::log_rows_match_the_markup()
{
    QFETCH(bool, fold);
    QFETCH(bool, archive);
    const QList<Line> lines = {
        {u"Herold"_s, u"Dialog"_s, u"Kauft Brot!"_s},
        {u"Herold"_s, u"Dialog"_s, u"Frisches  Brot & <mehr>"_s},
        {u"Brom"_s, u"Talk"_s, u"Seid  gegrüßt"_s},
        {u" Ulf "_s, u"Party"_s, QString(VIEW_TEXT_CHARS + 3, u'x')},
        {u"Herold"_s, u"Dialog"_s, u"einzeln"_s},
        {u"Brom"_s, u"Tell"_s, u"\u00a0a\tb"_s},
        {u"Herold"_s, u"Dialog"_s, u"am Ende"_s},
    };
    const ParsedLog parsed = parse_chat_log(log_bytes(lines));
    SpamSet spam(parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i)
        if (parsed[i].channel == u8"Dialog")
            spam.insert(i);
    QString markup;
    std::shared_ptr<LogRows> rows;
    if (archive) {
        // The pane's markup: its header, then the lines with every Dialog run folded.
        QByteArray out =
            "<div style=\"padding:8px;\"><div style=\"color:#c8a84b;border-bottom:1px "
            "solid #2d3748;padding-bottom:4px;margin-bottom:8px;\">Brom &amp; Co</div>";
        const LineColors colors = draw_log_colors(parsed, spam, true);
        out += log_view_html(parsed, spam, true, colors).toUtf8();
        out.replace("color:#4b5563;font-style", "color:#6b8f5a;font-style");
        out += "</div>";
        markup = QString::fromUtf8(out);
        rows = LogRows::build(parsed, spam, true, LogRows::Look::Archive, u"Brom & Co"_s);
    } else {
        markup = render_log_html(parsed, spam, fold);
        rows = LogRows::build(parsed, spam, fold, LogRows::Look::Viewer);
    }
    QTextDocument imported;
    imported.setHtml(markup);
    compare_rows(*rows, imported);
    // Each row names the line it shows, and back.
    for (qsizetype line = 0; line < parsed.size(); ++line) {
        const qsizetype row = rows->row_of_line(line);
        QVERIFY(rows->line_of_row(row) <= line);
        QVERIFY(row + 1 == rows->size() || rows->line_of_row(row + 1) > line);
    }
}

QTEST_MAIN(TestResultsDocument)
#include "tst_resultsdocument.moc"
