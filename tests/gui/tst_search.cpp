/*
 * Drives the main window the way a user does, over small chat logs written anew for each test, and
 * checks that status line, history buttons, file list, results view and search session agree. A
 * test usually builds a `World`, starts work with `run_search`, `refine` or a click, waits with
 * `SETTLE`, and then compares texts. Checks placed before `SETTLE` look at the running scan. Where
 * timing matters, `ScanHold` stops a scan after its first log, and `DrawnParts` records in which
 * drawing turn a part of the window first showed its present content.
 */
#include "app/mainwindow.h"
#include "app/resultspane.h"
#include "base/work.h"
#include "display/logviewerdialog.h"
#include "display/resultsdocument.h"
#include "display/resultsrender.h"
#include "display/theme.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/popupmenu.h"
#include "support/searchpanel.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

// Both paths are relative to the standard folder. `World::log` puts the folder in front, which
// gives the form that `file_paths` reads from the file list.
const QString ALDRIC_LOG = u"Aldric/Aldric (Chatlog) 2024-01-01.log"_s;
const QString CORA_LOG = u"Cora/Cora (Chatlog) 2024-01-02.log"_s;

// Three characters in the standard folder. Searching "Brom" as a speaker finds lines 1 and 4
// of Aldric's log (which shows lines 0 to 4, with two Dialog lines between the hits) and line
// 1 of Cora's; Dain's log has no Brom.
void write_world(const Fixture& fx)
{
    const QString base = fx.standard() + u'/';
    write_log(base + ALDRIC_LOG, {
                                     u"[20:00] [a] Aldric: [Talk] Guten Abend"_s,
                                     u"[20:01] [b] Brom Eisenfaust: [Talk] Seid gegrüßt"_s,
                                     u"[20:02] [x] Herold: [Dialog] Kauft Brot!"_s,
                                     u"[20:03] [x] Herold: [Dialog] Frisches Brot!"_s,
                                     u"[20:04] [b] Brom Eisenfaust: [Talk] Lebt wohl"_s,
                                 });
    write_log(base + CORA_LOG, {
                                   u"[21:00] [c] Cora: [Talk] Hallo Brom"_s,
                                   u"[21:01] [b] Brom Eisenfaust: [Talk] Hallo Cora"_s,
                               });
    // The text "50%2" looks like a placeholder of `QString::arg`. A search for it shows whether a
    // term passes unharmed through the formatting of status and history.
    write_log(base + u"Dain/Dain (Chatlog) 2024-01-03.log"_s,
              {u"[22:00] [d] Dain: [Talk] Niemand hier"_s,
               u"[22:01] [d] Dain: [Talk] Rabatt 50%2 heute"_s});
}

// The fixture is declared before the window, so it is destroyed after it: the folder and
// environment the window works on outlast the window.
struct World {
    Fixture fx;
    std::unique_ptr<MainWindow> w;

    World()
    {
        // The logs must exist before `load_path` runs. A test that writes further logs later has
        // to call `load_path` again, as `show_turns` does.
        write_world(fx);
        w = std::make_unique<MainWindow>(fx.env());
        w->load_path(fx.standard());
    }
    QString log(const QString& relative) const { return fx.standard() + u'/' + relative; }
};

// A macro rather than a function, because on a timeout `QTRY_VERIFY_WITH_TIMEOUT` returns from the
// function it stands in, which has to be the test itself. It runs the event loop while it waits,
// so results and redraws from before it are delivered here.
#define SETTLE(w) QTRY_VERIFY_WITH_TIMEOUT((w).is_settled(), 30000)

// Returns while the scan may still be running, so a caller that wants the result has to settle
// first. The mode is set on each call: a search without a mode goes back to "Charakter" even if
// the one before used "Text".
void run_search(MainWindow& w, const QString& term, const QString& mode = u"Charakter"_s)
{
    // The modes are found by the buttons' "mode" property, not by their labels. A name that
    // matches no button leaves the present choice checked.
    for (QRadioButton* b : mode_buttons(w))
        if (b->property("mode").toString() == mode)
            b->setChecked(true);
    search_input(w)->setText(term);
    QTest::keyClick(search_input(w), Qt::Key_Return);
}

// Starts a refinement through its button. `click()` does nothing on a disabled button, so the
// window must show a step with hits, otherwise no scan begins.
void refine(MainWindow& w, const QString& term, const QString& mode = u"Alles"_s)
{
    for (QRadioButton* b : refine_mode_buttons(w))
        if (b->property("mode").toString() == mode)
            b->setChecked(true);
    refine_input(w)->setText(term);
    btn_refine(w)->click();
}

QStringList history_texts(const MainWindow& w)
{
    // The qualified name is needed because ordinary lookup would stop at this very function, which
    // has the same name but takes the window.
    return qm::test::history_texts(search_panel(w));
}

// Steps count from 0 for the first search, and the index follows the order of `history_texts`.
// After a restore has cut the history, the later indices are gone.
QPushButton* history_button(const MainWindow& w, int i)
{
    return history_buttons(search_panel(w)).value(i);
}

QStringList file_texts(const MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < file_list(w)->count(); ++i)
        out.append(file_list(w)->item(i)->text());
    return out;
}

// The shown text of an item has just the date and file name; the full path is kept under
// `Qt::UserRole`. Comparing paths proves which log is listed and not merely what it is called.
QStringList file_paths(const MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < file_list(w)->count(); ++i)
        out.append(file_list(w)->item(i)->data(Qt::UserRole).toString());
    return out;
}

QPushButton* reset_button(const MainWindow& w)
{
    return btn_reset(w);
}

// The enabled state of the search and refinement controls, as one text.
QString controls(const MainWindow& w)
{
    // Two flags tell three cases apart: one stays true while the buttons are enabled, the other
    // while they are disabled. With one button enabled and another disabled both become false, and
    // the text says "mixed", which no expected text contains.
    bool modes = true, no_modes = true;
    for (const QRadioButton* b : refine_mode_buttons(w)) {
        modes = modes && b->isEnabled();
        no_modes = no_modes && !b->isEnabled();
    }
    const auto flag = [](bool on) {
        return on ? u"on"_s : u"off"_s;
    };
    return u"search %1, refine field %2, refine modes %3, refine %4, export %5"_s.arg(
        flag(btn_search(w)->isEnabled()), flag(refine_input(w)->isEnabled()),
        modes      ? u"on"_s
        : no_modes ? u"off"_s
                   : u"mixed"_s,
        flag(btn_refine(w)->isEnabled()), flag(btn_export(w)->isEnabled()));
}

// What the view would show had the markup been set into it directly.
QString as_document(const MainWindow& w, const QString& html)
{
    // Markup read back from a `QTextDocument` differs from the markup put in, so the expected text
    // makes the same trip before it is compared. The font has to be the view's, because `toHtml`
    // writes the document's default font into its output.
    QTextDocument doc;
    doc.setDefaultFont(results_view(w)->font());
    doc.setHtml(on_screen(html));
    return doc.toHtml();
}

// The expected side of the comparisons with `html_for_tests`. `hide_spam` has to match the toggle
// at that moment: true in a new window, false after one click on the spam button.
QString rendered(const MainWindow& w, const HitGroups& hits, bool hide_spam)
{
    return as_document(w, render_hits_html(hits, hide_spam, OsConventions::unix_rules()));
}

// The entries of the menu that `open` brings up, choosing `choose` when it names one.
QStringList menu_texts(const std::function<void()>& open, const QString& choose = {})
{
    // Separators are listed too, as "---", so a comparison of the texts also covers how a menu is
    // grouped.
    return test::popup_menu(open, choose).texts;
}

// Where a test holds a scan: the scan stands after its first log until `go` is released, so the
// test acts while the scan is known to run. A hold never let go lets the scan go on after a
// while, so a failing test does not hang.
struct ScanHold {
    // The two semaphores point in opposite directions: the scan releases `reached` and the test
    // waits for it, the test releases `go` and the scan waits for it. Both start at zero, so
    // neither side passes before the other has acted.
    QSemaphore reached, go;

    // Blocks the test's thread without running its event loop. Nothing queued for the window is
    // delivered meanwhile, so the window is still as the request left it when this returns.
    bool wait_reached() { return reached.tryAcquire(1, 20000); }
};

// Has to be called before the scan is requested, since it hooks into the signal that announces the
// scan. The hold is shared by the test and the scan's callback, so it stays valid whichever of
// them finishes first.
std::shared_ptr<ScanHold> hold_next_scan(MainWindow& w)
{
    auto hold = std::make_shared<ScanHold>();
    // The lambda needs the handle of its own connection, which exists only once `connect` has
    // returned. A shared holder is copied into the lambda empty and filled by the assignment. The
    // connection is direct, so the callback is in place before the emit of `scan_starting`
    // returns.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        &w, &MainWindow::scan_starting, &w,
        [once, hold](WorkProgress* progress) {
            // Cutting the connection at once makes the hold count for a single scan. The search
            // that `stop_keepsThePreviousState` runs at its end therefore goes through without a
            // pause.
            QObject::disconnect(*once);
            progress->on_step = [hold](qsizetype done) {
                // The step count passes 1 once in a scan, so the pause comes after the first log
                // and not again. A scan over a single log, as in `restore_duringScan`, still
                // reaches it.
                if (done == 1) {
                    hold->reached.release();
                    hold->go.tryAcquire(1, 20000);
                }
            };
        },
        Qt::DirectConnection);
    return hold;
}

QPushButton* cancel_button(const MainWindow& w)
{
    return named<QPushButton>(left_panel(w), u"scan_cancel"_s);
}

// Everything a stop must leave as it was, but the status.
QString held_state(const MainWindow& w)
{
    // Gathers widgets and session in one text, so that a stop which restores the one but not the
    // other shows up as a difference. The session's part ends with the number of files and of
    // files open to refinement: "2/2" after a search for Brom.
    const SearchSession& s = w.session_for_tests();
    QStringList groups;
    for (const HitGroup& g : s.hits())
        groups.append(g.entry.path);
    QStringList selected;
    for (const QListWidgetItem* item : file_list(w)->selectedItems())
        selected.append(item->text());
    return QStringList{u"history: "_s + history_texts(w).join(u" | "_s),
                       u"files: "_s + file_texts(w).join(u" | "_s),
                       u"selected: "_s + selected.join(u" | "_s),
                       u"controls: "_s + controls(w),
                       u"session: "_s + s.history_texts().join(u" | "_s) + u"; "_s +
                           groups.join(u" | "_s) + u"; "_s + QString::number(s.files().size()) +
                           u"/"_s + QString::number(s.refine_pool().size()),
                       u"view: "_s + results_view(w)->html_for_tests()}
        .join(u'\n');
}

// For each part of the window, the turn of the window's drawing in which it was first drawn in
// each of its states.
class DrawnParts final : public QObject {
public:
    // The filter sits on the application because the parts are painted on different widgets, among
    // them viewports and history buttons. The window is kept by reference and has to outlive this
    // object; a test therefore declares it after its `World`.
    explicit DrawnParts(MainWindow& w)
        : _w(w)
    {
        qApp->installEventFilter(this);
    }
    ~DrawnParts() override { qApp->removeEventFilter(this); }

    // Drops the records but lets the turn counter run on. Called right before the step under test,
    // it makes sure that a state drawn earlier does not count as the first drawing of the same
    // state afterwards.
    void forget() { _first.clear(); }
    // The part as it is now was drawn.
    bool drawn_now(const QString& part) const { return _first.value(part).contains(state(part)); }
    // "part: turn" for each of `parts` as it is now.
    QString turns_now(const QStringList& parts) const
    {
        QStringList out;
        // A part whose present state has not been drawn gets -1, so the text of a failed check
        // reads for example "status: 4, view: -1" and shows which part lagged behind.
        for (const QString& part : parts)
            out.append(part + u": "_s + QString::number(_first.value(part).value(state(part), -1)));
        return out.join(u", "_s);
    }
    bool drawn_together(const QStringList& parts) const
    {
        // Equal turns fall together in the set: turns 7, 7, 7 leave one entry and pass, 7 and 8
        // leave two and fail. A lone -1 fails as well, since then none of the parts has been drawn
        // as it is now.
        QSet<int> turns;
        for (const QString& part : parts)
            turns.insert(_first.value(part).value(state(part), -1));
        return turns.size() == 1 && !turns.contains(-1);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The window gets an update request before its changed widgets are painted, so the paint
        // events that follow belong to the turn counted here. Requests to other objects, such as a
        // dialog or menu, do not move the counter.
        if (event->type() == QEvent::UpdateRequest && object == &_w)
            ++_turn;
        if (event->type() != QEvent::Paint)
            return false;
        const QString part = part_of(object);
        // Just the first drawing of a state is recorded. A later repaint of the same content, for
        // instance after a change of focus, would otherwise move the part to a later turn and make
        // parts that changed together look apart.
        if (!part.isEmpty() && !_first[part].contains(state(part)))
            _first[part].insert(state(part), _turn);
        // False lets the event go on to its receiver; the filter watches and takes nothing away.
        return false;
    }

private:
    QString part_of(QObject* object) const
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            return {};
        // History buttons are widgets of their own and get their own paint events, so the
        // container and whatever lies inside it count as one part. The results view and the file
        // list are matched by their viewports, because scrolling widgets paint their content
        // there.
        const QWidget* history = search_panel(_w)->findChild<QWidget*>(u"history"_s);
        if (widget == lbl_status(_w))
            return u"status"_s;
        if (widget == history || history->isAncestorOf(widget))
            return u"history"_s;
        if (widget == results_view(_w)->viewport())
            return u"view"_s;
        if (widget == file_list(_w)->viewport())
            return u"files"_s;
        return {};
    }
    // The text that stands for what a part shows and serves as key in `_first`. Two contents with
    // the same text count as one state, so a change of colour or enabled state alone is not
    // noticed. A name other than the first three gives the file list.
    QString state(const QString& part) const
    {
        if (part == u"status")
            return lbl_status(_w)->text();
        if (part == u"history")
            return history_texts(_w).join(u'|');
        if (part == u"view")
            return results_view(_w)->plain_text_for_tests();
        return file_texts(_w).join(u'|');
    }

    MainWindow& _w;
    int _turn = 0;
    // Part name, then state, then the turn in which that state was first drawn.
    QHash<QString, QHash<QString, int>> _first;
};

// `logs` logs of Ebba's, each of `lines` lines in turns of four speakers, with Dialog lines
// among them.
void write_turns(World& world, int logs, int lines)
{
    const QStringList speakers = {u"Ebba"_s, u"Ulf"_s, u"Vera"_s, u"Tor"_s};
    for (int l = 0; l < logs; ++l) {
        QStringList log;
        for (int i = 0; i < lines; ++i) {
            // Ebba speaks in blocks far apart, so that lines between them are left out.
            const int block = (i / 6) % 7;
            const QString who = block == 0 ? speakers[0] : speakers[1 + block % 3];
            const QString channel = i % 11 == 4 ? u"Dialog"_s : u"Talk"_s;
            log.append(u"[23:%1] [e] %2: [%3] Log %4 Zeile %5"_s.arg(i % 60, 2, 10, QChar(u'0'))
                           .arg(who, channel)
                           .arg(l)
                           .arg(i));
        }
        // Log 0 is dated 2024-01-01, log 1 the day after. The number of logs has to stay within
        // the days of January for the names to hold real dates.
        write_log(world.log(u"Ebba/Ebba (Chatlog) 2024-01-%1.log"_s.arg(l + 1, 2, 10, QChar(u'0'))),
                  log);
    }
}

// The window over them, searched for Ebba, in some 30 rows of results.
bool show_turns(World& world, int logs, int lines)
{
    write_turns(world, logs, lines);
    MainWindow& w = *world.w;
    // The `World` loaded the folder before these logs were written, so it has to be loaded again
    // for the scan to know them.
    w.load_path(world.fx.standard());
    w.resize(900, 700);
    w.show();
    // The window is shown before the search because the tests built on this work with scroll
    // positions, focus and mouse points, which need a laid-out view. Failures are returned as
    // false for the caller's `QVERIFY`, since `SETTLE` cannot be used in a function with a return
    // value.
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    run_search(w, u"Ebba"_s);
    return QTest::qWaitFor([&] { return w.is_settled(); }, 30000);
}

// The cast is dereferenced at once, so a result must be in the view when this is called. The
// reference belongs to the rows shown at that moment; after a re-rendering it has to be taken
// again, as `spamToggle_keepsTopRow_rowsAsFromScratch` does.
const ResultsRows& shown_rows(const MainWindow& w)
{
    return *dynamic_cast<const ResultsRows*>(results_view(w)->rows());
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills a table, and the slot
// with the same name before the ending runs once for each of its rows. The tests build their own
// windows and folders, so windows, history and logs do not carry over from one to the next.
class TestSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QStringList>("files");

        const QString aldric = u"  2024-01-01  —  Aldric (Chatlog) 2024-01-01.log"_s;
        const QString cora = u"  2024-01-02  —  Cora (Chatlog) 2024-01-02.log"_s;
        const QString dain = u"  2024-01-03  —  Dain (Chatlog) 2024-01-03.log"_s;
        const QString character = u"Charakter"_s;
        // The history text holds the term and, in brackets, hits and files. "(3/2)" is two hits in
        // Aldric's log and one in Cora's. The blanks typed around the term are gone from it.
        QTest::newRow("no folder selected: all logs, term trimmed")
            << QStringList() << u"  Brom  "_s << character << u"3 Treffer in 2 Datei(en)"_s
            << QStringList{u"  Brom  (3/2)"_s} << QStringList{aldric, cora};
        QTest::newRow("one folder selected: only its logs")
            << QStringList{u"Cora"_s} << u"Brom"_s << character << u"1 Treffer in 1 Datei(en)"_s
            << QStringList{u"  Brom  (1/1)"_s} << QStringList{cora};
        // With two folders selected two logs are scanned, and Cora's log stays out although it
        // holds an Eisenfaust as well. The button shows the capitals as typed, while the hits are
        // found in mixed case.
        QTest::newRow("term not lower-cased, found case-insensitively")
            << QStringList{u"Aldric"_s, u"Dain"_s} << u"EISENFAUST"_s << character
            << u"2 Treffer in 1 Datei(en)"_s << QStringList{u"  EISENFAUST  (2/1)"_s}
            << QStringList{aldric};
        QTest::newRow("placeholder-like term kept as typed")
            << QStringList() << u"50%2"_s << u"Text"_s << u"1 Treffer in 1 Datei(en)"_s
            << QStringList{u"  50%2  (1/1)"_s} << QStringList{dain};
        // A search that finds nothing adds no step, so history and file list are both expected to
        // be empty.
        QTest::newRow("nothing found") << QStringList() << u"Zwergenbart"_s << character
                                       << u"Keine Treffer."_s << QStringList() << QStringList();
    }

    void search()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, term);
        QFETCH(QString, mode);
        QFETCH(QString, status);
        QFETCH(QStringList, history);
        QFETCH(QStringList, files);

        World world;
        MainWindow& w = *world.w;
        // Items outside the row's list are explicitly deselected, so the selection is exactly the
        // wanted one whatever the window selects by itself.
        for (int i = 0; i < folder_list(w)->count(); ++i)
            folder_list(w)->item(i)->setSelected(
                selected.contains(folder_list(w)->item(i)->text()));
        run_search(w, term, mode);
        // Checked before the event loop runs again, so the scan's result cannot have replaced
        // these texts yet. The number is that of the logs to scan, not of the folders; the two
        // agree here because a folder of this world holds one log.
        QCOMPARE(lbl_status(w)->text(),
                 u"Scanne %1 Datei(en)..."_s.arg(selected.isEmpty() ? 3 : selected.size()));
        QCOMPARE(results_view(w)->plain_text_for_tests(), u"Scanne..."_s);
        SETTLE(w);

        QCOMPARE(lbl_status(w)->text(), status);
        QCOMPARE(history_texts(w), history);
        QCOMPARE(file_texts(w), files);
        QCOMPARE(w.session_for_tests().files().size(), files.size());
        // The files open to refinement are those with hits, so a refinement reads fewer logs than
        // the search before it.
        QCOMPARE(w.session_for_tests().refine_pool(), w.session_for_tests().files());
        QStringList paths;
        for (const LogEntry& e : std::as_const(w.session_for_tests().files()))
            paths.append(e.path);
        // The file list has to follow the order of the session's files, not merely hold the same
        // ones.
        QCOMPARE(file_paths(w), paths);
        if (files.isEmpty()) {
            QCOMPARE(results_view(w)->plain_text_for_tests(), u"Keine Treffer."_s);
            QCOMPARE(controls(w),
                     u"search on, refine field off, refine modes off, refine off, export off"_s);
        } else {
            // The step keeps the trimmed term: "  Brom  " as typed becomes "Brom".
            QCOMPARE(w.session_for_tests().history().back().pattern, term.trimmed());
            QCOMPARE(w.session_for_tests().history().back().hits.size(), files.size());
            QCOMPARE(results_view(w)->html_for_tests(),
                     rendered(w, w.session_for_tests().hits(), true));
            QCOMPARE(controls(w),
                     u"search on, refine field on, refine modes on, refine on, export on"_s);
        }
    }

    void search_startsNothing_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("status");
        // Terms that are empty after trimming are ignored without a word, whereas a proper term
        // with no folder loaded gets a status. U+3000, the ideographic space, is in the second row
        // because Qt counts it as white space although it is not ASCII.
        QTest::newRow("empty term") << true << u""_s << u""_s;
        QTest::newRow("only white space") << true << u" \t\u3000 "_s << u""_s;
        QTest::newRow("no log folder loaded") << false << u"Brom"_s << u"Keine Dateien."_s;
    }

    void search_startsNothing()
    {
        QFETCH(bool, loaded);
        QFETCH(QString, term);
        QFETCH(QString, status);
        Fixture fx;
        write_world(fx);
        // The window is built by hand because a `World` loads the folder in its constructor, and
        // one row needs a window without any.
        MainWindow w(fx.env());
        if (loaded)
            w.load_path(fx.standard());
        // The view's text is kept to show that it did not change to "Scanne..." even for a moment
        // that a later check would overlook.
        const QString before = results_view(w)->plain_text_for_tests();
        run_search(w, term);
        QVERIFY(!w.session_for_tests().scanning());
        QCOMPARE(lbl_status(w)->text(), status);
        QCOMPARE(results_view(w)->plain_text_for_tests(), before);
        QVERIFY(btn_search(w)->isEnabled());
    }

    // Each state with its controls, status and fixed view text.
    void daySpan_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("files");  // with hits, in the list; none: nothing scanned
        QTest::addColumn<QString>("history");    // the step's button
        QTest::addColumn<QString>("status");
        const QDate jan_2{2024, 1, 2}, jan_3{2024, 1, 3};
        // Choices that take no dates get null dates. Over all days the button has no suffix; a
        // range adds its two ends after the counts.
        QTest::newRow("all days") << u"Alle Tage"_s << QDate() << QDate()
                                  << QStringList{ALDRIC_LOG, CORA_LOG} << u"  Brom  (3/2)"_s
                                  << u"3 Treffer in 2 Datei(en)"_s;
        // Cora's log is dated on the first day of this range, so it is found only if that day
        // belongs to it. Dain's log of the 3rd is in the range too but has no Brom, which leaves
        // one hit in one file.
        QTest::newRow("range, first end included")
            << u"Zeitraum…"_s << jan_2 << jan_3 << QStringList{CORA_LOG}
            << u"  Brom  (1/1) · 02.01.2024–03.01.2024"_s << u"1 Treffer in 1 Datei(en)"_s;
        // The mirrored case: Aldric's log is dated on the last day of the range, which begins in
        // the year before.
        QTest::newRow("range, last end included")
            << u"Zeitraum…"_s << QDate(2023, 12, 1) << QDate(2024, 1, 1) << QStringList{ALDRIC_LOG}
            << u"  Brom  (2/1) · 01.12.2023–01.01.2024"_s << u"2 Treffer in 1 Datei(en)"_s;
        QTest::newRow("range without logs")
            << u"Zeitraum…"_s << QDate(2024, 2, 1) << QDate(2024, 2, 29) << QStringList()
            << QString() << u"Keine Dateien im Zeitraum."_s;
        // The fixture's logs are of January 2024, long before any day these tests run on.
        QTest::newRow("last 30 days") << u"Letzte 30 Tage"_s << QDate() << QDate() << QStringList()
                                      << QString() << u"Keine Dateien im Zeitraum."_s;
    }

    // The days chosen beside the search decide which logs it scans; a choice that leaves no
    // log scans nothing and says so, keeping what was shown.
    void daySpan()
    {
        QFETCH(QString, choice);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, files);
        QFETCH(QString, history);
        QFETCH(QString, status);
        World world;
        MainWindow& w = *world.w;
        // Gives the window a step to lose. If the chosen days leave no log, this step must still
        // be there afterwards; if they leave some, the new search must replace it.
        run_search(w, u"Cora"_s, u"Text"_s);
        SETTLE(w);
        const QStringList before = file_paths(w);
        QCOMPARE(before.size(), 1);

        choose_days(search_panel(w), choice, from, to);
        run_search(w, u"Brom"_s);
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), status);
        // No log in the span: the files and the button of the first search stay, and there is no
        // new step to look at, so the test ends here.
        if (files.isEmpty()) {
            QCOMPARE(file_paths(w), before);
            QCOMPARE(history_texts(w), QStringList{u"  Cora  (1/1)"_s});
            return;
        }
        QStringList paths;
        for (const QString& f : files)
            paths.append(world.log(f));
        QCOMPARE(file_paths(w), paths);
        // A single entry proves that a new search starts the history afresh, where a refinement
        // would append to it.
        QCOMPARE(history_texts(w), QStringList{history});
    }

    // A refinement scans over the span of the step it refines, whatever is chosen by then, and
    // its button names the span; a restored step refines over its own span again.
    void daySpan_keptByRefinement()
    {
        World world;
        MainWindow& w = *world.w;
        choose_days(search_panel(w), u"Zeitraum…"_s, QDate(2024, 1, 1), QDate(2024, 1, 2));
        run_search(w, u"Brom"_s);
        SETTLE(w);
        // Widens the choice after the search. A refinement that took the days chosen now would
        // lose the suffix that the expected button texts carry.
        choose_days(search_panel(w), u"Alle Tage"_s);
        refine(w, u"Hallo"_s);
        SETTLE(w);
        const QString days = u" · 01.01.2024–02.01.2024"_s;
        QCOMPARE(history_texts(w),
                 (QStringList{u"  Brom  (3/2)"_s + days, u"  Hallo  (2/1)"_s + days}));
        history_button(w, 0)->click();
        // Refines straight after the click, without settling, so the restored step's files must
        // already be in use. "Lebt" stands in Aldric's log, which is not among the files of the
        // step "Hallo"; with that step's files it would not be found.
        refine(w, u"Lebt"_s);
        SETTLE(w);
        QCOMPARE(history_texts(w),
                 (QStringList{u"  Brom  (3/2)"_s + days, u"  Lebt  (1/1)"_s + days}));
        QCOMPARE(file_paths(w), QStringList{world.log(ALDRIC_LOG)});
    }

    void states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("view");
        const QString all_off =
            u"search on, refine field off, refine modes off, refine off, export off"_s;
        // The null text given as view in the row "results" means that no fixed text is expected,
        // since the view then holds the rendered hits.
        QTest::newRow("idle at start")
            << u"start"_s << all_off << u""_s << u"Ordner auswählen und Suchbegriff eingeben."_s;
        QTest::newRow("scanning from idle")
            << u"scanning"_s
            << u"search off, refine field off, refine modes off, refine off, export off"_s
            << u"Scanne 3 Datei(en)..."_s << u"Scanne..."_s;
        QTest::newRow("results")
            << u"results"_s
            << u"search on, refine field on, refine modes on, refine on, export on"_s
            << u"3 Treffer in 2 Datei(en)"_s << QString();
        // The refinement scans the two files of the step before, not the three logs of the folder.
        // Export stays on because the earlier results are still held while the scan runs.
        QTest::newRow("scanning keeps export")
            << u"scanning after results"_s
            << u"search off, refine field off, refine modes off, refine off, export on"_s
            << u"Scanne 2 Datei(en)..."_s << u"Scanne..."_s;
        QTest::newRow("no results")
            << u"no results"_s << all_off << u"Keine Treffer."_s << u"Keine Treffer."_s;
        QTest::newRow("idle after reset")
            << u"reset"_s << all_off << u""_s << u"Neue Suche starten."_s;
    }

    void states()
    {
        QFETCH(QString, state);
        QFETCH(QString, controls);
        QFETCH(QString, status);
        QFETCH(QString, view);
        World world;
        MainWindow& w = *world.w;
        // The two scanning states are left unsettled on purpose, so that the comparisons below
        // meet a running scan. The other states are settled first.
        if (state == u"scanning") {
            run_search(w, u"Brom"_s);
        } else if (state != u"start") {
            run_search(w, u"Brom"_s);
            SETTLE(w);
            if (state == u"scanning after results")
                refine(w, u"Lebt"_s);
            else if (state == u"no results")
                run_search(w, u"Zwergenbart"_s);
            else if (state == u"reset")
                reset_button(w)->click();
            if (state != u"scanning after results")
                SETTLE(w);
        }
        // The local variable `controls` hides the function of that name, hence the full
        // qualification.
        QCOMPARE(::qm::controls(w), controls);
        QCOMPARE(lbl_status(w)->text(), status);
        if (!view.isNull())
            QCOMPARE(results_view(w)->plain_text_for_tests(), view);
        // Starting a scan does not drop the earlier results from the session: files, hits and
        // history last until the new result comes. A search without hits and a reset, by contrast,
        // empty them.
        const bool holds_results = state == u"results" || state == u"scanning after results";
        QCOMPARE(w.session_for_tests().hits().isEmpty(), !holds_results);
        QCOMPARE(file_list(w)->count(), holds_results ? 2 : 0);
        QCOMPARE(w.session_for_tests().history().size(), holds_results ? 1 : 0);
        QCOMPARE(history_texts(w).size(), holds_results ? 1 : 0);
        if (state == u"results")
            QVERIFY(refine_input(w)->text().isEmpty());
        // Lets a scan that is still running end before the window is destroyed; for the settled
        // states this passes at once.
        SETTLE(w);
    }

    void refinement_withoutHitsKeepsHistory()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        refine(w, u"Lebt"_s);
        SETTLE(w);
        QCOMPARE(history_texts(w), (QStringList{u"  Brom  (3/2)"_s, u"  Lebt  (1/1)"_s}));
        QCOMPARE(file_paths(w), QStringList{world.log(ALDRIC_LOG)});
        // "Lebt" has left one file, so the refinement below scans Aldric's log alone.
        QCOMPARE(w.session_for_tests().refine_pool().size(), 1);

        refine(w, u"Zwergenbart"_s);
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"Keine Treffer."_s);
        QCOMPARE(results_view(w)->plain_text_for_tests(), u"Keine Treffer."_s);
        QCOMPARE(file_list(w)->count(), 0);
        // The failed refinement clears the file list but leaves both earlier buttons. It also
        // turns the refinement controls off, so going back through the history is the way to
        // refine further.
        QCOMPARE(history_texts(w), (QStringList{u"  Brom  (3/2)"_s, u"  Lebt  (1/1)"_s}));
        QCOMPARE(controls(w),
                 u"search on, refine field off, refine modes off, refine off, export off"_s);
        // The term stays in the field after a refinement without hits, ready to be corrected.
        // Going back to a step clears it, as the last check of this test shows.
        QCOMPARE(refine_input(w)->text(), u"Zwergenbart"_s);

        // The buttons still lead back to their steps.
        history_button(w, 1)->click();
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"1 Treffer in 1 Datei(en)"_s);
        QCOMPARE(file_paths(w), QStringList{world.log(ALDRIC_LOG)});
        QCOMPARE(controls(w),
                 u"search on, refine field on, refine modes on, refine on, export on"_s);
        QVERIFY(refine_input(w)->text().isEmpty());
    }

    void restore_firstOfThreeCutsHistory()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        refine(w, u"Hallo"_s);
        SETTLE(w);
        refine(w, u"Cora"_s, u"Charakter"_s);
        SETTLE(w);
        QCOMPARE(history_texts(w),
                 (QStringList{u"  Brom  (3/2)"_s, u"  Hallo  (2/1)"_s, u"  Cora  (1/1)"_s}));
        // A copy taken before the click below, to be compared with what the restored step shows.
        const HitGroups first = w.session_for_tests().history().front().hits;

        // Restored with the spam toggle as it is now, not as it was at the scan.
        spam_btn(w)->click();
        SETTLE(w);
        history_button(w, 0)->click();
        SETTLE(w);
        // Going back to the first step removes the two after it, and the file list and the files
        // open to refinement grow from one to two again.
        QCOMPARE(history_texts(w), QStringList{u"  Brom  (3/2)"_s});
        QCOMPARE(lbl_status(w)->text(), u"3 Treffer in 2 Datei(en)"_s);
        QCOMPARE(file_list(w)->count(), 2);
        QCOMPARE(w.session_for_tests().refine_pool().size(), 2);
        QCOMPARE(w.session_for_tests().hits().size(), first.size());
        QCOMPARE(results_view(w)->html_for_tests(), rendered(w, first, false));
        QVERIFY(results_view(w)->plain_text_for_tests().contains(u"Kauft Brot!"));

        // A refinement after the cut continues from the restored step, so "Lebt" takes the second
        // place and the steps "Hallo" and "Cora" do not return.
        refine(w, u"Lebt"_s);
        SETTLE(w);
        QCOMPARE(history_texts(w), (QStringList{u"  Brom  (3/2)"_s, u"  Lebt  (1/1)"_s}));
    }

    void spamToggle_rerendersResults()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        QVERIFY(
            results_view(w)->plain_text_for_tests().contains(u"[2 Dialog-Zeile(n) ausgeblendet]"));

        spam_btn(w)->click();
        // The label changes with the click itself, before the new content is ready, so it is
        // checked ahead of `SETTLE`.
        QCOMPARE(spam_btn(w)->text(), u"🔇  Spam: AUS"_s);
        SETTLE(w);
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), false));
        QVERIFY(results_view(w)->plain_text_for_tests().contains(u"Frisches Brot!"));

        spam_btn(w)->click();
        QCOMPARE(spam_btn(w)->text(), u"🔇  Spam: AN"_s);
        SETTLE(w);
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), true));
    }

    // A toggle whose document is still being written when a new search starts is dropped:
    // the view goes from the old result to the scanning text and then to the new result only.
    void spamToggle_overtakenBySearch()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        QStringList seen;
        // Records the view's text each time the pane reports new content, which catches content
        // that is replaced again before `SETTLE` returns.
        connect(results_pane(w), &ResultsPane::shown, this,
                [&] { seen.append(results_view(w)->plain_text_for_tests()); });
        spam_btn(w)->click();
        run_search(w, u"Cora"_s);
        SETTLE(w);
        // Two entries are the scanning text and the new result. A toggle still carried out for the
        // old result would add a third, and that one would hold "Kauft Brot!".
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.front(), u"Scanne..."_s);
        for (const QString& text : std::as_const(seen))
            QVERIFY2(!text.contains(u"Kauft Brot!"), qPrintable(text));
        QCOMPARE(lbl_status(w)->text(), u"1 Treffer in 1 Datei(en)"_s);
        // Only the outdated document is dropped, not the toggle itself: the new result is shown
        // with spam visible.
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), false));
    }

    // While a scan runs the toggle re-renders the previous results, which then stand in for
    // the scanning text; with none, the scanning text stays.
    void spamToggle_duringScan_data()
    {
        QTest::addColumn<bool>("previous");
        QTest::newRow("with previous results") << true;
        QTest::newRow("without previous results") << false;
    }

    void spamToggle_duringScan()
    {
        QFETCH(bool, previous);
        World world;
        MainWindow& w = *world.w;
        if (previous) {
            run_search(w, u"Brom"_s);
            SETTLE(w);
        }
        run_search(w, u"Cora"_s);
        const HitGroups shown_before = w.session_for_tests().hits();
        spam_btn(w)->click();
        // Right after the click a re-rendering is pending if there are earlier results to draw,
        // and none is pending otherwise.
        QCOMPARE(w.view_pending_for_tests(), previous);
        // The toggle redraws the hits and must not exchange them; the running scan has not
        // delivered yet, so the number is that of the earlier step.
        QCOMPARE(w.session_for_tests().hits().size(), shown_before.size());
        if (!previous)
            QCOMPARE(results_view(w)->plain_text_for_tests(), u"Scanne..."_s);
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"1 Treffer in 1 Datei(en)"_s);
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), false));
    }

    void reset_duringScan()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        run_search(w, u"Hallo"_s, u"Text"_s);
        reset_button(w)->click();
        QCOMPARE(results_view(w)->plain_text_for_tests(), u"Neue Suche starten."_s);
        QCOMPARE(lbl_status(w)->text(), u""_s);
        QCOMPARE(w.session_for_tests().history().size(), 0);
        QCOMPARE(history_texts(w).size(), 0);
        QCOMPARE(file_list(w)->count(), 0);
        QVERIFY(w.session_for_tests().hits().isEmpty() &&
                w.session_for_tests().refine_pool().isEmpty() &&
                w.session_for_tests().files().isEmpty());
        // The reset empties the window but does not end the scan, so the search button stays off
        // until the scan is done. The typed term stays in its field.
        QVERIFY(!btn_search(w)->isEnabled());
        QCOMPARE(search_input(w)->text(), u"Hallo"_s);
        QVERIFY(w.session_for_tests().scanning());

        // The scan goes on, and its result is shown like any other.
        SETTLE(w);
        QCOMPARE(history_texts(w), QStringList{u"  Hallo  (2/1)"_s});
        QCOMPARE(lbl_status(w)->text(), u"2 Treffer in 1 Datei(en)"_s);
        QVERIFY(btn_search(w)->isEnabled());
    }

    // Restoring while a scan runs shows the step; the scan still ends with its own result.
    void restore_duringScan()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        refine(w, u"Lebt"_s);
        SETTLE(w);
        // Without the hold the short scan could end before the click on the history button, and
        // the test would then show an ordinary restore.
        const std::shared_ptr<ScanHold> hold = hold_next_scan(w);
        refine(w, u"Guten"_s);  // Aldric's log again
        QVERIFY(hold->wait_reached());
        history_button(w, 0)->click();
        QCOMPARE(w.session_for_tests().history().size(), 1);
        // History and session change with the click, while the view's content is prepared apart
        // from it. Waiting for the view alone is needed here, because `SETTLE` would also wait for
        // the held scan.
        QTRY_VERIFY(!w.view_pending_for_tests());
        QCOMPARE(lbl_status(w)->text(), u"3 Treffer in 2 Datei(en)"_s);
        QCOMPARE(history_texts(w), QStringList{u"  Brom  (3/2)"_s});
        // Search is off because of the running scan, but the restored step has hits and can be
        // refined.
        QVERIFY(!btn_search(w)->isEnabled());
        QVERIFY(btn_refine(w)->isEnabled());
        hold->go.release();
        SETTLE(w);
        // The late result is appended to the history as it is now. "Lebt" was cut by the restore
        // while the scan ran, so "Guten" follows "Brom" directly.
        QCOMPARE(history_texts(w), (QStringList{u"  Brom  (3/2)"_s, u"  Guten  (1/1)"_s}));
        QVERIFY(btn_search(w)->isEnabled());
    }

    // The latest request wins: a scan requested while another runs cancels it, and a result
    // that still arrives from the older one is dropped.
    void supersededScan_isIgnored()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        QVERIFY(!w.is_settled());
        // Return in the search field starts a scan even though the search button is disabled while
        // another one runs; this is the way a request gets overtaken.
        run_search(w, u"Aldric"_s);
        SETTLE(w);
        // "Aldric" speaks once in one log. If the older scan had delivered as well, a Brom step or
        // its three hits would show here.
        QCOMPARE(history_texts(w), QStringList{u"  Aldric  (1/1)"_s});
        QCOMPARE(lbl_status(w)->text(), u"1 Treffer in 1 Datei(en)"_s);
        QCOMPARE(w.session_for_tests().hits().size(), 1);
        QCOMPARE(w.session_for_tests().history().size(), 1);
    }

    void closing_duringScan()
    {
        Fixture fx;
        // Enough text that the scan is still reading when the window goes.
        QStringList lines;
        // 40,000 lines in six files make 240,000 lines to read. The check of `is_settled` before
        // the window goes confirms that the scan is still running.
        for (int i = 0; i < 40000; ++i)
            lines.append(u"[20:%1] [b] Brom Eisenfaust: [Talk] Zeile %2 mit etwas Text"_s
                             .arg(i % 60, 2, 10, QChar(u'0'))
                             .arg(i));
        for (int f = 0; f < 6; ++f)
            write_log(fx.standard() + u"/C%1/C%1 (Chatlog) 2024-01-0%2.log"_s.arg(f).arg(f + 1),
                      lines);
        auto w = std::make_unique<MainWindow>(fx.env());
        w->load_path(fx.standard());
        // The window waits for its scan as it goes, without a warning about a running thread.
        QTest::failOnWarning(QRegularExpression(u"QThread"_s));
        // The warning filter is set before the search, so that a thread warning at any moment from
        // the start of the scan to the end of the window fails the test.
        run_search(*w, u"Brom"_s);
        QVERIFY(!w->is_settled());
        // Held by a pointer so that the window can be destroyed here, in the middle of the scan,
        // and not just at the end of the function.
        w.reset();
    }

    void wholeResult_everyLineReachable_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("a few") << 7;
        QTest::newRow("more than a text view held") << 60'000;
    }

    // Every shown line of a result is in the view, the last one too, with nothing cut; the
    // end of the view is one key away and shows the last line.
    void wholeResult_everyLineReachable()
    {
        QFETCH(int, lines);
        World world;
        QStringList log;
        for (int i = 0; i < lines; ++i)
            log.append(
                u"[23:%1] [e] Ebba: [Talk] Zeile %2"_s.arg(i % 60, 2, 10, QChar(u'0')).arg(i));
        write_log(world.log(u"Ebba/Ebba (Chatlog) 2024-01-04.log"_s), log);
        MainWindow& w = *world.w;
        w.load_path(world.fx.standard());
        w.resize(900, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        run_search(w, u"Ebba"_s);
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"%1 Treffer in 1 Datei(en)"_s.arg(lines));
        LineView* view = results_view(w);
        // A header and one row per line.
        QCOMPARE(view->rows()->size(), qsizetype(lines) + 1);
        const QString text = view->plain_text_for_tests();
        QVERIFY(!text.contains(u"gekürzt"));
        // Lines are numbered from 0, so the last of 60,000 is "Zeile 59999".
        QVERIFY(text.endsWith(u"[Talk] Zeile %1"_s.arg(lines - 1)));
        // The header and the lines make one row more than there are lines, and joined rows have
        // one break fewer than rows: seven lines give eight rows and seven breaks.
        QCOMPARE(text.count(u'\n'), lines);
        // A result longer than the view can be dragged through by its scroll bar.
        QTRY_COMPARE(view->verticalScrollBar()->isVisible(), lines > 100);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // A point just above the lower edge lies in the last row once the view is scrolled to its
        // end. With the header as row 0, the last line has the row number `lines`.
        const RowPosition bottom = view->position_at(QPoint(40, view->viewport()->height() - 14));
        QCOMPARE(bottom.row, qsizetype(lines));
    }

    // Ctrl+Down and Ctrl+Up bring the next and the previous log's header to the top, from the
    // view or from the search field; a row inside a log goes back to its own header first.
    void groupKeys_landOnHeaders_data()
    {
        QTest::addColumn<int>("from_group");
        QTest::addColumn<int>("rows_in");    // below the group's header
        QTest::addColumn<int>("pixels_in");  // and scrolled on by
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("in_search_field");
        QTest::addColumn<int>("to_group");
        // The start is the header's row of a group, plus rows, plus pixels. The edges are covered
        // too: the first header has none before it and the last none after it, so the view stays.
        QTest::newRow("first header, next") << 0 << 0 << 0 << 1 << false << 1;
        QTest::newRow("first header, previous stays") << 0 << 0 << 0 << -1 << false << 0;
        QTest::newRow("inside, previous: own header") << 1 << 7 << 0 << -1 << false << 1;
        QTest::newRow("header, previous") << 2 << 0 << 0 << -1 << false << 1;
        QTest::newRow("header cut at the top, previous: own header")
            << 2 << 0 << 6 << -1 << false << 2;
        // The same start as in the row with direction -1 above, row 7 inside group 1: upwards
        // leads to its own header, downwards to that of group 2.
        QTest::newRow("inside, next") << 1 << 7 << 0 << 1 << false << 2;
        QTest::newRow("to the last") << 2 << 3 << 0 << 1 << false << 3;
        QTest::newRow("last, next stays") << 3 << 0 << 0 << 1 << false << 3;
        QTest::newRow("from the search field") << 0 << 2 << 0 << 1 << true << 1;
    }
    void groupKeys_landOnHeaders()
    {
        QFETCH(int, from_group);
        QFETCH(int, rows_in);
        QFETCH(int, pixels_in);
        QFETCH(int, direction);
        QFETCH(bool, in_search_field);
        QFETCH(int, to_group);
        World world;
        MainWindow& w = *world.w;
        QVERIFY(show_turns(world, 4, 600));
        // The keys do not change the rows, so this reference stays good for the whole test.
        const ResultsRows& rows = shown_rows(w);
        QCOMPARE(rows.group_count(), 4);
        LineView* view = results_view(w);
        view->scroll_to_row(rows.first_row_of_group(from_group) + rows_in);
        if (pixels_in > 0) {
            // The bar counts in pixels, which allows a header to be pushed partly out of sight.
            // The checks after it make sure that six pixels did not already move the top to the
            // next row; otherwise the case would test something else.
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(bar->value() + pixels_in);
            QCOMPARE(view->top_row(), rows.first_row_of_group(from_group) + rows_in);
            QVERIFY(view->top_row_cut());
        }
        // The two branches have different pointer types, so one is cast to the common base for the
        // conditional to compile.
        QWidget* target = in_search_field ? static_cast<QWidget*>(search_input(w)) : view;
        target->activateWindow();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, direction > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(view->top_row(), rows.first_row_of_group(to_group));
        QCOMPARE(rows.ref(view->top_row()).kind, ResultsRows::Kind::Header);
        // The keys must scroll the results without touching what is typed in the field that has
        // the focus.
        if (in_search_field)
            QCOMPARE(search_input(w)->text(), u"Ebba"_s);
    }

    // A double-click on a row of the results opens its log at the row's line, marked in the
    // viewer: a hit or context line at itself, a gap at the first line it leaves out, a
    // header at the log's first hit; a double-click on a file at its first hit.
    void doubleClick_opensTheLogAtTheLine_data()
    {
        QTest::addColumn<QString>("on");
        QTest::newRow("hit line") << u"hit"_s;
        QTest::newRow("context line") << u"context"_s;
        QTest::newRow("gap") << u"gap"_s;
        QTest::newRow("header") << u"header"_s;
        QTest::newRow("folded Dialog run") << u"folded"_s;
        QTest::newRow("file") << u"file"_s;
    }
    void doubleClick_opensTheLogAtTheLine()
    {
        QFETCH(QString, on);
        World world;
        MainWindow& w = *world.w;
        QVERIFY(show_turns(world, 2, 400));
        const ResultsRows& rows = shown_rows(w);
        LineView* view = results_view(w);
        // The second log, well inside it.
        const qsizetype first = rows.first_row_of_group(1);
        // Returns the first row of the kind at or after `from`, or `rows.size()` if there is none.
        const auto find = [&](ResultsRows::Kind kind, qsizetype from) {
            qsizetype r = from;
            while (r < rows.size() && rows.ref(r).kind != kind)
                ++r;
            return r;
        };
        // Cuts off time and speaker, so the expected text is the part from "Log " on, for example
        // "Log 1 Zeile 57". The marked text is compared by its ending and may be drawn with more
        // in front.
        const auto line_text = [&](qsizetype r) {
            const QString text = rows.plain(r);
            return text.mid(text.indexOf(u"Log "));
        };
        qsizetype row = first;
        QString expected;
        if (on == u"hit") {
            // Starts 20 rows below the header so that the row found is not the log's first hit.
            // Opening at the first hit, as a header does, would then fail here.
            row = find(ResultsRows::Kind::Hit, first + 20);
            expected = line_text(row);
        } else if (on == u"context") {
            row = find(ResultsRows::Kind::Context, first + 20);
            expected = line_text(row);
        } else if (on == u"gap") {
            row = find(ResultsRows::Kind::Gap, first + 1);
            // The line after the one shown above the gap.
            const QString above = line_text(row - 1);
            // Steps over "Zeile " with its six characters to reach the number. If the row above
            // the gap ends in "Log 1 Zeile 8", the first line left out is "Log 1 Zeile 9".
            const qsizetype at = above.indexOf(u"Zeile ") + 6;
            expected = above.first(at) + QString::number(above.mid(at).toInt() + 1);
        } else if (on == u"folded") {
            // The viewer folds the run too: its notice is marked.
            row = find(ResultsRows::Kind::Collapsed, first + 1);
            expected = u"ausgeblendet] \u2014\u2014"_s;
        } else {
            row = first;
            // Header and file share this expectation: both open the second log at its first hit.
            expected = line_text(find(ResultsRows::Kind::Hit, first));
        }
        QVERIFY(row < rows.size());
        QString marked;
        // Set up before the double-click, because the viewer is modal: the double-click returns
        // only when the dialog has been closed, and closing it is the task of this handler.
        on_modal([](QWidget* d) { return qobject_cast<LogViewerDialog*>(d) != nullptr; },
                 [&](QWidget* d) {
                     auto* dlg = qobject_cast<LogViewerDialog*>(d);
                     if (!QTest::qWaitFor([&] { return dlg->idle_for_tests(); }, 10000))
                         qWarning("the viewer did not settle");
                     LineView* log_view = qm::test::view(*dlg);
                     marked = log_view->selected_text();
                     // The marked line is in sight.
                     const qsizetype shown_row = log_view->position_at(QPoint(40, 8)).row;
                     QVERIFY(log_view->top_row() <= shown_row + 3);
                     QTest::keyClick(dlg, Qt::Key_Escape);
                 });
        if (on == u"file") {
            // Item 1 of the file list is the second log, the same one that group 1 of the rows
            // belongs to.
            Q_EMIT file_list(w)->itemDoubleClicked(file_list(w)->item(1));
        } else {
            view->scroll_to_row(row);
            QPoint at(60, 0);
            // Looks for the row from the top of the view downwards in steps of two pixels, so the
            // test needs no row height and also copes with a row that is not exactly at the upper
            // edge.
            while (at.y() < 60 && view->position_at(at).row != row)
                at.ry() += 2;
            QCOMPARE(view->position_at(at).row, row);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        }
        QVERIFY(!marked.isEmpty());
        QVERIFY2(marked.endsWith(expected), qPrintable(marked + u" / "_s + expected));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The spam toggle keeps the line at the top, and the rows it gives are those made from
    // scratch for that state.
    void spamToggle_keepsTopRow_rowsAsFromScratch()
    {
        World world;
        MainWindow& w = *world.w;
        QVERIFY(show_turns(world, 3, 500));
        LineView* view = results_view(w);
        const ResultsRows* rows = &shown_rows(w);
        // A context row well inside the second log, so there are Dialog lines above it. Showing or
        // folding them moves the row to another index, which is why its text is remembered and not
        // its number.
        qsizetype top = rows->first_row_of_group(1) + 40;
        while (rows->ref(top).kind != ResultsRows::Kind::Context)
            ++top;
        view->scroll_to_row(top);
        const QString top_text = rows->plain(top);
        // Spam is hidden at the start, so the first click shows it and the second hides it again.
        // Both directions have to keep the top row.
        for (const bool hide_spam : {false, true}) {
            spam_btn(w)->click();
            SETTLE(w);
            QCOMPARE(spam_btn(w)->isChecked(), hide_spam);
            // The click has led to new rows, so the pointer from before must not be used any
            // longer.
            rows = &shown_rows(w);
            QCOMPARE(rows->plain(view->top_row()), top_text);
            // The log read for the rows before is kept: the rows in sight are drawn at once.
            QVERIFY(rows->ready(view->top_row()));
            const HitGroups& hits = w.session_for_tests().hits();
            // Built from the same hits without anything taken over from earlier rows. The
            // comparison below therefore finds rows that depend on the toggles made before.
            const std::shared_ptr<ResultsRows> fresh =
                ResultsRows::build(hits, *shape_of(hits), hide_spam, draw_hit_colors(hits),
                                   OsConventions::unix_rules());
            QCOMPARE(rows->size(), fresh->size());
            for (qsizetype r = 0; r < rows->size(); ++r) {
                const ResultsRows::Ref& a = rows->ref(r);
                const ResultsRows::Ref& b = fresh->ref(r);
                QVERIFY(a.group == b.group && a.position == b.position && a.extra == b.extra &&
                        a.kind == b.kind && a.color == b.color);
            }
        }
    }

    // A thin bar under the status follows the files read while a scan runs and goes when it
    // ends.
    void progressBar_duringScanOnly()
    {
        World world;
        MainWindow& w = *world.w;
        // `isHidden` asks for the widget's own state and works although the window is never shown
        // in this test; `isVisible` would be false throughout.
        QVERIFY(scan_progress(w)->isHidden());
        run_search(w, u"Brom"_s);
        QVERIFY(!scan_progress(w)->isHidden());
        QCOMPARE(scan_progress(w)->maximum(), 3);
        SETTLE(w);
        // The value stays at the number of files after the scan, with the bar already hidden. The
        // second search shows that the bar comes back from this state.
        QCOMPARE(scan_progress(w)->value(), 3);
        QVERIFY(scan_progress(w)->isHidden());
        search_input(w)->setText(u"Niemand"_s);
        QTest::keyClick(search_input(w), Qt::Key_Return);
        QVERIFY(!scan_progress(w)->isHidden());
        SETTLE(w);
        QVERIFY(scan_progress(w)->isHidden());
    }

    // Status, file list and view of a step change together, when the view's document is
    // ready.
    void stepShownTogether()
    {
        World world;
        MainWindow& w = *world.w;
        // Whenever the file list fills, the status and the view are already the step's.
        QStringList seen;
        connect(file_list(w)->model(), &QAbstractItemModel::rowsInserted, &w, [&] {
            // `rowsInserted` is delivered while the list is being filled, so the lambda sees the
            // window in the middle of the change. The count of 1 picks the first item, which gives
            // one record for each filling.
            if (file_list(w)->count() == 1)
                seen.append(lbl_status(w)->text() + u" / "_s +
                            (results_view(w)->plain_text_for_tests().startsWith(u"Scanne")
                                 ? u"scanning"_s
                                 : u"view"_s));
        });
        QSignalSpy settled(&w, &MainWindow::settled);
        run_search(w, u"Brom"_s);
        // Waits for the signal instead of using `SETTLE`, to prove that `settled` is emitted and
        // that `is_settled` is already true by then. The spy has to exist before the search so as
        // not to miss it.
        QVERIFY(settled.wait(30000));
        QVERIFY(w.is_settled());
        QCOMPARE(seen, QStringList{u"3 Treffer in 2 Datei(en) / view"_s});
        QCOMPARE(file_list(w)->count(), 2);
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), true));
    }

    // A stopped scan leaves the window as it was before the scan: the step shown, its view,
    // history, files and their selection, and the controls; only the status says that the
    // search was stopped. Escape stops it wherever the focus is, and so does the cancel button
    // beside the bar. A new search then runs as any other.
    void stop_keepsThePreviousState_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("stop");  // the widget that gets Escape, or the button
        QTest::newRow("results, new search, Escape in the search field")
            << u"results"_s << u"search"_s << u"search field"_s;
        QTest::newRow("results, refinement, cancel button")
            << u"results"_s << u"refine"_s << u"cancel button"_s;
        QTest::newRow("results, new search, Escape in the file list")
            << u"results"_s << u"search"_s << u"file list"_s;
        QTest::newRow("results, new search, Escape in the choice of days")
            << u"results"_s << u"search"_s << u"day choice"_s;
        QTest::newRow("start, search, Escape in the view")
            << u"start"_s << u"search"_s << u"view"_s;
        QTest::newRow("no results, search, cancel button")
            << u"no results"_s << u"search"_s << u"cancel button"_s;
    }

    void stop_keepsThePreviousState()
    {
        QFETCH(QString, before);
        QFETCH(QString, scan);
        QFETCH(QString, stop);
        World world;
        MainWindow& w = *world.w;
        if (before == u"results") {
            run_search(w, u"Brom"_s);
            SETTLE(w);
            refine(w, u"Eisenfaust"_s, u"Charakter"_s);
            SETTLE(w);
            // A selection is part of what a stop must keep, so one is made. The refinement before
            // it keeps both logs, which is why there is an item 1.
            file_list(w)->item(1)->setSelected(true);
        } else if (before == u"no results") {
            run_search(w, u"Zwergenbart"_s);
            SETTLE(w);
        }
        // Taken before the scan is requested; taken later it would hold the scanning text and the
        // disabled controls.
        const QString state = held_state(w);
        const QString status = lbl_status(w)->text();

        const std::shared_ptr<ScanHold> hold = hold_next_scan(w);
        if (scan == u"search")
            run_search(w, u"Hallo"_s, u"Text"_s);
        else
            refine(w, u"Lebt"_s);
        QVERIFY(hold->wait_reached());
        QCOMPARE(results_view(w)->plain_text_for_tests(), u"Scanne..."_s);
        // The window is not shown here, so the question is whether the button would be visible if
        // the window were.
        QVERIFY(cancel_button(w)->isVisibleTo(&w));
        if (stop == u"cancel button") {
            cancel_button(w)->click();
        } else {
            const QHash<QString, QWidget*> targets{
                {u"search field"_s, search_input(w)},
                {u"file list"_s, file_list(w)},
                {u"view"_s, results_view(w)},
                {u"day choice"_s, named<QComboBox>(search_panel(w), u"day_span"_s)}};
            QTest::keyClick(targets.value(stop), Qt::Key_Escape);
        }
        // The session must be free at once, although the scan's thread is still standing in the
        // hold at this moment.
        QVERIFY(!w.session_for_tests().scanning());
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"Suche abgebrochen."_s);
        QCOMPARE(held_state(w), state);
        QVERIFY(scan_progress(w)->isHidden());
        QVERIFY(!cancel_button(w)->isVisibleTo(&w));
        QVERIFY(status != lbl_status(w)->text());

        // Lets the held thread go on; it would otherwise stand there until its own time limit. The
        // search that follows must not be disturbed by what the stopped scan still does.
        hold->go.release();
        run_search(w, u"Cora"_s, u"Text"_s);
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"1 Treffer in 1 Datei(en)"_s);
        QCOMPARE(history_texts(w), QStringList{u"  Cora  (1/1)"_s});
        QCOMPARE(file_paths(w), QStringList{world.log(CORA_LOG)});
    }

    // Escape is the window's only where nothing else takes it: with no scan it does nothing,
    // and a dialog over the window closes with it while the scan goes on.
    void escape_leftToOtherUses()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        // No scan is running, so Escape must not write "Suche abgebrochen." over the status of the
        // result.
        QTest::keyClick(search_input(w), Qt::Key_Escape);
        QCOMPARE(lbl_status(w)->text(), u"3 Treffer in 2 Datei(en)"_s);

        const std::shared_ptr<ScanHold> hold = hold_next_scan(w);
        run_search(w, u"Hallo"_s, u"Text"_s);
        QVERIFY(hold->wait_reached());
        bool closed = false;
        // The viewer is opened from the file list, which still holds the earlier step's files
        // during the scan. Escape goes to the dialog, and `closed` records that the dialog reacted
        // to it.
        on_modal([](QWidget* d) { return qobject_cast<LogViewerDialog*>(d) != nullptr; },
                 [&](QWidget* d) {
                     QTest::keyClick(d, Qt::Key_Escape);
                     closed = !d->isVisible();
                 });
        Q_EMIT file_list(w)->itemDoubleClicked(file_list(w)->item(0));
        QVERIFY(closed);
        // The same key press must not have reached the window behind the dialog, where it would
        // have stopped the scan.
        QVERIFY(w.session_for_tests().scanning());
        QCOMPARE(lbl_status(w)->text(), u"Scanne 3 Datei(en)..."_s);
        hold->go.release();
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(), u"2 Treffer in 1 Datei(en)"_s);
    }

    // Status, history, view and file list of a step change in the same turn of the window's
    // drawing, when the view's content is ready: never one before the others.
    void partsChangeTogether_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("parts");  // those that change
        const QStringList all{u"status"_s, u"history"_s, u"view"_s, u"files"_s};
        QTest::newRow("new search") << u"search"_s << all;
        QTest::newRow("refinement") << u"refine"_s << all;
        QTest::newRow("restore") << u"restore"_s << all;
        // The file list is left out because it keeps the earlier step's files while a scan runs; a
        // stop changes nothing there that would be drawn anew.
        QTest::newRow("stop") << u"stop"_s << QStringList{u"status"_s, u"history"_s, u"view"_s};
    }

    void partsChangeTogether()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, parts);
        World world;
        MainWindow& w = *world.w;
        // A window that is not shown gets no paint events, and `DrawnParts` would have nothing to
        // record.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        run_search(w, u"Brom"_s);
        SETTLE(w);
        // A restore needs a later step to go back from. The stop gets the same history of two
        // steps.
        if (step == u"restore" || step == u"stop") {
            refine(w, u"Lebt"_s);
            SETTLE(w);
        }
        DrawnParts drawn(w);
        std::shared_ptr<ScanHold> hold;
        if (step == u"stop") {
            hold = hold_next_scan(w);
            run_search(w, u"Hallo"_s, u"Text"_s);
            QVERIFY(hold->wait_reached());
            // Waits until the scanning state has really been painted. If that drawing were still
            // due, it could fall together with the one after the stop, and the turns would say
            // nothing about the stop.
            QTRY_VERIFY(drawn.drawn_now(u"view"_s) && drawn.drawn_now(u"status"_s));
        }
        drawn.forget();

        if (step == u"search")
            run_search(w, u"Hallo"_s, u"Text"_s);
        else if (step == u"refine")
            refine(w, u"Lebt"_s);
        else if (step == u"restore")
            history_button(w, 0)->click();
        else
            QTest::keyClick(search_input(w), Qt::Key_Escape);
        SETTLE(w);
        if (step == u"stop")
            QCOMPARE(lbl_status(w)->text(), u"Suche abgebrochen."_s);
        // A settled window may still have drawings due, so the test waits until the parts have
        // been painted as they are now, and only then compares their turns.
        QTRY_VERIFY2(std::all_of(parts.cbegin(), parts.cend(),
                                 [&](const QString& part) { return drawn.drawn_now(part); }),
                     qPrintable(drawn.turns_now(parts)));
        QVERIFY2(drawn.drawn_together(parts), qPrintable(drawn.turns_now(parts)));
        // Set for the stop alone; the other steps run without a hold.
        if (hold)
            hold->go.release();
    }

    // The term of the step shown is marked in its hit lines, at every place it stands there
    // in any case, and nowhere else: not in headers, context or notices.
    void hitLines_markTheStepsTerm_data()
    {
        QTest::addColumn<QString>("refinement");  // empty: none
        QTest::addColumn<bool>("back_to_first");
        QTest::addColumn<bool>("toggle_spam");
        QTest::addColumn<QString>("term");
        QTest::addColumn<qsizetype>("marked_rows");
        QTest::newRow("search") << QString() << false << false << u"Brom"_s << qsizetype(3);
        // Typed in lower case but written "Hallo" in the log, so the marks must follow the search
        // in ignoring case. Both lines also contain Brom or Cora, which must stay unmarked because
        // they are not this step's term.
        QTest::newRow("refinement") << u"hallo"_s << false << false << u"hallo"_s << qsizetype(2);
        QTest::newRow("step gone back to")
            << u"hallo"_s << true << false << u"Brom"_s << qsizetype(3);
        // Shown Dialog lines add rows but no hits, so the number of marked rows is the same as
        // with spam hidden.
        QTest::newRow("spam shown") << QString() << false << true << u"Brom"_s << qsizetype(3);
    }

    void hitLines_markTheStepsTerm()
    {
        QFETCH(QString, refinement);
        QFETCH(bool, back_to_first);
        QFETCH(bool, toggle_spam);
        QFETCH(QString, term);
        QFETCH(qsizetype, marked_rows);
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        if (!refinement.isEmpty()) {
            refine(w, refinement);
            SETTLE(w);
        }
        if (back_to_first) {
            history_button(w, 0)->click();
            SETTLE(w);
        }
        if (toggle_spam) {
            spam_btn(w)->click();
            SETTLE(w);
        }
        LineView* view = results_view(w);
        QVERIFY(view->rows());
        qsizetype marked = 0;
        for (qsizetype r = 0; r < view->rows()->size(); ++r) {
            const QList<QTextLayout::FormatRange> marks = view->marks_of(r);
            // Rows without marks are skipped here and settled by the count at the end: an unmarked
            // hit makes it too small, a marked header or context line too large.
            if (marks.isEmpty())
                continue;
            ++marked;
            const QString text = view->rows()->plain(r);
            QList<int> places;
            // Goes on behind the place just found, so places do not overlap: "aa" in "aaaa" stands
            // at 0 and 2, not at 1.
            for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive))
                places.append(int(at));
            QCOMPARE(marks.size(), places.size());
            for (qsizetype k = 0; k < marks.size(); ++k) {
                QCOMPARE(marks[k].start, places[k]);
                QCOMPARE(marks[k].length, int(term.size()));
                QCOMPARE(marks[k].format.background().color(), LineView::FOUND_COLOR);
            }
        }
        QCOMPARE(marked, marked_rows);
    }

    // The results keep line numbers and read the lines again: a log that grew shows what
    // was found; a rewritten one is left out, and the status says so.
    void changedLogs_afterSearch()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        const QString before = results_view(w)->html_for_tests();

        // Appending leaves the earlier lines and their numbers as they were. The new line has Brom
        // as speaker but must not appear, because no new search is made.
        QFile cora(world.log(CORA_LOG));
        QVERIFY(cora.open(QIODevice::Append));
        cora.write("[21:05] [b] Brom Eisenfaust: [Talk] Noch da?\n");
        cora.close();
        // Two clicks bring the toggle back to where it was but make the window render again, so
        // the result can be compared with the text saved before the change.
        spam_btn(w)->click();
        spam_btn(w)->click();
        SETTLE(w);
        QCOMPARE(results_view(w)->html_for_tests(), before);
        QCOMPARE(lbl_status(w)->text(), u"3 Treffer in 2 Datei(en)"_s);

        write_log(world.log(ALDRIC_LOG), {u"[20:00] [a] Aldric: [Talk] Ganz neu"_s,
                                          u"[20:01] [b] Brom Eisenfaust: [Talk] Anders"_s});
        // Going back to the only step keeps the history and shows the step again, which reads the
        // logs anew.
        history_button(w, 0)->click();
        SETTLE(w);
        QCOMPARE(lbl_status(w)->text(),
                 u"3 Treffer in 2 Datei(en) – 1 Datei(en) seit der Suche verändert, nicht "
                 u"angezeigt. Bitte neu suchen."_s);
        const QString text = results_view(w)->plain_text_for_tests();
        QVERIFY(text.contains(u"Diese Datei wurde seit der Suche verändert"));
        QVERIFY(!text.contains(u"Ganz neu"));
        QVERIFY(!text.contains(u"Anders"));
        QVERIFY(text.contains(u"Hallo Cora"));
        // The rewritten log stays in the file list; just its lines are replaced by a notice in the
        // view. The counts in the status remain those of the search.
        QCOMPARE(file_list(w)->count(), 2);
    }

    void menus()
    {
        World world;
        MainWindow& w = *world.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        run_search(w, u"Brom"_s);
        SETTLE(w);

        const QPoint on_item = file_list(w)->visualItemRect(file_list(w)->item(1)).center();
        // A point near the lower edge, below the two items. The check after it makes sure that no
        // item is hit, since the menu depends on that.
        const QPoint off_items(5, file_list(w)->viewport()->height() - 3);
        QVERIFY(!file_list(w)->itemAt(off_items));
        const auto file_list_menu = [&](const QPoint& pos) {
            // The position is copied because the inner function is called after `file_list_menu`
            // has returned.
            return [&w, pos] {
                Q_EMIT file_list(w)->customContextMenuRequested(pos);
            };
        };
        const auto results_menu = [&w] {
            Q_EMIT results_view(w)->customContextMenuRequested(QPoint(10, 10));
        };
        QCOMPARE(
            menu_texts(file_list_menu(on_item)),
            (QStringList{u"Log öffnen"_s, u"---"_s, u"Alle markieren"_s, u"Auswahl aufheben"_s}));
        QCOMPARE(menu_texts(file_list_menu(off_items)),
                 (QStringList{u"Alle markieren"_s, u"Auswahl aufheben"_s}));
        // The results menu is asked for while nothing is selected; further down, choosing its
        // second entry must select exactly the text that the view reports as its whole content.
        QCOMPARE(menu_texts(results_menu), (QStringList{u"Kopieren"_s, u"Alles auswählen"_s}));

        menu_texts(file_list_menu(off_items), u"Alle markieren"_s);
        QCOMPARE(file_list(w)->selectedItems().size(), 2);
        menu_texts(file_list_menu(off_items), u"Auswahl aufheben"_s);
        QCOMPARE(file_list(w)->selectedItems().size(), 0);

        QVERIFY(!results_view(w)->has_selection());
        menu_texts(results_menu, u"Alles auswählen"_s);
        QCOMPARE(results_view(w)->selected_text(), results_view(w)->plain_text_for_tests());
    }

    // "Log öffnen" opens the item under the pointer in the viewer, styled, and Ctrl+W closes
    // it.
    void openViewer_fromFileList()
    {
        World world;
        MainWindow& w = *world.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        run_search(w, u"Brom"_s);
        SETTLE(w);

        QString title, style;
        QTimer poll;
        poll.setInterval(5);
        int tries = 0;
        // The menu and the viewer run event loops of their own, so the test's next line is reached
        // only after both are closed. The timer goes on ticking inside those loops and acts from
        // there.
        connect(&poll, &QTimer::timeout, &w, [&] {
            auto* dlg = qobject_cast<LogViewerDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            // Ctrl+W is a shortcut and needs the active window, so the handler waits for that. At
            // one tick in 5 ms, 2000 tries are about ten seconds; after that the key is sent
            // anyway and the wait ends.
            if (!dlg->isActiveWindow() && ++tries < 2000)
                return;
            // Stopped before the key press, so that another tick cannot find the same dialog while
            // it closes.
            poll.stop();
            title = dlg->windowTitle();
            style = dlg->styleSheet();
            QTest::keyClick(dlg, Qt::Key_W, Qt::ControlModifier);
        });
        poll.start();
        const QPoint on_item = file_list(w)->visualItemRect(file_list(w)->item(1)).center();
        menu_texts([&] { Q_EMIT file_list(w)->customContextMenuRequested(on_item); },
                   u"Log öffnen"_s);
        QCOMPARE(title, u"Cora (Chatlog) 2024-01-02.log"_s);
        QCOMPARE(style, STYLE);
        QVERIFY(!QApplication::activeModalWidget());

        // A double-click does the same; an item without a path opens nothing.
        poll.start();
        title.clear();
        Q_EMIT file_list(w)->itemDoubleClicked(file_list(w)->item(0));
        QCOMPARE(title, u"Aldric (Chatlog) 2024-01-01.log"_s);
        poll.stop();
        // The item belongs to the list through its constructor. Having no data under
        // `Qt::UserRole`, it gives an empty path.
        auto* bare = new QListWidgetItem(u"ohne Pfad"_s, file_list(w));
        Q_EMIT file_list(w)->itemDoubleClicked(bare);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A release in the viewer counts from the next scan on; the results shown, their history
    // and their re-renderings keep the spam of their scan.
    void release_showsInNextSearchOnly()
    {
        World world;
        MainWindow& w = *world.w;
        run_search(w, u"Brom"_s);
        SETTLE(w);
        const QString path = world.log(ALDRIC_LOG);
        QCOMPARE(w.session_for_tests().hits()[0].entry.path, path);

        {
            LogViewerDialog viewer(path, &w, OsConventions::host());
            QVERIFY(QTest::qWaitFor([&] { return viewer.idle_for_tests(); }, 10000));
            viewer.findChild<QPushButton*>(u"spam_toggle"_s)->click();
            QMenu menu;
            viewer.fill_context_menu_for_tests(&menu, u"spam:2"_s);
            QCOMPARE(menu.actions().at(0)->text(), u"✓  Freigeben: 'Kauft Brot!'"_s);
            menu.actions().at(0)->trigger();
        }
        QVERIFY(SESSION_WHITELIST.contains(path, 2));

        // The release is noted by path and line, but the hits carry the spam lines found by their
        // own scan and are not changed by it.
        QVERIFY(w.session_for_tests().hits()[0].spam_indices.contains(2));
        spam_btn(w)->click();
        SETTLE(w);
        QCOMPARE(results_view(w)->html_for_tests(),
                 rendered(w, w.session_for_tests().hits(), false));
        spam_btn(w)->click();
        // The second click has hidden spam again. Going back to the step must still fold two
        // lines, not one, because its hits are those of the old scan.
        history_button(w, 0)->click();
        SETTLE(w);
        QVERIFY(
            results_view(w)->plain_text_for_tests().contains(u"[2 Dialog-Zeile(n) ausgeblendet]"));

        run_search(w, u"Brom"_s);
        SETTLE(w);
        QVERIFY(!w.session_for_tests().hits()[0].spam_indices.contains(2));
        QVERIFY(w.session_for_tests().hits()[0].spam_indices.contains(3));
        QVERIFY(
            results_view(w)->plain_text_for_tests().contains(u"[1 Dialog-Zeile(n) ausgeblendet]"));
        QVERIFY(results_view(w)->plain_text_for_tests().contains(u"Kauft Brot!"));
    }
};

}  // namespace qm

// Provides `main` with a `QApplication`, which widgets need. The class with `Q_OBJECT` is defined
// in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(qm::TestSearch)
#include "tst_search.moc"
