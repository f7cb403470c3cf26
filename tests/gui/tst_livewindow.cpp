#include "display/lineview.h"
#include "display/livewindow.h"
#include "display/logviewerdialog.h"
#include "logs/spam.h"
#include "support/modal.h"
#include "support/named.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::test;

namespace {

constexpr int POLL_MS = 20;
const OsConventions OS = OsConventions::host();

void append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes.data(), bytes.size()), bytes.size());
}

void write_new(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes.data(), bytes.size()), bytes.size());
}

QByteArray chat_line(int i, const char* channel, const QByteArray& who = "Held 1",
                     const char* end = "\r\n")
{
    return "[10:" + QByteArray::number(10 + i % 40) + "] [acc] " + who + ": [" + channel +
           "] Zeile " + QByteArray::number(i) + end;
}

QByteArray translation_line(int i, const QByteArray& who = "Held 1")
{
    return "[10:" + QByteArray::number(10 + i % 40) + "] <color=#aabbcc>" + who +
           " Translated: Elvish <i>Wort</i> " + QByteArray::number(i) + "</color>\r\n";
}

// Rows as a view draws them: text, formats and margins of each.
QStringList drawn(const LineRows& rows, qsizetype from = 0)
{
    QStringList out;
    for (qsizetype i = from; i < rows.size(); ++i) {
        const RowText r = rows.row(i);
        QString formats;
        for (const QTextLayout::FormatRange& f : r.formats)
            formats += u"%1+%2:%3:%4:%5;"_s.arg(f.start)
                           .arg(f.length)
                           .arg(f.format.foreground().color().name())
                           .arg(f.format.fontWeight())
                           .arg(f.format.anchorHref());
        out.append(u"%1 |%2| %3/%4/%5"_s.arg(r.text, formats)
                       .arg(r.margins.top)
                       .arg(r.margins.bottom)
                       .arg(r.margins.left));
    }
    return out;
}

LineView* live_view(const LiveWindow& w)
{
    return named<LineView>(&w, u"live_view"_s);
}

QString status(const LiveWindow& w)
{
    return named<QLabel>(&w, u"live_status"_s)->text();
}

QPushButton* jump(const LiveWindow& w)
{
    return named<QPushButton>(&w, u"live_jump"_s);
}

// What the log viewer shows of `chat` with its translations on and its spam toggle as `fold`,
// opened with the path as the folder index gives it, the key of the lines released.
QStringList viewer_rows(const QString& chat, bool fold)
{
    LogViewerDialog dlg(OS.native_path(chat), nullptr, OS);
    if (!QTest::qWaitFor([&] { return dlg.idle_for_tests(); }, 10000))
        return {u"<viewer not loaded>"_s};
    if (!fold)
        named<QPushButton>(&dlg, u"spam_toggle"_s)->click();
    named<QPushButton>(&dlg, u"translations_toggle"_s)->click();
    if (!QTest::qWaitFor([&] { return dlg.idle_for_tests(); }, 10000) || !view(dlg)->rows())
        return {u"<viewer not rendered>"_s};
    return drawn(*view(dlg)->rows());
}

// The rows of the live view that show the followed log (below the row naming it, when one
// does).
QStringList live_rows(const LiveWindow& w, qsizetype skip = 0)
{
    const LineRows* rows = live_view(w)->rows();
    return rows ? drawn(*rows, skip) : QStringList{u"<no rows>"_s};
}

// Waits until the live view shows what the viewer shows of the file.
bool shows_as_viewer(const LiveWindow& w, const QString& chat, bool fold, qsizetype skip = 0)
{
    const QStringList expected = viewer_rows(chat, fold);
    if (QTest::qWaitFor([&] { return w.idle_for_tests() && live_rows(w, skip) == expected; }, 5000))
        return true;
    qWarning() << "live:" << live_rows(w, skip);
    qWarning() << "viewer:" << expected;
    return false;
}

struct LiveFolder {
    QTemporaryDir dir;
    QString folder = dir.filePath(u"Held Eins"_s);
    QString chat = folder + u"/Held (Chatlog) 2024-03-15.log"_s;
    QString combat = folder + u"/Held (Combatlog) 2024-03-15.log"_s;
    LiveFolder() { QDir().mkpath(folder); }
    // Appends `lines` ordinary lines to the chat log.
    void talk(int lines) const
    {
        QByteArray bytes;
        for (int i = 0; i < lines; ++i)
            bytes += chat_line(i, "Talk");
        append(chat, bytes);
    }
};

}  // namespace

class TestLiveWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalsTheViewer_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("fold");
        for (quint32 seed : {11u, 12u, 13u}) {
            QTest::addRow("seed %u, Dialog folded", seed) << seed << true;
            QTest::addRow("seed %u, Dialog shown, lines released", seed) << seed << false;
        }
    }

    // The game writes its chat log and the day's combat log in pieces cut anywhere (inside a
    // line, between CR and LF), Dialog runs grow across writes, translations come after their
    // lines, lines are released while the window follows: whenever both files end with whole
    // lines, the live view shows what the log viewer shows of them with translations on.
    void equalsTheViewer()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, fold);
        QRandomGenerator random(seed);
        LiveFolder lf;
        append(lf.chat, {});
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        if (!fold)
            named<QPushButton>(&w, u"spam_toggle"_s)->click();
        w.set_watched_words({});  // marks are tested on their own
        w.show();

        const char* const channels[] = {"Talk", "Dialog", "Dialog", "Party"};
        int line = 0;
        for (int round = 0; round < 8; ++round) {
            QByteArray chat;
            QByteArray combat;
            for (int k = random.bounded(2, 7); k > 0; --k, ++line) {
                const QByteArray who = "Held " + QByteArray::number(random.bounded(3));
                chat += chat_line(line, channels[random.bounded(4)], who);
                // The translation of a line is written with it, or a round later.
                if (random.bounded(3) == 0)
                    combat += translation_line(line - random.bounded(2) * 6, who);
            }
            // Cut into pieces at any byte; a CR LF may fall apart.
            qsizetype at = 0;
            while (at < chat.size()) {
                const qsizetype n = std::min<qsizetype>(random.bounded(1, 40), chat.size() - at);
                append(lf.chat, chat.sliced(at, n));
                at += n;
                if (random.bounded(3) == 0)
                    QTest::qWait(POLL_MS + 5);
            }
            append(lf.combat, combat);
            QVERIFY2(shows_as_viewer(w, lf.chat, fold), qPrintable(u"round %1"_s.arg(round)));

            if (!fold && round % 3 == 1) {
                // A Dialog line shown as spam, released through the view's menu.
                const LineRows* rows = live_view(w)->rows();
                for (qsizetype r = 0; rows && r < rows->size(); ++r) {
                    const RowText text = rows->row(r);
                    if (!text.text.startsWith(u"\u26a0"))
                        continue;
                    const QString href = text.formats.front().format.anchorHref();
                    QMenu menu;
                    w.fill_context_menu_for_tests(&menu, r, href);
                    QVERIFY(menu.actions().front()->text().startsWith(u"✓  Freigeben"));
                    menu.actions().front()->trigger();
                    break;
                }
                QVERIFY(shows_as_viewer(w, lf.chat, fold));
            }
        }
    }

    // A newer chat log goes on below a row that names it; the old one stays above.
    void newDaysLog()
    {
        LiveFolder lf;
        append(lf.chat, chat_line(1, "Talk") + chat_line(2, "Talk"));
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        w.show();
        QTRY_COMPARE(w.live_log_for_tests().lines().size(), 2);
        QVERIFY(w.windowTitle().contains(u"Held Eins"));
        QVERIFY(w.windowTitle().contains(u"Held (Chatlog) 2024-03-15.log"));

        const QString next = lf.folder + u"/Held (Chatlog) 2024-03-16.log"_s;
        append(next, chat_line(3, "Talk"));
        QFile f(next);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                              QFileDevice::FileModificationTime));
        f.close();
        QTRY_COMPARE_WITH_TIMEOUT(w.live_log_for_tests().path(), next, 10000);
        QVERIFY(shows_as_viewer(w, next, true, 3));
        const QStringList rows = live_rows(w);
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[0].contains(u"Zeile 1") && rows[1].contains(u"Zeile 2"));
        QVERIFY2(rows[2].contains(u"Held (Chatlog) 2024-03-16.log"), qPrintable(rows[2]));
        QVERIFY(w.windowTitle().contains(u"2024-03-16"));
        append(next, chat_line(4, "Talk"));
        QVERIFY(shows_as_viewer(w, next, true, 3));
    }

    void rewrittenOrRemoved_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("older_beside");
        QTest::newRow("rewritten shorter") << false << false;
        QTest::newRow("removed, then back") << true << false;
        QTest::newRow("removed beside an older log, then back") << true << true;
    }

    // A log that became shorter is read whole again and the status says so; a removed one is
    // said to be gone, its lines staying until it is back.
    void rewrittenOrRemoved()
    {
        QFETCH(bool, remove);
        QFETCH(bool, older_beside);
        LiveFolder lf;
        if (older_beside) {
            const QString older = lf.folder + u"/Held (Chatlog) 2024-03-14.log"_s;
            append(older, chat_line(9, "Talk"));
            QFile f(older);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
        }
        append(lf.chat, chat_line(1, "Talk") + chat_line(2, "Dialog") + chat_line(3, "Talk"));
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        w.show();
        QVERIFY(shows_as_viewer(w, lf.chat, true));
        QVERIFY(!status(w).contains(u"neu gelesen"));
        if (remove) {
            QVERIFY(QFile::remove(lf.chat));
            QTRY_VERIFY(status(w).contains(u"ist nicht mehr da"));
            // Long enough for the folder to be listed again.
            QTest::qWait(600);
            QCOMPARE(w.live_log_for_tests().path(), lf.chat);
            QCOMPARE(live_rows(w).size(), 3);
            append(lf.chat, chat_line(7, "Talk"));
            QTRY_VERIFY(status(w).contains(u"ist wieder da"));
        } else {
            write_new(lf.chat, chat_line(7, "Talk"));
            QTRY_VERIFY(status(w).contains(u"ganz neu gelesen"));
        }
        QVERIFY(shows_as_viewer(w, lf.chat, true));
        QCOMPARE(live_rows(w).size(), 1);
    }

    // Scrolled up, the view stays where the reader is and counts what came; End goes back to
    // following, as the button does.
    void pauseAndResume()
    {
        LiveFolder lf;
        lf.talk(200);
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.live_log_for_tests().lines().size(), 200);
        QScrollBar* bar = live_view(w)->verticalScrollBar();
        QTRY_VERIFY2(
            bar->maximum() > 0 && bar->value() == bar->maximum(),
            qPrintable(u"%1 of %2, following %3, rows %4"_s.arg(bar->value())
                           .arg(bar->maximum())
                           .arg(w.following())
                           .arg(live_view(w)->rows() ? live_view(w)->rows()->size() : -1)));
        QVERIFY(w.following() && !jump(w)->isVisible());
        QVERIFY(status(w).startsWith(u"● Folgt"));

        QTest::keyClick(live_view(w), Qt::Key_PageUp);
        QVERIFY(!w.following());
        QVERIFY(bar->value() < bar->maximum());
        const qsizetype top = live_view(w)->top_row();
        append(lf.chat, chat_line(200, "Talk") + chat_line(201, "Talk") + chat_line(202, "Talk"));
        QTRY_COMPARE(w.waiting_lines(), 3);
        QCOMPARE(live_view(w)->top_row(), top);
        QVERIFY(jump(w)->isVisible());
        QCOMPARE(jump(w)->text(), u"⬇  3 neue Zeile(n)"_s);
        QVERIFY(status(w).contains(u"Angehalten – 3 neue Zeile(n) warten"));
        // Scrolling down to the end by hand follows again, as End does.
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QVERIFY(w.following());
        QTest::keyClick(live_view(w), Qt::Key_PageUp);
        QVERIFY(!w.following());

        QTest::keyClick(live_view(w), Qt::Key_End);
        QVERIFY(w.following());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!jump(w)->isVisible());
        append(lf.chat, chat_line(203, "Talk"));
        QTRY_COMPARE(w.live_log_for_tests().lines().size(), 204);
        QTRY_COMPARE(live_view(w)->rows()->size(), 204);
        QCOMPARE(bar->value(), bar->maximum());

        QTest::keyClick(live_view(w), Qt::Key_Home, Qt::ControlModifier);
        QVERIFY(!w.following());
        QCOMPARE(bar->value(), 0);
        jump(w)->click();
        QVERIFY(w.following());
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Finding a place above pauses, so the next lines do not pull the view away from it; a
    // selection keeps new rows back until it is gone, so it is not lost to them.
    void findAndSelectionKeepTheReader()
    {
        LiveFolder lf;
        lf.talk(200);
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(live_view(w)->rows() ? live_view(w)->rows()->size() : 0, 200);
        QVERIFY(w.following());

        live_view(w)->open_find();
        live_view(w)->find(u"Zeile 5"_s);  // lines 5 and 50-59 hold it
        QTRY_VERIFY(live_view(w)->find_current_row() >= 0);
        QVERIFY(!w.following());
        const qsizetype top = live_view(w)->top_row();
        append(lf.chat, chat_line(200, "Talk"));
        QTRY_COMPARE(w.waiting_lines(), 1);
        QCOMPARE(live_view(w)->top_row(), top);
        live_view(w)->close_find();

        QTest::keyClick(live_view(w), Qt::Key_End);
        QVERIFY(w.following());
        live_view(w)->select({190, 0}, {191, 5});
        const QString selected = live_view(w)->selected_text();
        append(lf.chat, chat_line(201, "Talk") + chat_line(202, "Talk"));
        QTRY_COMPARE(w.waiting_lines(), 2);
        QCOMPARE(live_view(w)->selected_text(), selected);
        QCOMPARE(live_view(w)->rows()->size(), 201);
        QVERIFY(status(w).startsWith(u"Auswahl gehalten – 2 neue Zeile(n) warten"));
        QVERIFY(jump(w)->isVisible());
        jump(w)->click();
        QVERIFY(!live_view(w)->has_selection());
        QCOMPARE(live_view(w)->rows()->size(), 203);
        QVERIFY(w.following() && !jump(w)->isVisible());
        QCOMPARE(live_view(w)->verticalScrollBar()->value(),
                 live_view(w)->verticalScrollBar()->maximum());
    }

    // A double-click on a line, or on a translation under it, opens the log viewer there.
    void doubleClickOpensTheViewer()
    {
        LiveFolder lf;
        append(lf.chat, chat_line(1, "Talk") + chat_line(2, "Talk") + chat_line(3, "Talk"));
        append(lf.combat, translation_line(2));
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        w.show();
        QTRY_COMPARE(live_rows(w).size(), 4);
        QString title;
        QString marked;
        on_modal(
            [](QWidget* m) { return qobject_cast<LogViewerDialog*>(m) != nullptr; },
            [&](QWidget* m) {
                auto* dlg = static_cast<LogViewerDialog*>(m);
                title = dlg->windowTitle();
                if (QTest::qWaitFor(
                        [&] { return dlg->idle_for_tests() && view(*dlg)->has_selection(); }, 5000))
                    marked = view(*dlg)->selected_text();
                dlg->close();
            });
        Q_EMIT live_view(w)->row_double_clicked(2);  // the translation under line 2
        QCOMPARE(title, u"Held (Chatlog) 2024-03-15.log"_s);
        QVERIFY2(marked.contains(u"Zeile 2"), qPrintable(marked));
    }

    // Lines holding a watched word are drawn as hits: by default the character folder's name,
    // in any case; the player may give other words.
    void watchedWords()
    {
        LiveFolder lf;
        append(lf.chat, chat_line(1, "Talk", "Gast") +
                            "[10:12] [a] Gast: [Talk] Hallo held eins!\r\n" +
                            "[10:13] [a] Gast: [Dialog] held eins im Dialog\r\n" +
                            "[10:14] [a] Gast: [Talk] Ein Drache!\r\n");
        LiveWindow w({lf.folder}, OS, nullptr, POLL_MS);
        QSignalSpy changed(&w, &LiveWindow::watched_words_changed);
        w.show();
        QTRY_COMPARE(live_rows(w).size(), 4);
        QCOMPARE(w.watched_words(), QStringList{u"Held Eins"_s});
        QCOMPARE(named<QLineEdit>(&w, u"live_words"_s)->text(), u"Held Eins"_s);
        const auto marked = [&] {
            QList<bool> out;
            for (const QString& row : live_rows(w))
                out.append(row.startsWith(u"\u25ba "));
            return out;
        };
        // A Dialog line is spam, never a hit.
        QTRY_COMPARE(marked(), (QList<bool>{false, true, false, false}));

        auto* edit = named<QLineEdit>(&w, u"live_words"_s);
        edit->setText(u" drache , ZEILE 1,"_s);
        Q_EMIT edit->editingFinished();
        QCOMPARE(w.watched_words(), (QStringList{u"drache"_s, u"ZEILE 1"_s}));
        QCOMPARE(changed.size(), 1);
        QTRY_COMPARE(marked(), (QList<bool>{true, false, false, true}));
    }
};

QTEST_MAIN(TestLiveWindow)
#include "tst_livewindow.moc"
