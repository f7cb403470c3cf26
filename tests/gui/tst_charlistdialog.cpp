/*
 * Drives the character list from the button in the main window to the CSV and HTML files on disk,
 * and also tests the dialog alone on maps built in memory. Lists are built, views filled and
 * exports run while the event loop goes on, so a test waits for idle_for_tests() or for a message
 * box before it compares. Modal windows are handled by callbacks that must be registered before
 * the click that opens them; these copy what they saw into shared structs, and the test body
 * compares the copies afterwards.
 */
#include "app/mainwindow.h"
#include "archive/charlistdialog.h"
#include "display/theme.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// A copy, because the message box is gone by the time the test compares. The defaults matter:
// `seen` stays false if no box came, and AutoText differs from the PlainText the export must set.
struct Box {
    bool seen = false;
    QString title, text, style;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next message box, keeping what it showed.
void read_box(std::shared_ptr<Box> box)
{
    // Call this before the action that opens the box. The callback shares ownership of `box`, so
    // the copy outlives a test that returns early on a failed check.
    on_modal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
             [box](QWidget* w) {
                 auto* mb = static_cast<QMessageBox*>(w);
                 *box = {
                     true,      mb->windowTitle(), mb->text(), mb->styleSheet(), mb->textFormat(),
                     mb->icon()};
                 // Clicked last: the click closes the box, so its fields must have been copied
                 // before.
                 mb->button(QMessageBox::Ok)->click();
             });
}

// The view's rows as the user reads them (no-break spaces read as spaces).
QString view_text(const CharacterListDialog& dlg)
{
    // toPlainText() turns U+00A0 into a space, so expected texts use plain spaces. The text of a
    // single block keeps the U+00A0.
    return test::view(dlg)->toPlainText();
}

// The map of rows "account: character, character"; with `logs`, every character speaks in a
// log of each of those days.
AccountMap map_of(const QStringList& rows, const QList<QDate>& logs = {})
{
    AccountMapBuilder map;
    // Without days the loop still runs once, adding the names without starting a log. With two
    // days each pair is added twice, once per log.
    for (qsizetype log = 0; log < std::max(logs.size(), qsizetype(1)); ++log) {
        if (!logs.isEmpty())
            map.start_log(logs[log]);
        // A row is cut at its first ": " and the rest at ", ", with nothing trimmed: "Grey, Wolf:
        // Aldric, Cora" gives the account "Grey, Wolf" and two characters, and blanks around a
        // name reach the map.
        for (const QString& row : rows)
            for (const QString& c : row.section(u": "_s, 1).split(u", "_s))
                map.add(row.section(u": "_s, 0, 0).toUtf8(), c.toUtf8());
    }
    return map.take();
}

QString folder_of_lists(const QString& base)
{
    return base + u"/_Bearbeitete_Logs/Charakterliste"_s;
}

// Two accounts over two character folders: "Grey, Wolf" plays Aldric and Cora, "b" plays A&B
// in both logs; a combat log is not read.
void write_world(const Fixture& fx)
{
    const QString base = fx.standard() + u'/';
    // The comma in the account forces quotes in the CSV, and the ampersand in the character forces
    // an escape in the HTML.
    write_log(base + u"Aldric/Aldric (Chatlog) 2024-01-01.log"_s,
              {u"[20:00] [Grey, Wolf] Aldric: [Talk] Hallo"_s, u"[20:01] [b] A&B: [Talk] Hi"_s});
    // The same accounts on a second day: "Grey, Wolf" gains another character, while A&B gets two
    // logs and a span of dates.
    write_log(base + u"Cora/Cora (Chatlog) 2024-01-02.log"_s,
              {u"[21:00] [Grey, Wolf] Cora: [Talk] Na"_s, u"[21:01] [b] A&B: [Talk] Jo"_s});
    // If this file were read, the title would count three accounts instead of two.
    write_log(base + u"Cora/Cora (Combatlog) 2024-01-02.log"_s,
              {u"[21:02] [z] Zed: [Talk] not a chat log"_s});
}

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one with the same name plus
// "_data". A failed check returns from the function it stands in, which is why callbacks record
// values and leave the comparing to the test body.
class TestCharlistDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromMainWindow_listsAndExports()
    {
        // Declared before the window, so the window is destroyed first and the fixture outlasts
        // it.
        Fixture fx;
        write_world(fx);
        MainWindow w(fx.env());
        w.load_path(fx.standard());

        // The state of dialog and main window while the dialog is open; most of it can't be read
        // once the dialog has closed.
        struct Seen {
            bool seen = false;
            QString window_title, title, view, style, base_path, status;
            bool button_enabled = false;
        };
        auto seen = std::make_shared<Seen>();
        auto box = std::make_shared<Box>();
        auto day = std::make_shared<QDate>();
        auto same_day = std::make_shared<bool>(true);
        // Registered before the button is clicked below. Inside, the order counts: wait for the
        // view, copy, register the box reader, export, wait for the box, then close the dialog.
        on_modal([](QWidget* m) { return qobject_cast<CharacterListDialog*>(m) != nullptr; },
                 [&w, seen, box, day, same_day](QWidget* m) {
                     auto* dlg = static_cast<CharacterListDialog*>(m);
                     // A view not filled in time fails the comparison of its text below.
                     (void)QTest::qWaitFor([dlg] { return dlg->idle_for_tests(); }, 10000);
                     *seen = {true,
                              dlg->windowTitle(),
                              lbl_title(*dlg)->text(),
                              view_text(*dlg),
                              dlg->styleSheet(),
                              dlg->base_path,
                              lbl_status(w)->text(),
                              btn_charlist(w)->isEnabled()};
                     read_box(box);
                     *day = QDate::currentDate();
                     btn_export(*dlg)->click();
                     (void)QTest::qWaitFor([box] { return box->seen; }, 10000);
                     *same_day = *day == QDate::currentDate();
                     btn_close(*dlg)->click();
                 });
        // The click returns while the list is still being built, so the disabled button, the
        // loading text and the running flag can be checked at once.
        btn_charlist(w)->click();
        QVERIFY(!btn_charlist(w)->isEnabled());
        QCOMPARE(lbl_status(w)->text(), u"Lade Charakterliste..."_s);
        QVERIFY(w.charlist_running_for_tests());
        QTRY_VERIFY_WITH_TIMEOUT(seen->seen, 30000);
        QTRY_VERIFY(!qApp->activeModalWidget());
        // The file names carry the date. If midnight passes between reading `day` and the end of
        // the export, the expected names may be a day off, so the run is skipped.
        if (!*same_day)
            QSKIP("the day changed during the export");

        QCOMPARE(seen->window_title, u"Charakterliste"_s);
        QCOMPARE(seen->title, u"2 Spieler gefunden"_s);
        // "Grey, Wolf" precedes "b" because capitals have lower code points. A single log shows
        // one date, and two logs on different days show first and last joined by an en dash.
        QCOMPARE(seen->view, u"Grey, Wolf  Aldric (1 Log, 01.01.2024) · Cora (1 Log, 02.01.2024)\n"
                             u"b  A&B (2 Logs, 01.01.2024\u201302.01.2024)"_s);
        QCOMPARE(seen->style, STYLE);
        QCOMPARE(seen->base_path, w.base_path());
        // The loading text is already cleared and the button enabled again while the dialog is
        // still open.
        QCOMPARE(seen->status, QString());
        QVERIFY(seen->button_enabled);

        const QString folder = folder_of_lists(fx.standard());
        const QString stem = folder + u"/Charakterliste "_s + day->toString(Qt::ISODate);
        QVERIFY(box->seen);
        QCOMPARE(box->title, u"Export"_s);
        QCOMPARE(box->text, u"Gespeichert:\n"_s + stem + u".csv\n"_s + stem + u".html"_s);
        QCOMPARE(box->style, STYLE + GOLD_BUTTON_RULE);
        // Plain text keeps a path with markup characters in it from being read as rich text.
        QCOMPARE(box->format, Qt::PlainText);
        // CSV lines end in CRLF, the field holding a comma is quoted, and the characters share one
        // field, joined by " | ". The ampersand stays raw here, unlike in the HTML.
        QCOMPARE(read_file(stem + u".csv"_s),
                 "Spieler,Charaktere\r\n\"Grey, Wolf\",Aldric | Cora\r\nb,A&B\r\n");
        const QByteArray html = read_file(stem + u".html"_s);
        QVERIFY2(html.endsWith("<tr><td class=\"account\">b</td><td class=\"chars\">A&amp;B</td>"
                               "</tr></table></body></html>"),
                 html.constData());
        // Exactly the two lists, with no temporary file left beside them.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(!w.charlist_running_for_tests());
    }

    void noCharacterFolders_warns_data()
    {
        QTest::addColumn<bool>("load");
        QTest::newRow("nothing loaded") << false;
        QTest::newRow("log folder without character folders") << true;
    }

    void noCharacterFolders_warns()
    {
        QFETCH(bool, load);
        Fixture fx;
        QDir().mkpath(fx.standard());
        MainWindow w(fx.env());
        if (load)
            w.load_path(fx.standard());
        // Tells the two rows apart: the path is null when nothing was loaded and set for the
        // folder without characters, yet both must end in the same warning.
        QCOMPARE(w.base_path().isNull(), !load);

        auto box = std::make_shared<Box>();
        read_box(box);
        btn_charlist(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QVERIFY(box->seen);
        QCOMPARE(box->title, u"Fehler"_s);
        QCOMPARE(box->text, u"Kein Pfad geladen."_s);
        QCOMPARE(box->icon, QMessageBox::Warning);
        // This warning carries no style sheet of its own, unlike the export's result boxes.
        QCOMPARE(box->style, QString());
        QVERIFY(!w.charlist_running_for_tests());
        QVERIFY(btn_charlist(w)->isEnabled());
        QCOMPARE(lbl_status(w)->text(), QString());
    }

    void view_data()
    {
        QTest::addColumn<QStringList>("accounts");  // "account: character, character"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty map") << QStringList() << u"0 Spieler gefunden"_s << QString();
        QTest::newRow("one account")
            << QStringList{u"Zed: Mira"_s} << u"1 Spieler gefunden"_s << u"Zed  Mira"_s;
        // Z (U+005A) comes before a (U+0061) and Ä (U+00C4), so Zed leads and Ärger ends; a sort
        // by language rules would put Ärger near alpha. Within the row, "<" precedes "A", which
        // precedes "a".
        QTest::newRow("code-point order, markup shown as text")
            << QStringList{u"Ärger: Cora"_s, u"alpha: <b>, Aldric, aldric"_s, u"Zed: x"_s}
            << u"3 Spieler gefunden"_s << u"Zed  x\nalpha  <b> · Aldric · aldric\nÄrger  Cora"_s;
    }

    void view()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, title);
        QFETCH(QString, text);
        CharacterListDialog dlg(map_of(accounts), u"/nowhere"_s, nullptr,
                                OsConventions::unix_rules());
        // The title is there from construction, before the dialog is shown and the view filled.
        QCOMPARE(lbl_title(dlg)->text(), title);
        dlg.show();
        QTRY_VERIFY(dlg.idle_for_tests());
        QCOMPARE(view_text(dlg), text);
        QVERIFY(test::view(dlg)->isReadOnly());
    }

    // More accounts than a view holds: the view shows the first ones and says how many more
    // there are, while the export writes every one.
    void manyAccounts_viewCutExportComplete()
    {
        QTemporaryDir tmp;
        const qsizetype accounts = MAX_SHOWN_LINES + 2;
        // Padding to six digits makes text order equal number order: without it "10" would sort
        // before "2", and the first and last rows checked below would be others.
        const auto name = [](qsizetype i) {
            return QByteArray::number(i).rightJustified(6, '0');
        };
        AccountMapBuilder map;
        for (qsizetype i = 0; i < accounts; ++i)
            map.add(QByteArray("S" + name(i)), QByteArray("H" + name(i)));
        CharacterListDialog dlg(map.take(), tmp.path(), nullptr, OsConventions::unix_rules());
        dlg.show();
        QCOMPARE(lbl_title(dlg)->text(), u"50002 Spieler gefunden"_s);
        // One block for each account shown, plus one for the closing notice.
        QTRY_COMPARE_WITH_TIMEOUT(test::view(dlg)->document()->blockCount(), MAX_SHOWN_LINES + 1,
                                  60000);
        QTRY_VERIFY(dlg.idle_for_tests());
        const QTextDocument& doc = *test::view(dlg)->document();
        QCOMPARE(doc.firstBlock().text(), u"S000000\u00a0\u00a0H000000"_s);
        // Blocks count from 0, so this is the last account before the cut, number 49999.
        QCOMPARE(doc.findBlockByNumber(MAX_SHOWN_LINES - 1).text(),
                 u"S049999\u00a0\u00a0H049999"_s);
        QCOMPARE(doc.lastBlock().text(), u"Anzeige gekürzt: 2 weitere Spieler nicht angezeigt. "
                                         u"Der Export (CSV + HTML) enthält alle."_s);

        auto box = std::make_shared<Box>();
        read_box(box);
        btn_export(dlg)->click();
        // The button is off while the export runs and comes back once the dialog is idle, which
        // rules out a second export in between.
        QVERIFY(!btn_export(dlg)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 30000);
        QTRY_VERIFY(dlg.idle_for_tests());
        QVERIFY(btn_export(dlg)->isEnabled());
        const QStringList files = QDir(folder_of_lists(tmp.path())).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        // entryList() sorts by name by default, so the .csv comes before the .html.
        const QByteArray csv = read_file(folder_of_lists(tmp.path()) + u'/' + files[0]);
        // A header line and 50002 accounts give 50003 line ends; the last account, absent from the
        // view, must be in the file.
        QCOMPARE(csv.count("\r\n"), accounts + 1);
        QVERIFY(csv.endsWith("S050001,H050001\r\n"));
    }

    void view_sameAsItsMarkup_data()
    {
        QTest::addColumn<QStringList>("accounts");  // as map_of takes them
        QTest::addColumn<int>("max_rows");
        QTest::addColumn<QList<QDate>>("logs");  // as map_of takes them
        const QString long_name = QString(VIEW_TEXT_CHARS + 7, u'x');
        // Each name alone is within the limit, but three of them with their digits already exceed
        // VIEW_TEXT_CHARS, so the row is too long as a whole.
        const QString third = QString(VIEW_TEXT_CHARS / 3, u'y');
        // Newest first, so a span taken from the order of the logs would come out reversed.
        const QList<QDate> days{QDate(2024, 11, 17), QDate(2023, 1, 3)};
        QTest::newRow("white space, markup, entities")
            << QStringList{u"  Grey  Wolf : Aldric , \tA&B, <b>x</b>, &amp;"_s,
                           u"b: \u00a0Cora\u00a0 "_s}
            << 10 << days;
        QTest::newRow("cut after two accounts")
            << QStringList{u"a: x"_s, u"b: y"_s, u"c: z"_s} << 2 << QList<QDate>{};
        QTest::newRow("long names cut")
            << QStringList{long_name + u": "_s + long_name + u", Aldric"_s} << 10 << days;
        QTest::newRow("row of more characters than a row shows")
            << QStringList{u"Wolf: "_s + third + u"1, "_s + third + u"2, "_s + third + u"3, "_s +
                           third + u"4, "_s + third + u"5"_s}
            << 10 << days;
        // U+2029 starts a new paragraph in a text document, so one name spans two blocks. The
        // limit of one row makes the cut notice appear as well.
        QTest::newRow("paragraph separator: the markup is imported")
            << QStringList{u"Wolf: A\u2029B, C"_s, u"Zed: D"_s} << 1 << days;
        // The list holds one invalid date, so a log is started, unlike with an empty list, but it
        // has no day to show.
        QTest::newRow("one log without a calendar day")
            << QStringList{u"Wolf: Bryn "_s} << 10 << QList<QDate>{QDate()};
    }

    // The view's document, written directly off the GUI thread, is the one its markup makes.
    void view_sameAsItsMarkup()
    {
        QFETCH(QStringList, accounts);
        QFETCH(int, max_rows);
        QFETCH(QList<QDate>, logs);
        const AccountMap map = map_of(accounts, logs);
        CharacterListDialog dlg(map, u"/nowhere"_s, nullptr, OsConventions::unix_rules(), max_rows);
        dlg.setStyleSheet(STYLE);
        dlg.show();
        QTRY_VERIFY(dlg.idle_for_tests());
        // The view's own font, which the application style sheet sets once the dialog is shown.
        QCOMPARE(test::view(dlg)->document()->defaultFont(), test::view(dlg)->font());
        QCOMPARE(test::view(dlg)->font().family(), u"Georgia"_s);
        QTextDocument markup;
        // toHtml() writes the default font into its output, so differing fonts would fail the
        // comparison even with equal content.
        markup.setDefaultFont(test::view(dlg)->document()->defaultFont());
        markup.setHtml(charlist_view_html(map, max_rows));
        // Compared first, since differing block counts are easier to read in a failure than two
        // long HTML texts.
        QCOMPARE(test::view(dlg)->document()->blockCount(), markup.blockCount());
        QCOMPARE(test::view(dlg)->document()->toHtml(), markup.toHtml());
    }

    // A failed export is reported in the styled box and leaves the dialog open and usable.
    void exportFailure_reportedAndDialogStaysUsable()
    {
        QTemporaryDir tmp;
        const QString base = tmp.path();
        AccountMapBuilder map;
        map.add("Grey, Wolf", "Aldric");
        // A file where the folder of the lists must be.
        Fixture::touch(folder_of_lists(base));

        CharacterListDialog dlg(map.take(), base, nullptr, OsConventions::unix_rules());
        dlg.show();
        auto box = std::make_shared<Box>();
        read_box(box);
        btn_export(dlg)->click();
        QTRY_VERIFY(box->seen);
        QTRY_VERIFY(!qApp->activeModalWidget());
        QVERIFY2(box->text.startsWith(u"Nicht gespeichert:\n"_s), qPrintable(box->text));
        QCOMPARE(box->icon, QMessageBox::Warning);
        QCOMPARE(box->style, STYLE + GOLD_BUTTON_RULE);
        QVERIFY(dlg.isVisible());

        // With the obstacle gone, the same dialog must export. The copy is reset first, as the old
        // `seen` would end the next wait at once, and the reader is registered again because it
        // serves one box.
        QVERIFY(QFile::remove(folder_of_lists(base)));
        *box = {};
        read_box(box);
        btn_export(dlg)->click();
        QTRY_VERIFY(box->seen);
        QTRY_VERIFY(!qApp->activeModalWidget());
        QVERIFY2(box->text.startsWith(u"Gespeichert:\n"_s), qPrintable(box->text));
        QCOMPARE(box->icon, QMessageBox::NoIcon);
        QCOMPARE(QDir(folder_of_lists(base)).entryList(QDir::Files).size(), 2);
        QVERIFY(dlg.isVisible());
    }

    // Enter, wherever the focus is, exports nothing.
    void enter_exportsNothing()
    {
        QTemporaryDir tmp;
        AccountMapBuilder map;
        map.add("Wolf", "Aldric");
        CharacterListDialog dlg(map.take(), tmp.path(), nullptr, OsConventions::unix_rules());
        dlg.show();
        // Key presses reach the focused widget as a user's would only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QSignalSpy exported(btn_export(dlg), &QPushButton::clicked);
        QSignalSpy closed(btn_close(dlg), &QPushButton::clicked);
        // Should Enter export, its result box is closed, so the test fails instead of waiting.
        QTimer closer;
        connect(&closer, &QTimer::timeout, &dlg, [&dlg] {
            if (auto* box = qobject_cast<QDialog*>(qApp->activeModalWidget()); box && box != &dlg)
                box->reject();
        });
        closer.start(20);
        // Three places where Enter could trigger a button: the text view, the dialog itself, and
        // the export button holding the focus.
        for (QWidget* target : {static_cast<QWidget*>(test::view(dlg)), static_cast<QWidget*>(&dlg),
                                static_cast<QWidget*>(btn_export(dlg))}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            // The keypad's Enter is a key code of its own, separate from Return.
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QCOMPARE(exported.count(), 0);
        QCOMPARE(closed.count(), 0);
        // An export would have created this folder, so its absence confirms what the click counts
        // say.
        QVERIFY(!QFileInfo::exists(folder_of_lists(tmp.path())));
        QVERIFY(dlg.isVisible());
    }

    void ctrlW_closes()
    {
        CharacterListDialog dlg({}, u"/nowhere"_s, nullptr, OsConventions::host());
        dlg.show();
        dlg.activateWindow();
        // Shortcuts are matched against the active window, so the key must wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!dlg.isVisible());
    }

    // The window goes while the list is still being built: the worker is stopped and waited
    // for, and its result never arrives.
    void closingWhileBuilding_stopsTheWorker()
    {
        Fixture fx;
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines.append(
                u"[20:%1] [acc%2] Held %2: [Talk] Eine Zeile"_s.arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(i));
        // 12 months of 28 days give 336 logs of 200 lines, enough work for the build to be still
        // running when the window goes. Stopping at day 28 keeps every date valid.
        for (int month = 1; month <= 12; ++month)
            for (int d = 1; d <= 28; ++d)
                write_log(fx.standard() + u"/Aldric/Aldric (Chatlog) "_s +
                              QDate(2024, month, d).toString(Qt::ISODate) + u".log"_s,
                          lines);
        // Held by pointer so the test can destroy the window at a chosen moment.
        auto w = std::make_unique<MainWindow>(fx.env());
        w->load_path(fx.standard());

        btn_charlist(*w)->click();
        // The window stops the build and waits for it as it goes, without a warning about a
        // running thread, and no list comes after it.
        QTest::failOnWarning(QRegularExpression(u"QThread"_s));
        // The precondition of the test: had the build already ended, destroying the window would
        // prove nothing.
        QVERIFY(w->charlist_running_for_tests());
        w.reset();
        // Gives a result queued before the window went the chance to arrive and open a dialog.
        QCoreApplication::processEvents();
        QVERIFY(!qApp->activeModalWidget());
    }
};

}  // namespace qm

QTEST_MAIN(qm::TestCharlistDialog)
#include "tst_charlistdialog.moc"
