/*
 * Checks the play history on four fixed logs: the picture's colours, the tooltip, the click that
 * opens a log, saving as PNG, and opening from the main window. Logs writes the files and builds
 * the matching entries; the tests hand these to a PlayHistory or a PlayHistoryDialog and find a
 * day's square through the layout, with row 0 for Alice and row 1 for Bob. Tests that hover or
 * click show the dialog and wait for its exposure first, and a handler for a modal window is set
 * up before the click that brings the window up.
 */
#include "display/playhistoryview.h"
#include "support/appfixture.h"
#include "support/modal.h"
#include "support/named.h"
#include "support/testfiles.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace qm {

using test::named;

namespace {

// Alice plays on 15 March 2024 (1,000 + 300 bytes, a ".log" and a ".txt") and on 2 January
// (40,000 bytes); Bob on 15 March (200,000 bytes).
struct Logs {
    // Deletes the files when it goes, so a Logs has to outlive the dialog that opens them; the
    // tests declare it before the dialog.
    QTemporaryDir dir;
    LogEntries entries;

    Logs()
    {
        const auto log = [&](const QString& character, const QString& name, qsizetype size) {
            const QString path = dir.path() + u'/' + character + u'/' + name;
            test::write_log(path, {u"[Fri Mar 15 20:00:00] Alice: hallo"_s});
            QFile f(path);
            // The one line written is far shorter than even the smallest size, 300, so resize
            // lengthens the file and the line stays whole.
            if (!f.resize(size))
                qFatal("cannot size fixture");
            // The day is the ten characters behind ") ": in "Alice (Chatlog) 2024-03-15.log" the
            // match is at 14, so mid(16, 10) gives "2024-03-15". A name without ") " would be cut
            // from position 1 instead.
            entries.append({path, character, name.mid(name.indexOf(u") "_s) + 2, 10), dir.path(),
                            qint64(size)});
        };
        log(u"Alice"_s, u"Alice (Chatlog) 2024-03-15.log"_s, 1000);
        log(u"Alice"_s, u"Alice (Chatlog) 2024-03-15.txt"_s, 300);
        log(u"Alice"_s, u"Alice (Chatlog) 2024-01-02.log"_s, 40000);
        log(u"Bob"_s, u"Bob (Chatlog) 2024-03-15.log"_s, 200000);
    }
};

// In the picture's own coordinates, as mouse and help events expect them. The layout is asked of
// the live picture, so the point follows a change of the square size.
QPoint centre(const PlayHistoryPicture* picture, qsizetype row, QDate day)
{
    return picture->history_layout().cell_rect(row, day).center();
}

}  // namespace

class TestPlayHistoryGui : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The picture drawn: each square in the shade of its day's size, the empty ones dark.
    void squareColours_data()
    {
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("two small logs of one day, summed")
            << qsizetype(0) << QDate(2024, 3, 15) << QColor(0x2e, 0x5a, 0x22);
        QTest::newRow("a 40,000-byte day")
            << qsizetype(0) << QDate(2024, 1, 2) << QColor(0x8a, 0xb8, 0x40);
        QTest::newRow("Bob's long night, in his own band")
            << qsizetype(1) << QDate(2024, 3, 15) << QColor(0xc8, 0xa8, 0x4b);
        QTest::newRow("a day without a log")
            << qsizetype(1) << QDate(2024, 1, 2) << QColor(0x16, 0x29, 0x1a);
    }
    void squareColours()
    {
        QFETCH(qsizetype, row);
        QFETCH(QDate, day);
        QFETCH(QColor, colour);
        const Logs logs;
        const PlayHistory history(logs.entries);
        // Two rows here, one for each character. Building the layout apart from the image lets the
        // test work out by itself where a square must lie.
        const HistoryLayout layout{2024, history.rows().size()};
        const QImage image = play_history_image(history, layout);
        QCOMPARE(image.size(), layout.size());
        const QRect cell = layout.cell_rect(row, day);
        // Two opposite corners and the centre: a square that is shifted or a pixel too small
        // misses one of the corners.
        for (const QPoint p : {cell.topLeft(), cell.center(), cell.bottomRight()})
            QCOMPARE(image.pixelColor(p), colour);
        // The gap beside the square is background: a square drawn a pixel too wide shows.
        QCOMPARE(image.pixelColor(cell.right() + 1, cell.top()), HISTORY_BACKGROUND);
    }

    void hoverText_data()
    {
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("text");
        // Sizes are in units of 1,024 bytes with a decimal comma: 1,000 + 300 = 1,300 bytes give
        // 1.27, shown as 1,3, and Bob's 200,000 give 195,3.
        QTest::newRow("a day with two logs")
            << qsizetype(0) << QDate(2024, 3, 15) << u"Alice\nFreitag, 15.03.2024\n1,3 KB"_s;
        QTest::newRow("the other character's band")
            << qsizetype(1) << QDate(2024, 3, 15) << u"Bob\nFreitag, 15.03.2024\n195,3 KB"_s;
        QTest::newRow("a day without a log")
            << qsizetype(0) << QDate(2024, 3, 16) << u"Alice\nSamstag, 16.03.2024\nkein Chat-Log"_s;
    }
    void hoverText()
    {
        QFETCH(qsizetype, row);
        QFETCH(QDate, day);
        QFETCH(QString, text);
        const Logs logs;
        PlayHistoryDialog dlg(logs.entries, OsConventions::unix_rules());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* picture = named<PlayHistoryPicture>(&dlg, u"history_picture"_s);
        const QPoint pos = centre(picture, row, day);
        // Sent straight to the picture, so the test depends neither on the real pointer nor on the
        // delay before a tooltip.
        QHelpEvent help(QEvent::ToolTip, pos, picture->mapToGlobal(pos));
        QApplication::sendEvent(picture, &help);
        QTRY_COMPARE(QToolTip::text(), text);
        // The tooltip is global to the application; hidden here, its text cannot be taken for the
        // next row's.
        QToolTip::hideText();
    }

    // A click on a day opens that day's first log in the viewer; the history stays open.
    void clickOpensLog_data()
    {
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("title");
        QTest::newRow("the .log before the .txt of the same day")
            << qsizetype(0) << QDate(2024, 3, 15) << u"Alice (Chatlog) 2024-03-15.log"_s;
        QTest::newRow("another day")
            << qsizetype(0) << QDate(2024, 1, 2) << u"Alice (Chatlog) 2024-01-02.log"_s;
        QTest::newRow("the same day in Bob's band")
            << qsizetype(1) << QDate(2024, 3, 15) << u"Bob (Chatlog) 2024-03-15.log"_s;
    }
    void clickOpensLog()
    {
        QFETCH(qsizetype, row);
        QFETCH(QDate, day);
        QFETCH(QString, title);
        const Logs logs;
        PlayHistoryDialog dlg(logs.entries, OsConventions::unix_rules());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* picture = named<PlayHistoryPicture>(&dlg, u"history_picture"_s);
        QString opened;
        // The class is matched by its name, namespace included, so the viewer's header is not
        // needed. Closing the viewer ends the modal state that the test waits out below.
        test::on_modal([](QWidget* w) { return w->inherits("qm::LogViewerDialog"); },
                       [&](QWidget* w) {
                           opened = w->windowTitle();
                           w->close();
                       });
        QTest::mouseClick(picture, Qt::LeftButton, {}, centre(picture, row, day));
        QTRY_COMPARE(opened, title);
        QTRY_VERIFY(!qApp->activeModalWidget());
        QVERIFY(dlg.isVisible());
    }

    // The dialog is not shown here: the file must hold the picture in its full layout size all the
    // same. Bob's 200,000-byte square then proves that the content was drawn as well. An empty
    // optional from save_png means success.
    void savePng()
    {
        const Logs logs;
        QTemporaryDir out;
        PlayHistoryDialog dlg(logs.entries, OsConventions::unix_rules());
        auto* picture = named<PlayHistoryPicture>(&dlg, u"history_picture"_s);
        const QString file = out.filePath(u"Spielverlauf.png"_s);
        QCOMPARE(dlg.save_png(file), std::nullopt);
        const QImage saved(file, "PNG");
        QCOMPARE(saved.size(), picture->history_layout().size());
        const QRect bob = picture->history_layout().cell_rect(1, QDate(2024, 3, 15));
        QCOMPARE(saved.pixelColor(bob.center()), QColor(0xc8, 0xa8, 0x4b));
    }

    // The button asks for the path; a file standing where the folder must be makes the write
    // fail, and the failure is told in a box.
    void saveFailureIsTold()
    {
        const Logs logs;
        QTemporaryDir out;
        test::touch(out.filePath(u"blocker"_s));
        const QString file = out.filePath(u"blocker/Spielverlauf.png"_s);
        // The last argument takes the place of the file dialog and returns the prepared path,
        // whatever it is called with.
        PlayHistoryDialog dlg(logs.entries, OsConventions::unix_rules(), nullptr,
                              [&](QWidget*, const QString&, const QString&) { return file; });
        dlg.show();
        QString told;
        test::on_modal(test::named(u"history_save_failed"_s), [&](QWidget* w) {
            told = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
        });
        named<QPushButton>(&dlg, u"history_save"_s)->click();
        // Just the start is compared; the reason after the line break is left open.
        QTRY_VERIFY(told.startsWith(u"Das Bild konnte nicht gespeichert werden:\n"_s));
        QVERIFY(!QFileInfo::exists(file));
    }

    // From the main window: the selected folders' characters, beside the window, which stays
    // usable; a second click shows the new choice instead of the old one.
    void openedFromMainWindow()
    {
        Fixture fx;
        const QString base = fx.log_folder(u"logs"_s, {u"Alice"_s, u"Bob"_s, u"Cleo"_s});
        MainWindow w(fx.env());
        w.load_path(base);
        w.show();
        QListWidget* folders = test::folder_list(w);
        folders->item(1)->setSelected(true);  // Bob
        named<QPushButton>(test::left_panel(w), u"btn_history"_s)->click();
        // The dialog is a child of the window, which is how the test finds it. One selected folder
        // gives one row.
        QList<PlayHistoryDialog*> open = w.findChildren<PlayHistoryDialog*>();
        QCOMPARE(open.size(), 1);
        QVERIFY(!open.front()->isModal());
        QVERIFY(open.front()->isVisible());
        QVERIFY(!qApp->activeModalWidget());
        QCOMPARE(open.front()->history().rows().size(), 1);
        QCOMPARE(open.front()->history().rows().front().character, u"Bob"_s);

        folders->clearSelection();
        named<QPushButton>(test::left_panel(w), u"btn_history"_s)->click();
        // Retried because the replaced dialog may still be a child right after the click. With no
        // folder selected the new one covers all three characters.
        QTRY_COMPARE(w.findChildren<PlayHistoryDialog*>().size(), 1);
        const PlayHistoryDialog* now = w.findChildren<PlayHistoryDialog*>().front();
        QCOMPARE(now->history().rows().size(), 3);
    }
};

}  // namespace qm

// Supplies main() with a QApplication. The .moc include behind it is needed because the Q_OBJECT
// class stands in a source file, not in a header.
QTEST_MAIN(qm::TestPlayHistoryGui)
#include "tst_playhistorygui.moc"
