/*
 * Drives the log viewer dialog on chat logs written to temporary directories and compares what it
 * shows with HTML, text, counts and menu entries spelled out here. A test writes a log, gives its
 * path to a LogViewerDialog, waits with settle until the rendering has arrived, then acts through
 * the toggle, the context menu or the keyboard and settles again. Content checked before settle is
 * still that of the placeholder or of the rendering before. Two things outlive a dialog and are
 * shared by the tests: the session whitelist, asked by path and line index, and the colours
 * already drawn for speakers.
 */
#include "base/work.h"
#include "display/linehtml.h"
#include "display/logrender.h"
#include "display/logviewerdialog.h"
#include "logs/chatline.h"
#include "search/scanengine.h"
#include "support/foldcount.h"
#include "support/popupmenu.h"
#include "support/windowparts.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// The viewer opens logs as the program on this system does.
const OsConventions HOST = OsConventions::host();

// Line i: "[20:ii] [acct] {speaker}: [{channel}] {message}".
struct Line {
    // Also the name by which the expected row looks up its colour, so a speaker's colour is the
    // same in the log and in the fragment.
    QString speaker;
    // Decides folding: lines on "Dialog" are those expected in the spam set, "Talk" lines are
    // ordinary rows.
    QString channel;
    // Written as it stands, so a line break in it would make two lines in the file and shift the
    // indices after it.
    QString message;
};

QString time_of(int i)
{
    return u"20:%1"_s.arg(i % 60, 2, 10, QChar(u'0'));
}

// Writes into the subfolder "Aldric" whatever the name is. WriteOnly truncates, so a second log in
// the same directory needs a name of its own or it replaces the first.
QString write_log(const QTemporaryDir& dir, const QList<Line>& lines,
                  const QString& name = u"Aldric (Chatlog) 2024-03-15.log"_s)
{
    const QString path = dir.filePath(u"Aldric/"_s + name);
    // QFile::open creates no directories, so the folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns without a value and so cannot stand in a function that returns a path;
    // qFatal ends the run instead.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture log");
    for (int i = 0; i < lines.size(); ++i)
        f.write((u"["_s + time_of(i) + u"] [acct] "_s + lines[i].speaker + u": ["_s +
                 lines[i].channel + u"] "_s + lines[i].message + u'\n')
                    .toUtf8());
    // The QFile is closed as the function returns, so the text is flushed to disk before a viewer
    // can open the path.
    return path;
}

// Lines spoken by "Herold" on Dialog at the given indices, by "Brom" on Talk elsewhere; the
// message of line i is "m{i}".
QList<Line> log_of(int n, const QList<int>& dialog)
{
    QList<Line> lines;
    // log_of(3, {1}) gives Brom's m0, Herold's m1 and Brom's m2. An index of n or more in `dialog`
    // has no effect.
    for (int i = 0; i < n; ++i)
        lines.append(dialog.contains(i) ? Line{u"Herold"_s, u"Dialog"_s, u"m%1"_s.arg(i)}
                                        : Line{u"Brom"_s, u"Talk"_s, u"m%1"_s.arg(i)});
    return lines;
}

// The expected fragments, written out apart from the renderer.
QString plain(int i, const QString& who)
{
    // arg binds before +, so the number goes into the last literal alone and a percent sign in the
    // name would stay as it is. The channel is fixed to Talk; rendering() swaps it for a released
    // line.
    return u"<div style=\"margin:1px 0;\"><span style=\"color:#4b5563;\">["_s + time_of(i) +
           u"]&nbsp;</span><span style=\"color:"_s + char_color(who) + u";font-weight:bold;\">"_s +
           who +
           u"&nbsp;</span><span style=\"color:#6b7280;\">[Talk]&nbsp;</span><span "
           u"style=\"color:#e6e6e6;\">m%1</span></div>"_s.arg(i);
}
QString linked(int i)
{
    return u"<div style=\"margin:1px 0;color:#ff6b6b;opacity:0.8;\"><a href=\"spam:%1\" "
           u"style=\"color:#ff6b6b;text-decoration:none;\"><span "
           u"style=\"display:inline-block;width:14px;\">&#9888;</span>["_s.arg(i) +
           time_of(i) + u"]&nbsp;Herold&nbsp;[Dialog]&nbsp;m%1</a></div>"_s.arg(i);
}
QString notice(int n)
{
    // One notice stands for a whole run of neighbouring folded lines, and n is the length of that
    // run, not the number folded in the log.
    return u"<div style=\"color:#4b5563;font-style:italic;padding:2px 0;\">&mdash;&mdash; [%1 "
           u"Dialog-Zeile(n) ausgeblendet] &mdash;&mdash;</div>"_s.arg(n);
}

// Sends the expected HTML through a QTextDocument, because toHtml writes Qt's own form of a
// document and not the markup it was given. Both sides of a comparison have to take that way.
QString as_document(const LogViewerDialog& dlg, const QString& html)
{
    QTextDocument doc;
    // toHtml puts the default font into the body's style, so with another font the comparison
    // would fail on equal rows.
    doc.setDefaultFont(view(dlg)->font());
    doc.setHtml(html);
    return doc.toHtml();
}

// Waits until the view shows the latest rendering.
bool settle(LogViewerDialog& dlg)
{
    // Gives false after ten seconds, which is why callers wrap it in QVERIFY. qWaitFor keeps the
    // event loop turning, so results from background work can be delivered meanwhile.
    return QTest::qWaitFor([&] { return dlg.idle_for_tests(); }, 10000);
}

QStringList action_texts(const QMenu& menu)
{
    // A separator has no text worth comparing; "---" lets the comparison catch one that is missing
    // or misplaced.
    QStringList out;
    for (const QAction* a : menu.actions())
        out.append(a->isSeparator() ? u"---"_s : a->text());
    return out;
}

QPushButton* spam_toggle(const LogViewerDialog& dlg)
{
    // Found by object name; null if the name changes, and callers use the result unchecked.
    return dlg.findChild<QPushButton*>(u"spam_toggle"_s);
}

// Releases line `i` through the entry the context menu offers for its link.
void release(LogViewerDialog& dlg, int i)
{
    // Works while the line is folded too, since the anchor is passed in and not looked up in the
    // view. Line `i` must be one that gets a release entry: without it the first action is
    // "Kopieren" and would be triggered instead. Settle afterwards.
    QMenu menu;
    dlg.fill_context_menu_for_tests(&menu, u"spam:%1"_s.arg(i));
    menu.actions().at(0)->trigger();
}

}  // namespace

// Each test builds its own directory and dialog, the directory first, so the dialog is gone before
// its log is removed. QTest calls a slot ending in _data before the test of the same name and runs
// that test once for each row.
class TestLogViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The checks before settle let no event loop turn, so they see the dialog as its constructor
    // left it: placeholder text, no parsed lines, folding already on.
    void opening()
    {
        QTemporaryDir dir;
        const QString path = write_log(dir, log_of(3, {1}));
        LogViewerDialog dlg(path, nullptr, HOST);
        QCOMPARE(dlg.windowTitle(), u"Aldric (Chatlog) 2024-03-15.log"_s);
        QCOMPARE(dlg.size(), QSize(960, 720));
        QCOMPARE(spam_toggle(dlg)->text(), u"🔇  Spam: AN"_s);
        QVERIFY(spam_toggle(dlg)->isCheckable() && spam_toggle(dlg)->isChecked());
        QCOMPARE(spam_toggle(dlg)->minimumHeight(), 24);
        QCOMPARE(spam_toggle(dlg)->maximumHeight(), 24);
        QCOMPARE(view(dlg)->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(view(dlg)->plain_text_for_tests(), u"Lade..."_s);
        QVERIFY(view(dlg)->html_for_tests().contains(u"color:#4b5563"));
        QVERIFY(dlg.parsed_log_for_tests().isEmpty());

        QVERIFY(settle(dlg));
        QCOMPARE(dlg.parsed_log_for_tests().size(), 3);
        QCOMPARE(dlg.spam_set_for_tests().count(), 1);
        QVERIFY(dlg.spam_set_for_tests().contains(1));
        QCOMPARE(view(dlg)->html_for_tests(),
                 as_document(dlg, plain(0, u"Brom"_s) + notice(1) + plain(2, u"Brom"_s)));
    }

    void rendering_data()
    {
        // `lines` and `dialog` go to log_of, `released` holds the indices released first, `fold`
        // is the final state of the toggle, and `fragments` are the expected rows in order. The
        // word "released" among them is filled in by the test.
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("dialog");
        QTest::addColumn<QList<int>>("released");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<QStringList>("fragments");
        const QString b = u"Brom"_s;
        QTest::newRow("only Dialog, folded")
            << 3 << QList<int>{0, 1, 2} << QList<int>{} << true << QStringList{notice(3)};
        QTest::newRow("only Dialog, shown") << 3 << QList<int>{0, 1, 2} << QList<int>{} << false
                                            << QStringList{linked(0), linked(1), linked(2)};
        QTest::newRow("two runs around one line")
            << 5 << QList<int>{0, 1, 3, 4} << QList<int>{} << true
            << QStringList{notice(2), plain(2, b), notice(2)};
        QTest::newRow("third of five released, shown")
            << 5 << QList<int>{0, 1, 2, 3, 4} << QList<int>{2} << false
            << QStringList{linked(0), linked(1), u"released"_s, linked(3), linked(4)};
        // Releasing the middle line splits a run of five in two, so the notices on either side say
        // two each.
        QTest::newRow("third of five released, folded")
            << 5 << QList<int>{0, 1, 2, 3, 4} << QList<int>{2} << true
            << QStringList{notice(2), u"released"_s, notice(2)};
        // An empty file gives a row of its own saying so, not an empty document.
        QTest::newRow("no chat lines")
            << 0 << QList<int>{} << QList<int>{} << true
            << QStringList{u"<div style=\"color:#4b5563;\">Leer.</div>"_s};
    }

    void rendering()
    {
        QFETCH(int, lines);
        QFETCH(QList<int>, dialog);
        QFETCH(QList<int>, released);
        QFETCH(bool, fold);
        QFETCH(QStringList, fragments);
        QTemporaryDir dir;
        const QString path = write_log(dir, log_of(lines, dialog));
        LogViewerDialog dlg(path, nullptr, HOST);
        QVERIFY(settle(dlg));
        // Releases come while the log is folded and without waiting in between; the settle further
        // down covers the release and the toggle together.
        for (const int i : released)
            release(dlg, i);
        if (!fold)
            spam_toggle(dlg)->click();
        // The label follows the click at once, so it can be checked before the new rendering is
        // there.
        QCOMPARE(spam_toggle(dlg)->text(), fold ? u"🔇  Spam: AN"_s : u"🔇  Spam: AUS"_s);
        QVERIFY(settle(dlg));

        // A released line is an ordinary line of its speaker now.
        for (QString& f : fragments)
            if (f == u"released")
                f = plain(released.first(), u"Herold"_s).replace(u"[Talk]"_s, u"[Dialog]"_s);
        // The placeholder took released.first(), which is enough because no row releases more than
        // one line.
        const QString expected = fragments.join(QString());
        // The renderer is first called directly with the dialog's own log and spam set. A failure
        // here lies in the HTML itself, one in the next comparison in what the view made of it.
        QCOMPARE(log_view_html(
                     dlg.parsed_log_for_tests(), dlg.spam_set_for_tests(), fold,
                     draw_log_colors(dlg.parsed_log_for_tests(), dlg.spam_set_for_tests(), fold)),
                 expected);
        QCOMPARE(view(dlg)->html_for_tests(), as_document(dlg, expected));
    }

    // Every line of a long log is a row, the last one too; nothing is cut.
    void longLog_everyLineShown()
    {
        QTemporaryDir dir;
        constexpr int LINES = 60'000;
        LogViewerDialog dlg(write_log(dir, log_of(LINES, {})), nullptr, HOST);
        QVERIFY(settle(dlg));
        // There are no Dialog lines, so no notice takes the place of any and rows and lines match
        // one to one.
        QCOMPARE(view(dlg)->rows()->size(), qsizetype(LINES));
        const QString text = view(dlg)->plain_text_for_tests();
        QVERIFY(!text.contains(u"gekürzt"_s));
        QVERIFY(text.endsWith(u"m%1"_s.arg(LINES - 1)));
    }

    // Finding in the viewer counts what a plain count finds in the lines shown: folded Dialog
    // runs hide their lines, shown ones are counted; a fold changes the count at once.
    void find_countsTheLinesShown_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<qsizetype>("expected");
        // Two hits in "Suche Gruppe, GRUPPE!" and one in "die gruppe" make three, so hits are
        // counted and not lines.
        QTest::newRow("ASCII in any case") << u"GRUPPE"_s << true << qsizetype(3);
        // "Grüße" stands in Brom's second line and in Cora's first. "GRÜSSE" does not count, as
        // sharp s matches no double s.
        QTest::newRow("umlaut") << u"grüße"_s << true << qsizetype(2);
        // "ſehr" and "Sehr" both count: the long s folds to an ordinary s.
        QTest::newRow("long s in the log") << u"sehr"_s << true << qsizetype(2);
        QTest::newRow("Dialog folded") << u"kauft"_s << true << qsizetype(0);
        QTest::newRow("Dialog shown") << u"kauft"_s << false << qsizetype(2);
        QTest::newRow("sharp s never ss") << u"strasse"_s << true << qsizetype(0);
    }

    void find_countsTheLinesShown()
    {
        QFETCH(QString, term);
        QFETCH(bool, fold);
        QFETCH(qsizetype, expected);
        QTemporaryDir dir;
        const QString path =
            write_log(dir, {{u"Brom"_s, u"Talk"_s, u"Suche Gruppe, GRUPPE!"_s},
                            {u"Herold"_s, u"Dialog"_s, u"Kauft Brot"_s},
                            {u"Herold"_s, u"Dialog"_s, u"Kauft Käse"_s},
                            {u"Brom"_s, u"Talk"_s, u"Grüße an die gruppe, GRÜSSE zurück"_s},
                            {u"Cora"_s, u"Talk"_s, u"ſehr ſchön, Sehr gut, Grüße"_s},
                            {u"Cora"_s, u"Talk"_s, u"Straße"_s}});
        LogViewerDialog dlg(path, nullptr, HOST);
        QVERIFY(settle(dlg));
        if (!fold) {
            spam_toggle(dlg)->click();
            QVERIFY(settle(dlg));
        }
        LineView* shown = view(dlg);
        // The spy is connected before find, so the signal is caught whether the count is ready at
        // once or later.
        QSignalSpy counted(shown, &LineView::find_counted);
        shown->find(term);
        QTRY_COMPARE(counted.size(), 1);
        const QStringList lines = shown->plain_text_for_tests().split(u'\n');
        // Counting the displayed text independently checks the expected number itself before the
        // view's own count is compared with it.
        QCOMPARE(plain_count(lines, term), expected);
        QCOMPARE(shown->find_count(), expected);
    }

    void unreadableLog_showsEmpty()
    {
        QTemporaryDir dir;
        // The file is never created, and the viewer answers as for an empty log instead of staying
        // at the placeholder.
        LogViewerDialog dlg(dir.filePath(u"fehlt (Chatlog) 2024-01-01.log"_s), nullptr, HOST);
        QVERIFY(settle(dlg));
        QCOMPARE(view(dlg)->plain_text_for_tests(), u"Leer."_s);
    }

    // A log beyond what can be read whole says so instead of showing its first 4 GiB as all
    // of it.
    void tooLargeLog_saysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Riese (Chatlog) 2024-01-01.log"_s);
        {
            // The inner block closes the file before the viewer opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One valid chat line at the start: a viewer that read just the beginning would have a
            // row to show, and the comparison would fail.
            QVERIFY(f.write("[20:00] [A] Riese: [Talk] hallo\n") > 0);
            QVERIFY(f.resize(READ_LIMIT + 1));  // sparse
        }
        LogViewerDialog dlg(path, nullptr, HOST);
        QVERIFY(settle(dlg));
        QCOMPARE(view(dlg)->plain_text_for_tests(),
                 u"Dieses Log ist zu groß, um es ganz zu lesen, und wird nicht angezeigt."_s);
    }

    // Colours go to the lines not folded, in the order they are shown.
    void colours_drawnForShownLinesInOrder()
    {
        QTemporaryDir dir;
        const QString path = write_log(dir, {{u"ViewerSpamOnly"_s, u"Dialog"_s, u"a"_s},
                                             {u"ViewerFirst"_s, u"Talk"_s, u"b"_s},
                                             {u"ViewerSecond"_s, u"Talk"_s, u"c"_s}});
        // Index of a speaker's colour in CHAR_COLORS. Asking is not neutral: a name without a
        // colour draws the next one.
        const auto position = [](const QString& name) {
            return std::find(CHAR_COLORS.begin(), CHAR_COLORS.end(),
                             QStringView(char_color(name))) -
                   CHAR_COLORS.begin();
        };
        // Earlier tests have drawn colours too, so the probe finds out where the cycle stands.
        // With the probe at 11, the next three names get 0, 1 and 2. The names must be new to the
        // process, or they would keep an older colour.
        const auto probe = position(u"ViewerProbeBefore"_s);
        LogViewerDialog dlg(path, nullptr, HOST);
        QVERIFY(settle(dlg));
        QCOMPARE(position(u"ViewerFirst"_s), (probe + 1) % 12);
        QCOMPARE(position(u"ViewerSecond"_s), (probe + 2) % 12);
        // The folded speaker draws its colour in this very call, hence third. Had the viewer drawn
        // one for it, it would stand right after the probe.
        QCOMPARE(position(u"ViewerSpamOnly"_s), (probe + 3) % 12);
    }

    void releaseEntry_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("entry");
        // Forty is the longest message the entry quotes whole; the next row adds one character to
        // cross that bound.
        const QString forty = QString(40, u'x');
        const QString fraktur = u"\U0001D504"_s;  // one code point, two UTF-16 units
        QTest::newRow("40 code points whole")
            << forty << u"spam:1"_s << u"✓  Freigeben: '"_s + forty + u"'"_s;
        QTest::newRow("41 code points cut")
            << forty + u"y"_s << u"spam:1"_s << u"✓  Freigeben: '"_s + forty + u"...'"_s;
        // 41 characters of two units each are 82 units. The entry keeps 40 characters, 80 units; a
        // cut at 40 units would leave just 20.
        QTest::newRow("counted in code points, not UTF-16 units")
            << fraktur.repeated(41) << u"spam:1"_s
            << u"✓  Freigeben: '"_s + fraktur.repeated(40) + u"...'"_s;
        QTest::newRow("markup characters unescaped")
            << u"Tom &amp; Jerry > 3"_s << u"spam:1"_s << u"✓  Freigeben: 'Tom &amp; Jerry > 3'"_s;
        QTest::newRow("text after a further colon ignored")
            << u"m"_s << u"spam:1:x"_s << u"✓  Freigeben: 'm'"_s;
        // A null entry means that no release is offered. The test asks isNull, so an empty but
        // non-null string would not do.
        QTest::newRow("not a number") << u"m"_s << u"spam:eins"_s << QString();
        QTest::newRow("past the last line") << u"m"_s << u"spam:3"_s << QString();
        QTest::newRow("negative") << u"m"_s << u"spam:-1"_s << QString();
        QTest::newRow("no link") << u"m"_s << u""_s << QString();
        QTest::newRow("other link") << u"m"_s << u"http://spam:1"_s << QString();
    }

    void releaseEntry()
    {
        QFETCH(QString, message);
        QFETCH(QString, anchor);
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString path = write_log(dir, {{u"Brom"_s, u"Talk"_s, u"hallo"_s},
                                             {u"Herold"_s, u"Dialog"_s, message},
                                             {u"Brom"_s, u"Talk"_s, u"tschüss"_s}});
        LogViewerDialog dlg(path, nullptr, HOST);
        QVERIFY(settle(dlg));
        // The line is shown as a link first, so that its anchor missing at the end comes from the
        // release and not from folding.
        spam_toggle(dlg)->click();
        QVERIFY(settle(dlg));

        QMenu menu;
        dlg.fill_context_menu_for_tests(&menu, anchor);
        QStringList expected{u"Kopieren"_s, u"Alles auswählen"_s};
        if (!entry.isNull())
            expected = QStringList{entry, u"---"_s} + expected;
        QCOMPARE(action_texts(menu), expected);
        if (entry.isNull())
            return;

        // Released at once: whitelisted, and shown as an ordinary line.
        menu.actions().at(0)->trigger();
        // Checked before settle: the whitelist has the line as soon as the action returns, while
        // the view follows later.
        QVERIFY(SESSION_WHITELIST.contains(path, 1));
        QVERIFY(settle(dlg));
        QVERIFY(!dlg.spam_set_for_tests().contains(1));
        QVERIFY(!view(dlg)->html_for_tests().contains(u"spam:1"));
    }

    // The menu as a right-click brings it up: the anchor under the pointer decides.
    void contextMenu_atPointer()
    {
        QTemporaryDir dir;
        const QString path = write_log(dir, log_of(3, {0}));
        LogViewerDialog dlg(path, nullptr, HOST);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(settle(dlg));

        // Emits the view's own request signal with a position in place of a real right-click, and
        // returns the texts of the menu that comes up.
        const auto menu_at = [&](const QPoint& pos) {
            return popup_menu([&] { Q_EMIT view(dlg)->customContextMenuRequested(pos); }).texts;
        };
        // A few characters into the first row.
        const auto first_line = [] {
            return QPoint(12 + 30, 12 + 6);
        };
        const QStringList copy_only{u"Kopieren"_s, u"Alles auswählen"_s};
        // Folded: the notice carries no link.
        QCOMPARE(menu_at(first_line()), copy_only);

        spam_toggle(dlg)->click();
        QVERIFY(settle(dlg));
        // Makes sure the point really hits the link, so that a menu without the release entry
        // could not be blamed on the position.
        QCOMPARE(view(dlg)->anchor_at(first_line()), u"spam:0"_s);
        QCOMPARE(menu_at(first_line()),
                 (QStringList{u"✓  Freigeben: 'm0'"_s, u"---"_s} + copy_only));
        // The bottom right corner lies below the three rows, where there is no link even with
        // Dialog shown.
        QCOMPARE(menu_at(QPoint(view(dlg)->viewport()->width() - 5,
                                view(dlg)->viewport()->height() - 5)),
                 copy_only);
    }

    // A release outlives the viewer: the next viewer of the log and the next scan see it.
    void release_seenByLaterViewerAndScan()
    {
        QTemporaryDir dir;
        const QString path = write_log(dir, log_of(4, {1, 2}));
        {
            // The inner block destroys the first viewer, so what the second one knows cannot come
            // from a dialog still open.
            LogViewerDialog dlg(path, nullptr, HOST);
            QVERIFY(settle(dlg));
            release(dlg, 2);
            QVERIFY(settle(dlg));
        }
        LogViewerDialog again(path, nullptr, HOST);
        QVERIFY(settle(again));
        QVERIFY(again.spam_set_for_tests().contains(1));
        QVERIFY(!again.spam_set_for_tests().contains(2));
        QVERIFY(spam_toggle(again)->isChecked());

        const ScanResult scan = scan_entries({{path, u"Aldric"_s, u"2024-03-15"_s}}, u"Brom"_s,
                                             SearchMode::Character, OsConventions::host());
        QCOMPARE(scan.hits.size(), 1);
        QVERIFY(scan.hits[0].spam_indices.contains(1));
        QVERIFY(!scan.hits[0].spam_indices.contains(2));
    }

    // After a toggle or a release the line at the top stays at the top, also far down a log
    // whose Dialog runs fold away.
    void toggleAndRelease_keepTheTopLine()
    {
        QTemporaryDir dir;
        QList<int> dialog;
        for (int i = 0; i < 900; ++i)
            if (i % 7 == 3 || i % 7 == 4)
                dialog.append(i);
        LogViewerDialog dlg(write_log(dir, log_of(900, dialog)), nullptr, HOST);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(settle(dlg));

        // The message follows the channel after a no-break space.
        const QString NBSP(QChar(0xA0));
        const auto row_text = [&](qsizetype row) {
            return view(dlg)->rows()->row(row).text;
        };
        const auto top_text = [&] {
            return row_text(view(dlg)->top_row());
        };
        const auto scroll_to = [&](const QString& message) {
            for (qsizetype r = 0; r < view(dlg)->rows()->size(); ++r) {
                // The no-break space ties the match to the whole message. False means no row ends
                // that way, as when the line is folded.
                if (row_text(r).endsWith(NBSP + message)) {
                    view(dlg)->scroll_to_row(r);
                    return true;
                }
            }
            return false;
        };
        QVERIFY(scroll_to(u"m601"_s));
        QVERIFY(top_text().endsWith(NBSP + u"m601"_s));

        spam_toggle(dlg)->click();  // Dialog lines shown: many more blocks above
        QVERIFY(settle(dlg));
        QVERIFY2(top_text().endsWith(NBSP + u"m601"_s), qPrintable(top_text()));

        // 598 leaves 3 when divided by 7, so it is a Dialog line. Once folded again, it is a row
        // of its own beside a notice for 599, and m601 moves from row 515 to 516.
        release(dlg, 598);  // a Dialog line above the top
        QVERIFY(settle(dlg));
        QVERIFY2(top_text().endsWith(NBSP + u"m601"_s), qPrintable(top_text()));

        spam_toggle(dlg)->click();  // folded again
        QVERIFY(settle(dlg));
        QVERIFY2(top_text().endsWith(NBSP + u"m601"_s), qPrintable(top_text()));

        // A top line that folds away leaves its notice at the top.
        spam_toggle(dlg)->click();
        QVERIFY(settle(dlg));
        QVERIFY(scroll_to(u"m704"_s));
        spam_toggle(dlg)->click();
        QVERIFY(settle(dlg));
        QVERIFY2(top_text().contains(u"[2 Dialog-Zeile(n) ausgeblendet]"_s),
                 qPrintable(top_text()));
        const QString next = row_text(view(dlg)->top_row() + 1);
        QVERIFY2(next.endsWith(NBSP + u"m705"_s), qPrintable(next));
    }

    void ctrlW_closes()
    {
        QTemporaryDir dir;
        LogViewerDialog dlg(write_log(dir, log_of(2, {})), nullptr, HOST);
        bool pressed = false;
        QTimer poll;
        poll.setInterval(5);
        int tries = 0;
        // exec blocks until the dialog ends, so the key has to be sent from a timer running in the
        // dialog's own event loop.
        connect(&poll, &QTimer::timeout, &dlg, [&] {
            // Waits for the window to be active, as a shortcut needs it. After 2000 tries at 5 ms,
            // about ten seconds, the key is sent anyway, so the test cannot hang.
            if (!dlg.isVisible() || (!dlg.isActiveWindow() && ++tries < 2000))
                return;
            poll.stop();
            pressed = true;
            QTest::keyClick(&dlg, Qt::Key_W, Qt::ControlModifier);
            if (dlg.isVisible())
                dlg.done(42);  // the shortcut did nothing; end the dialog so the test fails
        });
        poll.start();
        const int result = dlg.exec();
        QVERIFY(pressed);
        // 42 would differ from Rejected, so the fallback above cannot pass as a closing by
        // shortcut.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!dlg.isVisible());
    }

    // Enter in the shown viewer, on the log or on the toggle, leaves the toggle as it is;
    // Escape closes the viewer.
    void enter_togglesNothing()
    {
        QTemporaryDir dir;
        LogViewerDialog dlg(write_log(dir, log_of(3, {1})), nullptr, HOST);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QVERIFY(settle(dlg));
        // Return and Enter each clicking the toggle would leave it checked again. Counting the
        // clicks catches that, where the final state would not.
        QSignalSpy toggled(spam_toggle(dlg), &QPushButton::clicked);
        // A push button in a QDialog is auto-default unless told otherwise, so Enter may click it
        // even with the focus elsewhere. Each place is therefore tried with both keys.
        for (QWidget* target : {static_cast<QWidget*>(view(dlg)), static_cast<QWidget*>(&dlg),
                                static_cast<QWidget*>(spam_toggle(dlg))}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QCOMPARE(toggled.count(), 0);
        QVERIFY(spam_toggle(dlg)->isChecked());
        QVERIFY(dlg.isVisible());
        // Sent to the log view, which has to let Escape through for the dialog to close.
        QTest::keyClick(view(dlg), Qt::Key_Escape);
        QTRY_VERIFY(!dlg.isVisible());
    }

    // Runs once after the last test, so that background jobs started by the views have ended
    // before the process does.
    void cleanupTestCase() { wait_for_view_jobs(); }
};

}  // namespace qm

// Creates the QApplication and runs the slots. A Q_OBJECT class defined in a .cpp file needs its
// moc output included below it.
QTEST_MAIN(qm::TestLogViewer)
#include "tst_logviewer.moc"
