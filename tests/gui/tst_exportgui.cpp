#include "app/mainwindow.h"
#include "archive/export.h"
#include "archive/exportflow.h"
#include "base/work.h"
#include "display/theme.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/searchpanel.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qm {

using namespace qm::test;

namespace {

const QColor GOLD(0xc8, 0xa8, 0x4b);

// Every file below `root`, relative to it, sorted.
QStringList files_below(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// Where a test holds an export's worker: the worker stops after its `at`-th log, releases
// `reached` and waits for `go`, so the test can act on the progress dialog while the export is
// known to be running and some logs are known to be written.
struct ExportHold {
    qsizetype at = 1;
    QSemaphore reached, go;

    // Waits until the worker stands; false when it never came there.
    bool wait_reached() { return reached.tryAcquire(1, 20000); }
};

// Holds the next export of `w` as `hold` says. A hold never let go lets the worker go on after
// a while, so a failing test does not hang.
void hold_export(MainWindow& w, std::shared_ptr<ExportHold> hold)
{
    auto* once = new QObject(&w);
    QObject::connect(
        &w, &MainWindow::export_starting, once,
        [once, hold](WorkProgress* progress) {
            progress->on_step = [hold](qsizetype done) {
                if (done == hold->at) {
                    hold->reached.release();
                    hold->go.tryAcquire(1, 20000);
                }
            };
            once->deleteLater();
        },
        Qt::DirectConnection);
}

bool is_prompt(QWidget* w)
{
    return w->objectName() == u"export_prompt" && qobject_cast<QInputDialog*>(w);
}

bool is_box(QWidget* w)
{
    return qobject_cast<QMessageBox*>(w) != nullptr;
}

struct Prompt {
    bool seen = false;
    QString title, label, prefill, style;
    QList<QColor> button_text;
};

struct Box {
    bool seen = false;
    QString title, text, style;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the export prompt with `entered` (or cancels it) and then closes the result box,
// keeping what both showed.
void answer_export(const QString& entered, bool accept, std::shared_ptr<Prompt> prompt,
                   std::shared_ptr<Box> box)
{
    on_modal(is_prompt, [=](QWidget* w) {
        auto* dlg = static_cast<QInputDialog*>(w);
        prompt->seen = true;
        prompt->title = dlg->windowTitle();
        prompt->label = dlg->labelText();
        prompt->prefill = dlg->textValue();
        prompt->style = dlg->styleSheet();
        for (const QPushButton* b :
             dlg->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            prompt->button_text.append(b->palette().color(QPalette::ButtonText));
        if (!accept) {
            dlg->reject();
            return;
        }
        on_modal(is_box, [box](QWidget* w) {
            auto* mb = static_cast<QMessageBox*>(w);
            *box = {true,      mb->windowTitle(), mb->text(), mb->styleSheet(), mb->textFormat(),
                    mb->icon()};
            mb->button(QMessageBox::Ok)->click();
        });
        dlg->findChild<QLineEdit*>()->setText(entered);
        dlg->accept();
    });
}

const QString ALDRIC_LOG = u"Aldric/Aldric (Chatlog) 2024-01-01.log"_s;
const QString CORA_LOG = u"Cora/Cora (Chatlog) 2024-01-02.log"_s;
const QString DAIN_LOG = u"Dain/Dain (Chatlog) 2024-01-03.log"_s;

const QByteArray ALDRIC_KEPT = "[20:00] [a] Aldric: [Talk] Guten Abend\n"
                               "[20:01] [b] Brom Eisenfaust: [Talk] Seid gegrüßt";
const QByteArray ALDRIC_ALL = ALDRIC_KEPT + "\n[20:02] [x] Herold: [Dialog] Kauft Brot!";
const QByteArray SPAM_NOTICE = "\xe2\x9a\xa0 1 [Dialog]-Spam-Zeile(n) beim Export entfernt.";

// Brom speaks in the three logs of the standard folder; Aldric's holds a Dialog line.
struct World {
    Fixture fx;
    std::unique_ptr<MainWindow> w;

    World()
    {
        const QString base = fx.standard() + u'/';
        write_log(base + ALDRIC_LOG, QString::fromUtf8(ALDRIC_ALL).split(u'\n'));
        write_log(base + CORA_LOG, {u"[21:00] [c] Cora: [Talk] Hallo Brom"_s,
                                    u"[21:01] [b] Brom Eisenfaust: [Talk] Hallo Cora"_s});
        write_log(base + DAIN_LOG, {u"[22:00] [b] Brom Eisenfaust: [Talk] Auf in den Kampf"_s});
        w = std::make_unique<MainWindow>(fx.env());
        w->load_path(fx.standard());
        search_input(*w)->setText(u"Brom"_s);
        QTest::keyClick(search_input(*w), Qt::Key_Return);
    }

    // The scan has ended and its hits are listed.
    bool settled() const { return w->is_settled(); }

    void select(const QStringList& characters) const
    {
        for (int i = 0; i < file_list(*w)->count(); ++i) {
            QListWidgetItem* item = file_list(*w)->item(i);
            item->setSelected(characters.contains(
                item->text().section(u"  —  "_s, 1).section(u" (Chatlog)"_s, 0, 0)));
        }
    }

    QString edited(const QString& base) const { return base + u"/_Bearbeitete_Logs"_s; }
};

// A log folder of many long logs in which Brom speaks, so that an export takes a while.
struct BigWorld {
    static constexpr int LOGS = 24;
    Fixture fx;
    std::unique_ptr<MainWindow> w;

    BigWorld()
    {
        for (int n = 0; n < LOGS; ++n) {
            QStringList lines;
            for (int i = 0; i < 1500; ++i)
                lines.append(
                    u"[20:%1] [b] %2: [%3] Zeile %4 von Log %5 & <Gruß>"_s
                        .arg(i % 60, 2, 10, QChar(u'0'))
                        .arg(i % 3 ? u"Brom"_s : u"Herold"_s, i % 3 ? u"Talk"_s : u"Dialog"_s)
                        .arg(i)
                        .arg(n));
            write_log(fx.standard() + u"/C%1/C%1 (Chatlog) 2024-02-%2.log"_s.arg(n).arg(
                                          n % 28 + 1, 2, 10, QChar(u'0')),
                      lines);
        }
        w = std::make_unique<MainWindow>(fx.env());
        w->load_path(fx.standard());
        search_input(*w)->setText(u"Brom"_s);
        QTest::keyClick(search_input(*w), Qt::Key_Return);
    }

    bool settled() const { return w->is_settled(); }
    QString edited() const { return fx.standard() + u"/_Bearbeitete_Logs"_s; }

    // Every pair below the edited-logs folder is complete: both copies, each exactly as a
    // straight export of the same log writes it. Returns the number of pairs.
    qsizetype check_pairs() const
    {
        QTemporaryDir again;
        export_logs(logs_to_export(w->session_for_tests().hits()), again.path(), {}, true,
                    OsConventions::unix_rules());
        const QStringList files = files_below(edited());
        for (const QString& f : files) {
            if (!f.endsWith(u".txt") && !f.endsWith(u".html")) {
                qWarning("stray file %s", qPrintable(f));
                return -1;
            }
            const QString twin =
                f.endsWith(u".txt") ? f.chopped(4) + u".html"_s : f.chopped(5) + u".txt"_s;
            if (!files.contains(twin) ||
                read_file(edited() + u'/' + f) !=
                    read_file(again.path() + u"/_Bearbeitete_Logs/"_s + f)) {
                qWarning("incomplete pair %s", qPrintable(f));
                return -1;
            }
        }
        return files.size() / 2;
    }
};

}  // namespace

class TestExportGui : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportFromMainWindow_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("spam");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("written");

        const QString a = u"Aldric - bearbeitet/Aldric (Chatlog) 2024-01-01"_s;
        const QString c = u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02"_s;
        const QString d = u"Dain - bearbeitet/Dain (Chatlog) 2024-01-03"_s;
        const auto pair = [](const QString& stem) {
            return QStringList{stem + u".html"_s, stem + u".txt"_s};
        };
        QTest::newRow("nothing selected: every log, spam left out")
            << QStringList() << QString() << true << u"alle 3 Datei(en)"_s
            << pair(a) + pair(c) + pair(d);
        QTest::newRow("two selected, description trimmed into the names")
            << QStringList{u"Dain"_s, u"Aldric"_s} << u"  Raid  "_s << true
            << u"2 ausgewählte Datei(en)"_s << pair(a + u" Raid"_s) + pair(d + u" Raid"_s);
        QTest::newRow("one selected, spam kept") << QStringList{u"Aldric"_s} << QString() << false
                                                 << u"1 ausgewählte Datei(en)"_s << pair(a);
        QTest::newRow("white space alone is no description")
            << QStringList{u"Cora"_s} << u" \t\u3000 "_s << true << u"1 ausgewählte Datei(en)"_s
            << pair(c);
    }

    void exportFromMainWindow()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, entered);
        QFETCH(bool, spam);
        QFETCH(QString, label);
        QFETCH(QStringList, written);

        World world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        QCOMPARE(file_list(w)->count(), 3);
        world.select(selected);
        QCOMPARE(file_list(w)->selectedItems().size(), selected.size());
        if (!spam)
            spam_btn(w)->click();

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        answer_export(entered, true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QVERIFY(prompt->seen);
        QCOMPARE(prompt->title, u"Export"_s);
        QCOMPARE(prompt->label,
                 u"Beschreibung im Dateinamen für "_s + label + u" (leer = keine):"_s);
        QCOMPARE(prompt->prefill, QString());
        QVERIFY(box->seen);
        QCOMPARE(box->title, u"Export"_s);
        QCOMPARE(box->text, u"%1 Datei(en) exportiert."_s.arg(written.size() / 2));
        QCOMPARE(box->style, STYLE + GOLD_BUTTON_RULE);
        QCOMPARE(box->format, Qt::PlainText);
        QCOMPARE(box->icon, QMessageBox::NoIcon);

        const QString edited = world.edited(world.fx.standard());
        QCOMPARE(files_below(edited), written);
        const QString aldric = edited + u'/' + written.front().chopped(5);
        if (written.front().startsWith(u"Aldric")) {
            QCOMPARE(read_file(aldric + u".txt"_s), spam ? ALDRIC_KEPT : ALDRIC_ALL);
            QCOMPARE(read_file(aldric + u".html"_s).contains(SPAM_NOTICE), spam);
        }
        QVERIFY(file_list(w)->selectedItems().isEmpty());
    }

    // A search narrowed to some days exports exactly the logs it found: none of a day outside
    // the span, although the same term is in them.
    void narrowedSearch_exportsItsLogsOnly()
    {
        World world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        QCOMPARE(file_list(w)->count(), 3);
        choose_days(search_panel(w), u"Zeitraum…"_s, QDate(2024, 1, 2), QDate(2024, 1, 3));
        QTest::keyClick(search_input(w), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        QCOMPARE(file_list(w)->count(), 2);

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        answer_export(QString(), true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(prompt->label,
                 u"Beschreibung im Dateinamen für alle 2 Datei(en) (leer = keine):"_s);
        QCOMPARE(box->text, u"2 Datei(en) exportiert."_s);
        QCOMPARE(files_below(world.edited(world.fx.standard())),
                 (QStringList{u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.html"_s,
                              u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.txt"_s,
                              u"Dain - bearbeitet/Dain (Chatlog) 2024-01-03.html"_s,
                              u"Dain - bearbeitet/Dain (Chatlog) 2024-01-03.txt"_s}));
    }

    // The prompt wears the theme with its own button rules; cancelling it writes nothing and
    // keeps the selection.
    void cancel_writesNothing()
    {
        World world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        world.select({u"Cora"_s});

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        answer_export(u"Raid"_s, false, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QVERIFY(prompt->seen);
        QCOMPARE(prompt->style, STYLE + EXPORT_DIALOG_RULES);
        QCOMPARE(prompt->button_text.size(), 2);
        for (const QColor& colour : std::as_const(prompt->button_text))
            QCOMPARE(colour, GOLD);
        QVERIFY(!box->seen);
        QVERIFY(!QFileInfo::exists(world.edited(world.fx.standard())));
        QCOMPARE(file_list(w)->selectedItems().size(), 1);
    }

    void failedLog_listedWhileTheOthersAreWritten()
    {
        World world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        const QString edited = world.edited(world.fx.standard());
        // A file where Aldric's edited character folder must be.
        Fixture::touch(edited + u"/Aldric - bearbeitet"_s);

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        answer_export(QString(), true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QVERIFY(box->seen);
        const QString aldric_log = w.session_for_tests().hits().front().entry.path;
        QVERIFY2(box->text.startsWith(u"2 Datei(en) exportiert.\n\nNicht exportiert (1):\n\n"_s +
                                      aldric_log + u'\n'),
                 qPrintable(box->text));
        QCOMPARE(box->icon, QMessageBox::Warning);
        QCOMPARE(box->format, Qt::PlainText);
        QCOMPARE(files_below(edited),
                 (QStringList{u"Aldric - bearbeitet"_s,
                              u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.html"_s,
                              u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.txt"_s,
                              u"Dain - bearbeitet/Dain (Chatlog) 2024-01-03.html"_s,
                              u"Dain - bearbeitet/Dain (Chatlog) 2024-01-03.txt"_s}));
        // The window is still usable: the next export, with the obstacle gone, writes all.
        QVERIFY(QFile::remove(edited + u"/Aldric - bearbeitet"_s));
        answer_export(QString(), true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(box->text, u"3 Datei(en) exportiert."_s);
    }

    // Return does nothing; Escape cancels after the logs being written: the pairs written are
    // whole and counted, the rest are not begun, and the box says so. Meanwhile a second
    // export is refused. (The export's own test cancels at a known log.)
    void cancelInTheMiddle_keepsWholePairs()
    {
        BigWorld world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        QCOMPARE(w.session_for_tests().hits().size(), BigWorld::LOGS);

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        auto seen = std::make_shared<QStringList>();
        // The worker waits after its first log until the dialog has been tried.
        auto hold = std::make_shared<ExportHold>();
        hold_export(w, hold);
        answer_export(QString(), true, prompt, box);
        on_modal([](QWidget* m) { return m->objectName() == u"export_progress"; },
                 [&w, seen, hold](QWidget* m) {
                     auto* dlg = static_cast<ExportProgressDialog*>(m);
                     if (!hold->wait_reached())
                         return;
                     seen->append(dlg->windowTitle());
                     seen->append(dlg->styleSheet() == STYLE + GOLD_BUTTON_RULE ? u"STYLE"_s
                                                                                : u"other"_s);
                     btn_export(w)->click();  // a second export: nothing happens
                     seen->append(qApp->activeModalWidget() == dlg ? u"still"_s : u"other"_s);
                     QWidget* focus = dlg->focusWidget() ? dlg->focusWidget() : dlg;
                     QTest::keyClick(focus, Qt::Key_Return);
                     seen->append(dlg->cancelling_for_tests() ? u"cancelled by Return"_s
                                                              : u"running"_s);
                     QTest::keyClick(focus, Qt::Key_Escape);
                     seen->append(named<QLabel>(dlg, u"export_progress_text"_s)->text());
                     seen->append(named<QPushButton>(dlg, u"export_cancel"_s)->isEnabled()
                                      ? u"button on"_s
                                      : u"button off"_s);
                     hold->go.release();
                 });
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QCOMPARE(*seen, (QStringList{u"Export"_s, u"STYLE"_s, u"still"_s, u"running"_s,
                                     u"Wird abgebrochen – der laufende Log wird noch fertig "
                                     u"geschrieben..."_s,
                                     u"button off"_s}));
        QVERIFY(box->seen);
        // The cancel came while one worker thread stood after the first log and the others
        // wrote theirs: every pair on disk is whole and counted, and the logs of later rounds
        // were not begun.
        const qsizetype pairs = world.check_pairs();
        QVERIFY2(pairs >= 1 && pairs < BigWorld::LOGS, qPrintable(QString::number(pairs)));
        QCOMPARE(box->text, u"%1 Datei(en) exportiert.\nExport abgebrochen: %2 Datei(en) "
                            u"nicht exportiert."_s.arg(pairs)
                                .arg(BigWorld::LOGS - pairs));
        QCOMPARE(box->icon, QMessageBox::NoIcon);
        QVERIFY(!w.exporting_for_tests());
    }

    // Without a cancel the dialog ends showing every log written.
    void progress_reachesTheEnd()
    {
        BigWorld world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        auto last = std::make_shared<QStringList>();
        // The worker waits after its last log until the dialog is watched.
        auto hold = std::make_shared<ExportHold>();
        hold->at = BigWorld::LOGS;
        hold_export(w, hold);
        answer_export(QString(), true, prompt, box);
        on_modal(
            [](QWidget* m) { return m->objectName() == u"export_progress"; },
            [last, hold](QWidget* m) {
                auto* dlg = static_cast<ExportProgressDialog*>(m);
                QObject::connect(dlg, &QDialog::finished, dlg, [dlg, last] {
                    *last = {
                        named<QLabel>(dlg, u"export_progress_text"_s)->text(),
                        QString::number(
                            named<QProgressBar>(dlg, u"export_progress_bar"_s)->value()) +
                            u'/' +
                            QString::number(
                                named<QProgressBar>(dlg, u"export_progress_bar"_s)->maximum())};
                });
                hold->go.release();
            });
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        const QString all = QString::number(BigWorld::LOGS);
        QCOMPARE(*last,
                 (QStringList{all + u" von "_s + all + u" Logs exportiert"_s, all + u'/' + all}));
        QCOMPARE(box->text, u"%1 Datei(en) exportiert."_s.arg(BigWorld::LOGS));
        QCOMPARE(world.check_pairs(), BigWorld::LOGS);
    }

    // Closing the window during an export stops it after the log being written, without a box.
    void closingTheWindow_stopsTheExport()
    {
        BigWorld world;
        MainWindow& w = *world.w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);

        // Accepts the prompt, closes the window while the worker stands after its first log,
        // and notes any box.
        auto hold = std::make_shared<ExportHold>();
        hold_export(w, hold);
        bool boxed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &w, [&] {
            QWidget* m = qApp->activeModalWidget();
            if (m && is_prompt(m)) {
                static_cast<QInputDialog*>(m)->accept();
            } else if (m && m->objectName() == u"export_progress" && w.isVisible()) {
                if (!hold->wait_reached())
                    return;
                w.close();
                hold->go.release();
            } else if (auto* mb = qobject_cast<QMessageBox*>(m)) {
                boxed = true;
                mb->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(5);
        btn_export(w)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.exporting_for_tests() && !qApp->activeModalWidget(), 30000);
        poll.stop();

        QVERIFY(!w.isVisible());
        QVERIFY(!boxed);
        QVERIFY(!w.exporting_for_tests());
        const qsizetype pairs = world.check_pairs();
        QVERIFY2(pairs >= 1 && pairs < BigWorld::LOGS, qPrintable(QString::number(pairs)));
    }

    // Results stay on screen when another folder is loaded; their copies still go into the
    // edited-logs folder of the folder that was searched, never into the new one's.
    void copies_goToTheFolderSearched()
    {
        World world;
        MainWindow& w = *world.w;
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        const QString other = world.fx.log_folder(u"other"_s, {u"Elin"_s});
        w.load_path(other);
        QCOMPARE(file_list(w)->count(), 3);
        world.select({u"Cora"_s});

        auto prompt = std::make_shared<Prompt>();
        auto box = std::make_shared<Box>();
        answer_export(QString(), true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());

        QCOMPARE(box->text, u"1 Datei(en) exportiert."_s);
        QCOMPARE(files_below(world.edited(world.fx.standard())),
                 (QStringList{u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.html"_s,
                              u"Cora - bearbeitet/Cora (Chatlog) 2024-01-02.txt"_s}));
        QVERIFY(!QFileInfo::exists(world.edited(other)));

        // A step of the history that was searched in the other folder exports there.
        write_log(other + u"/Elin/Elin (Chatlog) 2024-02-02.log"_s,
                  {u"[10:00] [e] Brom Eisenfaust: [Talk] Hallo Elin"_s});
        w.load_path(other);
        search_input(w)->setText(u"Brom"_s);
        QTest::keyClick(search_input(w), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(world.settled(), 30000);
        w.load_path(world.fx.standard());
        answer_export(QString(), true, prompt, box);
        btn_export(w)->click();
        QTRY_VERIFY(!qApp->activeModalWidget());
        QCOMPARE(box->text, u"1 Datei(en) exportiert."_s);
        QCOMPARE(files_below(world.edited(other)),
                 (QStringList{u"Elin - bearbeitet/Elin (Chatlog) 2024-02-02.html"_s,
                              u"Elin - bearbeitet/Elin (Chatlog) 2024-02-02.txt"_s}));
    }
};

}  // namespace qm

QTEST_MAIN(qm::TestExportGui)
#include "tst_exportgui.moc"
